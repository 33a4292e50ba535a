#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// The system browser could not be asked to show a URL (no browser command, a command that cannot
/// be started, a URL the opener refuses). The message never holds the URL: it can carry one-time
/// codes, and callers log these errors.
class UrlOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
