#pragma once

#include <tovra/engine/detail/platform/JavaMethodTable.h>
#include <tovra/engine/platform/JavaObject.h>

#include <string>
#include <utility>

namespace Tovra::Engine {

/// A Java object written in C++: its methods are callables defined by name (see
/// JavaMethodTable for the typed and raw forms), usually capturing the object's state. Use it
/// as is, or derive and define methods in the constructor. Unknown methods throw
/// JavaException("java.lang.NoSuchMethodError: <class>.<method>").
class NativeJavaObject : public JavaObject {
public:
    /// className ("com.example.Purchase") names the object's class in error text.
    explicit NativeJavaObject(std::string className);

    /// Adds a method, replacing any of the same name; returns this object for chaining.
    template <class F> NativeJavaObject& Define(std::string name, F method)
    {
        methods.Define(std::move(name), std::move(method));
        return *this;
    }

    /// Runs the named method.
    JavaValue Call(const std::string& method, const std::vector<JavaValue>& args) override;
    /// The name given at construction.
    const std::string& ClassName() const { return methods.OwnerName(); }

private:
    JavaMethodTable methods;
};

} // namespace Tovra::Engine
