/*
 * Assembles an engine from settings and options, makes it the current one of its thread and
 * advances it one frame per Tick. A tick updates the frame time first, because the scheduler is
 * handed that same time object and measures its waits against it, then runs input, scene, HTTP,
 * routine, GUI and end-of-frame work in a fixed order with hooks in between. Destruction shuts
 * everything down and puts back the engine, task registry and scheduler that were current before,
 * so engines nested on one thread must be destroyed in reverse order of creation.
 */
#include <tovra/engine/Engine.h>

#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/RealFrameClock.h>
#include <tovra/engine/gui/Gui.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/Keyboard.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/engine/platform/SpawnUrlOpener.h>
#include <tovra/engine/purchasing/PurchasingService.h>
#include <tovra/engine/storage/FileKeyProvider.h>
#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/storage/PreferenceStore.h>
#include <tovra/engine/storage/SecureStorage.h>
#include <tovra/engine/time/Culture.h>
#include <tovra/engine/time/SystemWallClock.h>
#include <tovra/engine/ui/UiSystem.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace Tovra::Engine {

namespace {

thread_local Engine* currentEngine = nullptr;

// Logs an exception and swallows it, so one failing step does not keep the later steps of the
// frame from running; `step` only names the culprit in the log.
template <class Work> void Guarded(const char* step, Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        Log::Error(std::string("Error in frame step ") + step + ": " + e.what());
    } catch (...) {
        Log::Error(std::string("Error in frame step ") + step + ": unknown error");
    }
}

HttpClientOptions HttpOptionsFromSettings(const Settings& settings)
{
    HttpClientOptions options;
    // The option's own default goes in as the fallback, so an absent setting leaves the client's
    // value as it was.
    options.connectTimeoutSeconds = settings.GetInt("http.connect_timeout_s", options.connectTimeoutSeconds);
    options.idleTimeoutSeconds = settings.GetInt("http.idle_timeout_s", options.idleTimeoutSeconds);
    options.totalTimeoutSeconds = settings.GetInt("http.total_timeout_s", options.totalTimeoutSeconds);
    std::int64_t maxResponse = settings.GetInt("http.max_response_bytes", static_cast<std::int64_t>(options.maxResponseBytes));
    // Must precede the cast: -1 converted to std::size_t would become the largest possible value,
    // in effect no limit at all.
    if (maxResponse < 0) throw SettingsError("Setting 'http.max_response_bytes' must not be negative");
    options.maxResponseBytes = static_cast<std::size_t>(maxResponse);
    options.caBundle = settings.GetString("http.ca_bundle");
    return options;
}

Culture CultureFromSettings(const Settings& settings)
{
    auto name = settings.GetString("culture", "en-US");
    try {
        return Culture::Get(name);
    } catch (const std::invalid_argument& e) {
        // An unknown culture name costs a warning, not the start of the engine.
        Log::Warning(std::string(e.what()) + "; using en-US");
        return Culture::Get("en-US");
    }
}

} // namespace

// The initialisers for paths, URL opener, culture and HTTP read the `settings` member, not the
// moved-from option, so the class must declare it before them.
Engine::Engine(EngineOptions options)
    : previousEngine(currentEngine)
    , previousTasks(TaskRegistry::Current())
    , previousScheduler(Scheduler::Current())
    , settings(std::move(options.settings))
    , storagePaths(StoragePaths::FromSettings(settings))
    , frameClock(options.frameClock ? std::move(options.frameClock) : std::make_unique<RealFrameClock>())
    , wallClock(options.wallClock ? std::move(options.wallClock) : std::make_unique<SystemWallClock>())
    , urlOpener(options.urlOpener ? std::move(options.urlOpener) : std::make_unique<SpawnUrlOpener>(SpawnUrlOpener::FromSettings(settings)))
    , culture(std::make_unique<Culture>(CultureFromSettings(settings)))
    , screen(std::make_unique<Screen>())
    , javaBridge(std::make_unique<JavaBridge>())
    , random(options.randomSeed ? Random(*options.randomSeed) : Random())
    , deepLinks(std::make_unique<DeepLinks>())
    , keyboard(std::make_unique<Keyboard>())
    , purchasing(std::make_unique<PurchasingService>())
    , http(HttpOptionsFromSettings(settings))
    , scheduler(time)
    , scene(*this, scheduler, time)
    , gui(std::make_unique<Gui>(*this))
{
    // Done before the thread's current pointers change: if this throws, the destructor does not
    // run and nothing would put the previous ones back.
    storagePaths.RequirePrivateFolders();
    currentEngine = this;
    tasks.MakeCurrent();
    scheduler.MakeCurrent();
    ui = std::make_unique<UiSystem>(*this); // first to add frame hooks: its FrameEnd closes the journal
}

