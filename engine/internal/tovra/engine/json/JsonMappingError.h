#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct JsonArea;
}

/// JSON text that cannot be parsed, or a document that does not fit the record it is read into.
/// The message carries the JSON library's own text for parse errors and names the field for
/// mapping errors; it never quotes a string value, since values are often tokens.
using JsonMappingError = Error<Detail::JsonArea>;

} // namespace Tovra::Engine
