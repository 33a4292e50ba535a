#include <tovra/engine/json/JsonWriter.h>

#include <tovra/engine/json/JsonMappingError.h>
#include <tovra/engine/json/JsonPath.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace Tovra::Engine::Json {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Characters a string cannot carry as they stand: control characters, the quote and the
// backslash (escaped, as the library does), and bytes past ASCII (checked by the library).
// A table, because every request body runs each of its characters through it.
constexpr std::array<bool, 256> SPECIAL = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
    for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

std::size_t FirstSpecial(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (SPECIAL[static_cast<unsigned char>(text[i])]) return i;
    return text.size();
}

// The library's own escapes for ASCII: the short forms, other control characters as \u00xx
// (lower-case hex); everything else, DEL included, as it stands. `text` holds no byte past ASCII.
void AppendAscii(std::string& out, std::string_view text, std::size_t special)
{
    std::size_t plain = 0;
    while (special < text.size()) {
        out.append(text.data() + plain, special - plain);
        auto c = static_cast<unsigned char>(text[special]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
        plain = special + 1;
        special = FirstSpecial(text, plain);
    }
    out.append(text.data() + plain, text.size() - plain);
}

template <class Integer> void AppendNumber(std::string& out, Integer value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, end);
}

} // namespace

void JsonWriter::BeforeValue()
{
    if (depth == 0) return;
    Level& level = Top();
    if (!level.isArray) return; // Key already placed the comma
    if (level.count > 0) text += ',';
    ++level.count;
}

void JsonWriter::Open(bool isArray, char bracket)
{
    // Room for a typical request body at once, rather than doubling up to it.
    if (text.empty()) text.reserve(512);
    BeforeValue();
    text += bracket;
    if (depth < levels.size()) levels[depth] = Level{isArray, 0, {}};
    else deeper.push_back(Level{isArray, 0, {}});
    ++depth;
}

void JsonWriter::Close(char bracket)
{
    text += bracket;
    --depth;
    if (depth >= levels.size()) deeper.pop_back();
}

void JsonWriter::BeginObject() { Open(false, '{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open(true, '['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view name)
{
    Level& level = Top();
    bool comma = level.count > 0;
    ++level.count;
    level.key = name;
    if (FirstSpecial(name, 0) == name.size()) {
        AppendPlain(comma ? std::string_view(",\"") : std::string_view("\""), name, "\":");
        return;
    }
    if (comma) text += ',';
    AppendString(name, true);
    text += ':';
}

void JsonWriter::String(std::string_view value)
{
    BeforeValue();
    AppendString(value, false);
}

void JsonWriter::StringReplacingInvalid(std::string_view value)
{
    BeforeValue();
    AppendString(value, false, true);
}

void JsonWriter::AppendPlain(std::string_view before, std::string_view value, std::string_view after)
{
    // Three appends into the room reserved up front: cheaper than one resize and copies.
    text.append(before);
    text.append(value);
    text.append(after);
}

void JsonWriter::AppendString(std::string_view value, bool isKey, bool replaceInvalid)
{
    std::size_t special = FirstSpecial(value, 0);
    if (special == value.size()) {
        AppendPlain("\"", value, "\"");
        return;
    }
    text += '"';
    bool ascii = std::none_of(value.begin() + static_cast<std::ptrdiff_t>(special), value.end(),
                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (ascii) {
        AppendAscii(text, value, special);
    } else {
        // Past ASCII the library checks the UTF-8 and copies it; its text is ours, quotes aside.
        std::string written;
        try {
            written = replaceInvalid ? nlohmann::ordered_json(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                     : nlohmann::ordered_json(value).dump();
        } catch (const nlohmann::json::exception& e) {
            FailString(e.what(), isKey);
        }
        text.append(written, 1, written.size() - 2);
    }
    text += '"';
}

void JsonWriter::FailString(const char* problem, bool isKey) const
{
    // The path of the failing value (or, for a key, of the object holding it), built from the
    // open levels as a chain of JsonPath nodes on this stack.
    std::size_t end = isKey ? depth - 1 : depth;
    auto describe = [&](auto& self, std::size_t index, const JsonPath& path) -> std::string {
        if (index < end) {
            const Level& level = At(index);
            if (level.isArray) return self(self, index + 1, path.Index(level.count - 1));
            return self(self, index + 1, path.Member(level.key));
        }
        if (isKey)
            return "a JSON key in " + (path.IsRoot() ? std::string("the top level") : "'" + path.ToString() + "'") + " is not valid UTF-8 ("
                + problem + ")";
        return (path.IsRoot() ? std::string("JSON top level") : "JSON field '" + path.ToString() + "'") + " is not valid UTF-8 (" + problem
            + ")";
    };
    throw JsonMappingError("Cannot write JSON: " + describe(describe, 0, JsonPath::Root()));
}

void JsonWriter::Integer(std::int64_t value)
{
    BeforeValue();
    AppendNumber(text, value);
}

void JsonWriter::Unsigned(std::uint64_t value)
{
    BeforeValue();
    AppendNumber(text, value);
}

void JsonWriter::Float(double value)
{
    BeforeValue();
    // The library's shortest round-trip form ("5.0", "1e+100", null for NaN) is its own; use it.
    text += nlohmann::ordered_json(value).dump();
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    text += value ? "true" : "false";
}

void JsonWriter::Null()
{
    BeforeValue();
    text += "null";
}

std::string JsonWriter::Take()
{
    depth = 0;
    deeper.clear();
    std::string out = std::move(text);
    text.clear();
    return out;
}

} // namespace Tovra::Engine::Json
