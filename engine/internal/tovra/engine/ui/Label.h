#pragma once

#include <tovra/engine/ui/TextElement.h>

namespace Tovra::Engine {

/// A text on the screen.
class Label : public TextElement {
public:
    std::string_view KindName() const override { return "Label"; }
};

} // namespace Tovra::Engine
