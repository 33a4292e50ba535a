#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/platform/JavaException.h>
#include <tovra/engine/platform/JavaObject.h>
#include <tovra/engine/platform/JavaValue.h>

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Tovra::Engine {

/// How a C++ type is read out of a JavaValue: whether the value holds it (Accepts), taking it
/// out (Extract, only after Accepts), and Java's name for it in error text (NAME). Defined for
/// bool, int, float, double (read from a Java float), std::string, JavaValue itself and
/// std::shared_ptr to JavaObject or a class derived from it (null reads as nullptr). There is
/// no automatic widening: an int is not accepted where a float is expected, so a stand-in that
/// returns the wrong kind is caught at the call.
template <class T>
struct JavaConverter;

template <>
struct JavaConverter<bool> {
    static constexpr const char* NAME = "boolean";
    static bool Accepts(const JavaValue& v) { return std::holds_alternative<bool>(v); }
    static bool Extract(const JavaValue& v) { return std::get<bool>(v); }
};

template <>
struct JavaConverter<int> {
    static constexpr const char* NAME = "int";
    static bool Accepts(const JavaValue& v) { return std::holds_alternative<int>(v); }
    static int Extract(const JavaValue& v) { return std::get<int>(v); }
};

template <>
struct JavaConverter<float> {
    static constexpr const char* NAME = "float";
    static bool Accepts(const JavaValue& v) { return std::holds_alternative<float>(v); }
    static float Extract(const JavaValue& v) { return std::get<float>(v); }
};

template <>
struct JavaConverter<double> {
    static constexpr const char* NAME = "float";
    static bool Accepts(const JavaValue& v) { return std::holds_alternative<float>(v); }
    static double Extract(const JavaValue& v) { return std::get<float>(v); }
};

template <>
struct JavaConverter<std::string> {
    static constexpr const char* NAME = "String";
    static bool Accepts(const JavaValue& v) { return std::holds_alternative<std::string>(v); }
    static std::string Extract(const JavaValue& v) { return std::get<std::string>(v); }
};

template <>
struct JavaConverter<JavaValue> {
    static constexpr const char* NAME = "any value";
    static bool Accepts(const JavaValue&) { return true; }
    static JavaValue Extract(const JavaValue& v) { return v; }
};

template <class U>
    requires std::derived_from<U, JavaObject>
struct JavaConverter<std::shared_ptr<U>> {
    static constexpr const char* NAME = std::is_same_v<U, JavaObject> ? "Object" : "Object of the expected class";
    static bool Accepts(const JavaValue& v)
    {
        if (std::holds_alternative<std::monostate>(v)) return true;
        auto object = std::get_if<std::shared_ptr<JavaObject>>(&v);
        return object && (!*object || std::dynamic_pointer_cast<U>(*object));
    }
    static std::shared_ptr<U> Extract(const JavaValue& v)
    {
        if (auto object = std::get_if<std::shared_ptr<JavaObject>>(&v)) return std::dynamic_pointer_cast<U>(*object);
        return nullptr;
    }
};

namespace Detail {

template <class T>
inline constexpr bool IS_SHARED_PTR = false;
template <class U>
inline constexpr bool IS_SHARED_PTR<std::shared_ptr<U>> = true;

} // namespace Detail

/// The exception for a value of the wrong kind: "<subject> <what it is> where <expected> was expected".
JavaException JavaTypeMismatch(std::string_view subject, const JavaValue& got, std::string_view expected);

/// The JavaValue for a C++ argument: bool; any other integer (which must fit a Java int, or
/// JavaException is thrown); float or double (as a Java float); std::string, std::string_view or
/// a C string (a null char pointer is Java null); nullptr; a shared_ptr to a JavaObject or
/// derived class; or a JavaValue as it is.
template <class T>
JavaValue ToJavaValue(T&& value)
{
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, JavaValue>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_same_v<D, std::nullptr_t> || std::is_same_v<D, std::monostate>) {
        return std::monostate{};
    } else if constexpr (std::is_same_v<D, bool>) {
        return JavaValue(std::in_place_type<bool>, value);
    } else if constexpr (std::is_integral_v<D>) {
        if (!std::in_range<int>(value))
            throw JavaException("The integer " + std::to_string(value) + " does not fit a Java int");
        return JavaValue(std::in_place_type<int>, static_cast<int>(value));
    } else if constexpr (std::is_floating_point_v<D>) {
        return JavaValue(std::in_place_type<float>, static_cast<float>(value));
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        if (value == nullptr) return std::monostate{};
        return JavaValue(std::in_place_type<std::string>, value);
    } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
        return JavaValue(std::in_place_type<std::string>, std::string_view(value));
    } else if constexpr (Detail::IS_SHARED_PTR<D>) {
        static_assert(std::derived_from<typename D::element_type, JavaObject>,
                      "only pointers to JavaObject or classes derived from it can cross the Java bridge");
        return JavaValue(std::in_place_type<std::shared_ptr<JavaObject>>, std::forward<T>(value));
    } else {
        static_assert(sizeof(D) == 0, "this type cannot cross the Java bridge");
    }
}

/// The value as a T (see JavaConverter). Throws JavaTypeMismatch(subject, ...) when it holds
/// something else, e.g. subject "Java method 'getName' returned".
template <class T>
T FromJavaValue(const JavaValue& value, std::string_view subject)
{
    using C = JavaConverter<std::remove_cvref_t<T>>;
    if (!C::Accepts(value)) throw JavaTypeMismatch(subject, value, C::NAME);
    return C::Extract(value);
}

} // namespace Tovra::Engine
// clang-format on
