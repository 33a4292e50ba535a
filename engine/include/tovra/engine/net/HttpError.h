#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// A request that cannot be started as asked: a malformed URL, a bad header, a second Send.
/// Failures of a transfer that did start are not thrown; they end up in HttpRequest::Result().
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
