// The sample sign-in's handling of the links the operating system hands the app: login redirects
// and their queries (code, error, error_description), account links, and anything else. With
// nobody signed in and no login started, every link must end in exactly one failure for the
// player, with a message that is UTF-8 text (it is shown and sent to the preview page), and no
// success; the popup it shows goes away on its own.
#include "FuzzCheck.h"
#include "FuzzEngineOptions.h"
#include "FuzzScratch.h"

#include "signin/AuthPopup.h"
#include "signin/AuthenticationManager.h"
#include "signin/Utf8Text.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/platform/DeepLinks.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace Tovra;
using Fuzz::Check;

namespace {

struct SignedOutApp {
    Fuzz::FuzzScratch scratch;
    Engine::EngineOptions options = Fuzz::FuzzEngineOptions(scratch.Path());
    Engine::ManualFrameClock& clock = static_cast<Engine::ManualFrameClock&>(*options.frameClock);
    Engine::Engine engine{std::move(options)};
    Samples::AuthenticationManager& manager
        = engine.CreateGameObject("AuthenticationManager").AddComponent<Samples::AuthenticationManager>();
    int successes = 0;
    std::vector<std::string> failures;

    SignedOutApp()
    {
        manager.OnLoginSuccess.Subscribe([this] { ++successes; });
        manager.OnLoginFailed.Subscribe([this](const std::string& message) { failures.push_back(message); });
        engine.Tick();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SignedOutApp app;
    app.successes = 0;
    app.failures.clear();

    app.engine.GetDeepLinks().Push(std::string(reinterpret_cast<const char*>(data), size));
    app.clock.SetDelta(1.0 / 60.0);
    app.engine.Tick();
    Check(app.successes == 0, "a link signed a signed-out player in");
    Check(app.failures.size() == 1, "a link did not end in exactly one failure");
    Check(Samples::IsUtf8Text(app.failures.front()), "a failure message is not UTF-8 text");

    // Past the popup's lifetime: whatever the link showed is gone.
    app.clock.SetDelta(Samples::AuthPopup::LIFETIME_SECONDS + 1);
    app.engine.Tick();
    Check(app.engine.FindObjectsOfType<Samples::AuthPopup>(true).empty(), "a sign-in popup outlived its lifetime");
    return 0;
}
