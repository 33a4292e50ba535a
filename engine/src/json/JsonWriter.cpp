#include <tovra/engine/json/JsonWriter.h>

#include <tovra/engine/json/JsonMappingError.h>
#include <tovra/engine/json/JsonPath.h>

#include <nlohmann/json.hpp>

#include <charconv>

namespace Tovra::Engine::Json {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// The library's own escapes for ASCII: the short forms, other control characters as \u00xx
// (lower-case hex); everything else, DEL included, as it stands.
void AppendAscii(std::string& out, std::string_view text)
{
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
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
    }
    out.append(text.substr(plain));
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
    if (level.count > 0) text += ',';
    ++level.count;
    level.key = name;
    AppendString(name, true);
    text += ':';
}

void JsonWriter::String(std::string_view value)
{
    BeforeValue();
    AppendString(value, false);
}

void JsonWriter::AppendString(std::string_view value, bool isKey)
{
    text += '"';
    bool ascii = true;
    for (char c : value)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        AppendAscii(text, value);
    } else {
        // Past ASCII the library checks the UTF-8 and copies it; its text is ours, quotes aside.
        std::string written;
        try {
            written = nlohmann::ordered_json(value).dump();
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
