#include <tovra/engine/json/Json.h>

#include <optional>

namespace Tovra::Engine::Json {

namespace {

// Thrown from the parser's callback, so the parse stops at the first level too deep instead
// of reading the rest.
struct TooDeep {};

// The callback that stops a parse at the first container opened deeper than MAX_DEPTH. The
// library reports the depth of the enclosing containers: 0 for the top-level value.
template <typename J> typename J::parser_callback_t DepthGuard()
{
    return [](int depth, typename J::parse_event_t event, J&) {
        if (depth >= MAX_DEPTH && (event == J::parse_event_t::object_start || event == J::parse_event_t::array_start)) throw TooDeep{};
        return true;
    };
}

} // namespace

std::string TooDeepMessage() { return "Invalid JSON: nested deeper than " + std::to_string(MAX_DEPTH) + " levels"; }

nlohmann::ordered_json Parse(std::string_view text)
{
    try {
        return nlohmann::ordered_json::parse(text.data(), text.data() + text.size(), DepthGuard<nlohmann::ordered_json>());
    } catch (const TooDeep&) {
        throw JsonMappingError(TooDeepMessage());
    } catch (const nlohmann::json::exception& e) {
        // Parse errors and number overflow (out_of_range.406) both land here.
        throw JsonMappingError(std::string("Invalid JSON: ") + e.what());
    }
}

template <typename J> J ParseOrDiscarded(std::string_view text, bool* tooDeep)
{
    if (tooDeep) *tooDeep = false;
    try {
        return J::parse(text.data(), text.data() + text.size(), DepthGuard<J>(), false);
    } catch (const TooDeep&) {
        if (tooDeep) *tooDeep = true;
    }
    return J(J::value_t::discarded);
}

template nlohmann::json ParseOrDiscarded<nlohmann::json>(std::string_view, bool*);
template nlohmann::ordered_json ParseOrDiscarded<nlohmann::ordered_json>(std::string_view, bool*);

namespace Detail {

namespace {

std::string Where(const JsonPath& path) { return path.IsRoot() ? std::string("JSON top level") : "JSON field '" + path.ToString() + "'"; }

// The library's complaint about this one string, or nothing when it writes fine.
std::optional<std::string> WriteProblem(const std::string& text)
{
    try {
        // Dumping one string by itself runs the same strict UTF-8 check that stops a whole
        // document, so the throw pins the fault on this string.
        nlohmann::ordered_json(text).dump();
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) {
        return std::string(e.what());
    }
}

// The first string or key, in document order, that the library cannot write.
std::optional<std::string> FindUnwritable(const nlohmann::ordered_json& value, const JsonPath& path)
{
    if (value.is_string()) {
        if (auto problem = WriteProblem(value.get_ref<const std::string&>())) return Where(path) + " is not valid UTF-8 (" + *problem + ")";
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // A bad key is reported through the object that holds it, because its own name could
            // not be shown as valid text.
            if (auto problem = WriteProblem(key))
                return "a JSON key in " + (path.IsRoot() ? std::string("the top level") : "'" + path.ToString() + "'")
                    + " is not valid UTF-8 (" + *problem + ")";
            // Reached only once the key has proved writable, so the path extended here holds only
            // names that can be written.
            if (auto found = FindUnwritable(member, path.Member(key))) return found;
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto found = FindUnwritable(value[i], path.Index(i))) return found;
    }
    return std::nullopt;
}

} // namespace

void FailWrite(const nlohmann::json::exception& error, const nlohmann::ordered_json& document)
{
    if (auto found = FindUnwritable(document, JsonPath::Root())) throw JsonMappingError("Cannot write JSON: " + *found);
    // No single string or key was at fault, so the library's own message has to do.
    throw JsonMappingError(std::string("Cannot write JSON: ") + error.what());
}

void FailType(const JsonPath& path, std::string_view expected, std::string_view actual)
{
    throw JsonMappingError(Where(path) + ": expected " + std::string(expected) + ", got " + std::string(actual));
}

void FailNumber(const JsonPath& path, std::string_view number, std::string_view problem)
{
    throw JsonMappingError(Where(path) + ": " + std::string(number) + " " + std::string(problem));
}

} // namespace Detail

} // namespace Tovra::Engine::Json
