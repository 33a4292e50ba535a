/*
 * Converts a single style value between its stored form, a variant, and the JSON and CSS-like text
 * that represent it. A table gives each style property one kind, and the kind picks both the
 * variant alternative a value must hold and the grammar its text is read with. Enum kinds go
 * through keyword lists used for reading and writing alike, so the two directions cannot drift
 * apart. Text that does not match its property's grammar ends in std::invalid_argument. Writing
 * visits the variant, and each writer handles the same set of types.
 */
#include <tovra/engine/ui/StyleValue.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include "ui/StyleText.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Tovra::Engine {

namespace {

// clang-format off
enum Kind : std::size_t { NUMBER, LENGTH, COLOR, IMAGE, SCALE, FLAG, DISPLAY, VISIBILITY, POSITION, WHITE_SPACE, FLEX_DIRECTION, WRAP, ALIGN, JUSTIFY, TEXT_ANCHOR };
// clang-format on

// The kind each property takes, in StyleProperty order.
// clang-format off
constexpr std::array<Kind, STYLE_PROPERTY_COUNT> PROPERTY_KINDS = {
    DISPLAY, VISIBILITY, NUMBER, POSITION, LENGTH, LENGTH, LENGTH, LENGTH, LENGTH, // ... max-height
    COLOR, IMAGE,                                                                  // background
    NUMBER, NUMBER, NUMBER, NUMBER,                                                // border widths
    COLOR, COLOR, COLOR, COLOR,                                                    // border colours
    LENGTH, LENGTH, LENGTH, LENGTH,                                                // radii
    LENGTH, LENGTH, LENGTH, LENGTH,                                                // padding
    LENGTH, LENGTH, LENGTH, LENGTH,                                                // margin
    LENGTH, FLAG, COLOR, TEXT_ANCHOR, WHITE_SPACE,                                 // text
    FLEX_DIRECTION, WRAP, NUMBER, ALIGN, JUSTIFY,                                  // flex
    NUMBER, SCALE,                                                                 // transform
};
// clang-format on

template <class E> struct Keywords;

// Ties the enumerators of one enum to their keywords. The macro is variadic because braces do not
// shield the commas inside {value, "name"} from the preprocessor. The list is a function-local
// static, built on first use, and its string_views point at literals, so views handed out stay
// valid for the whole run.
#define TOVRA_KEYWORDS(E, ...)                                                                                                             \
    template <> struct Keywords<E> {                                                                                                       \
        static const std::vector<std::pair<E, std::string_view>>& List()                                                                   \
        {                                                                                                                                  \
            static const std::vector<std::pair<E, std::string_view>> list = {__VA_ARGS__};                                                 \
            return list;                                                                                                                   \
        }                                                                                                                                  \
    };

// A list per enum lets two enums share a word: "nowrap" is both a WhiteSpace and a Wrap. A new
// enumerator needs an entry here, or it is written as "?" and cannot be read back.
TOVRA_KEYWORDS(Display, {Display::Flex, "flex"}, {Display::None, "none"})
TOVRA_KEYWORDS(Visibility, {Visibility::Visible, "visible"}, {Visibility::Hidden, "hidden"})
TOVRA_KEYWORDS(Position, {Position::Relative, "relative"}, {Position::Absolute, "absolute"})
TOVRA_KEYWORDS(WhiteSpace, {WhiteSpace::Normal, "normal"}, {WhiteSpace::NoWrap, "nowrap"})
TOVRA_KEYWORDS(FlexDirection, {FlexDirection::Column, "column"}, {FlexDirection::ColumnReverse, "column-reverse"},
               {FlexDirection::Row, "row"}, {FlexDirection::RowReverse, "row-reverse"})
TOVRA_KEYWORDS(Wrap, {Wrap::NoWrap, "nowrap"}, {Wrap::Wrap, "wrap"}, {Wrap::WrapReverse, "wrap-reverse"})
TOVRA_KEYWORDS(Align, {Align::Auto, "auto"}, {Align::FlexStart, "flex-start"}, {Align::Center, "center"}, {Align::FlexEnd, "flex-end"},
               {Align::Stretch, "stretch"})
TOVRA_KEYWORDS(Justify, {Justify::FlexStart, "flex-start"}, {Justify::Center, "center"}, {Justify::FlexEnd, "flex-end"},
               {Justify::SpaceBetween, "space-between"}, {Justify::SpaceAround, "space-around"})
TOVRA_KEYWORDS(TextAnchor, {TextAnchor::UpperLeft, "upper-left"}, {TextAnchor::UpperCenter, "upper-center"},
               {TextAnchor::UpperRight, "upper-right"}, {TextAnchor::MiddleLeft, "middle-left"},
               {TextAnchor::MiddleCenter, "middle-center"}, {TextAnchor::MiddleRight, "middle-right"},
               {TextAnchor::LowerLeft, "lower-left"}, {TextAnchor::LowerCenter, "lower-center"}, {TextAnchor::LowerRight, "lower-right"})
#undef TOVRA_KEYWORDS

template <class E> std::string_view KeywordText(E value)
{
    // A linear scan is enough, as the longest list has nine entries.
    for (auto& [v, text] : Keywords<E>::List())
        if (v == value) return text;
    // Reached when the value has no entry in its list. ParseKeyword does not accept "?", so such a
    // value does not survive a round trip.
    return "?";
}

// Matches the whole text, case included: "Flex" is no Display. Callers trim first, because a stray
// blank would also fail the comparison.
template <class E> E ParseKeyword(std::string_view text)
{
    for (auto& [v, name] : Keywords<E>::List())
        if (name == text) return v;
    // Only the failure path builds this list. For Display the message ends in "is not one of flex,
    // none".
    std::string known;
    for (auto& entry : Keywords<E>::List()) known += (known.empty() ? "" : ", ") + std::string(entry.second);
    throw std::invalid_argument("'" + std::string(text) + "' is not one of " + known);
}

// Gives 0 to 15, or -1 for any other character. ParseColor tests for the negative value before it
// combines two digits.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(r, g, b) and rgba(r, g, b, a). Colour channels are
// divided by 255, so 255 becomes 1. Nothing is clamped: rgb(300, 0, 0) gives a red of about 1.18.
// Alpha is 1 when the text leaves it out.
Color ParseColor(std::string_view text)
{
    auto bad = [&] { return std::invalid_argument("'" + std::string(text) + "' is not a colour (#rrggbb[aa] or rgba(r, g, b, a))"); };
    if (text.starts_with('#')) {
        auto hex = text.substr(1);
        std::vector<float> channels;
        // Three or four digits mean one digit per channel, otherwise two. The length check that
        // follows leaves only 6 or 8 for the wide form, which is what keeps hex[i + 1] inside the
        // text.
        std::size_t width = (hex.size() == 3 || hex.size() == 4) ? 1 : 2;
        if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) throw bad();
        for (std::size_t i = 0; i < hex.size(); i += width) {
            int hi = HexDigit(hex[i]);
            // A short digit stands for itself twice, as in CSS: in "#f80" the 8 becomes 0x88 =
            // 136, or about 0.53, and the f becomes 255, or 1.
            int lo = width == 2 ? HexDigit(hex[i + 1]) : hi;
            if (hi < 0 || lo < 0) throw bad();
            channels.push_back(static_cast<float>(hi * 16 + lo) / 255.0f);
        }
        return {channels[0], channels[1], channels[2], channels.size() == 4 ? channels[3] : 1.0f};
    }
    // Both prefixes end in an opening bracket, so the closing one found at the end is a separate
    // character and removing it from the remainder cannot underflow, even for "rgb()".
    bool withAlpha = text.starts_with("rgba(");
    if ((!withAlpha && !text.starts_with("rgb(")) || !text.ends_with(')')) throw bad();
    auto inner = text.substr(withAlpha ? 5 : 4);
    inner.remove_suffix(1);
    std::vector<float> parts;
    while (true) {
        // For the last part comma is npos, and substr then takes everything that is left.
        auto comma = inner.find(',');
        try {
            parts.push_back(StyleText::ParseNumber(inner.substr(0, comma)));
        } catch (const std::invalid_argument&) {
            throw bad();
        }
        if (comma == std::string_view::npos) break;
        inner.remove_prefix(comma + 1);
    }
    // The count must match the prefix: rgb() with an alpha is rejected, and so is rgba() without
    // one.
    if (parts.size() != (withAlpha ? 4u : 3u)) throw bad();
    // Alpha is already a 0 to 1 value in this notation, so it alone is not divided by 255.
    return {parts[0] / 255.0f, parts[1] / 255.0f, parts[2] / 255.0f, withAlpha ? parts[3] : 1.0f};
}

