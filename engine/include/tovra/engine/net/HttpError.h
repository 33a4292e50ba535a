#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct HttpArea;
}

/// A request that cannot be started as asked: a malformed URL, a bad header, a second Send.
/// Failures of a transfer that did start are not thrown; they end up in HttpRequest::Result().
using HttpError = Error<Detail::HttpArea>;

} // namespace Tovra::Engine
