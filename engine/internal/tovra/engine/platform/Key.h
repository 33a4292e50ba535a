#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Tovra::Engine {

/// Keyboard keys the host can report.
// clang-format off
enum class Key : std::uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Escape, Enter, Space, Tab, Backspace, Left, Right, Up, Down,
    Count
};
// clang-format on

/// The key for a host key name ("s", "S", "Escape", "Enter", "ArrowLeft", "5"...), or nothing.
std::optional<Key> KeyFromName(std::string_view name);

} // namespace Tovra::Engine
