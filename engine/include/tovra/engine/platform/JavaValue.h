#pragma once

#include <memory>
#include <string>
#include <variant>

namespace Tovra::Engine {

class JavaObject;

/// A value crossing the Java bridge: null (monostate), boolean, int, float, String, or an object.
using JavaValue = std::variant<std::monostate, bool, int, float, std::string, std::shared_ptr<JavaObject>>;

/// Java's name for what the value holds: "null", "boolean", "int", "float", "String" or "Object".
const char* JavaTypeName(const JavaValue& value);

} // namespace Tovra::Engine
