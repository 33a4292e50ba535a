/*
 * Drives the UI system through the engine fixture: tests build element trees, advance the engine
 * with Step and compare what ran, what was journaled and what was logged. Registering a root puts
 * its tree under the journal, and from then on changes to its elements become records that a
 * reader takes as JSON or as a reused vector. Timing matters throughout, because scheduled
 * actions, queued input and the loading of a layout at Start take effect during a Step, and
 * untaken records are dropped by later ones. The last two tests write layouts to disk and load
 * them through a ScreenDocument, first a good one, then broken ones that must be reported with
 * their path.
 */
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/LayoutLoader.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/Toggle.h>
#include <tovra/engine/ui/UiSystem.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Testing::EngineFixture;
using json = nlohmann::json;

namespace {

// `depth` elements, each inside the one before, on one line.
std::string Nested(int depth)
{
    // Nested(2) gives "<element><element></element></element>". There is no line break in it, so
    // an error anywhere in the nesting has the line number at which the text was inserted.
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<element>";
    for (int i = 0; i < depth; ++i) text += "</element>";
    return text;
}

class UiSystemTest : public EngineFixture {
protected:
    UiSystem& ui() { return engine().GetUi(); }
    // Taking empties the journal, so a second call returns just the records written since the
    // first. Tests that count records rely on this to leave the add records of the registration
    // behind.
    std::vector<nlohmann::json> TakeJson()
    {
        std::vector<nlohmann::json> out;
        for (auto& change : ui().TakeJournal()) out.push_back(change.ToJson());
        return out;
    }
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        // The stream is a temporary that closes at the end of its statement, so the text is on
        // disk before the path is returned. Writing the same name again replaces the old content.
        auto path = (dataDirectory() / name).string();
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(UiSystemTest, ScheduledActionRunsInTheFirstFrameAtOrAfterItsDelay)
{
    auto element = VisualElement::Create();
    std::vector<double> ranAt;
    element->Schedule().Execute([&] { ranAt.push_back(engine().Time().time); }).StartingIn(200);
    // 11/60 s is about 0.183 s, still short of the 200 ms delay; the twelfth frame brings the time
    // to 12/60 = 0.2 s.
    Step(11);
    EXPECT_TRUE(ranAt.empty()) << "11 frames of 1/60 s are before 0.2 s";
    Step(1);
    ASSERT_EQ(ranAt.size(), 1u);
    EXPECT_GE(ranAt[0], 0.2);
    // Thirty more frames would show an action that repeats, and the count below shows that the
    // finished one has also left the schedule.
    Step(30);
    EXPECT_EQ(ranAt.size(), 1u) << "runs once";
    EXPECT_EQ(ui().ScheduledCount(), 0u);
}

TEST_F(UiSystemTest, ActionsOfDetachedElementsRunAndOfDestroyedElementsDoNot)
{
    auto root = VisualElement::Create();
    auto detached = VisualElement::Create();
    root->Add(detached);
    int detachedRuns = 0, destroyedRuns = 0;
    detached->ScheduleOnce([&] { ++detachedRuns; }, 100);
    auto doomed = VisualElement::Create();
    auto item = doomed->ScheduleOnce([&] { ++destroyedRuns; }, 100);
    // Leaving the hierarchy does not end the element's life, as the test still holds it, so its
    // action stays due. The reset on the next line gives up the test's own pointer to an element
    // that never had a parent, and its action must go with it.
    detached->RemoveFromHierarchy();
    doomed.reset();
    // Ten frames are about 167 ms, past both 100 ms delays, so a zero for the destroyed element
    // cannot come from stopping too early.
    Step(10);
    EXPECT_EQ(detachedRuns, 1);
    EXPECT_EQ(destroyedRuns, 0);
    EXPECT_TRUE(item.IsDone());

    // With a delay of 0 the action would be due at the next frame, so cancelling before any Step
    // is what keeps the count at 1.
    auto cancelled = detached->ScheduleOnce([&] { ++detachedRuns; }, 0);
    cancelled.Cancel();
    Step(2);
    EXPECT_EQ(detachedRuns, 1);
}

TEST_F(UiSystemTest, JournalRecordsChangesOfRegisteredTreesAndResetsPerFrame)
{
    auto root = VisualElement::Create();
    root->SetName("root");
    auto label = VisualElement::Create<Label>();
    label->SetName("title");
    label->SetText("Store");
    root->Add(label);
    ui().RegisterTree(root);
    // Registration journals the tree as it stands, parent before child. The text set beforehand
    // arrives inside the label's add record, not as a record of its own, which is why there are
    // two records for two elements.
    auto added = TakeJson();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]["op"], "add");
    EXPECT_EQ(added[0]["parent"], 0);
    EXPECT_EQ(added[1]["kind"], "Label");
    EXPECT_EQ(added[1]["text"], "Store");
    EXPECT_EQ(added[1]["parent"], root->Id());

