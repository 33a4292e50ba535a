/*
 * Starts coroutines on components, steps the engine by hand and checks when they resume, what ends
 * them and when their locals are released. Routines write into probes or counters owned by the
 * test body, and the tests compare the recorded steps and frame numbers. Since routines hold
 * references to those locals, one that is still alive at the end of a test has to be ended and
 * collected first, or its destructors would write to objects that no longer exist.
 */
#include "support/EngineFixture.h"

#include <tovra/engine/async/Task.h>
#include <tovra/engine/async/TaskSource.h>
#include <tovra/engine/core/Log.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tovra::Engine;
using ::testing::ElementsAre;
using Tovra::Testing::EngineFixture;

namespace {

// Must outlive each routine that takes it by reference, including the frame in which the routine's
// locals are released.
struct Probe {
    std::vector<std::string> steps;
    bool localReleased = false;
};

// Sets a flag when destroyed: shows that a routine's locals are released when it is ended.
struct Releaser {
    explicit Releaser(Probe& p)
        : probe(p)
    {}
    ~Releaser() { probe.localReleased = true; }
    Probe& probe;
};

class Host : public Component {
public:
    Routine Waits(Probe& probe)
    {
        // Lives in the coroutine frame, so its destructor runs whether the routine finishes or is
        // cut off at a wait.
        Releaser guard(probe);
        probe.steps.push_back("begin@" + std::to_string(GetEngine().Time().frameCount));
        co_await WaitForSeconds(1.0);
        probe.steps.push_back("1s@" + std::to_string(GetEngine().Time().frameCount));
        co_await NextFrame();
        probe.steps.push_back("next@" + std::to_string(GetEngine().Time().frameCount));
        co_await EndOfFrame();
        probe.steps.push_back("eof@" + std::to_string(GetEngine().Time().frameCount));
    }
    Routine WaitFor(RoutineHandle other, Probe& probe)
    {
        co_await other;
        probe.steps.push_back("other ended@" + std::to_string(GetEngine().Time().frameCount));
    }
    // The condition is taken by value and kept in the coroutine frame; whatever it captures by
    // reference must still outlive the wait.
    Routine Until(std::function<bool()> condition, Probe& probe)
    {
        co_await WaitUntil(condition);
        probe.steps.push_back("condition@" + std::to_string(GetEngine().Time().frameCount));
    }
    Routine AwaitTask(Task<int> task, Probe& probe)
    {
        int v = co_await task;
        probe.steps.push_back("task=" + std::to_string(v) + "@" + std::to_string(GetEngine().Time().frameCount));
    }
    Routine Throws()
    {
        co_await NextFrame();
        throw std::runtime_error("routine failed");
    }
};

class Routines : public EngineFixture {};

} // namespace

TEST_F(Routines, SecondWaitsFollowTheManualClockFrameByFrame)
{
    auto& host = engine().CreateGameObject("h").AddComponent<Host>();
    Probe probe;
    Step(); // frame 1
    auto handle = host.StartRoutine(host.Waits(probe));
    EXPECT_THAT(probe.steps, ElementsAre("begin@1")); // runs at once up to its first wait
    Step(3, 0.25);                                    // frames 2..4: 0.75 s
    EXPECT_EQ(probe.steps.size(), 1u);
    // The fourth step of 0.25 s completes the 1 s wait, so the routine resumes in frame 5 and then
    // waits for the next frame.
    Step(1, 0.25); // frame 5: exactly 1 s
    // Frame 6 serves two waits: NextFrame resumes in it, and EndOfFrame, awaited from there, ends
    // in that same frame.
    Step(1);       // frame 6
    EXPECT_THAT(probe.steps, ElementsAre("begin@1", "1s@5", "next@6", "eof@6"));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(probe.localReleased);
}

TEST_F(Routines, ZeroSecondWaitStillYieldsAFrame)
{
    class Z : public Component {
    public:
        Routine R(int& hits)
        {
            co_await WaitForSeconds(0);
            ++hits;
        }
    };
    auto& z = engine().CreateGameObject("z").AddComponent<Z>();
    int hits = 0;
    z.StartRoutine(z.R(hits));
    EXPECT_EQ(hits, 0);
    Step();
    EXPECT_EQ(hits, 1);
}

