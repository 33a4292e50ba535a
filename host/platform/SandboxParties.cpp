#include "platform/SandboxParties.h"

#include <tovra/sandbox/Sandbox.h>
#include <tovra/sandbox/SandboxConfig.h>
#include <tovra/engine/core/StoragePaths.h>

namespace Tovra::Host {

namespace {

bool Given(const Engine::Settings& settings, std::string_view key)
{
    auto value = settings.Find(key);
    // An empty value counts as not given, so a blank key in the file is filled in too.
    return value && !value->empty();
}

void SetUnlessGiven(Engine::Settings& settings, std::string_view key, std::string value)
{
    if (!Given(settings, key)) settings.Set(key, std::move(value));
}

} // namespace

SandboxParties::Unnamed SandboxParties::Find(const Engine::Settings& settings)
{
    Unnamed unnamed;
    // Either root is enough to count the backend as named, and then neither is touched.
    unnamed.backend = !Given(settings, "api.root_url_test") && !Given(settings, "api.root_url");
    unnamed.signIn = !Given(settings, "signin.cognito_domain");
    unnamed.flags = !Given(settings, "flagsmith.host");
    return unnamed;
}

SandboxParties::SandboxParties(Engine::Settings& settings, const std::optional<std::filesystem::path>& settingsFile)
{
    auto unnamed = Find(settings);
    if (!unnamed.Any()) return;
    Sandbox::SandboxConfig config;
    if (settingsFile) config = Sandbox::SandboxConfig::FromSettingsFile(*settingsFile);
    else config.ApplyEnvironment();
    // One player's app makes a few calls at a time.
    config.handlerThreads = 4;
    // The demo's sign-ins outlive a restart, as with a real provider: its hosted login keeps its
    // signing key and refresh grants beside the app's own data.
    if (config.stateDirectory.empty()) config.stateDirectory = Engine::StoragePaths::FromSettings(settings).directory / "sandbox";
    sandbox = std::make_unique<Sandbox::Sandbox>(config);
    standsIn = unnamed;
    const auto url = sandbox->BaseUrl();
    if (unnamed.backend) {
        // Both environments: the test root is what the SDK and the sample use by default.
        settings.Set("api.root_url", url);
        settings.Set("api.root_url_test", url);
        SetUnlessGiven(settings, "api.key", sandbox->ApiKey());
        // The shop's own pages come with its backend.
        SetUnlessGiven(settings, "store.channel_selection_host", url);
        SetUnlessGiven(settings, "shell.help_video_url", url + "/help/video");
    }
    if (unnamed.signIn) {
        settings.Set("signin.cognito_domain", url);
        SetUnlessGiven(settings, "signin.app_client_id", sandbox->AppClientId());
    }
    if (unnamed.flags) {
        settings.Set("flagsmith.host", url);
        SetUnlessGiven(settings, "flagsmith.api_key", sandbox->FlagsmithKey());
    }
}

// Defined here because unique_ptr needs the complete Sandbox type to delete it, and the header
// only declares that type.
SandboxParties::~SandboxParties() = default;

} // namespace Tovra::Host
