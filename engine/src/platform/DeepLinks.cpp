#include <tovra/engine/platform/DeepLinks.h>

#include <tovra/engine/core/Log.h>

#include <exception>

namespace Tovra::Engine {

void DeepLinks::Deliver()
{
    if (pending.empty()) return;
    delivering.swap(pending);
    for (auto& url : delivering) {
        absoluteUrl = url;
        try {
            Activated.Invoke(url);
        } catch (const std::exception& e) {
            // The URL is not logged: links carry one-time codes.
            Log::Error(std::string("Error handling a deep link: ") + e.what());
        }
    }
    delivering.clear();
}

} // namespace Tovra::Engine
