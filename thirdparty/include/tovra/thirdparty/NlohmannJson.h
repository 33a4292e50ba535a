// The JSON library, as every file of this tree includes it. Its parser, lexer and serializer for
// the two document kinds used here are compiled once per library (NlohmannJson.cpp) instead of
// again in every file that reads or writes JSON, which was most of what such a file cost to
// compile. A library whose files include this compiles NlohmannJson.cpp beside them
// (tovra_json_templates() in cmake/JsonTemplates.cmake), so its archive carries the code its
// files call; the copies of two libraries in one program are merged when it links.
//
// The class names are the library's internals, so they are declared only for the release line
// they were checked against; with another one every file compiles the templates itself again.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#if NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11

// Texts arrive as std::string or as a pointer range (string_view, const char*).
#define TOVRA_NLOHMANN_JSON_TEMPLATES(kind)                                                            \
    NLOHMANN_JSON_NAMESPACE_BEGIN                                                                      \
    namespace detail {                                                                                 \
    kind template class lexer<json, iterator_input_adapter<std::string::const_iterator>>;              \
    kind template class lexer<ordered_json, iterator_input_adapter<std::string::const_iterator>>;      \
    kind template class lexer<json, iterator_input_adapter<const char*>>;                              \
    kind template class lexer<ordered_json, iterator_input_adapter<const char*>>;                      \
    kind template class parser<json, iterator_input_adapter<std::string::const_iterator>>;             \
    kind template class parser<ordered_json, iterator_input_adapter<std::string::const_iterator>>;     \
    kind template class parser<json, iterator_input_adapter<const char*>>;                             \
    kind template class parser<ordered_json, iterator_input_adapter<const char*>>;                     \
    kind template class serializer<json>;                                                              \
    kind template class serializer<ordered_json>;                                                      \
    }                                                                                                  \
    NLOHMANN_JSON_NAMESPACE_END

TOVRA_NLOHMANN_JSON_TEMPLATES(extern)

#endif
