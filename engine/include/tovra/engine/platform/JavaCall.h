#pragma once

#include <tovra/engine/detail/platform/JavaArguments.h>
#include <tovra/engine/platform/JavaClass.h>
#include <tovra/engine/platform/JavaException.h>
#include <tovra/engine/platform/JavaObject.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Typed calls across the Java bridge, so game code reads like the Java it stands for:
//     auto name = CallStatic<std::string>(*bridge.Bind("com.example.Store"), "getName", 3, true);
// Arguments are converted with ToJavaValue; the result is checked against R and converted with
// JavaConverter<R> (R = void ignores it, R = JavaValue takes it as it is). A result of the
// wrong kind throws JavaException("Java method 'getName' returned float where String was expected").

namespace Tovra::Engine {

/// Calls a static method with converted arguments and returns its result as an R.
template <class R = void, class... A> R CallStatic(JavaClass& javaClass, const std::string& method, A&&... args)
{
    JavaValue result = javaClass.CallStatic(method, Detail::JavaArguments(std::forward<A>(args)...));
    return Detail::JavaResult<R>(result, method);
}

/// As above, through a pointer (what JavaBridge::Bind returns); a null pointer throws
/// JavaException("java.lang.NullPointerException: ...").
template <class R = void, class... A> R CallStatic(const std::shared_ptr<JavaClass>& javaClass, const std::string& method, A&&... args)
{
    if (!javaClass) throw JavaException("java.lang.NullPointerException: static method '" + method + "' called on a null class");
    return CallStatic<R>(*javaClass, method, std::forward<A>(args)...);
}

/// Calls an instance method with converted arguments and returns its result as an R.
template <class R = void, class... A> R Call(JavaObject& object, const std::string& method, A&&... args)
{
    JavaValue result = object.Call(method, Detail::JavaArguments(std::forward<A>(args)...));
    return Detail::JavaResult<R>(result, method);
}

/// As above, through a pointer; a null pointer (a Java null) throws
/// JavaException("java.lang.NullPointerException: ...").
template <class R = void, class... A> R Call(const std::shared_ptr<JavaObject>& object, const std::string& method, A&&... args)
{
    if (!object) throw JavaException("java.lang.NullPointerException: method '" + method + "' called on a null object");
    return Call<R>(*object, method, std::forward<A>(args)...);
}

} // namespace Tovra::Engine
