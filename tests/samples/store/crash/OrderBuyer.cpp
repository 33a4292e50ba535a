// Buys through the store against a sandbox until it is killed: each round buys the next item of
// a catalogue of its own (item ids unique to this run), pays some checkouts on their page and
// abandons the others, then closes the card. Every grant it is told of goes to the grants file
// as one line (the item id), written in one append. It says "buying" on stdout once the store
// has started. In "settle" mode it buys nothing and ends once every open order is judged.
#include "shell/ScreenFiles.h"
#include "store/TovraStoreUIController.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/UnpacedFrameClock.h>
#include <tovra/engine/net/HttpClientAccess.h>
#include <tovra/engine/net/HttpRequest.h>
#include <tovra/engine/platform/RecordingUrlOpener.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace Tovra;

namespace {

constexpr int CATALOGUE = 64;

struct Arguments {
    std::string folder, baseUrl, apiKey, flagsmithKey, grants, mode;
    int run = 0;
    int purchases = 0; ///< 0: until killed
};

class Buyer {
public:
    explicit Buyer(const Arguments& arguments)
        : arguments(arguments)
    {
        Engine::EngineOptions options;
        options.frameClock = std::make_unique<Engine::UnpacedFrameClock>();
        auto opener = std::make_unique<Engine::RecordingUrlOpener>();
        browser = opener.get();
        options.urlOpener = std::move(opener);
        for (const char* key : {"api.root_url", "api.root_url_test", "flagsmith.host", "store.channel_selection_host"})
            options.settings.Set(key, arguments.baseUrl);
        options.settings.Set("flagsmith.api_key", arguments.flagsmithKey);
        options.settings.Set("storage.directory", arguments.folder);
        // Long enough that a payment sent just before a kill is in the books before any later run
        // asks past its lifetime, even on a loaded machine.
        options.settings.Set("store.checkout_lifetime_s", "3");
        options.randomSeed = static_cast<std::uint64_t>(arguments.run);
        engine = std::make_unique<Engine::Engine>(std::move(options));

        auto& object = engine->CreateGameObject("StoreScreen");
        auto& document = object.AddComponent<Engine::ScreenDocument>();
        document.Load(Samples::ScreenFiles::MainLayout().string());
        auto& controller = object.AddComponent<Samples::TovraStoreUIController>();
        controller.storeUIDocument = &document;
        controller.apiKey = arguments.apiKey;
        for (int n = 0; n < CATALOGUE; ++n) {
            const std::string id = "k" + std::to_string(arguments.run) + "_" + std::to_string(n);
            controller.storeItems.push_back({id, "Item " + id, "One of a kind", "1.00", ""});
        }
        grantsFile = ::open(arguments.grants.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (grantsFile < 0) throw std::runtime_error("cannot open the grants file");
        controller.OnPurchaseCompleted.Subscribe([this](const std::string& itemId, bool success) {
            if (!success) return;
            const std::string line = itemId + "\n";
            if (::write(grantsFile, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
        });
        store = &controller;
        engine->Tick(); // Start
    }

    ~Buyer() { ::close(grantsFile); }

    /// Frames until `done` holds, waiting on the network between them; false after 20 s.
    bool Pump(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            Engine::HttpClientAccess::WaitForActivity(engine->GetHttp(), 1);
            engine->Tick();
        }
        return true;
    }

    int Buy()
    {
        std::mt19937 random(static_cast<unsigned>(arguments.run));
        std::puts("buying");
        std::fflush(stdout);
        for (int n = 0; arguments.purchases == 0 || n < arguments.purchases; ++n) {
            const int index = n % CATALOGUE;
            Engine::Button& button = *store->buyButtons.at(static_cast<std::size_t>(index));
            const std::size_t opened = browser->Urls().size();
            button.DispatchClick();
            if (!Pump([&] { return browser->Urls().size() > opened; })) return Fail("the card never opened");
            if (random() % 3 != 0) {
                Engine::HttpRequest pay(engine->GetHttp(), Engine::HttpMethod::Post,
                                        arguments.baseUrl + "/checkout/" + store->currentCheckoutId + "/pay");
                pay.SetForm({});
                pay.Send();
                if (!Pump([&] { return pay.IsDone(); }) || pay.ResponseCode() != 200) return Fail("the checkout page did not take payment");
            }
            engine->SendMessage("TovraPayCard", "OnAndroidDialogDismissed", "");
            if (!Pump([&] { return button.Text() != "..."; })) return Fail("the verification never ended");
        }
        return 0;
    }

    int Settle()
    {
        // Every open order judged: paid ones granted, abandoned ones past their lifetime.
        if (!Pump([&] { return store->Orders().OpenCount() == 0; })) return Fail("orders stayed open");
        return 0;
    }

private:
    static int Fail(const char* why)
    {
        std::fprintf(stderr, "order buyer: %s\n", why);
        return 3;
    }

    Arguments arguments;
    std::unique_ptr<Engine::Engine> engine;
    Engine::RecordingUrlOpener* browser = nullptr;
    Samples::TovraStoreUIController* store = nullptr;
    int grantsFile = -1;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: %s <folder> <api root> <api key> <flagsmith key> <grants file> buy|settle <run> <purchases>\n",
                     argv[0]);
        return 2;
    }
    Arguments arguments{argv[1], argv[2], argv[3], argv[4], argv[5], argv[6], std::atoi(argv[7]), std::atoi(argv[8])};
    // Hundreds of runs' start-up lines would bury what matters.
    Engine::Log::SetConsoleEnabled(false);
    try {
        Buyer buyer(arguments);
        return arguments.mode == "settle" ? buyer.Settle() : buyer.Buy();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "order buyer: %s\n", error.what());
        return 1;
    }
}
