#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/json/JsonPath.h>
#include <tovra/engine/json/JsonWriter.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The per-field rules of the JSON mapper, one overload of ReadField and WriteField per kind of
// field. Record macros (JsonRecord.h) call ReadMember/WriteMember for each declared field; the
// overloads below recurse into optionals, vectors, maps and nested records. Everything is
// templated on the JSON type, so the same records work with nlohmann::json and ordered_json.
//
// Writing: strings, bools and numbers as themselves; an unset std::optional<std::string> as ""
// and any other unset optional as null; vectors as arrays; std::map<std::string, T> as objects;
// records as objects with their fields in declared order.
//
// Reading: a missing member keeps the field as it is, and so does null (except that null resets
// an optional). Integers must be integral and fit the field's type. A string field also takes a
// number, as the number's JSON text in the library's shortest round-trip form (4.99 -> "4.99",
// 1700000000000 -> "1700000000000"; 5.00 -> "5.0", since the parser keeps the value, not the
// lexeme). Null array elements and map values read as the element type's default. Anything
// else of the wrong type throws JsonMappingError naming the field.
//
// WriteText follows the same writing rules straight into a JsonWriter, without a document: the
// text is what the document's dump() would give.

namespace Tovra::Engine::Json {

namespace Detail {

template <typename J>
concept JsonValue = nlohmann::detail::is_basic_json<J>::value;

template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

// Declared so that the unqualified hook calls below always name a function; the real hooks are
// found by argument-dependent lookup next to each record type.
void TovraJsonReadRecord() = delete;
void TovraJsonWriteRecord() = delete;
void TovraJsonWriteText() = delete;

template <typename T, typename J>
concept Record = JsonValue<J> && requires(const J& in, J& out, T& record, const T& constRecord, const JsonPath& path) {
    TovraJsonReadRecord(in, record, path);
    TovraJsonWriteRecord(out, constRecord);
};

template <typename T>
concept TextRecord = requires(JsonWriter& writer, const T& record) { TovraJsonWriteText(writer, record); };

void TovraJsonTakeFlatMember() = delete;

template <typename T>
concept FlatRecord = requires(T& record, std::string_view key, std::string* value) {
    { TovraJsonTakeFlatMember(record, key, value) } -> std::same_as<bool>;
};

/// One member of a flat answer into its field, by ReadMember's rules: a string into a string
/// field, null resets an optional and keeps anything else. False for a string meant for any
/// other kind of field, which the document path then reads (or rejects) as usual.
inline bool TakeFlat(std::string& field, std::string* value)
{
    if (value) field = std::move(*value);
    return true;
}
inline bool TakeFlat(std::optional<std::string>& field, std::string* value)
{
    if (value) field = std::move(*value);
    else field.reset();
    return true;
}
template <typename T>
bool TakeFlat(T& field, std::string* value)
{
    if (value) return false;
    if constexpr (requires { field.reset(); }) field.reset();
    return true;
}

/// Throws JsonMappingError: the value at `path` is of the wrong JSON type.
[[noreturn]] void FailType(const JsonPath& path, std::string_view expected, std::string_view actual);
/// Throws JsonMappingError: the number at `path` (as JSON text) does not fit the field.
[[noreturn]] void FailNumber(const JsonPath& path, std::string_view number, std::string_view problem);

/// "int32", "uint64", ...: the field type named in range errors.
template <Integer T>
std::string IntegerTypeName()
{
    return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
}

/// Throws unless the value is a JSON object (records and maps must be).
template <JsonValue J>
void RequireObject(const J& value, const JsonPath& path)
{
    if (!value.is_object()) FailType(path, "an object", value.type_name());
}

} // namespace Detail

// ---- Declarations first, so every overload sees every other one when it recurses. ----

template <Detail::JsonValue J> void ReadField(const J& value, const JsonPath& path, std::string& out);
template <Detail::JsonValue J> void ReadField(const J& value, const JsonPath& path, bool& out);
template <Detail::JsonValue J, Detail::Integer T> void ReadField(const J& value, const JsonPath& path, T& out);
template <Detail::JsonValue J, std::floating_point T> void ReadField(const J& value, const JsonPath& path, T& out);
template <Detail::JsonValue J, typename T> void ReadField(const J& value, const JsonPath& path, std::optional<T>& out);
template <Detail::JsonValue J, typename T, typename A>
void ReadField(const J& value, const JsonPath& path, std::vector<T, A>& out);
template <Detail::JsonValue J, typename T, typename C, typename A>
void ReadField(const J& value, const JsonPath& path, std::map<std::string, T, C, A>& out);
template <Detail::JsonValue J, typename T>
    requires Detail::Record<T, J>
void ReadField(const J& value, const JsonPath& path, T& out);

template <Detail::JsonValue J> void WriteField(J& out, const std::string& value);
template <Detail::JsonValue J> void WriteField(J& out, bool value);
template <Detail::JsonValue J, Detail::Integer T> void WriteField(J& out, T value);
template <Detail::JsonValue J, std::floating_point T> void WriteField(J& out, T value);
template <Detail::JsonValue J> void WriteField(J& out, const std::optional<std::string>& value);
template <Detail::JsonValue J, typename T> void WriteField(J& out, const std::optional<T>& value);
template <Detail::JsonValue J, typename T, typename A> void WriteField(J& out, const std::vector<T, A>& value);
template <Detail::JsonValue J, typename T, typename C, typename A>
void WriteField(J& out, const std::map<std::string, T, C, A>& value);
template <Detail::JsonValue J, typename T>
    requires Detail::Record<T, J>
void WriteField(J& out, const T& value);

void WriteText(JsonWriter& out, const std::string& value);
void WriteText(JsonWriter& out, bool value);
template <Detail::Integer T> void WriteText(JsonWriter& out, T value);
template <std::floating_point T> void WriteText(JsonWriter& out, T value);
void WriteText(JsonWriter& out, const std::optional<std::string>& value);
template <typename T> void WriteText(JsonWriter& out, const std::optional<T>& value);
template <typename T, typename A> void WriteText(JsonWriter& out, const std::vector<T, A>& value);
template <typename T, typename C, typename A> void WriteText(JsonWriter& out, const std::map<std::string, T, C, A>& value);
template <Detail::TextRecord T> void WriteText(JsonWriter& out, const T& value);

// ---- Members of a record. ----

/// Reads member `name` of the record object into `field`. A missing member leaves the field as
/// it is; null does too, except that it resets an optional.
template <Detail::JsonValue J, typename T>
void ReadMember(const J& object, const char* name, const JsonPath& recordPath, T& field)
{
    auto it = object.find(name);
    if (it == object.end()) return;
    if (it->is_null()) {
        if constexpr (requires { field.reset(); }) field.reset();
        return;
    }
    ReadField(*it, recordPath.Member(name), field);
}

/// Appends member `name` to the record object being written.
template <Detail::JsonValue J, typename T>
void WriteMember(J& object, const char* name, const T& field)
{
    WriteField(object[name], field);
}

/// Writes member `name` of the record object being written as text.
template <typename T>
void WriteMember(JsonWriter& object, const char* name, const T& field)
{
    object.Key(name);
    WriteText(object, field);
}

// ---- Reading. ----

template <Detail::JsonValue J>
void ReadField(const J& value, const JsonPath& path, std::string& out)
{
    if (value.is_string())
        out = value.template get_ref<const typename J::string_t&>();
    else if (value.is_number())
        out = value.dump(); // backends send amounts and timestamps as numbers or as strings
    else
        Detail::FailType(path, "a string", value.type_name());
}

template <Detail::JsonValue J>
void ReadField(const J& value, const JsonPath& path, bool& out)
{
    if (!value.is_boolean()) Detail::FailType(path, "a boolean", value.type_name());
    out = *value.template get_ptr<const typename J::boolean_t*>();
}

template <Detail::JsonValue J, Detail::Integer T>
void ReadField(const J& value, const JsonPath& path, T& out)
{
    auto fits = [&](auto n) {
        if (!std::in_range<T>(n)) Detail::FailNumber(path, value.dump(), "is out of range for " + Detail::IntegerTypeName<T>());
        out = static_cast<T>(n);
    };
    if (value.is_number_unsigned()) {
        fits(*value.template get_ptr<const typename J::number_unsigned_t*>());
    } else if (value.is_number_integer()) {
        fits(*value.template get_ptr<const typename J::number_integer_t*>());
    } else if (value.is_number_float()) {
        // 5e9 and 3.0 arrive as floating point; only whole numbers within range are integers.
        double d = static_cast<double>(*value.template get_ptr<const typename J::number_float_t*>());
        if (!std::isfinite(d) || std::trunc(d) != d) Detail::FailNumber(path, value.dump(), "is not an integer");
        if (d >= 0 && d < 0x1p64)
            fits(static_cast<std::uint64_t>(d));
        else if (d < 0 && d >= -0x1p63)
            fits(static_cast<std::int64_t>(d));
        else
            Detail::FailNumber(path, value.dump(), "is out of range for " + Detail::IntegerTypeName<T>());
    } else {
        Detail::FailType(path, "an integer", value.type_name());
    }
}

template <Detail::JsonValue J, std::floating_point T>
void ReadField(const J& value, const JsonPath& path, T& out)
{
    long double d = 0;
    if (value.is_number_float())
        d = *value.template get_ptr<const typename J::number_float_t*>();
    else if (value.is_number_unsigned())
        d = static_cast<long double>(*value.template get_ptr<const typename J::number_unsigned_t*>());
    else if (value.is_number_integer())
        d = static_cast<long double>(*value.template get_ptr<const typename J::number_integer_t*>());
    else
        Detail::FailType(path, "a number", value.type_name());
    if (std::fabs(d) > static_cast<long double>(std::numeric_limits<T>::max()))
        Detail::FailNumber(path, value.dump(), "is out of range for a floating-point field");
    out = static_cast<T>(d);
}

template <Detail::JsonValue J, typename T>
void ReadField(const J& value, const JsonPath& path, std::optional<T>& out)
{
    if (value.is_null()) {
        out.reset();
        return;
    }
    T item{};
    ReadField(value, path, item);
    out = std::move(item);
}

template <Detail::JsonValue J, typename T, typename A>
void ReadField(const J& value, const JsonPath& path, std::vector<T, A>& out)
{
    if (!value.is_array()) Detail::FailType(path, "an array", value.type_name());
    std::vector<T, A> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        T item{};
        if (!value[i].is_null()) ReadField(value[i], path.Index(i), item);
        items.push_back(std::move(item));
    }
    out = std::move(items);
}

