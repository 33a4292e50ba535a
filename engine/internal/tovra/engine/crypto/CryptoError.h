#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct CryptoArea;
}

/// A cryptographic library failure, or input to an encoding function that is malformed.
using CryptoError = Error<Detail::CryptoArea>;

} // namespace Tovra::Engine
