#pragma once

namespace Tovra::Engine {

/// libcurl's process-wide setup, done once before the first handle of any kind is made.
class CurlGlobal {
public:
    /// Initialises libcurl on first use (thread-safe). Throws HttpError when libcurl cannot start.
    /// Never torn down: resolver threads and other libraries may still use it at exit.
    static void Ensure();
};

} // namespace Tovra::Engine