    // Three style writes in a row to one element become one record with the last state of each
    // property: left is "42.5%", and opacity, set to 0.5 and then cleared, is null.
    label->SetStyle(StyleProperty::Left, Length::Percent(42.5f));
    label->SetStyle(StyleProperty::Opacity, 0.5);
    label->ClearStyle(StyleProperty::Opacity);
    label->AddClass("visible");
    label->SetText("Shop");
    label->SetEnabled(false);
    // Adding and removing within one frame do not cancel out: both are recorded. With the four
    // label records before them that makes six, and the text set after the removal adds none.
    auto button = VisualElement::Create<Button>();
    root->Add(button);
    button->RemoveFromHierarchy();
    button->SetText("not journaled once detached");
    auto id = std::to_string(label->Id());
    auto expected = nlohmann::json::parse(R"([
        {"op":"style","id":)" + id + R"(,"s":{"left":"42.5%","opacity":null}},
        {"op":"addClass","id":)" + id + R"(,"v":"visible"},
        {"op":"text","id":)" + id + R"(,"v":"Shop"},
        {"op":"enabled","id":)" + id + R"(,"v":false}])");
    auto journal = TakeJson();
    ASSERT_EQ(journal.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(journal[i], expected[i]) << i;
    EXPECT_EQ(journal[4]["op"], "add");
    // The label already holds index 0 under the root.
    EXPECT_EQ(journal[4]["index"], 1);
    EXPECT_EQ(journal[5], (nlohmann::json{{"op", "remove"}, {"id", button->Id()}}));

    // Untaken records live through the frame they belong to and are gone one frame later.
    label->AddClass("a");
    Step(1);
    EXPECT_EQ(ui().JournalSize(), 1u);
    Step(1);
    EXPECT_EQ(ui().JournalSize(), 0u);

    EXPECT_EQ(UiSystem::Snapshot(*root).size(), 2u);
    EXPECT_TRUE(ui().UnregisterTree(*root));
    // The journal still holds the remove record that unregistering wrote. If the class change were
    // journaled too, it would come after it and be the last record.
    label->AddClass("b");
    EXPECT_EQ(TakeJson().back()["op"], "remove") << "nothing after unregistering";
    EXPECT_EQ(ui().FindById(label->Id()), nullptr);
}

