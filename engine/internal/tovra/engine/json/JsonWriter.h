#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Engine::Json {

/// Compact JSON text written straight into one string, without building a document first.
///
/// The text is byte for byte what nlohmann::ordered_json::dump() gives for the same values in
/// the same order (the same escapes, numbers and spacing), and a string that is not valid UTF-8
/// fails the same way: JsonMappingError("Cannot write JSON: JSON field 'user.id' is not valid
/// UTF-8 (<the library's message>)"), or "a JSON key in '<object>' ..." for a key. Plain ASCII
/// text is copied as it stands; only other strings go through the library, one at a time.
///
/// Calls must nest properly (a Key before each value inside an object, Begin/End in pairs);
/// the writer does not check that.
class JsonWriter {
public:
    JsonWriter() = default;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    /// The name of the next member of the object being written.
    void Key(std::string_view name);

    void String(std::string_view text);
    /// As String, but bytes that are not valid UTF-8 become U+FFFD, as the library's replacing
    /// writer has them, instead of failing: for outside text shown to a person.
    void StringReplacingInvalid(std::string_view text);
    void Integer(std::int64_t value);
    void Unsigned(std::uint64_t value);
    /// As the library writes a double: shortest round-trip form, NaN and infinities as null.
    void Float(double value);
    void Bool(bool value);
    void Null();

    /// Makes room for this many bytes of text at once, for a caller that knows roughly how much
    /// it writes.
    void Reserve(std::size_t bytes) { text.reserve(bytes); }
    /// The text so far (owned by the writer).
    const std::string& Text() const { return text; }
    /// Hands over the text; the writer is empty afterwards.
    std::string Take();

private:
    // One open object or array, or a member name waiting for its value: enough to name the
    // field of a failing string, and to know where a comma goes.
    struct Level {
        bool isArray = false;
        std::size_t count = 0; // values written at this level
        std::string_view key;  // inside an object: the member being written
    };

    void BeforeValue();
    void Open(bool isArray, char bracket);
    void Close(char bracket);
    void AppendString(std::string_view value, bool isKey, bool replaceInvalid = false);
    void AppendPlain(std::string_view before, std::string_view value, std::string_view after);
    [[noreturn]] void FailString(const char* problem, bool isKey) const;
    Level& Top() { return depth <= levels.size() ? levels[depth - 1] : deeper[depth - 1 - levels.size()]; }
    const Level& At(std::size_t index) const { return index < levels.size() ? levels[index] : deeper[index - levels.size()]; }

    std::string text;
    std::array<Level, 16> levels{}; // the usual depths, without an allocation
    std::vector<Level> deeper;      // past them
    std::size_t depth = 0;
};

} // namespace Tovra::Engine::Json
