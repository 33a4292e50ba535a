#pragma once

#include <tovra/engine/EngineOptions.h>
#include <tovra/engine/async/Scheduler.h>
#include <tovra/engine/core/FrameClock.h>
#include <tovra/engine/core/FrameHook.h>
#include <tovra/engine/core/FrameTime.h>
#include <tovra/engine/core/PostQueue.h>
#include <tovra/engine/core/Settings.h>
#include <tovra/engine/core/StoragePaths.h>
#include <tovra/engine/crypto/Random.h>
#include <tovra/engine/detail/async/TaskRegistry.h>
#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/platform/UrlOpener.h>
#include <tovra/engine/scene/Scene.h>
#include <tovra/engine/time/WallClock.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Tovra::Engine {

// Services a game reaches through an accessor only are held through pointers, so that including
// the engine does not pull in every area of it: include the service's own header to use it.
class Culture;
class DeepLinks;
struct DeviceInfo;
class Gui;
class JavaBridge;
class Keyboard;
class KeyValueStore;
class PurchasingService;
struct Screen;
class UiSystem;

/// The engine: one object that owns the scene, the frame loop, the schedulers and the platform
/// services. There are no hidden globals: what game code reaches "statically" resolves through
/// the current engine of the thread (Engine::Current()), so a test that makes a fresh engine
/// sees nothing of the previous one, and a reference kept from an engine that is gone reads
/// empty.
///
/// Everything runs on the thread that ticks the engine. Other threads reach it only through
/// Post, the one thread-safe entry point. A frame, `Tick()`, runs in this order:
///
///  0. Posted work, in posting order (what other threads handed over: preview input, card
///     reports, deep links from a second process).
///  1. Input: platform messages addressed to objects by name, deep links, key presses,
///     in-app purchase callbacks (in that order), then the Input hooks.
///  2. Start for components added since the previous frame (and active and enabled).
///  3. Update for every started, active, enabled component, in creation order.
///  4. HTTP: transfers are driven; every request that finished resumes its waiters here, in the
///     same frame in which the transfer completed.
///  5. Routines whose waits are over (seconds, next frame, predicates, requests, other
///     routines, tasks) and tasks waiting for a frame or for seconds are resumed.
///  6. UI scheduler hooks (actions the UI tree scheduled for this time).
///  7. GUI pass: BeforeGui hooks, OnGUI of every active, enabled component, AfterGui hooks.
///  8. End-of-frame waits are resumed.
///  9. Objects whose delayed destruction is due are destroyed; everything destroyed during the
///     frame is released (routine frames first, then components and objects).
/// 10. FrameEnd hooks (the preview takes the UI change journal here).
///
/// Time advances at the start of the frame by the frame clock's delta; "time" is the same for
/// every step of a frame. An error escaping a callback is logged and the frame goes on.
///
/// Services of other layers (the SDK's caches, say) are objects of the engine too, so that each
/// engine has its own and two engines in one process never share state: GetService<T>() makes
/// one T on first use and hands the same one back from then on. A service finds its engine
/// through the reference it is constructed with (T(Engine&)), never through Current(); it is
/// destroyed with its engine, after every object and coroutine frame and before the engine's
/// own parts, so it may still use them in its destructor.
class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine of the calling thread (the most recently created one still alive), or null.
    static Engine* Current();
    /// The current engine; throws std::logic_error when there is none.
    static Engine& Require();

    /// Runs one frame (see the class comment).
    void Tick();
    /// The clock as this frame sees it.
    const FrameTime& Time() const { return time; }

    /// Hands `work` to the main thread: it runs at the very start of the next frame, in posting
    /// order, before that frame's input step. Any thread. Never blocks: when
    /// PostQueue::DEFAULT_CAPACITY items already wait it throws PostQueueFullError and queues
    /// nothing. The engine must outlive every poster.
    void Post(std::function<void()> work) { posted.Push(std::move(work)); }

    /// The scene: objects, components, finding, destruction, screens, messages.
    Scene& GetScene() { return scene; }
    /// Shortcuts for the scene functions game code uses most.
    GameObject& CreateGameObject(std::string name) { return scene.Create(std::move(name)); }
    GameObject* Find(std::string_view name) const { return scene.Find(name); }
    template <class T> T* FindObjectOfType(bool includeInactive = false) const { return scene.FindObjectOfType<T>(includeInactive); }
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const
    {
        return scene.FindObjectsOfType<T>(includeInactive);
    }
    void Destroy(GameObject& object) { scene.Destroy(object); }
    void Destroy(GameObject& object, double seconds) { scene.Destroy(object, seconds); }
    void Destroy(Component& component) { scene.Destroy(component); }
    void KeepAcrossLoads(GameObject& object) { scene.KeepAcrossLoads(object); }
    /// Queues a message for an object by name; delivered at the start of the next frame.
    void SendMessage(std::string objectName, std::string method, std::string argument)
    {
        scene.SendMessage(std::move(objectName), std::move(method), std::move(argument));
    }

    /// The HTTP client every request of this engine runs on (limits from the "http." settings).
    HttpClient& GetHttp() { return http; }
    Scheduler& GetScheduler() { return scheduler; }
    TaskRegistry& GetTaskRegistry() { return tasks; }
    Settings& GetSettings() { return settings; }
    const Settings& GetSettings() const { return settings; }
    DeepLinks& GetDeepLinks() { return *deepLinks; }
    Keyboard& GetKeyboard() { return *keyboard; }
    /// The in-app purchase service (a simulated store on the desktop).
    PurchasingService& GetPurchasing() { return *purchasing; }

    /// "Now" and time-zone offsets on the local wall clock.
    WallClock& GetWallClock() { return *wallClock; }
    /// The current culture ("culture" setting, en-US when unset or unknown).
    const Culture& GetCulture() const { return *culture; }
    /// Device, app and build facts, detected on first use (the device id persists).
    DeviceInfo& GetDevice();
    /// Screen size, orientation and auto-rotation permissions; the host keeps them current.
    Screen& GetScreen() { return *screen; }
    /// The immediate-mode GUI that OnGUI draws through; its list is the last completed GUI pass.
    Gui& GetGui() { return *gui; }
    /// Where persistent files live.
    const StoragePaths& GetStoragePaths() const { return storagePaths; }
    /// The preference store (plain values), loaded on first use from "storage.preferences_file".
    KeyValueStore& GetPreferences();
    /// The secure key-value storage (values encrypted at rest), loaded on first use from
    /// "storage.secure_file" with the key in "storage.key_file".
    KeyValueStore& GetSecureStorage();
    /// The general-purpose random source (not for secrets: see Crypto).
    Random& GetRandom() { return random; }
    /// The Java-bridge stand-in: native classes registered by name.
    JavaBridge& GetJavaBridge() { return *javaBridge; }
    /// The browser opener in use.
    UrlOpener& GetUrlOpener() { return *urlOpener; }
    /// Opens a URL in the system browser (never logs it: URLs can carry one-time codes). Throws
    /// UrlOpenError when the browser cannot be asked.
    void OpenUrl(const std::string& url) { urlOpener->Open(url); }

    /// The retained UI: element schedulers, the change journal, input by element id.
    UiSystem& GetUi() { return *ui; }

    /// This engine's service of type T, made as T(*this) on the first call; the engine owns it.
    template <class T> T& GetService();

    /// Adds work at one point of every frame; returns an id for RemoveFrameHook.
    std::uint64_t AddFrameHook(FrameHook point, std::function<void()> work);
    void RemoveFrameHook(std::uint64_t id);

