#pragma once

#include <tovra/engine/platform/JavaValue.h>

#include <string>
#include <vector>

namespace Tovra::Engine {

/// An instance on the Java side. Native stand-ins implement Call; game code normally goes
/// through the typed Call helper in JavaCall.h.
class JavaObject {
public:
    virtual ~JavaObject();

    /// Calls an instance method. Throws JavaException, e.g. "java.lang.NoSuchMethodError: ..."
    /// for a method the object does not have.
    virtual JavaValue Call(const std::string& method, const std::vector<JavaValue>& args) = 0;
};

} // namespace Tovra::Engine
