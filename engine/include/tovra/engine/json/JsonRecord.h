#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/json/JsonField.h>

// Declares how a record maps to JSON: every listed field, by its own name, in the listed order.
//
//   struct CheckoutItemData { std::string id; std::int32_t quantity = 0; };
//   TOVRA_JSON_RECORD(CheckoutItemData, id, quantity)
//
// TOVRA_JSON_RECORD goes at namespace scope, in the namespace of the type (for a class nested
// in another class, the namespace of the outermost class: TOVRA_JSON_RECORD(Outer::Inner, a)),
// and needs the fields to be public. TOVRA_JSON_RECORD_INTRUSIVE goes inside the class and may
// list private fields. Either defines, next to the type, the mapper's hooks plus nlohmann's
// to_json/from_json, templated on the JSON type, so a record also converts with
// `ordered_json j = record;` and `j.get<T>()` under the same rules, and the hook that writes it
// as text straight into a JsonWriter (what Json::Serialize uses), and the one that takes a
// member of a flat answer straight into the record (what Json::Deserialize tries first).
//
// The stock NLOHMANN_DEFINE_TYPE_* macros of nlohmann 3.11.2 only accept nlohmann::json (whose
// keys are sorted) and use the library's own conversions; these keep the declared order and the
// rules in JsonField.h. Between 1 and 63 fields.

#define TOVRA_JSON_DETAIL_WRITE(field) ::Tovra::Engine::Json::WriteMember(tovraJson, #field, tovraRecord.field);
#define TOVRA_JSON_DETAIL_WRITE_TEXT(field) ::Tovra::Engine::Json::WriteMember(tovraWriter, #field, tovraRecord.field);
#define TOVRA_JSON_DETAIL_READ(field) ::Tovra::Engine::Json::ReadMember(tovraJson, #field, tovraPath, tovraRecord.field);
#define TOVRA_JSON_DETAIL_TAKE_FLAT(field) \
    if (tovraKey == #field) return ::Tovra::Engine::Json::Detail::TakeFlat(tovraRecord.field, tovraValue);

#define TOVRA_JSON_DETAIL_FUNCTIONS(prefix, Type, ...)                                                                  \
    template <typename TovraJsonType>                                                                                  \
        requires ::Tovra::Engine::Json::Detail::JsonValue<TovraJsonType>                                               \
    prefix void TovraJsonWriteRecord(TovraJsonType& tovraJson, const Type& tovraRecord)                                \
    {                                                                                                                  \
        tovraJson = TovraJsonType::object();                                                                           \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TOVRA_JSON_DETAIL_WRITE, __VA_ARGS__))                                \
    }                                                                                                                  \
    prefix void TovraJsonWriteText(::Tovra::Engine::Json::JsonWriter& tovraWriter, const Type& tovraRecord)            \
    {                                                                                                                  \
        tovraWriter.BeginObject();                                                                                     \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TOVRA_JSON_DETAIL_WRITE_TEXT, __VA_ARGS__))                           \
        tovraWriter.EndObject();                                                                                       \
    }                                                                                                                  \
    template <typename TovraJsonType>                                                                                  \
        requires ::Tovra::Engine::Json::Detail::JsonValue<TovraJsonType>                                               \
    prefix void TovraJsonReadRecord(const TovraJsonType& tovraJson, Type& tovraRecord,                                 \
                                    const ::Tovra::Engine::Json::JsonPath& tovraPath)                                  \
    {                                                                                                                  \
        ::Tovra::Engine::Json::Detail::RequireObject(tovraJson, tovraPath);                                            \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TOVRA_JSON_DETAIL_READ, __VA_ARGS__))                                 \
    }                                                                                                                  \
    prefix bool TovraJsonTakeFlatMember(Type& tovraRecord, std::string_view tovraKey, std::string* tovraValue)         \
    {                                                                                                                  \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TOVRA_JSON_DETAIL_TAKE_FLAT, __VA_ARGS__))                            \
        return true;                                                                                                   \
    }                                                                                                                  \
    template <typename TovraJsonType>                                                                                  \
        requires ::Tovra::Engine::Json::Detail::JsonValue<TovraJsonType>                                               \
    prefix void to_json(TovraJsonType& tovraJson, const Type& tovraRecord)                                             \
    {                                                                                                                  \
        TovraJsonWriteRecord(tovraJson, tovraRecord);                                                                  \
    }                                                                                                                  \
    template <typename TovraJsonType>                                                                                  \
        requires ::Tovra::Engine::Json::Detail::JsonValue<TovraJsonType>                                               \
    prefix void from_json(const TovraJsonType& tovraJson, Type& tovraRecord)                                           \
    {                                                                                                                  \
        TovraJsonReadRecord(tovraJson, tovraRecord, ::Tovra::Engine::Json::JsonPath::Root());                          \
    }

/// Maps a record to JSON; at namespace scope, after the type.
#define TOVRA_JSON_RECORD(Type, ...) TOVRA_JSON_DETAIL_FUNCTIONS(inline, Type, __VA_ARGS__)

/// Maps a record to JSON; inside the class, so private fields can be listed.
#define TOVRA_JSON_RECORD_INTRUSIVE(Type, ...) TOVRA_JSON_DETAIL_FUNCTIONS(friend, Type, __VA_ARGS__)
// clang-format on
