/*
 * Runs an engine frame by frame through EngineFixture and checks the order of a frame's steps,
 * when links and keys arrive, and what outlives a restart. Step() runs frames, while Restart()
 * swaps in a fresh engine over the same data folder, so a reference taken from the old engine must
 * not be used after it. The file-wide order list is shared by the recorder component, the
 * coroutine, the frame hooks and the service types, so a test that compares it clears it first.
 */
#include "support/EngineFixture.h"
#include "support/TempDir.h"

#include <tovra/engine/async/NextFrame.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/Keyboard.h>
#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/time/Culture.h>

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include <string>
#include <vector>

using namespace Tovra::Engine;
using ::testing::ElementsAre;
using Tovra::Testing::EngineFixture;

namespace {

class EngineServices : public EngineFixture {};

std::vector<std::string> order;

class StepRecorder : public Component {
protected:
    void Start() override { order.push_back("start"); }
    void Update() override { order.push_back("update"); }
    void OnGUI() override { order.push_back("gui"); }
};

// Suspends at once when called between frames and resumes inside the next Step, after the
// components' Update and before the UiScheduler hook. The caller drops the returned Task, so the
// coroutine has to finish without anyone holding it.
Task<> NextFrameTask()
{
    co_await NextFrame();
    order.push_back("task");
}

} // namespace

TEST_F(EngineServices, FrameStepsRunInTheDocumentedOrder)
{
    order.clear();
    engine().AddFrameHook(FrameHook::Input, [] { order.push_back("input"); });
    engine().AddFrameHook(FrameHook::UiScheduler, [] { order.push_back("ui"); });
    engine().AddFrameHook(FrameHook::BeforeGui, [] { order.push_back("before-gui"); });
    engine().AddFrameHook(FrameHook::AfterGui, [] { order.push_back("after-gui"); });
    engine().AddFrameHook(FrameHook::FrameEnd, [] { order.push_back("end"); });
    engine().GetDeepLinks().Activated.Subscribe([](const std::string&) { order.push_back("deeplink"); });
    engine().CreateGameObject("r").AddComponent<StepRecorder>();
    engine().GetDeepLinks().Push("tovrademo://callback?code=1");
    // Queued after the link but expected before it: the frame's fixed steps set the order, not the
    // order of these calls.
    engine().Post([] { order.push_back("posted"); });
    NextFrameTask();
    Step();
    EXPECT_THAT(order,
                ElementsAre("posted", "deeplink", "input", "start", "update", "task", "ui", "before-gui", "gui", "after-gui", "end"));
}

TEST_F(EngineServices, TimeAdvancesByTheManualDelta)
{
    Step(3, 0.5);
    EXPECT_EQ(engine().Time().frameCount, 3u);
    EXPECT_DOUBLE_EQ(engine().Time().deltaTime, 0.5);
    // Three frames of 0.5 s add up to 1.5, while deltaTime stays the length of one frame.
    EXPECT_DOUBLE_EQ(engine().Time().time, 1.5);
    EXPECT_THROW(clock().SetDelta(-1), std::invalid_argument);
}

TEST_F(EngineServices, DeepLinksAndKeysArriveNextFrameAndLastOneFrame)
{
    std::vector<std::string> links;
    engine().GetDeepLinks().SetLaunchUrl("tovrademo://launch");
    engine().GetDeepLinks().Activated.Subscribe([&](const std::string& url) { links.push_back(url); });
    engine().GetDeepLinks().Push("tovrademo://a");
    engine().GetKeyboard().Press(Key::S);
    // Push and Press only queue their input, so before the next Step no subscriber has run, the
    // key does not read as down, and AbsoluteUrl still gives the launch URL.
    EXPECT_TRUE(links.empty());
    EXPECT_FALSE(engine().GetKeyboard().GetKeyDown(Key::S));
    EXPECT_EQ(engine().GetDeepLinks().AbsoluteUrl(), "tovrademo://launch");
    Step();
    EXPECT_THAT(links, ElementsAre("tovrademo://a"));
    EXPECT_EQ(engine().GetDeepLinks().AbsoluteUrl(), "tovrademo://a");
    EXPECT_TRUE(engine().GetKeyboard().GetKeyDown(Key::S));
    EXPECT_FALSE(engine().GetKeyboard().GetKeyDown(Key::Escape));
    // GetKeyDown reports the press for one frame only; this second Step ends it without any
    // release call.
    Step();
    EXPECT_FALSE(engine().GetKeyboard().GetKeyDown(Key::S));
    // A single-letter key is found by its lower-case name too, and an unknown name gives nullopt
    // instead of a default key.
    EXPECT_EQ(KeyFromName("Escape"), Key::Escape);
    EXPECT_EQ(KeyFromName("s"), Key::S);
    EXPECT_EQ(KeyFromName("F13"), std::nullopt);
}

