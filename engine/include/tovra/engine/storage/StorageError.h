#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// A file the storage layer could not read or write; the message names the file and the reason.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
