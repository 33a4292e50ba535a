#pragma once

#include <tovra/engine/platform/JavaValue.h>

#include <string>
#include <vector>

namespace Tovra::Engine {

/// A class on the Java side, for its static methods. Native stand-ins implement CallStatic;
/// game code normally goes through the typed CallStatic helper in JavaCall.h.
class JavaClass {
public:
    virtual ~JavaClass();

    /// Calls a static method. Throws JavaException, e.g. "java.lang.NoSuchMethodError: ..." for
    /// a method the class does not have.
    virtual JavaValue CallStatic(const std::string& method, const std::vector<JavaValue>& args) = 0;
};

} // namespace Tovra::Engine