Engine::~Engine()
{
    // Runs while this engine is still current, so code called during the shutdown finds it through
    // Current().
    Shutdown();
    currentEngine = previousEngine;
    TaskRegistry::SetCurrent(previousTasks);
    Scheduler::SetCurrent(previousScheduler);
}

void Engine::Shutdown()
{
    // Objects first (their OnDestroy may still use services), then every coroutine frame that
    // is still suspended, without resuming any of them.
    scene.DestroyAll();
    // Drops the scheduler's handles to waiting tasks before the registry destroys those frames, so
    // no list is left pointing at a freed frame.
    scheduler.Clear();
    tasks.DestroyAll();
}

DeviceInfo& Engine::GetDevice()
{
    // Detected on the first call and kept; later calls return the same object.
    if (!device) device = std::make_unique<DeviceInfo>(DeviceInfo::Detect(settings, storagePaths.deviceIdFile));
    return *device;
}

KeyValueStore& Engine::GetPreferences()
{
    if (!preferences) preferences = std::make_unique<PreferenceStore>(storagePaths.preferencesFile);
    return *preferences;
}

KeyValueStore& Engine::GetSecureStorage()
{
    if (!secureStorage)
        secureStorage = std::make_unique<SecureStorage>(storagePaths.secureFile, std::make_shared<FileKeyProvider>(storagePaths.keyFile));
    return *secureStorage;
}

Engine* Engine::Current() { return currentEngine; }

Engine& Engine::Require()
{
    if (!currentEngine) throw std::logic_error("No engine exists on this thread");
    return *currentEngine;
}

void Engine::Tick()
{
    double delta = frameClock->BeginFrame();
    time.deltaTime = delta;
    time.timeTicks += FrameTime::SecondsToTicks(delta);
    // Recomputed from the whole tick total instead of adding up deltas, so rounding errors do not
    // pile up over a long run.
    time.time = static_cast<double>(time.timeTicks) / FrameTime::TICKS_PER_SECOND;
    // Counted up before any wait is checked: a wait registered in frame 5 first compares as later
    // in frame 6.
    ++time.frameCount;

    // 0. what other threads handed over
    posted.RunAll();
    // 1. input
    scene.DeliverMessages();
    deepLinks->Deliver();
    keyboard->BeginFrame();
    purchasing->DeliverPending();
    RunHooks(FrameHook::Input);
    // 2, 3
    scene.RunStarts();
    scene.RunUpdates();
    // 4
    Guarded("http", [this] { http.Poll(); });
    // 5
    Guarded("routines", [this] { scheduler.ResumeDue(); });
    // 6, 7
    RunHooks(FrameHook::UiScheduler);
    RunHooks(FrameHook::BeforeGui);
    scene.RunGUI();
    RunHooks(FrameHook::AfterGui);
    // 8
    Guarded("end of frame", [this] { scheduler.ResumeEndOfFrame(); });
    // 9
    scene.DestroyDue();
    scene.Reap();
    // 10
    RunHooks(FrameHook::FrameEnd);
}

std::uint64_t Engine::AddFrameHook(FrameHook point, std::function<void()> work)
{
    auto id = ++lastHookId;
    hooks[static_cast<std::size_t>(point)].push_back({id, std::move(work)});
    return id;
}

void Engine::RemoveFrameHook(std::uint64_t id)
{
    // The id does not tell its hook point, so each list is searched; an unknown id removes
    // nothing.
    for (auto& list : hooks) std::erase_if(list, [id](const Hook& h) { return h.id == id; });
}

void Engine::RunHooks(FrameHook point)
{
    auto& list = hooks[static_cast<std::size_t>(point)];
    // Hooks run in the order they were added, each guarded on its own, so an error in one does not
    // skip the next.
    for (std::size_t i = 0; i < list.size(); ++i) Guarded("hook", list[i].work);
}

} // namespace Tovra::Engine
