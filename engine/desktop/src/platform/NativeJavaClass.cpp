/*
 * Forwards static calls to a method table, whose exceptions reach the caller unchanged.
 */
#include <tovra/engine/platform/NativeJavaClass.h>

namespace Tovra::Engine {

NativeJavaClass::NativeJavaClass(std::string className)
    : methods(std::move(className))
{}

JavaValue NativeJavaClass::CallStatic(const std::string& method, const std::vector<JavaValue>& args)
{
    return methods.Invoke(method, args);
}

} // namespace Tovra::Engine
