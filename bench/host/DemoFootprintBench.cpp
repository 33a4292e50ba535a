// What the demo costs the machine once it has started: its thread count and peak resident
// memory, read from /proc after the Preview line, with the in-process sandbox standing in for
// every outside party.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace std::chrono_literals;

namespace {

// The number after `field:` in /proc/<pid>/status (kB for memory).
double StatusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
    throw std::runtime_error("no " + field + " in /proc/" + std::to_string(pid) + "/status");
}

void BM_DemoAfterStart(benchmark::State& state)
{
    double threads = 0, peakMb = 0;
    for (auto _ : state) {
        Tovra::Testing::TempDir folder;
        Tovra::Testing::ChildProcess demo(
            TOVRA_DEMO_BINARY, {"--no-browser", "--port", "0"},
            {"XDG_CONFIG_HOME=" + folder.Path().string(), "TOVRA_SETTINGS_FILE=", "DISPLAY=", "WAYLAND_DISPLAY="});
        auto line = demo.FirstLine(60s);
        if (!line || line->rfind("Preview: ", 0) != 0) {
            state.SkipWithError("the demo did not start");
            break;
        }
        demo.WaitForOutput("never printed", 500ms); // let start-up settle
        threads = StatusField(demo.Pid(), "Threads");
        peakMb = StatusField(demo.Pid(), "VmHWM") / 1024.0;
        demo.Signal(SIGTERM);
        demo.Wait(30s);
    }
    state.counters["threads"] = threads;
    state.counters["peak_rss_mb"] = peakMb;
}

} // namespace

BENCHMARK(BM_DemoAfterStart)->Unit(benchmark::kMillisecond)->Iterations(1);
