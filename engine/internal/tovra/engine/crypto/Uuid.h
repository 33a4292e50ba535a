#pragma once

#include <string>

namespace Tovra::Engine {

/// Random (version 4) UUIDs from the secure random source, for ids the backend must never see
/// twice: order ids, idempotency keys, device ids.
class Uuid {
public:
    Uuid() = delete;

    /// A new UUID in the usual lowercase "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" form.
    static std::string NewV4();
    /// The same kind of UUID as 32 lowercase hex digits without hyphens.
    static std::string NewV4Hex();
};

} // namespace Tovra::Engine
