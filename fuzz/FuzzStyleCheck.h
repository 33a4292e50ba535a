#pragma once

#include "FuzzCheck.h"

#include <tovra/engine/ui/StyleValue.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace Tovra::Fuzz {

/// Checks a style value read for `property`: it suits the property, its text reads back as a
/// value with the same text, and a value with no number in it (a keyword, a flag, an image)
/// reads back equal. Numbers are written to three decimals, so only their text is stable.
inline void CheckStyleValue(Engine::StyleProperty property, const Engine::StyleValue& value)
{
    Check(value.Fits(property), "a style value does not suit its property");
    const std::string text = value.ToText();
    std::optional<Engine::StyleValue> again;
    try {
        again = Engine::StyleValue::Parse(property, text);
    } catch (const std::invalid_argument&) {
        Check(false, "a style value's own text does not read back");
    }
    Check(again->ToText() == text, "a style value's text reads back as another text");
    const bool numeric = value.As<float>() || value.As<Engine::Length>() || value.As<Engine::Color>() || value.As<Engine::Scale>();
    Check(numeric || *again == value, "a style value's text reads back as another value");
}

} // namespace Tovra::Fuzz