// A reader that hands the same vector back every frame gets the room of its old records reused:
// each frame must still read exactly what that frame wrote, never a value left from before.
TEST_F(UiSystemTest, AJournalReadIntoTheSameVectorEveryFrameHoldsExactlyThatFramesWrites)
{
    auto root = VisualElement::Create();
    std::vector<std::shared_ptr<VisualElement>> pieces;
    for (int i = 0; i < 3; ++i) {
        pieces.push_back(VisualElement::Create());
        root->Add(pieces.back());
    }
    ui().RegisterTree(root);
    std::vector<UiChange> journal;
    ui().TakeJournal(journal);
    // One record for the root and one for each of the three pieces. This first take also fills the
    // vector with records of another kind, which the frames below then have to overwrite.
    ASSERT_EQ(journal.size(), 4u) << "the add records";

    // Parsing the text first makes the comparison one of values, so spacing in the output does not
    // matter.
    auto text = [](const std::vector<UiChange>& changes) { return json::parse(UiChange::ToJsonText(changes)); };
    auto id = [&](int piece) { return pieces[static_cast<std::size_t>(piece)]->Id(); };
    // The writes are kept as functions so that each set runs in its own turn of the loop, with a
    // Step and a take before the next.
    struct Frame {
        std::function<void()> write;
        std::function<json()> expected;
    };
    std::vector<Frame> frames = {
        {[&] {
             for (auto& piece : pieces) {
                 piece->SetStyle(StyleProperty::Left, Length::Percent(10));
                 piece->SetStyle(StyleProperty::Top, Length::Px(5));
                 piece->SetStyle(StyleProperty::Rotation, 30);
                 piece->SetStyle(StyleProperty::Opacity, 0.5);
             }
         },
         [&] {
             // Neighbouring records that set the same properties share one "styles" entry: p names
             // the properties once, and each row is an element's id followed by its values in that
             // order.
             return json{{{"op", "styles"},
                          {"p", {"left", "top", "rotate", "opacity"}},
                          {"rows", {{id(0), "10%", "5px", 30, 0.5}, {id(1), "10%", "5px", 30, 0.5}, {id(2), "10%", "5px", 30, 0.5}}}}};
         }},
        // Fewer records, other properties, a cleared value: nothing of the last frame may show.
        {[&] {
             pieces[2]->ClearStyle(StyleProperty::Opacity);
             pieces[0]->SetStyle(StyleProperty::Top, Length::Px(7));
         },
         [&] {
             // The two records set different properties, so they cannot share an entry. The
             // cleared opacity is written as null.
             return json{{{"op", "styles"}, {"p", {"opacity"}}, {"rows", {{id(2), nullptr}}}},
                         {{"op", "styles"}, {"p", {"top"}}, {"rows", {{id(0), "7px"}}}}};
         }},
        {[] {}, [] { return json::array(); }},
        // An element written twice with another between keeps two records, in order.
        {[&] {
             // The third write cannot join piece 1's first record, because piece 0's lies between
             // them; it opens a new one, which the top write then joins. The first two records
             // both set just left and share an entry, so 1% is still reported ahead of 3%.
             pieces[1]->SetStyle(StyleProperty::Left, Length::Percent(1));
             pieces[0]->SetStyle(StyleProperty::Left, Length::Percent(2));
             pieces[1]->SetStyle(StyleProperty::Left, Length::Percent(3));
             pieces[1]->SetStyle(StyleProperty::Top, Length::Px(4));
         },
         [&] {
             return json{{{"op", "styles"}, {"p", {"left"}}, {"rows", {{id(1), "1%"}, {id(0), "2%"}}}},
                         {{"op", "styles"}, {"p", {"left", "top"}}, {"rows", {{id(1), "3%", "4px"}}}}};
         }},
        {[&] { pieces[2]->SetStyle(StyleProperty::Opacity, 0.25); },
         [&] { return json{{{"op", "styles"}, {"p", {"opacity"}}, {"rows", {{id(2), 0.25}}}}}; }},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].write();
        // Records outlast the Step that ends their frame, so taking after it still finds them; a
        // second Step would drop them.
        Step(1);
        ui().TakeJournal(journal);
        EXPECT_EQ(text(journal), frames[i].expected()) << "frame " << i;
    }
    // Frames nobody takes are dropped as before, and reading again still gives only the newest.
    pieces[0]->SetStyle(StyleProperty::Left, Length::Percent(50));
    // The first Step keeps the 50% record and the second drops it, so only the 60% written
    // afterwards may be read.
    Step(2);
    pieces[1]->SetStyle(StyleProperty::Left, Length::Percent(60));
    Step(1);
    ui().TakeJournal(journal);
    EXPECT_EQ(text(journal), (json{{{"op", "styles"}, {"p", {"left"}}, {"rows", {{id(1), "60%"}}}}}));
}

TEST_F(UiSystemTest, InputByIdIsAppliedAtTheNextFrame)
{
    auto root = VisualElement::Create();
    auto button = VisualElement::Create<Button>();
    auto toggle = VisualElement::Create<Toggle>();
    root->Add(button);
    root->Add(toggle);
    ui().RegisterTree(root);
    int presses = 0;
    std::vector<bool> values;
    button->SetClicked([&] { ++presses; });
    toggle->RegisterValueChangedCallback([&](bool, bool to) { values.push_back(to); });

    LogCapture log;
    ui().Click(button->Id());
    ui().SetToggleValue(toggle->Id(), true);
    // An id no element has, and a toggle value sent to a button: each must give one warning,
    // change nothing and leave the valid input queued beside it to be applied.
    ui().Click(999999999);
    ui().SetToggleValue(button->Id(), true);
    EXPECT_EQ(presses, 0) << "queued, not applied at once";
    Step(1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(values, std::vector<bool>{true});
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 2u);
}

