// Inline style values on arbitrary text, for every property: a value either reads or is refused
// with std::invalid_argument, and one that reads writes itself back as text that reads again
// (see CheckStyleValue). Input: one byte choosing the property, then the text.
#include "FuzzCheck.h"
#include "FuzzStyleCheck.h"

#include <tovra/engine/ui/StyleProperty.h>
#include <tovra/engine/ui/StyleValue.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

using namespace Tovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const auto property = static_cast<Engine::StyleProperty>(data[0] % Engine::STYLE_PROPERTY_COUNT);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view name = Engine::StylePropertyName(property);
    Fuzz::Check(Engine::StylePropertyFromName(name) == property, "a property's name names another property");
    try {
        Fuzz::CheckStyleValue(property, Engine::StyleValue::Parse(property, text));
    } catch (const std::invalid_argument&) {}
    return 0;
}
