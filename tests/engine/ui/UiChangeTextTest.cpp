/*
 * Checks the JSON text written for a list of UI changes. Style records with the same property list
 * are gathered into tables of rows, while other records stay separate and keep their place.
 * Expected tables are compared as parsed JSON, and number formatting is checked in the raw text.
 */
#include <tovra/engine/ui/UiChange.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace Tovra::Engine;
using nlohmann::json;

namespace {

UiChange Style(std::uint64_t id, std::vector<std::pair<StyleProperty, std::optional<StyleValue>>> styles)
{
    UiChange change;
    change.op = UiChangeOp::Style;
    change.id = id;
    change.styles = std::move(styles);
    return change;
}

UiChange Text(std::uint64_t id, std::string text)
{
    UiChange change;
    change.op = UiChangeOp::Text;
    change.id = id;
    change.text = std::move(text);
    return change;
}

// A row holds the element id followed by its values in the order of the property list.
json Table(std::vector<std::string> properties, json rows) { return {{"op", "styles"}, {"p", properties}, {"rows", rows}}; }

} // namespace

TEST(UiChangeText, StyleRecordsBecomeTablesWithoutMovingPastOtherRecords)
{
    using P = StyleProperty;
    auto move = [](std::uint64_t id, float left) { return Style(id, {{P::Left, Length::Percent(left)}, {P::Top, Length::Px(2)}}); };
    auto fade = [](std::uint64_t id) { return Style(id, {{P::Left, Length::Percent(1)}, {P::Top, Length::Px(2)}, {P::Opacity, 0.5f}}); };
    struct Case {
        const char* name;
        std::vector<UiChange> changes;
        json expected;
    };
    // Rows 1 and 3 share a table although record 2 sits between them, since the three touch
    // different elements. The text record ends the grouping, so element 5 opens a new table. When
    // element 1 is written twice, merging its first and last rows would put the fade after the
    // final move and leave left at 1% instead of 30%.
    const std::vector<Case> cases = {
        {"distinct elements group by properties",
         {move(1, 10), fade(2), move(3, 30), Text(4, "hi"), move(5, 50)},
         json::array({Table({"left", "top"}, {{1, "10%", "2px"}, {3, "30%", "2px"}}),
                      Table({"left", "top", "opacity"}, {{2, "1%", "2px", 0.5}}),
                      {{"op", "text"}, {"id", 4}, {"v", "hi"}},
                      Table({"left", "top"}, {{5, "50%", "2px"}})})},
        {"an element written twice keeps its order",
         {move(1, 10), fade(1), move(1, 30)},
         json::array({Table({"left", "top"}, {{1, "10%", "2px"}}), Table({"left", "top", "opacity"}, {{1, "1%", "2px", 0.5}}),
                      Table({"left", "top"}, {{1, "30%", "2px"}})})},
        {"a cleared value is null", {Style(7, {{P::Left, std::nullopt}})}, json::array({Table({"left"}, {{7, nullptr}})})},
    };
    for (const auto& c : cases) EXPECT_EQ(json::parse(UiChange::ToJsonText(c.changes)), c.expected) << c.name;
}

TEST(UiChangeText, NumbersAreWrittenAsTheJsonFormRoundedToThousandths)
{
    struct Case {
        StyleValue value;
        const char* text;
    };
    // A small negative that rounds to zero must lose its minus sign, and NaN and infinity become
    // null because JSON has no form for them.
    const std::vector<Case> cases = {
        {Length::Percent(42.5f), R"("42.5%")"},
        {Length::Px(-3.125f), R"("-3.125px")"},
        {0.0004f, "0"},
        {-0.0004f, "0"},
        {0.1f, "0.1"},
        {1e6f, "1000000"},
        {Color{1, 0.5f, 0.25f, 0.001f}, "[1,0.5,0.25,0.001]"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        auto text = UiChange::ToJsonText({Style(1, {{StyleProperty::Opacity, c.value}})});
        // The value is the last cell of its row, so the comma and bracket around it make the match
        // cover the whole number and not just a prefix.
        EXPECT_NE(text.find(std::string(",") + c.text + "]"), std::string::npos) << text;
        EXPECT_TRUE(json::accept(text)) << text;
    }
    // Beyond what thousandths can hold exactly, the general form: still the same number.
    auto large = json::parse(UiChange::ToJsonText({Style(1, {{StyleProperty::Opacity, 3e20f}})}));
    // The expected value is the float widened to double; the double literal 3e20 would be a
    // slightly different number.
    EXPECT_DOUBLE_EQ(large[0]["rows"][0][1].get<double>(), static_cast<double>(3e20f));
}
