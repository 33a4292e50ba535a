#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/detail/json/JsonField.h>

// What TOVRA_JSON_RECORD and TOVRA_JSON_RECORD_INTRUSIVE (JsonRecord.h) expand to: the mapper's
// hooks for one record, plus nlohmann's to_json/from_json, templated on the JSON type.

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
// clang-format on
