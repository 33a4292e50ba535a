/*
 * Appends URLs to a list under a mutex and copies it out under the same lock.
 */
#include <tovra/engine/platform/RecordingUrlOpener.h>

namespace Tovra::Engine {

void RecordingUrlOpener::Open(const std::string& url)
{
    std::lock_guard lock(mutex);
    urls.push_back(url);
}

std::vector<std::string> RecordingUrlOpener::Urls() const
{
    std::lock_guard lock(mutex);
    return urls;
}

} // namespace Tovra::Engine
