#pragma once

#include <tovra/engine/storage/SecretKey.h>

namespace Tovra::Engine {

/// Where SecureStorage gets its encryption key. FileKeyProvider keeps it in a private file; an
/// operating-system keystore can implement the same interface later.
class KeyProvider {
public:
    virtual ~KeyProvider();

    /// The key (owned by the caller), created on first use if there is none yet. Must return the
    /// same key every time, or stored secrets become unreadable. Throws StorageError when the
    /// key cannot be read or created.
    virtual SecretKey Key() = 0;
};

} // namespace Tovra::Engine
