#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// A cryptographic library failure, or input to an encoding function that is malformed.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
