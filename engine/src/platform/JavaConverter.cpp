/*
 * Builds the exception for a value of the wrong type, as in "f got String where int was expected",
 * and leaves throwing to the caller.
 */
#include <tovra/engine/detail/platform/JavaConverter.h>

namespace Tovra::Engine {

JavaException JavaTypeMismatch(std::string_view subject, const JavaValue& got, std::string_view expected)
{
    std::string text(subject);
    text += ' ';
    text += JavaTypeName(got);
    text += " where ";
    text += expected;
    text += " was expected";
    return JavaException(text);
}

} // namespace Tovra::Engine
