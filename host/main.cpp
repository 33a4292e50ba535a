// The desktop host: the desktop's platform for the sample app. It reads the settings, lets the
// in-process sandbox stand in for the outside parties the settings do not name, builds the sample
// app (samples/app) on an engine, and shows it live in a browser until it is told to stop.
#include "platform/BrowserLaunchPage.h"
#include "platform/BrowserViewProxy.h"
#include "platform/DeepLinkHandOver.h"
#include "platform/DeepLinkUrl.h"
#include "platform/DesktopStore.h"
#include "platform/InstanceClaim.h"
#include "platform/PayCardPlugin.h"
#include "platform/PreviewBrowser.h"
#include "platform/SandboxParties.h"
#include "platform/ScreenRotation.h"
#include "preview/LogPanel.h"
#include "preview/NetworkLog.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"

#include "app/SampleApp.h"
#include "app/standin/DemoDirector.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/RealFrameClock.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/engine/platform/Keyboard.h>
#include <tovra/engine/platform/SpawnUrlOpener.h>
#include <tovra/engine/scene/GameObject.h>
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
#include <utility>

using namespace Tovra::Engine;
using Tovra::Host::PreviewInput;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) { stopRequested = 1; }

struct Arguments {
    int port = 0;
    bool openBrowser = true;
    bool walkthrough = false;
    bool help = false;
    std::string deepLink; ///< "" when none; never printed
    std::optional<std::filesystem::path> settingsFile;
};

constexpr const char* USAGE = "usage: tovra-demo [--port N] [--no-browser] [--settings FILE] [--walkthrough] [--deep-link URL]\n"
                              "Runs the sample app against a local sandbox and shows it live in the browser\n"
                              "(the address is printed on the \"Preview:\" line); Ctrl-C stops it.\n"
                              "  --port N          preview port on 127.0.0.1 (0, the default: any free port)\n"
                              "  --no-browser      do not open the preview in the system browser\n"
                              "  --settings FILE   settings file (default: $TOVRA_SETTINGS_FILE); the parties it\n"
                              "                    names are used, the in-process sandbox stands in for the rest\n"
                              "  --walkthrough     walk through the SDK calls on the console (sandbox backend only)\n"
                              "  --deep-link URL   open the app with URL: hand it to the running tovra-demo,\n"
                              "                    or start with it as the launch URL when none runs\n"
                              "  --help, -h        print this and exit\n";

std::optional<Arguments> ParseArguments(int argc, char** argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            return args;
        } else if (arg == "--no-browser") {
            args.openBrowser = false;
        } else if (arg == "--walkthrough") {
            args.walkthrough = true;
        } else if (arg == "--settings" && i + 1 < argc) {
            args.settingsFile = argv[++i];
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
    if (!args.settingsFile)
        if (const char* file = std::getenv("TOVRA_SETTINGS_FILE"); file && *file) args.settingsFile = file;
    return args;
}

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

