#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct StorageArea;
}

/// A file the storage layer could not read or write; the message names the file and the reason.
using StorageError = Error<Detail::StorageArea>;

} // namespace Tovra::Engine
