#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct UrlArea;
}

/// Text that is not a URL (or not a well-formed escape) where one was required.
using UrlError = Error<Detail::UrlArea>;

} // namespace Tovra::Engine
