#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// The one shape of the engine's errors: a std::runtime_error whose type says which area failed,
/// so that a caller can catch one area's failures and let the others pass. `Area` is a tag type
/// that is only ever declared; each area names its error next to the code that throws it, e.g.
/// `using HttpError = Error<Detail::HttpArea>;`, and carries its meaning in the message.
template <class Area> class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