TEST_F(Routines, EndForGoodWithTheirObjectAndReleaseTheirLocals)
{
    for (bool destroy : {false, true}) {
        auto& go = engine().CreateGameObject("h");
        auto& host = go.AddComponent<Host>();
        Probe probe;
        // The frame differs per pass. The first starts at frame 0 and steps 1 + 1 + 120 frames, so
        // the second expects "begin@122".
        std::string began = "begin@" + std::to_string(engine().Time().frameCount);
        auto handle = host.StartRoutine(host.Waits(probe));
        Step();
        if (destroy) engine().Destroy(go);
        else go.SetActive(false);
        // The handle reports the end at once; the locals are only checked after one more frame.
        EXPECT_FALSE(handle.IsRunning());
        Step();
        EXPECT_TRUE(probe.localReleased) << "destroy=" << destroy;
        if (!destroy) go.SetActive(true); // reactivating does not bring a routine back
        // 120 frames of 0.1 s are 12 s, far beyond the 1 s wait, so a routine that had survived
        // would have recorded more steps.
        Step(120, 0.1);
        EXPECT_THAT(probe.steps, ElementsAre(began));
    }
}

TEST_F(Routines, StartingOnAnInactiveObjectRunsNothingAndSaysSo)
{
    auto& go = engine().CreateGameObject("h");
    auto& host = go.AddComponent<Host>();
    go.SetActive(false);
    Probe probe;
    LogCapture log;
    auto handle = host.StartRoutine(host.Waits(probe));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(probe.steps.empty());
    EXPECT_TRUE(probe.localReleased == false); // never began, so no local existed
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Routine not started: the object 'h' is inactive or destroyed"));
}

TEST_F(Routines, WaitOnAnotherRoutineAPredicateAndATask)
{
    auto& host = engine().CreateGameObject("h").AddComponent<Host>();
    Probe inner, outer;
    auto first = host.StartRoutine(host.Waits(inner));
    host.StartRoutine(host.WaitFor(first, outer));
    bool flag = false;
    host.StartRoutine(host.Until([&] { return flag; }, outer));
    TaskSource<int> source;
    host.StartRoutine(host.AwaitTask(source.GetTask(), outer));

    // Frames 1 to 3 pass with neither condition met, so nothing is recorded yet.
    Step(3);
    flag = true;
    // Set between frames 3 and 4: the waiting routine does not resume inside this call but in the
    // next frame, hence "task=42@4".
    source.SetResult(42);
    Step();
    EXPECT_THAT(outer.steps, ElementsAre("condition@4", "task=42@4"));
    RunUntil([&] { return !first.IsRunning(); }, 200);
    Step();
    // rfind with position 0 is a starts-with test; the frame number after the "@" is left open.
    EXPECT_EQ(outer.steps.back().rfind("other ended@", 0), 0u);
}

TEST_F(Routines, AnErrorEndsOnlyThatRoutineAndIsLogged)
{
    auto& host = engine().CreateGameObject("h").AddComponent<Host>();
    Probe probe;
    LogCapture log;
    auto bad = host.StartRoutine(host.Throws());
    auto good = host.StartRoutine(host.Waits(probe));
    Step();
    EXPECT_FALSE(bad.IsRunning());
    EXPECT_TRUE(good.IsRunning());
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Routine ended by an error: routine failed"));
    host.StopAllRoutines(); // its locals refer to `probe`, which ends with this test body
    // Gives the scheduler a frame to release the stopped routine's locals while `probe` still
    // exists.
    Step();
}

TEST_F(Routines, ARoutineMayDestroyItsOwnObjectMidway)
{
    class SelfDestruct : public Component {
    public:
        Routine R(int& after)
        {
            co_await NextFrame();
            GetEngine().Destroy(GetGameObject());
            ++after; // still running this step; ends at its next wait
            co_await NextFrame();
            ++after;
        }
    };
    auto& c = engine().CreateGameObject("s").AddComponent<SelfDestruct>();
    int after = 0;
    c.StartRoutine(c.R(after));
    Step(3);
    // Frame 1 destroys the object and still counts once; the second wait is never resumed, so the
    // count stays 1.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(engine().GetScheduler().RoutineCount(), 0u);
}

