// The desktop host. It starts the local backend in process, walks through the SDK calls against
// it on the console, and shows the app's screen live in a browser until it is told to stop.
#include "DeepLinkHandOver.h"
#include "DeepLinkInbox.h"
#include "DeepLinkUrl.h"
#include "DemoAccountWiring.h"
#include "DemoCheckout.h"
#include "DemoDirector.h"
#include "DemoScreenWiring.h"
#include "InstanceFile.h"
#include "KeyInbox.h"
#include "PayCardPlugin.h"
#include "PreviewBrowser.h"
#include "PreviewFeed.h"
#include "PreviewServer.h"
#include "signin/AuthenticationManager.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/RealFrameClock.h>
#include <tovra/engine/platform/SpawnUrlOpener.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/UiSystem.h>
#include <tovra/sandbox/Sandbox.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

using namespace Tovra::Engine;
using Tovra::Host::PreviewInput;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) { stopRequested = 1; }

struct Arguments {
    int port = 0;
    bool openBrowser = true;
    std::string deepLink; ///< "" when none; never printed
};

constexpr const char* USAGE = "usage: tovra-demo [--port N] [--no-browser] [--deep-link URL]\n"
                              "  --port N          preview port on 127.0.0.1 (0, the default: any free port)\n"
                              "  --no-browser      do not open the preview in the system browser\n"
                              "  --deep-link URL   open the app with URL: hand it to the running tovra-demo,\n"
                              "                    or start with it as the launch URL when none runs\n";

std::optional<Arguments> ParseArguments(int argc, char** argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--no-browser") {
            args.openBrowser = false;
        } else if (arg == "--deep-link" && i + 1 < argc) {
            args.deepLink = argv[++i];
            // The reason only: the URL can carry a one-time code.
            if (auto problem = Tovra::Host::DeepLinkUrl::Problem(args.deepLink); !problem.empty()) {
                std::fprintf(stderr, "tovra-demo: --deep-link: %s\n", problem.c_str());
                return std::nullopt;
            }
        } else if (arg == "--port" && i + 1 < argc) {
            std::string_view text = argv[++i];
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), args.port);
            if (error != std::errc{} || end != text.data() + text.size() || args.port < 0 || args.port > 65535) {
                std::fprintf(stderr, "tovra-demo: --port needs a number from 0 to 65535\n");
                return std::nullopt;
            }
        } else {
            std::fprintf(stderr, "tovra-demo: unknown argument '%.*s'\n%s", static_cast<int>(arg.size()), arg.data(), USAGE);
            return std::nullopt;
        }
    }
    return args;
}

// The sample app's screen when it is there, else the host's own small test layout.
std::string ScreenLayout()
{
    std::error_code error;
    if (std::filesystem::exists(TOVRA_SAMPLE_SCREEN, error)) return TOVRA_SAMPLE_SCREEN;
    return TOVRA_TEST_SCREEN;
}

} // namespace

