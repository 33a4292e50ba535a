#include <tovra/engine/platform/JavaValue.h>

#include <iterator>

namespace Tovra::Engine {

const char* JavaTypeName(const JavaValue& value)
{
    static constexpr const char* NAMES[] = {"null", "boolean", "int", "float", "String", "Object"};
    static_assert(std::size(NAMES) == std::variant_size_v<JavaValue>);
    // A null object pointer is Java null as much as the empty alternative is.
    if (auto object = std::get_if<std::shared_ptr<JavaObject>>(&value); object && !*object) return NAMES[0];
    return NAMES[value.index()];
}

} // namespace Tovra::Engine
