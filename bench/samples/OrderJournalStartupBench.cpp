// The store's start-up with an order journal of 1,000 judged and 50 open entries beside the same
// start-up with none: from the engine's creation to the end of its first frame, in which the
// store starts, reads the journal (dropping the judged entries past keeping, and so writing it
// once) and shows the open count; and the start after that one, on the 100 judged and 50 open
// entries it kept, which reads the journal without writing it. The open orders' verifications go
// out in later frames. The journal is written anew before each round; the medians of nine rounds
// are reported.
#include "../engine/Median.h"
#include "shell/ScreenFiles.h"
#include "store/TovraStoreUIController.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Tovra;

namespace {

using Tovra::Bench::Median;

constexpr std::int64_t NOW = 1767268800000;

std::filesystem::path NewFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovra-journal-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// Writes a journal of `judged` judged and `open` open entries; returns its size in bytes.
std::size_t WriteJournal(const std::filesystem::path& file, int judged, int open)
{
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    for (int i = 0; i < judged + open; ++i) {
        const bool isOpen = i >= judged;
        orders.push_back({{"checkoutId", "chk_" + std::to_string(100000 + i) + "0123456789abcdef01"},
                          {"itemId", "battle_pass"},
                          {"userId", "guest_" + std::to_string(10000000 + i)},
                          {"created", NOW - 3600000 + i},
                          {"state", isOpen ? "open" : (i % 2 ? "paid" : "notPaid")},
                          {"judged", isOpen ? 0 : NOW - 1000 + i}});
    }
    const std::string text = nlohmann::ordered_json{{"version", 1}, {"orders", std::move(orders)}}.dump();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return text.size();
}

// Seconds from the engine's creation to the end of its first frame, the store on it.
double FirstFrame(const std::filesystem::path& folder)
{
    const auto start = std::chrono::steady_clock::now();
    Engine::EngineOptions options;
    options.frameClock = std::make_unique<Engine::ManualFrameClock>(1.0 / 60.0);
    options.settings.Set("storage.directory", folder.string());
    // Nothing listens there: the open orders' verifications, in later frames, fail at once.
    options.settings.Set("api.root_url_test", "http://127.0.0.1:9");
    options.settings.Set("store.channel_selection_host", "http://127.0.0.1:9");
    Engine::Engine engine(std::move(options));
    auto& object = engine.CreateGameObject("StoreScreen");
    auto& document = object.AddComponent<Engine::ScreenDocument>();
    document.Load(Samples::ScreenFiles::MainLayout().string());
    auto& store = object.AddComponent<Samples::TovraStoreUIController>();
    store.storeUIDocument = &document;
    engine.Tick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!store.openOrdersLabel || store.openOrdersLabel->Text() != std::to_string(store.Orders().OpenCount())) std::abort();
    return seconds;
}

void BM_StoreStartWithAJournalOf1000JudgedAnd50OpenVersusNone(benchmark::State& state)
{
    Engine::Log::SetConsoleEnabled(false);
    constexpr int ROUNDS = 9;
    const auto folder = NewFolder();
    const auto file = folder / "orders.json";
    std::vector<double> emptyMs, fullMs, keptMs;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            std::filesystem::remove(file);
            emptyMs.push_back(FirstFrame(folder) * 1e3);
            bytes = WriteJournal(file, 1000, 50);
            fullMs.push_back(FirstFrame(folder) * 1e3);
            keptMs.push_back(FirstFrame(folder) * 1e3);
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["empty_journal_ms"] = Median(emptyMs);
    state.counters["journal_ms"] = Median(fullMs);
    state.counters["next_start_ms"] = Median(keptMs);
    state.counters["journal_kb"] = static_cast<double>(bytes) / 1024.0;
}

} // namespace

BENCHMARK(BM_StoreStartWithAJournalOf1000JudgedAnd50OpenVersusNone)->Unit(benchmark::kMillisecond)->Iterations(1);
