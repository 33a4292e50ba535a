#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct JavaArea;
}

/// A failure on the Java side of the bridge, or in crossing it. The text starts with the Java
/// exception class where there is one, e.g. "java.lang.ClassNotFoundException: com.example.Foo".
using JavaException = Error<Detail::JavaArea>;

} // namespace Tovra::Engine
