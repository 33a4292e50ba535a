#pragma once

#include <string_view>

namespace Tovra::Engine {

/// What one recorded GUI draw command draws.
enum class GuiCommandKind {
    Box,
    Label,
};

/// "box" or "label"; a static string.
std::string_view GuiCommandKindName(GuiCommandKind kind);

} // namespace Tovra::Engine
