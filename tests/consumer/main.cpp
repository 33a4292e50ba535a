// Links the installed SDK, runs a few frames, and maps an environment to its root.
#include <tovra/Version.h>
#include <tovra/core/TovraConstants.h>
#include <tovra/core/TovraEnvironmentAdapter.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/popup/TovraPayCard.h>

#include <iostream>
#include <memory>
#include <string_view>

// The build stops here unless the installed header defines all three version macros as constants
// the compiler can compare.
static_assert(TOVRA_VERSION_MAJOR >= 0 && TOVRA_VERSION_MINOR >= 0 && TOVRA_VERSION_PATCH >= 0);

int main()
{
    Tovra::Engine::EngineOptions options;
    options.frameClock = std::make_unique<Tovra::Engine::ManualFrameClock>();
    options.settings.Set("api.root_url", "https://api.example.test");
    options.settings.Set("api.root_url_test", "https://sandbox.example.test");
    // The options own the clock through a unique_ptr, so they have to be moved in and are not to
    // be read afterwards.
    Tovra::Engine::Engine engine(std::move(options));
    for (int i = 0; i < 3; ++i) engine.Tick();
    // No engine is passed in, yet the answer expected is the api.root_url_test value set above,
    // not api.root_url.
    auto root = Tovra::Scripts::Core::TovraEnvironmentAdapter::GetRootUrl(Tovra::Scripts::Core::TovraEnvironment::Test);
    bool versionAgrees = std::string_view(TOVRA_VERSION_STRING) == Tovra::Core::TovraConstants::SdkVersion;
    std::cout << "consumer: " << engine.Time().frameCount << " frames, test root " << root << ", SDK " << TOVRA_VERSION_STRING
              << "\n";
    // && binds tighter than ?:, so one failed check is enough for exit code 1.
    return root == "https://sandbox.example.test" && engine.Time().frameCount == 3 && versionAgrees ? 0 : 1;
}
