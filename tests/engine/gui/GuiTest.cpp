/*
 * Checks that GUI calls made during a pass become an ordered draw list with laid-out rectangles.
 * The GuiPass tests draw from a component's OnGUI while the engine steps; the layout tests drive a
 * Gui by hand between BeginPass and EndPass and read the list afterwards. The expected numbers
 * rest on a line being 1.2 times the font size high and on flexible spaces sharing whatever height
 * is left.
 */
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/gui/Gui.h>
#include <tovra/engine/gui/GuiTextMeasure.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Tovra::Engine;
using Tovra::Testing::EngineFixture;

namespace {

// Draws whatever the test hands it, each GUI pass.
class Drawer : public Component {
public:
    // The tests' lambdas capture locals by reference, so no frame may run once those are out of
    // scope.
    std::function<void(Gui&)> draw;

protected:
    void OnGUI() override
    {
        // Calling an empty std::function throws, so a Drawer that has not been given a draw
        // function draws nothing.
        if (draw) draw(GetEngine().GetGui());
    }
};

GuiStyle TitleStyle()
{
    GuiStyle s;
    s.fontSize = 24;
    s.fontStyle = FontStyle::Bold;
    s.textColor = {1, 1, 1, 1};
    s.alignment = TextAnchor::MiddleCenter;
    return s;
}

GuiStyle MessageStyle()
{
    GuiStyle s;
    s.fontSize = 16;
    s.textColor = {0.5f, 0.5f, 0.5f, 1};
    s.alignment = TextAnchor::MiddleCenter;
    // Without wrapping the message stays one line, 16 × 1.2 = 19.2 px high, whatever the area's
    // width.
    s.wordWrap = false;
    return s;
}

// Compares with float tolerance, because sums such as 840 + 331 + 28.8 need not come out bit for
// bit the same.
void ExpectRect(const Rect& actual, Rect expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

using GuiPass = EngineFixture;

// A centred popup: box, then an area whose flexible spaces centre a title, a gap and a message.
TEST_F(GuiPass, PopupSequenceIsRecordedInOrderWithLaidOutRectangles)
{
    engine().GetScreen().width = 1080;
    engine().GetScreen().height = 2400;
    // Centred on the screen: (1080 − 864) / 2 = 108 across and (2400 − 720) / 2 = 840 down.
    const Rect window{108, 840, 864, 720};
    auto& drawer = engine().CreateGameObject("Popup").AddComponent<Drawer>();
    drawer.draw = [&](Gui& gui) {
        gui.Box(window, "");
        gui.BeginArea(window);
        gui.FlexibleSpace();
        gui.Label("Account Linked", TitleStyle());
        gui.Space(10);
        gui.Label("Account linked successfully.", MessageStyle());
        gui.FlexibleSpace();
        gui.EndArea();
    };
    LogCapture log;
    Step();

    const auto& list = engine().GetGui().DrawList();
    // Only the box and the two labels are recorded; spaces and area calls move the layout but
    // leave no command.
    ASSERT_EQ(list.size(), 3u);
    // Title 24 × 1.2 = 28.8, message 16 × 1.2 = 19.2, gap 10: 662 px left, 331 per flexible space.
    EXPECT_EQ(list[0].kind, GuiCommandKind::Box);
    ExpectRect(list[0].rect, window);
    // A box drawn without a style takes the skin's.
    EXPECT_EQ(list[0].style, engine().GetGui().Skin().box);
    EXPECT_EQ(list[1].kind, GuiCommandKind::Label);
    EXPECT_EQ(list[1].text, "Account Linked");
    ExpectRect(list[1].rect, {108, 840 + 331, 864, 28.8f});
    EXPECT_EQ(list[1].style, TitleStyle());
    EXPECT_EQ(list[2].text, "Account linked successfully.");
    // The message starts below the title and the gap: 1171 + 28.8 + 10 = 1209.8.
    ExpectRect(list[2].rect, {108, 840 + 331 + 28.8f + 10, 864, 19.2f});
    EXPECT_EQ(list[2].style, MessageStyle());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].order, i);
    EXPECT_TRUE(log.Lines(LogLevel::Error).empty());