private:
    struct Hook {
        std::uint64_t id;
        std::function<void()> work;
    };
    struct Service {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    void RunHooks(FrameHook point);
    void Shutdown();

    Engine* previousEngine;
    TaskRegistry* previousTasks;
    Scheduler* previousScheduler;

    Settings settings;
    StoragePaths storagePaths;
    std::unique_ptr<FrameClock> frameClock;
    std::unique_ptr<WallClock> wallClock;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<Culture> culture;
    std::unique_ptr<DeviceInfo> device;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<JavaBridge> javaBridge;
    Random random;
    std::unique_ptr<KeyValueStore> preferences;
    std::unique_ptr<KeyValueStore> secureStorage;
    FrameTime time;
    std::unique_ptr<DeepLinks> deepLinks;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<PurchasingService> purchasing;
    // Declared before the schedulers and the scene, so it outlives every coroutine frame that
    // may hold a request.
    HttpClient http;
    TaskRegistry tasks;
    Scheduler scheduler;
    // Before the scene, so the screen documents destroyed with it can still unregister.
    std::unique_ptr<UiSystem> ui;
    Scene scene;
    std::array<std::vector<Hook>, 5> hooks;
    std::uint64_t lastHookId = 0;
    PostQueue posted;
    // After the hooks: it registers its BeforeGui / AfterGui work on construction.
    std::unique_ptr<Gui> gui;
    // Last, so services go first, while the rest of the engine still stands.
    std::vector<Service> services;
};

template <class T> T& Engine::GetService()
{
    // A handful of services at most: a scan beats hashing the type.
    for (const Service& service : services)
        if (service.type == typeid(T)) return *static_cast<T*>(service.object.get());
    auto made = std::make_shared<T>(*this);
    T& service = *made;
    services.push_back(Service{typeid(T), std::move(made)});
    return service;
}

} // namespace Tovra::Engine