template <Detail::JsonValue J, typename T, typename C, typename A>
void ReadField(const J& value, const JsonPath& path, std::map<std::string, T, C, A>& out)
{
    Detail::RequireObject(value, path);
    std::map<std::string, T, C, A> items;
    for (auto it = value.begin(); it != value.end(); ++it) {
        T item{};
        if (!it->is_null()) ReadField(*it, path.Key(it.key()), item);
        items.insert_or_assign(it.key(), std::move(item));
    }
    out = std::move(items);
}

template <Detail::JsonValue J, typename T>
    requires Detail::Record<T, J>
void ReadField(const J& value, const JsonPath& path, T& out)
{
    TovraJsonReadRecord(value, out, path);
}

// ---- Writing. ----

template <Detail::JsonValue J>
void WriteField(J& out, const std::string& value)
{
    out = value;
}

template <Detail::JsonValue J>
void WriteField(J& out, bool value)
{
    out = value;
}

template <Detail::JsonValue J, Detail::Integer T>
void WriteField(J& out, T value)
{
    out = value;
}

template <Detail::JsonValue J, std::floating_point T>
void WriteField(J& out, T value)
{
    out = value;
}

template <Detail::JsonValue J>
void WriteField(J& out, const std::optional<std::string>& value)
{
    out = value ? *value : std::string(); // unset strings are written as empty strings
}

