/*
 * Routes every GET and POST on the loopback server to one handler that replies with the stored
 * status and body, then restarts the engine with both API roots on that server.
 */
#include "SdkFixture.h"

#include <utility>

namespace Tovra::Testing {

SdkFixture::SdkFixture()
{
    auto answer = [this](const httplib::Request&, httplib::Response& res) {
        // The handler and Answer share this mutex, so no reply mixes two settings.
        std::lock_guard lock(mutex);
        res.status = status;
        res.set_content(body, "application/json");
    };
    server.Post(R"(/.*)", answer);
    server.Get(R"(/.*)", answer);
    Restart(BackendSettings());
    engine().GetDevice();
}

Engine::Settings SdkFixture::BackendSettings() const
{
    Engine::Settings settings;
    settings.Set("api.root_url_test", TestRoot());
    settings.Set("api.root_url", LiveRoot());
    settings.Set("sdk.demo_avatar_url", AVATAR_URL);
    return settings;
}

void SdkFixture::Answer(int newStatus, std::string newBody)
{
    std::lock_guard lock(mutex);
    status = newStatus;
    body = std::move(newBody);
}

} // namespace Tovra::Testing
