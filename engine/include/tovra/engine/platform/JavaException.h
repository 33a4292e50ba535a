#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// A failure on the Java side of the bridge, or in crossing it. The text starts with the Java
/// exception class where there is one, e.g. "java.lang.ClassNotFoundException: com.example.Foo".
class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
