#pragma once

#include <tovra/engine/core/TextAnchor.h>

namespace Tovra::Engine {

// The keyword values of inline style properties. Their text forms ("flex", "middle-center", ...)
// live with StyleValue, which reads and writes them.

enum class Display { Flex, None };
enum class Visibility { Visible, Hidden };
enum class Position { Relative, Absolute };
enum class WhiteSpace { Normal, NoWrap };
enum class FlexDirection { Column, ColumnReverse, Row, RowReverse };
enum class Wrap { NoWrap, Wrap, WrapReverse };
enum class Align { Auto, FlexStart, Center, FlexEnd, Stretch };
enum class Justify { FlexStart, Center, FlexEnd, SpaceBetween, SpaceAround };

} // namespace Tovra::Engine
