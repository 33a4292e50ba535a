#pragma once

#include <tovra/engine/detail/platform/JavaConverter.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tovra::Engine {

namespace Detail {

// The parameter and result types of a lambda, function object or function pointer, as a
// function pointer type used only as a tag.
template <class F> struct JavaSignature : JavaSignature<decltype(&F::operator())> {};
template <class C, class R, class... P, bool NE> struct JavaSignature<R (C::*)(P...) const noexcept(NE)> {
    using Tag = R (*)(P...);
};
template <class C, class R, class... P, bool NE> struct JavaSignature<R (C::*)(P...) noexcept(NE)> {
    using Tag = R (*)(P...);
};
template <class R, class... P, bool NE> struct JavaSignature<R (*)(P...) noexcept(NE)> {
    using Tag = R (*)(P...);
};

} // namespace Detail

/// Methods of a native stand-in for a Java class or object, looked up by name.
///
/// A method is any callable. One that takes `const std::vector<JavaValue>&` sees the raw
/// arguments. Any other is typed: its parameters (bool, int, float, double, std::string,
/// object pointers, JavaValue) are checked and converted from the call's arguments, and its
/// result converted back (void gives Java null). A typed method called with the wrong number of
/// arguments throws JavaException("java.lang.NoSuchMethodError: Owner.name takes 2 arguments,
/// called with 1"); with an argument of the wrong kind,
/// JavaException("java.lang.IllegalArgumentException: Owner.name argument 1 is String where
/// float was expected"). Methods are defined while setting up, before calls come from other
/// threads; concurrent calls are then safe as far as the methods themselves are.
class JavaMethodTable {
public:
    using Method = std::function<JavaValue(const std::vector<JavaValue>& args)>;

    /// ownerName ("com.example.Store") prefixes method names in error text.
    explicit JavaMethodTable(std::string ownerName);

    /// Adds a method, replacing any of the same name.
    template <class F> void Define(std::string name, F method)
    {
        std::string qualified = owner + "." + name;
        if constexpr (std::is_invocable_v<F&, const std::vector<JavaValue>&>) Add(std::move(name), Raw(std::move(method)));
        else Add(std::move(name), Typed(std::move(method), std::move(qualified), typename Detail::JavaSignature<F>::Tag{}));
    }

    /// Runs the named method. Throws JavaException("java.lang.NoSuchMethodError: Owner.name")
    /// when there is none; whatever the method throws passes through.
    JavaValue Invoke(const std::string& name, const std::vector<JavaValue>& args) const;
    /// Whether a method of that name is defined.
    bool Has(const std::string& name) const;
    /// The name given at construction.
    const std::string& OwnerName() const { return owner; }

private:
    void Add(std::string name, Method method);

    template <class F> static Method Raw(F method)
    {
        return [method = std::move(method)](const std::vector<JavaValue>& args) mutable -> JavaValue {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, const std::vector<JavaValue>&>>) {
                method(args);
                return std::monostate{};
            } else {
                return ToJavaValue(method(args));
            }
        };
    }

    template <class F, class R, class... P> static Method Typed(F method, std::string qualified, R (*)(P...))
    {
        return [method = std::move(method), qualified = std::move(qualified)](const std::vector<JavaValue>& args) mutable {
            if (args.size() != sizeof...(P))
                throw JavaException("java.lang.NoSuchMethodError: " + qualified + " takes " + std::to_string(sizeof...(P))
                                    + (sizeof...(P) == 1 ? " argument" : " arguments") + ", called with " + std::to_string(args.size()));
            return InvokeTyped<R, P...>(method, args, qualified, std::index_sequence_for<P...>{});
        };
    }

    template <class R, class... P, class F, std::size_t... I>
    static JavaValue InvokeTyped(F& method, [[maybe_unused]] const std::vector<JavaValue>& args,
                                 [[maybe_unused]] const std::string& qualified, std::index_sequence<I...>)
    {
        // Checked left to right first, so the error names the first bad argument.
        (CheckArgument<std::remove_cvref_t<P>>(args[I], I, qualified), ...);
        if constexpr (std::is_void_v<R>) {
            method(JavaConverter<std::remove_cvref_t<P>>::Extract(args[I])...);
            return std::monostate{};
        } else {
            return ToJavaValue(method(JavaConverter<std::remove_cvref_t<P>>::Extract(args[I])...));
        }
    }

    template <class T> static void CheckArgument(const JavaValue& arg, std::size_t index, const std::string& qualified)
    {
        if (!JavaConverter<T>::Accepts(arg))
            throw JavaTypeMismatch("java.lang.IllegalArgumentException: " + qualified + " argument " + std::to_string(index + 1) + " is",
                                   arg, JavaConverter<T>::NAME);
    }

    std::string owner;
    std::map<std::string, Method, std::less<>> methods;
};

} // namespace Tovra::Engine
