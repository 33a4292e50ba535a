#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct UrlOpenArea;
}

/// The system browser could not be asked to show a URL (no browser command, a command that cannot
/// be started, a URL the opener refuses). The message never holds the URL: it can carry one-time
/// codes, and callers log these errors.
using UrlOpenError = Error<Detail::UrlOpenArea>;

} // namespace Tovra::Engine