// Input from the preview page arrives on a server thread; all of it crosses to the main thread
// through the engine's one hand-over. A full hand-over throws, and the server answers 503.
void PostInput(Engine& engine, Tovra::Host::PayCardPlugin& card, Tovra::Host::PreviewBrowser& browser, const PreviewInput& input)
{
    switch (input.type) {
    case PreviewInput::Type::Click: engine.Post([&engine, id = input.id] { engine.GetUi().Click(id); }); break;
    case PreviewInput::Type::Toggle:
        engine.Post([&engine, id = input.id, value = input.value] { engine.GetUi().SetToggleValue(id, value); });
        break;
    case PreviewInput::Type::Key: engine.Post([&engine, key = input.key] { engine.GetKeyboard().Press(key); }); break;
    case PreviewInput::Type::CardDismiss: engine.Post([&card] { card.Queue(Tovra::Host::CardReport::Dismissed); }); break;
    case PreviewInput::Type::CardReport:
        engine.Post([&card, report = input.report, value = input.reportValue] {
            if (!card.Queue(report, value)) Log::Warning("[Preview] card report dropped: its value is too long");
        });
        break;
    case PreviewInput::Type::BrowserClose: engine.Post([&browser] { browser.Close(); }); break;
    case PreviewInput::Type::Rotate:
        engine.Post([&engine] {
            if (!Tovra::Host::ScreenRotation::Turn(engine.GetScreen()))
                Log::Info("[Preview] the app keeps the phone upright (its screen is locked to portrait)");
        });
        break;
    case PreviewInput::Type::DeepLink:
        // The system switches to the app: the browser view goes away.
        engine.Post([&engine, &browser, url = input.url, fromPage = input.fromPage] {
            // The page hands on only what a page in its browser view sent; with no view open,
            // a viewer is making up links.
            if (fromPage && !browser.Current()) {
                Log::Warning("[Preview] a deep link from the page was dropped: no browser view is open");
                return;
            }
            browser.Close();
            engine.GetDeepLinks().Push(url);
        });
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto args = ParseArguments(argc, argv);
    if (!args) return 2;
    if (args->help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    try {
        Settings settings;
        if (args->settingsFile) settings = Settings::FromFile(*args->settingsFile);
        const auto storagePaths = StoragePaths::FromSettings(settings);
        // The instance file is read before the engine exists: the folder is checked first.
        storagePaths.RequirePrivateFolders();
        const auto dataFolder = storagePaths.directory;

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

        // The preview's log panel: the app's own lines from here on, masked like the traffic.
        Tovra::Host::LogPanel logPanel;
        Tovra::Host::SandboxParties parties(settings, args->settingsFile);
        if (auto* sandbox = parties.Backend()) {
            const auto& standsIn = parties.StandsIn();
            std::string parts;
            for (auto [used, name] : {std::pair{standsIn.backend, "backend"}, {standsIn.signIn, "sign-in"}, {standsIn.flags, "card flags"}})
                if (used) parts += (parts.empty() ? "" : ", ") + std::string(name);
            Log::Info("[Demo] local sandbox on " + sandbox->BaseUrl() + " for: " + parts);
        }

        EngineOptions options;
        options.frameClock = std::make_unique<RealFrameClock>(60.0);
        options.settings = settings;
        // The system browser is a view over the phone in the preview.
        auto browserView = std::make_unique<Tovra::Host::PreviewBrowser>();
        auto& browser = *browserView;
        options.urlOpener = std::move(browserView);
        Engine engine(std::move(options));
        // The URL is never logged: sign-in redirects carry one-time codes.
        engine.GetDeepLinks().Activated.Subscribe([](const std::string&) { Log::Info("[Demo] deep link received"); });
        if (!args->deepLink.empty()) {
            engine.GetDeepLinks().SetLaunchUrl(args->deepLink);
            Log::Info("[Demo] launched with a deep link");
        }

        Tovra::Host::DesktopStore::Configure(engine.GetPurchasing(), engine.GetSettings());
        Tovra::Samples::SampleApp::Build(engine);
        if (args->walkthrough) {
            if (auto* sandbox = parties.Backend(); sandbox && parties.StandsIn().backend) {
                auto& director = engine.CreateGameObject("DemoDirector").AddComponent<Tovra::Samples::StandIn::DemoDirector>();
                director.apiKey = engine.GetSettings().GetString("api.key");
                director.idToken = sandbox->MintIdToken("player-42", "player42@example.com", "Player 42");
            } else {
                Log::Warning("[Demo] --walkthrough needs the sandbox as the backend; skipped");
            }
        }
        Tovra::Host::PayCardPlugin cardPlugin(engine);
        // The browser view's network layer: a page that sends the player back to the app (a
        // login's redirect to tovrademo://callback) reaches the app as its deep link, as a phone's
        // web view hands it to the system. After the engine, so it stops first.
        Tovra::Host::BrowserViewProxy browserNetwork([&engine, &browser](const std::string& url) {
            try {
                engine.Post([&engine, &browser, url] {
                    browser.Close();
                    engine.GetDeepLinks().Push(url);
                });
            } catch (const std::exception& e) {
                Log::Warning(std::string("[Demo] a link back to the app was dropped: ") + e.what());
            }
        });
        browser.SetFrameSource([&browserNetwork](const std::string& url) { return browserNetwork.FrameUrlFor(url); });

        // Declared after the engine, so the server (whose input callback posts to the engine) is
        // gone before the engine is.
        Tovra::Host::PreviewServer::Options previewOptions;
        previewOptions.pageDir = TOVRA_PREVIEW_DIR;
        previewOptions.port = args->port;
        previewOptions.onInput
            = [&engine, &cardPlugin, &browser](const PreviewInput& input) { PostInput(engine, cardPlugin, browser, input); };
        Tovra::Host::PreviewServer preview(std::move(previewOptions));
        // The network panel: every exchange the app makes, its secrets masked by the engine.
        auto network = std::make_shared<Tovra::Host::NetworkLog>();
        engine.GetHttp().SetObserver(network);
        Tovra::Host::PreviewFeed feed(engine, preview, &cardPlugin, &browser, network.get(), &logPanel);
        Tovra::Host::InstanceClaim instance(dataFolder, {preview.Port(), preview.InstanceToken()});
        auto claim = [&instance](bool first) {
            try {
                bool held = instance.TryClaim();
                if (!held && first) Log::Warning("[Demo] another tovra-demo runs: deep links go to it until it stops");
                if (held && !first) Log::Info("[Demo] deep links now reach this instance");
            } catch (const std::exception& e) {
                // The demo still runs; only a second tovra-demo cannot find it.
                if (first) Log::Warning(std::string("[Demo] deep links cannot be handed to this instance: ") + e.what());
            }
        };
        claim(true);
        std::printf("Preview: %s\n", preview.Url().c_str());
        std::fflush(stdout);
        // The preview itself opens in the desktop's real browser, not in the view it draws, and
        // by way of a private page: the browser's command line is anyone's to read.
        std::optional<Tovra::Host::BrowserLaunchPage> launchPage;
        if (args->openBrowser && !HasDisplay()) {
            std::fprintf(stderr, "tovra-demo: no display, so no browser is opened; open the preview URL yourself\n");
        } else if (args->openBrowser) {
            try {
                launchPage.emplace(dataFolder, preview.Url());
                SpawnUrlOpener::FromSettings(engine.GetSettings()).Open(launchPage->Url());
            } catch (const std::exception& e) {
                Log::Warning(std::string("[Demo] the browser could not be opened: ") + e.what() + "; open the preview URL yourself");
            }
        }

        // The game's own loop: one Tick per frame until a signal asks us to stop. A demo that
        // found another one running looks again now and then, to take over once it has gone.
        while (!stopRequested) {
            engine.Tick();
            if (!instance.Held() && engine.Time().frameCount % 120 == 0) claim(false);
        }
        preview.Stop();
        SpawnUrlOpener::ReapChildren();
        Log::Info("[Demo] stopped after " + std::to_string(engine.Time().frameCount) + " frames in " + std::to_string(engine.Time().time)
                  + " s");
        return 0;
    } catch (const std::exception& e) {
        Log::Error(std::string("tovra-demo: ") + e.what());
        return 1;
    }
}
