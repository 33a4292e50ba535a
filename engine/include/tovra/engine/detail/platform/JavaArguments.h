#pragma once

#include <tovra/engine/detail/platform/JavaConverter.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The conversions behind the typed calls of JavaCall.h: arguments in, one result out.

namespace Tovra::Engine {

namespace Detail {

template <class... A> std::vector<JavaValue> JavaArguments(A&&... args)
{
    std::vector<JavaValue> values;
    values.reserve(sizeof...(A));
    (values.push_back(ToJavaValue(std::forward<A>(args))), ...);
    return values;
}

template <class R> R JavaResult(const JavaValue& result, const std::string& method)
{
    if constexpr (!std::is_void_v<R>) {
        using C = JavaConverter<std::remove_cvref_t<R>>;
        if (!C::Accepts(result)) throw JavaTypeMismatch("Java method '" + method + "' returned", result, C::NAME);
        return C::Extract(result);
    }
}

} // namespace Detail

} // namespace Tovra::Engine
