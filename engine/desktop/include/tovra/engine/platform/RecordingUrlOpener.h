#pragma once

#include <tovra/engine/platform/UrlOpener.h>

#include <mutex>
#include <string>
#include <vector>

namespace Tovra::Engine {

/// Opens nothing; remembers every URL in the order asked, for tests. Safe to use from several threads.
class RecordingUrlOpener final : public UrlOpener {
public:
    /// Records the URL.
    void Open(const std::string& url) override;
    /// A copy of the URLs recorded so far, oldest first.
    std::vector<std::string> Urls() const;

private:
    mutable std::mutex mutex;
    std::vector<std::string> urls;
};

} // namespace Tovra::Engine
