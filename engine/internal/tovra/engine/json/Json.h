#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/detail/json/JsonField.h>
#include <tovra/engine/json/JsonMappingError.h>
#include <tovra/engine/json/JsonPath.h>
#include <tovra/engine/json/JsonRecord.h>
#include <tovra/engine/json/JsonWriter.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <string>
#include <string_view>

// Records declared with TOVRA_JSON_RECORD to and from JSON text. Documents are
// nlohmann::ordered_json, so fields come out in the order they were declared; the per-field
// rules are in detail/json/JsonField.h.
namespace Tovra::Engine::Json {

/// How deep outside text may nest (objects and arrays; the top-level one is the first level).
/// Deeper text is refused while it is read, before any document is built: the library copies
/// and destroys documents by recursion, so a deep one would exhaust the stack.
inline constexpr int MAX_DEPTH = 64;

/// Parses JSON text into a document the caller owns, keys in document order. Throws
/// JsonMappingError carrying the library's message ("[json.exception.parse_error.101] ..."),
/// or TooDeepMessage() for text nested deeper than MAX_DEPTH.
nlohmann::ordered_json Parse(std::string_view text);

/// Parses JSON text like Parse, without throwing: a discarded document (is_discarded()) for text
/// that is not JSON or nests deeper than MAX_DEPTH; `tooDeep`, when given, tells which. J is
/// nlohmann::json or nlohmann::ordered_json.
template <typename J> J ParseOrDiscarded(std::string_view text, bool* tooDeep = nullptr);
extern template nlohmann::json ParseOrDiscarded<nlohmann::json>(std::string_view, bool*);
extern template nlohmann::ordered_json ParseOrDiscarded<nlohmann::ordered_json>(std::string_view, bool*);

/// The message of a parse refused for its depth: "Invalid JSON: nested deeper than 64 levels".
std::string TooDeepMessage();

/// The record as a JSON document (an object, fields in declared order).
template <typename T>
    requires Detail::Record<T, nlohmann::ordered_json>
nlohmann::ordered_json ToValue(const T& record)
{
    nlohmann::ordered_json out;
    WriteField(out, record);
    return out;
}

namespace Detail {
/// Throws JsonMappingError for a library failure while writing `document` as text, naming the
/// field whose string (or key) is not UTF-8 when that was the failure.
[[noreturn]] void FailWrite(const nlohmann::json::exception& error, const nlohmann::ordered_json& document);
} // namespace Detail

/// The record as compact JSON text (no whitespace), fields in declared order: the text
/// ToValue(record).dump() gives, written directly. Throws JsonMappingError naming the field
/// when a string field is not valid UTF-8.
template <typename T>
    requires Detail::Record<T, nlohmann::ordered_json> && Detail::TextRecord<T>
std::string Serialize(const T& record)
{
    JsonWriter writer;
    WriteText(writer, record);
    return writer.Take();
}

/// A new record read from a JSON document. The top level must be an object; unknown keys are
/// ignored and missing ones keep the record's defaults. Throws JsonMappingError naming the field
/// on a type or range mismatch.
template <typename T>
    requires Detail::Record<T, nlohmann::ordered_json>
T FromValue(const nlohmann::ordered_json& document)
{
    T record{};
    ReadField(document, JsonPath::Root(), record);
    return record;
}

namespace Detail {
/// Hands one member to a record: `value` is the string, or null for JSON null. False when the
/// member needs the document path (a field that is not a string).
using FlatMemberSetter = bool (*)(void* record, std::string_view key, std::string* value);
/// Reads text that is one object of string and null members into the record through `set`.
/// False, with the record partly written, for any other text: valid JSON of another shape,
/// or not JSON at all.
bool ReadFlatStrings(std::string_view text, void* record, FlatMemberSetter set);
} // namespace Detail

/// A new record read from JSON text: Parse, then FromValue. Throws JsonMappingError.
template <typename T>
    requires Detail::Record<T, nlohmann::ordered_json>
T Deserialize(std::string_view text)
{
    // Most answers are a flat object of strings: read straight into the record, without the
    // document, whose values would each be allocated only to be copied out again.
    if constexpr (Detail::FlatRecord<T>) {
        T record{};
        auto set = [](void* target, std::string_view key, std::string* value) {
            return TovraJsonTakeFlatMember(*static_cast<T*>(target), key, value);
        };
        if (Detail::ReadFlatStrings(text, &record, set)) return record;
    }
    return FromValue<T>(Parse(text));
}

} // namespace Tovra::Engine::Json
// clang-format on
