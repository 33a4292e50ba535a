#pragma once

namespace Tovra::Engine {

/// Whether an element receives pointer input itself (Position) or lets it pass to its
/// nearest picking ancestor (Ignore).
enum class PickingMode { Position, Ignore };

} // namespace Tovra::Engine
