/*
 * Forwards instance calls to the object's own method table, whose exceptions reach the caller
 * unchanged.
 */
#include <tovra/engine/platform/NativeJavaObject.h>

namespace Tovra::Engine {

NativeJavaObject::NativeJavaObject(std::string className)
    : methods(std::move(className))
{}

JavaValue NativeJavaObject::Call(const std::string& method, const std::vector<JavaValue>& args) { return methods.Invoke(method, args); }

} // namespace Tovra::Engine