TEST_F(Routines, OwnersDestroyedTogetherNeverResumeWhileTheOthersGoOn)
{
    // Each object has two components with a routine each: one ticks every frame, one ends on
    // its own in the frame of the mass destroy (so it is ended but not yet collected).
    class Ticking : public Component {
    public:
        // Never ends by itself, so a rise in `released` means the routine was ended from outside
        // and its frame destroyed.
        Routine Tick(int& ticks, int& released)
        {
            struct Count {
                explicit Count(int& n)
                    : n(n)
                {}
                ~Count() { ++n; }
                int& n;
            } guard(released);
            for (;;) {
                co_await NextFrame();
                ++ticks;
            }
        }
        Routine EndsAfter(int frames)
        {
            for (int i = 0; i < frames; ++i) co_await NextFrame();
        }
    };
    // Starts a routine from within its own destruction. Such a routine must never get to run, so
    // `late` has to stay 0 to the end of the test.
    class SpawnsOnDestroy : public Component {
    public:
        int* late = nullptr;
        RoutineHandle spawned;
        Routine Late()
        {
            co_await NextFrame();
            ++*late;
        }

    protected:
        void OnDestroy() override { spawned = StartRoutine(Late()); }
    };

    constexpr int COUNT = 300;
    std::vector<GameObject*> objects;
    // Sized once and never grown, because each routine keeps a reference to its element.
    std::vector<int> ticks(COUNT, 0);
    int released = 0;
    int late = 0;
    std::vector<SpawnsOnDestroy*> spawners;
    for (int i = 0; i < COUNT; ++i) {
        auto& o = engine().CreateGameObject("o" + std::to_string(i));
        auto& a = o.AddComponent<Ticking>();
        a.StartRoutine(a.Tick(ticks[i], released));
        auto& b = o.AddComponent<Ticking>();
        b.StartRoutine(b.EndsAfter(2));
        spawners.push_back(&o.AddComponent<SpawnsOnDestroy>());
        spawners.back()->late = &late;
        objects.push_back(&o);
    }
    Step(); // every routine has resumed once; the EndsAfter ones end in the next frame
    // Two routines on each of 300 objects: 600 still running after the first frame.
    EXPECT_EQ(engine().GetScheduler().RunningCount(), 2u * COUNT);

    // The odd ones go mid-frame, after their routines already ran this frame.
    class Destroyer : public Component {
    public:
        std::function<void()> once;

    protected:
        void OnGUI() override
        {
            // Empties the member before calling, so the work runs in one frame only, and the
            // function being run is a temporary that lives until the call returns.
            if (once) std::exchange(once, nullptr)();
        }
    };
    std::vector<RoutineHandle> spawned;
    auto& destroyer = engine().CreateGameObject("destroyer").AddComponent<Destroyer>();
    destroyer.once = [&] {
        for (int i = 1; i < COUNT; i += 2) engine().Destroy(*objects[i]);
        // Copies the handles while the components can still be reached, for the check after the
        // frame.
        for (int i = 1; i < COUNT; i += 2) spawned.push_back(spawners[i]->spawned);
    };
    Step();
    EXPECT_EQ(released, COUNT / 2); // frames released at the end of the frame of the destroy
    // No routine started during destruction may count as running.
    EXPECT_EQ(std::count_if(spawned.begin(), spawned.end(), [](auto& h) { return h.IsRunning(); }), 0);
    // Snapshot after frame 2, in which the odd objects had already ticked before OnGUI destroyed
    // them: 2 for every object.
    std::vector<int> atDestroy = ticks;

    Step(5);
    // Five more frames take the even objects from 2 to 7, while the odd ones stay at 2.
    std::vector<int> wrong; // objects whose routine resumed when destroyed, or stalled when not
    for (int i = 0; i < COUNT; ++i)
        if (ticks[i] != atDestroy[i] + (i % 2 ? 0 : 5)) wrong.push_back(i);
    EXPECT_THAT(wrong, ::testing::IsEmpty());
    EXPECT_EQ(late, 0);
    // What remains is one endless routine on each of the 150 even objects; those that ended by
    // themselves have been collected.
    EXPECT_EQ(engine().GetScheduler().RoutineCount(), static_cast<std::size_t>(COUNT / 2));

    // Destroying one component ends its own routines only, not those of its object's others.
    auto tickers = objects[0]->GetComponents<Ticking>();
    int siblingTicks = 0;
    // The second component's first routine has ended, so it gets an endless one to show that it
    // outlives its sibling's destruction.
    tickers[1]->StartRoutine(tickers[1]->Tick(siblingTicks, released));
    engine().Destroy(*tickers[0]);
    Step(2);
    EXPECT_EQ(ticks[0], atDestroy[0] + 5);
    EXPECT_EQ(siblingTicks, 2);
    // The 150 from the mass destroy plus the one of the component just destroyed; the sibling's
    // guard is still alive.
    EXPECT_EQ(released, COUNT / 2 + 1);

    // Object 0 is included: it lost one component but still runs the sibling's routine.
    for (int i = 0; i < COUNT; i += 2) engine().Destroy(*objects[i]); // their locals refer to this test's counters
    Step();
    EXPECT_EQ(engine().GetScheduler().RoutineCount(), 0u);
    // The even objects' destruction has now started late routines too, and those must not have run
    // either.
    EXPECT_EQ(late, 0);
}
