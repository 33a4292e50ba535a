// The screen layout loader on arbitrary text: it either builds a tree or throws
// LayoutLoader::Error with a line inside the text; in a tree every inline style suits its
// property and writes itself back as text that reads again (see CheckStyleValue).
#include "FuzzCheck.h"
#include "FuzzStyleCheck.h"

#include <tovra/engine/ui/LayoutLoader.h>
#include <tovra/engine/ui/VisualElement.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace Tovra;
using Fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Engine::LayoutLoader::Layout layout;
    try {
        layout = Engine::LayoutLoader::LoadText(text, "fuzz.xml");
    } catch (const Engine::LayoutLoader::Error& error) {
        const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
        Check(error.Line() >= 1 && error.Line() <= lines, "a layout error names a line outside the text");
        return 0;
    }
    Check(layout.root != nullptr, "a layout without a root");
    std::vector<const Engine::VisualElement*> pending{layout.root.get()};
    while (!pending.empty()) {
        const Engine::VisualElement* element = pending.back();
        pending.pop_back();
        for (const auto& [property, value] : element->InlineStyles()) Fuzz::CheckStyleValue(property, value);
        for (const auto& child : element->Children()) pending.push_back(child.get());
    }
    return 0;
}