// An image source as url(...), quoted where reading it back bare would change it: the reader
// trims blanks at either end and drops one pair of matching quotes around the source.
std::string ImageText(const std::string& source)
{
    // A single quote character is not a pair, hence the size check; Parse uses the same test. A
    // source that really starts and ends with quotes gets a second pair here, and Parse takes off
    // just that outer one.
    bool quotedAlready = source.size() >= 2 && (source.front() == '"' || source.front() == '\'') && source.back() == source.front();
    bool bare = StyleText::Trim(source) == source && !quotedAlready;
    return bare ? "url(" + source + ")" : "url(\"" + source + "\")";
}

} // namespace

// Compares the variant's index with the Kind number, so the enumerators of Kind must stand in the
// same order as the alternatives of storage. Adding, removing or moving one means changing both.
// The property is used as an unchecked array index and must be below STYLE_PROPERTY_COUNT.
bool StyleValue::Fits(StyleProperty property) const { return storage.index() == PROPERTY_KINDS[static_cast<std::size_t>(property)]; }

// Colour channels stay in the 0 to 1 range here, while ToText scales them to 255. A missing image
// becomes null rather than an empty string.
nlohmann::json StyleValue::ToJson() const
{
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            // The chain tests the exact stored type. Its final else is for enums: a new
            // alternative without a Keywords specialisation fails to compile there instead of
            // being written wrongly.
            if constexpr (std::is_same_v<T, float>) return StyleText::Rounded(v);
            else if constexpr (std::is_same_v<T, bool>) return v;
            else if constexpr (std::is_same_v<T, Length>) return v.ToString();
            else if constexpr (std::is_same_v<T, Color>)
                return nlohmann::json::array(
                    {StyleText::Rounded(v.r), StyleText::Rounded(v.g), StyleText::Rounded(v.b), StyleText::Rounded(v.a)});
            else if constexpr (std::is_same_v<T, Tovra::Engine::Scale>)
                return nlohmann::json::array({StyleText::Rounded(v.x), StyleText::Rounded(v.y)});
            else if constexpr (std::is_same_v<T, ImageRef>) return v.IsNone() ? nlohmann::json(nullptr) : nlohmann::json(v.source);
            else return std::string(KeywordText(v));
        },
        storage);
}

