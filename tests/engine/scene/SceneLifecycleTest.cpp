/*
 * Checks in which order the engine calls component callbacks, and how activation, destruction,
 * lookups, screen loads and messages act on living objects. Recorder writes a "tag.Callback" line
 * to one shared journal for the callbacks it overrides, and its function hooks let a test change
 * the scene from inside a callback. A test usually runs some frames, clears the journal, and then
 * compares what the next Step adds. WeakRefs tell whether an object is gone without touching its
 * memory.
 */
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/WeakRef.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Tovra::Engine;
using ::testing::ElementsAre;
using Tovra::Testing::EngineFixture;

namespace {

std::vector<std::string> journal;

// Each callback writes its line before it runs its hook, so whatever the hook sets off appears in
// the journal after the callback that caused it.
class Recorder : public Component {
public:
    explicit Recorder(std::string tag = "r")
        : tag(std::move(tag))
    {}
    std::string tag;
    std::function<void(Recorder&)> onAwake;
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onDestroy;

protected:
    void Awake() override
    {
        journal.push_back(tag + ".Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { journal.push_back(tag + ".OnEnable"); }
    void Start() override { journal.push_back(tag + ".Start"); }
    void Update() override
    {
        journal.push_back(tag + ".Update");
        if (onUpdate) onUpdate(*this);
    }
    void OnGUI() override { journal.push_back(tag + ".OnGUI"); }
    void OnDisable() override { journal.push_back(tag + ".OnDisable"); }
    void OnDestroy() override
    {
        journal.push_back(tag + ".OnDestroy");
        if (onDestroy) onDestroy(*this);
    }
};

// A single-instance component in the usual style: a second copy destroys its own object.
class Singleton : public Component {
public:
    // Static, so it outlives each engine. Being a WeakRef, it reads empty once the engine that
    // held the instance is gone, and a later test can set up its own.
    static inline WeakRef<Singleton> Instance;

protected:
    void Awake() override
    {
        if (Instance && Instance.Get() != this) {
            GetEngine().Destroy(GetGameObject());
            // Without this return the second copy would overwrite Instance and mark its destroyed
            // object to be kept across loads.
            return;
        }
        Instance = this;
        GetEngine().KeepAcrossLoads(GetGameObject());
    }
};

class SceneLifecycle : public EngineFixture {
protected:
    // The journal is global and survives from test to test, so it is emptied before each one.
    SceneLifecycle() { journal.clear(); }
};

} // namespace

TEST_F(SceneLifecycle, CallbacksRunInDocumentedOrderAcrossFrames)
{
    auto& go = engine().CreateGameObject("thing");
    go.AddComponent<Recorder>("a");
    EXPECT_THAT(journal, ElementsAre("a.Awake", "a.OnEnable")); // creation callbacks run at once
    Step();
    Step();
    // Start comes once, in the first frame and ahead of Update; the second frame adds just Update
    // and OnGUI.
    EXPECT_THAT(journal, ElementsAre("a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.OnGUI", "a.Update", "a.OnGUI"));
}

TEST_F(SceneLifecycle, ComponentAddedDuringUpdateStartsNextFrame)
{
    auto& go = engine().CreateGameObject("thing");
    auto& a = go.AddComponent<Recorder>("a");
    bool added = false;
    a.onUpdate = [&](Recorder& self) {
        // Update runs every frame, so without the flag each frame would add another "b".
        if (!added) {
            added = true;
            self.GetGameObject().AddComponent<Recorder>("b");
        }
    };
    Step();
    // Drops the first frame, including b's Awake and OnEnable, which ran inside AddComponent. In
    // the second frame b.Start comes even before a.Update, as pending Starts run ahead of the
    // Updates.
    journal.clear();
    Step();
    EXPECT_THAT(journal, ElementsAre("b.Start", "a.Update", "b.Update", "a.OnGUI", "b.OnGUI"));
}

TEST_F(SceneLifecycle, InactiveObjectDefersAwakeAndStartUntilActivated)
{
    auto& go = engine().CreateGameObject("thing");
    // Must come before AddComponent: on an active object Awake and OnEnable would run at once.
    go.SetActive(false);
    go.AddComponent<Recorder>("a");
    Step(2);
    EXPECT_TRUE(journal.empty());
    go.SetActive(true);
    // Checked before any Step: SetActive itself runs the deferred Awake and OnEnable, while Start
    // waits for the next frame.
    EXPECT_THAT(journal, ElementsAre("a.Awake", "a.OnEnable"));
    Step();
    EXPECT_THAT(journal, ElementsAre("a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.OnGUI"));
    journal.clear();
    // OnDisable is all that deactivating adds; the Step after it brings no Update and no OnGUI.
    go.SetActive(false);
    Step();
    EXPECT_THAT(journal, ElementsAre("a.OnDisable"));
}

TEST_F(SceneLifecycle, DestroyIsImmediateForEveryoneButMemoryLastsTheFrame)
{
    auto& parent = engine().CreateGameObject("parent");
    auto& child = engine().CreateGameObject("child");
    child.SetParent(&parent);
    auto& a = parent.AddComponent<Recorder>("p");
    child.AddComponent<Recorder>("c");
    WeakRef<Recorder> weakA(a);
    WeakRef<GameObject> weakChild(child);
    // Gets Start and the first Update out of the way, so the journal compared below holds just the
    // frame of the destruction.
    Step();
    journal.clear();

    a.onUpdate = [&](Recorder& self) {
        self.GetEngine().Destroy(self.GetGameObject());
        // Still safe to touch: released at the end of the frame.
        journal.push_back("after destroy, tag=" + self.tag);
    };
    Step();
    // The callbacks of the whole tree, child before parent, run inside the Destroy call, so they
    // stand before the line written after it. There is no p.OnGUI, because p is already gone for
    // the rest of the frame.
    EXPECT_THAT(journal, ElementsAre("p.Update", "c.OnDisable", "c.OnDestroy", "p.OnDisable", "p.OnDestroy", "after destroy, tag=p"));
    EXPECT_FALSE(weakA);
    EXPECT_FALSE(weakChild);
    EXPECT_EQ(engine().Find("parent"), nullptr);
    EXPECT_EQ(engine().Find("child"), nullptr);
    EXPECT_EQ(engine().FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(engine().GetScene().ObjectCount(), 0u);
}

// An object being destroyed takes on no new child: one put under it from an OnDestroy would
// outlive it, holding a parent freed at the end of the frame.
TEST_F(SceneLifecycle, NoObjectBeingDestroyedTakesOnAChild)
{
    auto& parent = engine().CreateGameObject("parent");
    auto& first = engine().CreateGameObject("first");
    auto& second = engine().CreateGameObject("second");
    first.SetParent(&parent);
    second.SetParent(&parent);
    auto& survivor = engine().CreateGameObject("survivor");
    std::string refusal;
    first.AddComponent<Recorder>("f").onDestroy = [&](Recorder&) {
        try {
            // second is a sibling that goes down in the same Destroy(parent), so it must already
            // refuse children while first's OnDestroy is running.
            survivor.SetParent(&second);
        } catch (const std::invalid_argument& e) {
            // Caught inside the hook so the text can be compared later; if it escaped, the engine
            // would log it and refusal would stay empty.
            refusal = e.what();
        }
    };
    Step();
    engine().Destroy(parent);
    // Two Steps carry the test past the end of the frame in which the destroyed objects are freed,
    // so a wrong parent link would show up in the checks below.
    Step();
    Step();
    EXPECT_EQ(refusal, "A destroyed object cannot be a parent");
    EXPECT_EQ(survivor.Parent(), nullptr);
    EXPECT_EQ(engine().Find("survivor"), &survivor);
    EXPECT_TRUE(survivor.ActiveInHierarchy()) << "walks its parents, whose memory would be gone";
}

TEST_F(SceneLifecycle, DelayedDestroyHappensAtTheFirstFrameAtOrAfterTheDelay)
{
    auto& go = engine().CreateGameObject("popup");
    WeakRef<GameObject> ref(go);
    engine().Destroy(go, 3.0);
    // 29 steps of 0.1 s make 2.9 s, just short of the delay, so the object must still be there.
    Step(29, 0.1);
    EXPECT_TRUE(ref);
    Step(1, 0.1); // exactly 3.0 s: whole-tick time makes thirty steps of 0.1 add up exactly
    EXPECT_FALSE(ref);
}

TEST_F(SceneLifecycle, FindsSkipInactiveUnlessAskedAndKeepCreationOrder)
{
    auto& first = engine().CreateGameObject("x");
    first.AddComponent<Recorder>("1");
    auto& second = engine().CreateGameObject("x");
    auto& r2 = second.AddComponent<Recorder>("2");
    EXPECT_EQ(engine().Find("x"), &first);
    // Both objects are called "x". With the first inactive, the same search moves on to the
    // second.
    first.SetActive(false);
    EXPECT_EQ(engine().Find("x"), &second);
    EXPECT_EQ(engine().FindObjectOfType<Recorder>(), &r2);
    // Passing true counts inactive objects too: 2 recorders, where the plain search above sees
    // just r2.
    EXPECT_EQ(engine().FindObjectsOfType<Recorder>(true).size(), 2u);
    EXPECT_EQ(engine().GetScene().FindIncludingInactive("x"), &first);
}

TEST_F(SceneLifecycle, SecondSingletonDestroysItselfAndInstanceStays)
{
    auto& one = engine().CreateGameObject("S").AddComponent<Singleton>();
    auto& twoObject = engine().CreateGameObject("S2");
    // Awake runs inside AddComponent and destroys the object, yet the returned reference may still
    // be read here, because memory is kept until the end of the frame.
    auto& two = twoObject.AddComponent<Singleton>();
    EXPECT_EQ(Singleton::Instance.Get(), &one);
    EXPECT_TRUE(two.IsDestroyed());
    EXPECT_TRUE(twoObject.IsDestroyed());
    EXPECT_THROW(twoObject.AddComponent<Recorder>(), std::logic_error);
}

TEST_F(SceneLifecycle, LoadScreenDestroysAllButKeptObjects)
{
    // Singleton's Awake marks its object to be kept across loads, which is what separates it from
    // the plain object below.
    auto& kept = engine().CreateGameObject("manager").AddComponent<Singleton>();
    auto& plain = engine().CreateGameObject("screen-object");
    WeakRef<GameObject> plainRef(plain);
    int built = 0;
    engine().GetScene().RegisterScreen("main", [&](Engine& e) {
        ++built;
        e.CreateGameObject("fresh");
    });
    engine().GetScene().LoadScreen("main");
    // No Step is needed: LoadScreen destroys the old objects and runs the builder before it
    // returns.
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(plainRef);
    EXPECT_FALSE(kept.IsDestroyed());
    EXPECT_NE(engine().Find("fresh"), nullptr);
    EXPECT_THROW(engine().GetScene().LoadScreen("nowhere"), std::invalid_argument);
    EXPECT_NE(engine().Find("fresh"), nullptr); // an unknown screen destroys nothing
}

// A plain TEST rather than the fixture, so that the only engine is the one in the inner block and
// Current() can be expected to be null after it.
TEST(SceneEngineLifetime, ReferencesFromAnEngineThatIsGoneReadEmpty)
{
    // Declared outside the block so that it outlives the engine it points into.
    WeakRef<GameObject> ref;
    {
        Engine engine;
        ref = &engine.CreateGameObject("a");
        EXPECT_TRUE(ref);
    }
    EXPECT_FALSE(ref);
    EXPECT_EQ(Engine::Current(), nullptr);
}

TEST_F(SceneLifecycle, MessagesByNameArriveNextFrameAndUnknownOnesAreReported)
{
    class Receiver : public Component {
    public:
        std::vector<std::string> got;

    protected:
        void Awake() override
        {
            // Registered in Awake, which runs during AddComponent, so the handler is in place
            // before the first message is sent.
            RegisterMessage("OnPing", [this](const std::string& arg) { got.push_back(arg); });
        }
    };
    auto& r = engine().CreateGameObject("TovraPayCard").AddComponent<Receiver>();
    LogCapture log;
    engine().SendMessage("TovraPayCard", "OnPing", "hello");
    // Here the object exists but has no such handler, while the next message names an object that
    // does not exist. Both end in the same kind of warning, in the order they were sent.
    engine().SendMessage("TovraPayCard", "OnPong", "x");
    engine().SendMessage("Nobody", "OnPing", "x");
    EXPECT_TRUE(r.got.empty());
    Step();
    EXPECT_THAT(r.got, ElementsAre("hello"));
    EXPECT_THAT(log.Lines(LogLevel::Warning),
                ElementsAre("Message 'OnPong' for 'TovraPayCard' found no receiver", "Message 'OnPing' for 'Nobody' found no receiver"));
}

TEST_F(SceneLifecycle, AnErrorInACallbackIsLoggedAndTheFrameGoesOn)
{
    auto& a = engine().CreateGameObject("a").AddComponent<Recorder>("a");
    engine().CreateGameObject("b").AddComponent<Recorder>("b");
    // a is created first and throws in its Update, so finding b.Update in the journal shows that
    // the rest of the frame still ran.
    a.onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
    LogCapture log;
    Step();
    EXPECT_TRUE(log.Contains("Error in Update"));
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b.Update"), journal.end());
}

TEST_F(SceneLifecycle, ActiveInHierarchyFollowsFlagsParentsAndDestroyWithinTheFrame)
{
    // root -> mid -> leaf, plus an inactive `away` root with an active child. Each change is
    // made from an Update that runs before the leaf's, after the leaf's state was last read, so
    // the leaf must see it in that same frame's Update.
    struct Scene3 {
        GameObject* root;
        GameObject* mid;
        GameObject* leaf;
        GameObject* away;
        GameObject* awayChild;
    };
    struct Case {
        const char* name;
        std::function<void(Engine&, Scene3&)> change;
        // The state the leaf must have after the change; every check in the loop is made against
        // this one value.
        bool leafActive;
    };
    const Case cases[] = {
        {"parent deactivated", [](Engine&, Scene3& s) { s.mid->SetActive(false); }, false},
        {"grandparent deactivated", [](Engine&, Scene3& s) { s.root->SetActive(false); }, false},
        {"grandparent off and on again", [](Engine&, Scene3& s) { s.root->SetActive(false), s.root->SetActive(true); }, true},
        {"leaf moved under an inactive root", [](Engine&, Scene3& s) { s.leaf->SetParent(s.away); }, false},
        {"leaf moved under the active child of an inactive root", [](Engine&, Scene3& s) { s.leaf->SetParent(s.awayChild); }, false},
        {"moved under an inactive root, which is then activated",
         [](Engine&, Scene3& s) {
             // awayChild is active itself but its root is not, so the leaf goes inactive here and
             // comes back when that root is activated.
             s.leaf->SetParent(s.awayChild);
             s.away->SetActive(true);
         },
         true},
        {"parent moved under an inactive root", [](Engine&, Scene3& s) { s.mid->SetParent(s.away); }, false},
        {"moved out from under an inactive parent",
         [](Engine&, Scene3& s) {
             s.mid->SetActive(false);
             // Turning mid off made the leaf inactive without changing its own flag, so leaving
             // mid is enough to make it active again.
             s.leaf->SetParent(nullptr);
         },
         true},
        {"parent deactivated, leaf moved to the root",
         [](Engine&, Scene3& s) {
             s.mid->SetActive(false);
             s.leaf->SetParent(s.root);
         },
         true},
        {"grandparent destroyed", [](Engine& e, Scene3& s) { e.Destroy(*s.root); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene3 s{};
        // Created before the other objects so that its Update runs ahead of the leaf's.
        auto& driver = engine().CreateGameObject("driver").AddComponent<Recorder>("driver");
        s.root = &engine().CreateGameObject("root");
        s.mid = &engine().CreateGameObject("mid");
        s.leaf = &engine().CreateGameObject("leaf");
        s.away = &engine().CreateGameObject("away");
        s.awayChild = &engine().CreateGameObject("away-child");
        s.mid->SetParent(s.root);
        s.leaf->SetParent(s.mid);
        s.awayChild->SetParent(s.away);
        s.away->SetActive(false);
        auto& leafRecorder = s.leaf->AddComponent<Recorder>("leaf");
        // The leaf is listed besides the roots because some changes take it out of its tree. Weak
        // references let the cleanup skip what is already gone, such as everything under a
        // destroyed root.
        const std::vector<WeakRef<GameObject>> roots{&driver.GetGameObject(), s.root, s.away, s.leaf};
        // Lets the leaf start and update while active, so its state has been read before the
        // change is made.
        Step(2);
        ASSERT_TRUE(s.leaf->ActiveInHierarchy());
        ASSERT_FALSE(s.awayChild->ActiveInHierarchy());

        // These three start as the opposite of what is expected, so a driver that never ran would
        // fail the checks instead of passing them.
        bool seenActive = !c.leafActive;
        bool foundByName = !c.leafActive;
        bool foundByType = !c.leafActive;
        bool changed = false;
        driver.onUpdate = [&](Recorder&) {
            // exchange returns the old value: false the first time, so the change is made, and
            // true after that, so it is made once per case.
            if (std::exchange(changed, true)) return;
            c.change(engine(), s);
            seenActive = s.leaf->ActiveInHierarchy();
            foundByName = engine().Find("leaf") == s.leaf;
            // The driver and the leaf have the only recorders. A count of 2 means the leaf was
            // found, and 1 means just the driver was.
            foundByType = engine().FindObjectOfType<Recorder>() != nullptr && engine().FindObjectsOfType<Recorder>().size() == 2
                && leafRecorder.IsActiveAndEnabled();
        };
        journal.clear();
        Step();
        EXPECT_EQ(seenActive, c.leafActive);
        EXPECT_EQ(foundByName, c.leafActive);
        EXPECT_EQ(foundByType, c.leafActive);
        bool leafUpdated = std::find(journal.begin(), journal.end(), "leaf.Update") != journal.end();
        EXPECT_EQ(leafUpdated, c.leafActive);
        auto disables = std::count(journal.begin(), journal.end(), "leaf.OnDisable");
        auto enables = std::count(journal.begin(), journal.end(), "leaf.OnEnable");
        // An active leaf must balance: 0 - 0 if it was never disturbed, 1 - 1 when the grandparent
        // goes off and on. An inactive one has exactly one OnDisable more.
        EXPECT_EQ(disables - enables, c.leafActive ? 0 : 1);

        for (auto& o : roots)
            if (o) engine().Destroy(*o);
        // Ends the frame so the destroyed objects are released; the next case reuses the same
        // names and must start from an empty scene.
        Step();
        ASSERT_EQ(engine().GetScene().ObjectCount(), 0u);
    }
}