TEST_F(EngineServices, UrlsGoToTheOpenerAndDeviceIdPersistsAcrossRestarts)
{
    engine().OpenUrl("https://example.com/pay?id=1");
    EXPECT_THAT(browser().Urls(), ElementsAre("https://example.com/pay?id=1"));
    std::string id = engine().GetDevice().deviceUniqueIdentifier;
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(std::filesystem::exists(dataDirectory() / "device-id"));
    Restart();
    EXPECT_EQ(engine().GetDevice().deviceUniqueIdentifier, id);
}

// A service of another layer: one per engine, made on first use with its engine, and gone with
// that engine once its objects are (a component's OnDestroy may still reach it).
struct CountingService {
    explicit CountingService(Engine& engine)
        : engine(engine)
    {
        ++made;
    }
    ~CountingService() { destroyedAfter.push_back(order.size()); }
    Engine& engine;
    static inline int made = 0;
    // One entry per destroyed service: the length of order at that moment. 0 means nothing had
    // been logged yet, 1 that one OnDestroy had already run. Being static, it and made carry over
    // between engines and must be reset by the test.
    static inline std::vector<std::size_t> destroyedAfter;
};

class ServiceUser : public Component {
public:
    void OnDestroy() override
    {
        // Looks the engine up through Require() rather than through the component, so the engine
        // being torn down must still be the current one while its objects are destroyed.
        Engine& engine = Engine::Require();
        order.push_back(&engine.GetService<CountingService>().engine == &engine ? "reached" : "another engine's");
    }
};

TEST_F(EngineServices, ServicesAreMadeOnFirstUseOnePerEngineAndGoWithIt)
{
    order.clear();
    CountingService::made = 0;
    CountingService::destroyedAfter.clear();
    CountingService& first = engine().GetService<CountingService>();
    EXPECT_EQ(&first.engine, &engine());
    EXPECT_EQ(&engine().GetService<CountingService>(), &first);
    {
        // Locals die in reverse order, so the second engine goes before its parts, and its data
        // folder goes last.
        Tovra::Testing::TempDir otherData;
        Tovra::Testing::TestEngineParts parts;
        Engine other(Tovra::Testing::MakeTestEngineOptions(otherData.Path(), parts));
        CountingService& second = other.GetService<CountingService>();
        EXPECT_NE(&second, &first);
        EXPECT_EQ(&second.engine, &other);
        EXPECT_EQ(CountingService::made, 2);
    }
    // The second engine died while order was still empty, hence 0; the first engine's service has
    // left no entry because it is still alive.
    EXPECT_EQ(CountingService::destroyedAfter, std::vector<std::size_t>{0});
    engine().CreateGameObject("user").AddComponent<ServiceUser>();
    // Tears down the first engine: ServiceUser logs "reached", then the service's destructor
    // records a length of 1. The reference first dangles from here on.
    Restart();
    EXPECT_EQ(order, std::vector<std::string>{"reached"}) << "the object's OnDestroy reached its engine's service";
    EXPECT_EQ(CountingService::destroyedAfter, (std::vector<std::size_t>{0, 1})) << "the service outlived the objects";
    EXPECT_EQ(CountingService::made, 2) << "a fresh engine makes its services only when asked";
}

TEST_F(EngineServices, UnknownCultureFallsBackWithAWarning)
{
    // Created ahead of Restart so that a warning logged while the new engine starts is caught as
    // well.
    LogCapture log;
    Tovra::Engine::Settings settings;
    settings.Set("culture", "xx-XX");
    Restart(settings);
    EXPECT_EQ(engine().GetCulture().Name(), "en-US");
    EXPECT_TRUE(log.Contains("xx-XX"));
}

TEST_F(EngineServices, StoresLiveInTheDataFolderAndSurviveARestart)
{
    engine().GetPreferences().SetInt("OrientationLocked", 0);
    engine().GetPreferences().Save();
    engine().GetSecureStorage().SetString("AUTH_ID_TOKEN", "secret-token-value");
    engine().GetSecureStorage().Save();
    Restart();
    // The fallback 1 differs from the stored 0, so a lost value could not pass for a saved one.
    EXPECT_EQ(engine().GetPreferences().GetInt("OrientationLocked", 1), 0);
    EXPECT_EQ(engine().GetSecureStorage().GetString("AUTH_ID_TOKEN"), "secret-token-value");
    for (auto& entry : std::filesystem::directory_iterator(dataDirectory())) {
        // Reads the raw bytes, since the token must come back through GetSecureStorage yet not
        // stand in plain text in the data folder.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("secret-token-value"), std::string::npos) << entry.path();
    }
}