// Appends the same JSON shapes as ToJson without building a json object for each value, which
// matters for style tables sent every frame. A change to one of the two must be made in the other.
// Only image sources take the slower route through the library, where invalid UTF-8 is replaced
// instead of throwing.
void StyleValue::AppendJson(std::string& out) const
{
    auto number = [&](float v) { StyleText::AppendRounded(out, v); };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, float>) number(v);
            else if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
            else if constexpr (std::is_same_v<T, Length>) {
                // Digits, a point, a sign and the unit: nothing to escape.
                out += '"';
                number(v.value);
                out += v.unit == LengthUnit::Percent ? "%\"" : "px\"";
            } else if constexpr (std::is_same_v<T, Color>) {
                out += '[';
                // The built-in comma operator runs left to right, so digits and separators land in
                // order.
                number(v.r), out += ',', number(v.g), out += ',', number(v.b), out += ',', number(v.a);
                out += ']';
            } else if constexpr (std::is_same_v<T, Tovra::Engine::Scale>) {
                out += '[';
                number(v.x), out += ',', number(v.y);
                out += ']';
            } else if constexpr (std::is_same_v<T, ImageRef>) {
                // A source is any text: the library escapes it.
                out += ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            } else {
                // Keywords consist of letters and hyphens, so they need no escaping.
                out += '"';
                out += KeywordText(v);
                out += '"';
            }
        },
        storage);
}