int main(int argc, char** argv)
{
    auto args = ParseArguments(argc, argv);
    if (!args) return 2;
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    try {
        const char* settingsFile = std::getenv("TOVRA_SETTINGS_FILE");
        Settings settings;
        if (settingsFile && *settingsFile) settings = Settings::FromFile(settingsFile);
        const auto dataFolder = StoragePaths::FromSettings(settings).directory;

        // An app that is already open gets the link; only when none is do we start with it.
        if (!args->deepLink.empty()) {
            auto handOver = Tovra::Host::DeepLinkHandOver::Send(dataFolder, args->deepLink);
            using Outcome = Tovra::Host::DeepLinkHandOver::Outcome;
            if (handOver.outcome == Outcome::Delivered) {
                std::printf("Deep link handed to the running tovra-demo\n");
                return 0;
            }
            if (handOver.outcome == Outcome::Refused) {
                std::fprintf(stderr, "tovra-demo: the running tovra-demo refused the deep link (%s)\n", handOver.message.c_str());
                return 1;
            }
        }

        Tovra::Sandbox::SandboxConfig backendConfig;
        if (settingsFile && *settingsFile) backendConfig = Tovra::Sandbox::SandboxConfig::FromSettingsFile(settingsFile);
        backendConfig.port = 0;
        Tovra::Sandbox::Sandbox backend(backendConfig);
        Log::Info("[Demo] local backend on " + backend.BaseUrl());

        EngineOptions options;
        options.frameClock = std::make_unique<RealFrameClock>(60.0);
        options.settings = settings;
        // The system browser is a view over the phone in the preview.
        auto browserView = std::make_unique<Tovra::Host::PreviewBrowser>();
        auto& browser = *browserView;
        options.urlOpener = std::move(browserView);
        // Both environments point at the local backend.
        options.settings.Set("api.root_url", backend.BaseUrl());
        options.settings.Set("api.root_url_test", backend.BaseUrl());
        // The backend stands in for Flagsmith too, so the card's flags come from it.
        options.settings.Set("flagsmith.host", backend.BaseUrl());
        options.settings.Set("flagsmith.api_key", backend.FlagsmithKey());
        // The sample's sign-in goes to the backend's hosted login, as its one app client.
        options.settings.Set("signin.app_client_id", backend.AppClientId());
        options.settings.Set("signin.cognito_domain", backend.BaseUrl());
        // The key the backend accepts, whatever a settings file said.
        options.settings.Set("api.key", backend.ApiKey());
        Engine engine(std::move(options));
        // The URL is never logged: sign-in redirects carry one-time codes.
        engine.GetDeepLinks().Activated.Subscribe([](const std::string&) { Log::Info("[Demo] deep link received"); });
        if (!args->deepLink.empty()) {
            engine.GetDeepLinks().SetLaunchUrl(args->deepLink);
            Log::Info("[Demo] launched with a deep link");
        }

        // Before the screen, so the launch URL and every later deep link reach the sign-in.
        engine.CreateGameObject("AuthenticationManager").AddComponent<Tovra::Samples::AuthenticationManager>();

        auto& director = engine.CreateGameObject("DemoDirector").AddComponent<Tovra::Host::DemoDirector>();
        director.apiKey = backend.ApiKey();
        director.idToken = backend.MintIdToken("player-42", "player42@example.com", "Player 42");

        auto& screen = engine.CreateGameObject("Screen");
        auto& document = screen.AddComponent<ScreenDocument>();
        auto layout = ScreenLayout();
        if (document.Load(layout)) Log::Info("[Demo] screen " + layout);
        screen.AddComponent<Tovra::Host::DemoScreenWiring>();
        screen.AddComponent<Tovra::Host::DemoAccountWiring>();
        screen.AddComponent<Tovra::Host::DemoCheckout>().apiKey = backend.ApiKey();
        Tovra::Host::PayCardPlugin cardPlugin(engine);

        // Declared after the engine, so the server (and its input callback, which holds the UI
        // system) is gone before the engine is.
        Tovra::Host::KeyInbox keys;
        Tovra::Host::DeepLinkInbox deepLinks;
        Tovra::Host::PreviewServer::Options previewOptions;
        previewOptions.pageDir = TOVRA_PREVIEW_DIR;
        previewOptions.port = args->port;
        previewOptions.onInput = [&ui = engine.GetUi(), &keys, &cardPlugin, &browser, &deepLinks](const PreviewInput& input) {
            switch (input.type) {
            case PreviewInput::Type::Click: ui.Click(input.id); break;
            case PreviewInput::Type::Toggle: ui.SetToggleValue(input.id, input.value); break;
            case PreviewInput::Type::Key:
                if (!keys.Push(input.key)) Log::Warning("[Preview] key press dropped: too many pending");
                break;
            case PreviewInput::Type::CardDismiss:
                if (!cardPlugin.Queue(Tovra::Host::CardReport::Dismissed)) Log::Warning("[Preview] card close dropped: too many pending");
                break;
            case PreviewInput::Type::CardReport:
                if (!cardPlugin.Queue(input.report, input.reportValue)) Log::Warning("[Preview] card report dropped: too many pending");
                break;
            case PreviewInput::Type::BrowserClose: browser.Close(); break;
            case PreviewInput::Type::DeepLink:
                // The system switches to the app: the browser view goes away.
                browser.Close();
                if (!deepLinks.Push(input.url)) Log::Warning("[Preview] deep link dropped: too many pending");
                break;
            }
        };
        Tovra::Host::PreviewServer preview(std::move(previewOptions));
        Tovra::Host::PreviewFeed feed(engine, preview, &cardPlugin, &browser);
        std::optional<Tovra::Host::InstanceFile> instance;
        try {
            instance.emplace(Tovra::Host::InstanceFile::In(dataFolder), Tovra::Host::InstanceFile::Contents{preview.Port(), preview.InstanceToken()});
        } catch (const std::exception& e) {
            // The demo still runs; only a second tovra-demo cannot find it.
            Log::Warning(std::string("[Demo] deep links cannot be handed to this instance: ") + e.what());
        }
        std::printf("Preview: %s\n", preview.Url().c_str());
        std::fflush(stdout);
        // The preview itself opens in the desktop's real browser, not in the view it draws.
        if (args->openBrowser) SpawnUrlOpener::FromSettings(engine.GetSettings()).Open(preview.Url());

        // The game's own loop: one Tick per frame until a signal asks us to stop.
        while (!stopRequested) {
            keys.DrainInto(engine.GetKeyboard());
            deepLinks.DrainInto(engine.GetDeepLinks());
            engine.Tick();
        }
        preview.Stop();
        Log::Info("[Demo] stopped after " + std::to_string(engine.Time().frameCount) + " frames in " + std::to_string(engine.Time().time) + " s");
        return 0;
    } catch (const std::exception& e) {
        Log::Error(std::string("tovra-demo: ") + e.what());
        return 1;
    }
}