TEST_F(UiSystemTest, ScreenDocumentLoadsALayoutAndRegistersItsTree)
{
    auto path = WriteFile("main.xml", R"(<screen>
  <style src="main.css"/>
  <element name="root" class="screen dark">
    <label name="title" text="Store" style="font-size:16px; color:#ffd700"/>
    <button name="buy" class="buy-button" text="BUY"/>
    <toggle name="t" value="true" picking="ignore"/>
    <element name="blocker" style="display:none; left:10px; position:absolute" enabled="false"/>
  </element>
</screen>)");
    auto& object = engine().CreateGameObject("screen");
    auto& document = object.AddComponent<ScreenDocument>();
    // The path has to be set before the first Step, since that is when Start loads it. Until then
    // Root() is already there but has no children.
    document.layoutPath = path;
    EXPECT_EQ(document.Root()->ChildCount(), 0u) << "loads at Start";
    Step(1);
    auto root = document.Root()->Q("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Classes(), (std::vector<std::string>{"screen", "dark"}));
    // No main.css is written to disk: the test asks only that the src is listed.
    EXPECT_EQ(document.StyleSheets(), std::vector<std::string>{"main.css"});
    EXPECT_EQ(root->Q<Label>("title")->Text(), "Store");
    EXPECT_EQ(root->Q<Label>("title")->GetStyleAs<Length>(StyleProperty::FontSize), Length::Px(16));
    EXPECT_EQ(root->Q<Button>("buy")->Text(), "BUY");
    EXPECT_TRUE(root->Q<Toggle>("t")->Value());
    EXPECT_EQ(root->Q("t")->GetPickingMode(), PickingMode::Ignore);
    auto blocker = root->Q("blocker");
    EXPECT_EQ(blocker->GetStyleAs<Display>(StyleProperty::Display), Display::None);
    EXPECT_EQ(blocker->GetStyleAs<Position>(StyleProperty::Position), Position::Absolute);
    EXPECT_FALSE(blocker->EnabledSelf());
    EXPECT_EQ(ui().FindById(blocker->Id()), blocker) << "registered with the UI";

    // Destroying the object must also unregister the document's tree, so after one frame its
    // elements can no longer be found by id.
    engine().Destroy(object);
    Step(1);
    EXPECT_EQ(ui().TreeCount(), 0u);
    EXPECT_EQ(ui().FindById(blocker->Id()), nullptr);
}

TEST_F(UiSystemTest, BadLayoutsLogTheFileAndLineAndLeaveAnEmptyRoot)
{
    // The fragment is a part of the expected message, looked for in the one logged error together
    // with the file's path.
    struct Case {
        const char* name;
        std::string text;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {"not xml", "<screen>\n<element>\n</screen>", "line 3"},
        {"unknown kind", "<screen>\n  <element>\n    <slider/>\n  </element>\n</screen>", "line 3: unknown element kind <slider>"},
        {"bad attribute", "<screen>\n<label\n  text='x'/>\n<element colour='red'/>\n</screen>", "line 4: attribute 'colour'"},
        {"bad style", "<screen>\n\n<element style='left: ten'/></screen>", "line 3: style left"},
        {"bad toggle value", "<screen><toggle value='yes'/></screen>", "line 1"},
        {"wrong top element", "<page/>", "<screen>"},
        {"not UTF-8", "<screen>\n<label text='ok'/>\n<label text='caf\xe9'/>\n</screen>", "line 3: the text is not valid UTF-8"},
        {"nested too deep", "<screen>\n" + Nested(20000) + "\n</screen>", "line 2: elements nest deeper than 64 levels"},
    };
    // One document takes all the bad layouts in turn, so each failed load must leave it fit for
    // the next, with a root that exists and is empty.
    auto& document = engine().CreateGameObject("screen").AddComponent<ScreenDocument>();
    for (auto& c : cases) {
        auto path = WriteFile("bad.xml", c.text);
        LogCapture log;
        EXPECT_FALSE(document.Load(path)) << c.name;
        auto errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.fragment), std::string::npos) << c.name << ": " << errors[0];
        ASSERT_NE(document.Root(), nullptr);
        EXPECT_EQ(document.Root()->ChildCount(), 0u);
    }
    // The screen tag does not count towards the depth: MAX_DEPTH elements inside it must still
    // load.
    EXPECT_TRUE(document.Load(WriteFile("deepest.xml", "<screen>" + Nested(LayoutLoader::MAX_DEPTH) + "</screen>")))
        << "the deepest nesting allowed loads";
    LogCapture log;
    EXPECT_FALSE(document.Load((dataDirectory() / "missing.xml").string()));
    EXPECT_TRUE(log.Contains("cannot be read"));
    EXPECT_EQ(ui().TreeCount(), 1u) << "the empty root stays registered";
}

} // namespace