// Writes the form that Parse reads for the same kind. A green of 0.5 is formatted as 127.5, which
// ParseColor divides by 255 again. The property itself is not part of the text, so the reader has
// to know it.
std::string StyleValue::ToText() const
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, float>) return StyleText::FormatNumber(v);
            else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, Length>) return v.ToString();
            else if constexpr (std::is_same_v<T, Color>)
                return "rgba(" + StyleText::FormatNumber(v.r * 255) + ", " + StyleText::FormatNumber(v.g * 255) + ", "
                    + StyleText::FormatNumber(v.b * 255) + ", " + StyleText::FormatNumber(v.a) + ")";
            else if constexpr (std::is_same_v<T, Tovra::Engine::Scale>)
                return StyleText::FormatNumber(v.x) + " " + StyleText::FormatNumber(v.y);
            else if constexpr (std::is_same_v<T, ImageRef>) return v.IsNone() ? "none" : ImageText(v.source);
            else return std::string(KeywordText(v));
        },
        storage);
}

// The kind of the property decides how the text is read, so the same word can be valid for one
// property and an error for another. The returned value holds the alternative that Fits expects
// for that property.
StyleValue StyleValue::Parse(StyleProperty property, std::string_view rawText)
{
    auto text = StyleText::Trim(rawText);
    switch (PROPERTY_KINDS[static_cast<std::size_t>(property)]) {
    case NUMBER:
        // Only rotation may carry "deg": "45deg" is read as 45. The "px" suffix is optional for
        // number properties, so a border width of "2px" equals "2".
        if (property == StyleProperty::Rotation && text.ends_with("deg")) text.remove_suffix(3);
        if (text.ends_with("px")) text.remove_suffix(2);
        return StyleText::ParseNumber(text);
    case LENGTH: return Length::Parse(text);
    case COLOR: return ParseColor(text);
    case IMAGE: {
        if (text == "none") return ImageRef{};
        if (text.starts_with("url(") && text.ends_with(')')) {
            // Five characters are dropped in all, "url(" and ")". For url( "a.png" ) the trim then
            // removes the inner blanks, and the next step removes one pair of quotes, leaving
            // a.png.
            auto inner = StyleText::Trim(text.substr(4, text.size() - 5));
            if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front())
                inner = inner.substr(1, inner.size() - 2);
            return ImageRef{std::string(inner)};
        }
        if (text.empty()) throw std::invalid_argument("an image needs a path, url(...) or none");
        return ImageRef{std::string(text)};
    }
    case SCALE: {
        // One number scales both axes, so "2" gives {2, 2} and "2 3" gives {2, 3}.
        auto blank = text.find_first_of(" \t");
        float x = StyleText::ParseNumber(text.substr(0, blank));
        float y = blank == std::string_view::npos ? x : StyleText::ParseNumber(text.substr(blank));
        return Tovra::Engine::Scale{x, y};
    }
    // "bold" and "normal" are accepted as other spellings of true and false. ToText writes only
    // true or false, so the original word is not kept.
    case FLAG:
        if (text == "true" || text == "bold") return true;
        if (text == "false" || text == "normal") return false;
        throw std::invalid_argument("'" + std::string(text) + "' is not true or false");
    case DISPLAY: return ParseKeyword<Tovra::Engine::Display>(text);
    case VISIBILITY: return ParseKeyword<Tovra::Engine::Visibility>(text);
    case POSITION: return ParseKeyword<Tovra::Engine::Position>(text);
    case WHITE_SPACE: return ParseKeyword<Tovra::Engine::WhiteSpace>(text);
    case FLEX_DIRECTION: return ParseKeyword<Tovra::Engine::FlexDirection>(text);
    case WRAP: return ParseKeyword<Tovra::Engine::Wrap>(text);
    case ALIGN: return ParseKeyword<Tovra::Engine::Align>(text);
    case JUSTIFY: return ParseKeyword<Tovra::Engine::Justify>(text);
    case TEXT_ANCHOR: return ParseKeyword<Tovra::Engine::TextAnchor>(text);
    }
    // Each case above returns or throws, so this is reached only by a kind that has no case.
    throw std::invalid_argument("unknown style property");
}

} // namespace Tovra::Engine
