#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/detail/json/JsonRecordFunctions.h>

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
// as text straight into a JsonWriter (what Json::Serialize uses).
//
// The stock NLOHMANN_DEFINE_TYPE_* macros of nlohmann 3.11.2 only accept nlohmann::json (whose
// keys are sorted) and use the library's own conversions; these keep the declared order and the
// rules in detail/json/JsonField.h. Between 1 and 63 fields.

/// Maps a record to JSON; at namespace scope, after the type.
#define TOVRA_JSON_RECORD(Type, ...) TOVRA_JSON_DETAIL_FUNCTIONS(inline, Type, __VA_ARGS__)

/// Maps a record to JSON; inside the class, so private fields can be listed.
#define TOVRA_JSON_RECORD_INTRUSIVE(Type, ...) TOVRA_JSON_DETAIL_FUNCTIONS(friend, Type, __VA_ARGS__)
// clang-format on
