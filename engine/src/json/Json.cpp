#include <tovra/engine/json/Json.h>

namespace Tovra::Engine::Json {

nlohmann::ordered_json Parse(std::string_view text)
{
    try {
        return nlohmann::ordered_json::parse(text.data(), text.data() + text.size());
    } catch (const nlohmann::json::exception& e) {
        // Parse errors and number overflow (out_of_range.406) both land here.
        throw JsonMappingError(std::string("Invalid JSON: ") + e.what());
    }
}

namespace Detail {

void FailWrite(const nlohmann::json::exception& error)
{
    throw JsonMappingError(std::string("Cannot write JSON: ") + error.what());
}

namespace {

std::string Where(const JsonPath& path)
{
    return path.IsRoot() ? std::string("JSON top level") : "JSON field '" + path.ToString() + "'";
}

} // namespace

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
