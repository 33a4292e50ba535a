#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// JSON text that cannot be parsed, or a document that does not fit the record it is read into.
/// The message carries the JSON library's own text for parse errors and names the field for
/// mapping errors; it never quotes a string value, since values are often tokens.
class JsonMappingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
