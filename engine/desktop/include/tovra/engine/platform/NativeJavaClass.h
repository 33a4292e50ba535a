#pragma once

#include <tovra/engine/detail/platform/JavaMethodTable.h>
#include <tovra/engine/platform/JavaClass.h>

#include <string>
#include <utility>

namespace Tovra::Engine {

/// A Java class written in C++: its static methods are callables defined by name (see
/// JavaMethodTable for the typed and raw forms). Use it as is, or derive and define methods in
/// the constructor. Unknown methods throw JavaException("java.lang.NoSuchMethodError: <class>.<method>").
class NativeJavaClass : public JavaClass {
public:
    /// className ("com.example.Store") names the class in error text.
    explicit NativeJavaClass(std::string className);

    /// Adds a static method, replacing any of the same name; returns this class for chaining.
    template <class F> NativeJavaClass& DefineStatic(std::string name, F method)
    {
        methods.Define(std::move(name), std::move(method));
        return *this;
    }

    /// Runs the named static method.
    JavaValue CallStatic(const std::string& method, const std::vector<JavaValue>& args) override;
    /// The name given at construction.
    const std::string& ClassName() const { return methods.OwnerName(); }

private:
    JavaMethodTable methods;
};

} // namespace Tovra::Engine