template <Detail::JsonValue J, typename T>
void WriteField(J& out, const std::optional<T>& value)
{
    if (value)
        WriteField(out, *value);
    else
        out = nullptr;
}

template <Detail::JsonValue J, typename T, typename A>
void WriteField(J& out, const std::vector<T, A>& value)
{
    out = J::array();
    for (const T& item : value) {
        J element;
        WriteField(element, item);
        out.push_back(std::move(element));
    }
}

template <Detail::JsonValue J, typename T, typename C, typename A>
void WriteField(J& out, const std::map<std::string, T, C, A>& value)
{
    out = J::object();
    for (const auto& [key, item] : value) WriteField(out[key], item);
}

template <Detail::JsonValue J, typename T>
    requires Detail::Record<T, J>
void WriteField(J& out, const T& value)
{
    TovraJsonWriteRecord(out, value);
}

// ---- Writing text. ----

inline void WriteText(JsonWriter& out, const std::string& value) { out.String(value); }

inline void WriteText(JsonWriter& out, bool value) { out.Bool(value); }

template <Detail::Integer T>
void WriteText(JsonWriter& out, T value)
{
    if constexpr (std::is_signed_v<T>)
        out.Integer(value);
    else
        out.Unsigned(value);
}

template <std::floating_point T>
void WriteText(JsonWriter& out, T value)
{
    out.Float(static_cast<double>(value));
}

inline void WriteText(JsonWriter& out, const std::optional<std::string>& value) { out.String(value ? *value : std::string_view()); }

template <typename T>
void WriteText(JsonWriter& out, const std::optional<T>& value)
{
    if (value)
        WriteText(out, *value);
    else
        out.Null();
}

template <typename T, typename A>
void WriteText(JsonWriter& out, const std::vector<T, A>& value)
{
    out.BeginArray();
    for (const T& item : value) WriteText(out, item);
    out.EndArray();
}

template <typename T, typename C, typename A>
void WriteText(JsonWriter& out, const std::map<std::string, T, C, A>& value)
{
    out.BeginObject();
    for (const auto& [key, item] : value) {
        out.Key(key);
        WriteText(out, item);
    }
    out.EndObject();
}

template <Detail::TextRecord T>
void WriteText(JsonWriter& out, const T& value)
{
    TovraJsonWriteText(out, value);
}

} // namespace Tovra::Engine::Json
// clang-format on
