#pragma once

#include <tovra/engine/ui/VisualElement.h>

#include <string>

namespace Tovra::Engine {

/// An element that shows a text (base of Label, Button and Toggle).
class TextElement : public VisualElement {
public:
    const std::string& Text() const { return text; }
    /// Sets the text as given (no trimming, line breaks kept).
    void SetText(std::string value);

    void Describe(nlohmann::json& out) const override;

private:
    std::string text;
};

} // namespace Tovra::Engine