    const auto json = engine().GetGui().DrawListJson();
    // The pass runs on the screen in the UI's logical pixels (1080 device pixels are 390 of them).
    const auto& screen = engine().GetScreen();
    EXPECT_EQ(json["screen"], nlohmann::json::array({screen.LogicalWidth(), screen.LogicalHeight()}));
    EXPECT_NEAR(json["screen"][0].get<double>(), 390, 1e-3);
    ASSERT_EQ(json["commands"].size(), 3u);
    EXPECT_EQ(json["commands"][0]["kind"], "box");
    EXPECT_EQ(json["commands"][1]["kind"], "label");
    EXPECT_EQ(json["commands"][1]["fontStyle"], "Bold");
    EXPECT_EQ(json["commands"][1]["alignment"], "MiddleCenter");
    // Rectangles keep the coordinates of the draw calls, 840 + 331 = 1171, and are not scaled to
    // the logical screen size.
    EXPECT_FLOAT_EQ(json["commands"][1]["rect"][1].get<float>(), 1171.0f);
    EXPECT_EQ(nlohmann::json::parse(engine().GetGui().DrawListJsonText()), json);
}

TEST_F(GuiPass, EachPassStartsAFreshListAndTheListIsTheLastCompletedPass)
{
    auto& drawer = engine().CreateGameObject("Counter").AddComponent<Drawer>();
    drawer.draw = [&](Gui& gui) { gui.Label("frame " + std::to_string(engine().Time().frameCount)); };
    // Three passes each draw one label, but only the third pass's list remains, with the text
    // "frame 3".
    Step(3);
    ASSERT_EQ(engine().GetGui().DrawList().size(), 1u);
    EXPECT_EQ(engine().GetGui().DrawList()[0].text, "frame 3");
    EXPECT_FALSE(engine().GetGui().InPass());

    // A disabled component gets no OnGUI, yet the pass still runs and replaces the old list with
    // an empty one.
    drawer.SetEnabled(false);
    Step();
    EXPECT_TRUE(engine().GetGui().DrawList().empty());
}

TEST_F(GuiPass, CallsOutsideThePassAreReportedOnceAndDropped)
{
    LogCapture log;
    engine().GetGui().Label("from Update");
    engine().GetGui().Box({0, 0, 10, 10}, "again");
    // Two misplaced calls, one error: a repeat is dropped silently, so code that calls every frame
    // does not flood the log.
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_TRUE(log.Contains("outside the GUI pass"));
    Step();
    // The dropped calls are not saved up for the next pass.
    EXPECT_TRUE(engine().GetGui().DrawList().empty());
}

// Layout on a hand-driven GUI: areas, nesting and misuse.
TEST(GuiLayoutAreas, LabelsStackAndNestedAreasAreRelativeToTheirParent)
{
    Gui gui;
    GuiStyle style;
    style.fontSize = 10; // 12 px a line
    gui.BeginPass(400, 300);
    gui.Label("top of screen", style);
    gui.BeginArea({100, 50, 200, 100});
    gui.Label("a", style);
    gui.Space(8);
    gui.Label("two\nlines", style);
    gui.BeginArea({10, 20, 50, 40});
    gui.Box({1, 2, 3, 4}, "inner box");
    gui.FlexibleSpace();
    gui.Label("bottom", style);
    gui.EndArea();
    gui.EndArea();
    gui.EndPass();

    const auto& list = gui.DrawList();
    ASSERT_EQ(list.size(), 5u);
    ExpectRect(list[0].rect, {0, 0, 400, 12});
    ExpectRect(list[1].rect, {100, 50, 200, 12});
    // Below one 12 px line and the 8 px gap: 50 + 12 + 8 = 70. Two lines of text make it 24 high.
    ExpectRect(list[2].rect, {100, 70, 200, 24});
    // The inner area starts at 100 + 10, 50 + 20, unaffected by the labels already stacked in its
    // parent; the box's own offset of 1, 2 then gives 111, 72.
    ExpectRect(list[3].rect, {111, 72, 3, 4});
    // The flexible space takes 40 − 12 = 28 px, which pushes the label to 70 + 28 = 98, flush with
    // the inner area's bottom.
    ExpectRect(list[4].rect, {110, 98, 50, 12});
}

TEST(GuiLayoutAreas, UnbalancedAreasAreReportedAndNothingIsLost)
{
    struct Case {
        const char* name;
        std::function<void(Gui&)> draw;
        const char* error;
        Rect labelRect;
    };
    GuiStyle style;
    style.fontSize = 10;
    const Case cases[] = {
        {"extra EndArea",
         [&](Gui& g) {
             g.EndArea();
             g.Label("kept", style);
         },
         "EndArea without a matching BeginArea",
         {0, 0, 400, 12}},
        {"area left open",
         [&](Gui& g) {
             g.BeginArea({20, 30, 100, 100});
             g.FlexibleSpace();
             g.Label("kept", style);
         },
         "still open at the end of the GUI pass",
         {20, 118, 100, 12}},
    };
    // The stray EndArea is ignored, so its label lands at the top of the screen. The open area is
    // still laid out when the pass ends: 100 − 12 leaves 88 px for the flexible space, and 30 + 88
    // = 118.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gui gui;
        LogCapture log;
        gui.BeginPass(400, 300);
        c.draw(gui);
        gui.EndPass();
        ASSERT_EQ(gui.DrawList().size(), 1u);
        EXPECT_EQ(gui.DrawList()[0].text, "kept");
        ExpectRect(gui.DrawList()[0].rect, c.labelRect);
        ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
        EXPECT_TRUE(log.Contains(c.error));

        // The next pass is clean again.
        gui.BeginPass(400, 300);
        // A label back at the screen's origin shows that no open area leaked into this pass.
        gui.Label("next", style);
        gui.EndPass();
        ExpectRect(gui.DrawList()[0].rect, {0, 0, 400, 12});
    }
}

TEST(GuiLayoutAreas, OverfullAreaGivesFlexibleSpacesNothing)
{
    Gui gui;
    GuiStyle style;
    style.fontSize = 10;
    gui.BeginPass(400, 300);
    gui.BeginArea({0, 0, 100, 20});
    gui.FlexibleSpace();
    gui.Label("one", style);
    gui.Label("two", style);
    gui.EndArea();
    gui.EndPass();
    // Two 12 px lines need 24 px of the 20 there are, so the flexible space gets 0 rather than −4.
    // The second label keeps its full height and runs past the area's bottom. Index 1 is that
    // label, as the space records nothing.
    ExpectRect(gui.DrawList()[1].rect, {0, 12, 100, 12});
}

TEST(GuiTextMeasureLines, CountsLinesAsDocumented)
{
    struct Case {
        const char* text;
        bool wrap;
        float width;
        int lines;
    };
    // Font size 10: characters 5 px wide, so 100 px hold 20 characters.
    const Case cases[] = {
        {"", false, 100, 1},
        {"a very long single line that would need wrapping", false, 100, 1},
        {"one\ntwo\nthree", false, 100, 3},
        {"twenty characters ok", true, 100, 1},
        {"twenty characters ok!", true, 100, 2},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, 100, 3},
        {"short\nlonger words wrap onto more lines", true, 100, 3},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         true, 100, 1},
    };
    GuiStyle style;
    style.fontSize = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        style.wordWrap = c.wrap;
        // An empty text still counts as one line. Twenty characters fill the 100 px exactly and a
        // twenty-first starts a second line; a word too long for a line is split. The accented
        // letters are 40 bytes but 20 characters, so they fit on one.
        EXPECT_EQ(GuiTextMeasure::LineCount(c.text, style, c.width), c.lines);
        EXPECT_FLOAT_EQ(GuiTextMeasure::Height(c.text, style, c.width), 12.0f * static_cast<float>(c.lines));
    }
    style.fontSize = 0;
    // With font size 0 even a text that is not empty has no height.
    EXPECT_EQ(GuiTextMeasure::Height("anything", style, 100), 0.0f);
}

} // namespace
