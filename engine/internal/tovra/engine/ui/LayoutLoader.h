#pragma once

#include <tovra/engine/ui/VisualElement.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovra::Engine {

/// Reads a screen layout file into an element tree.
///
/// The format, XML:
///   <screen>
///     <style src="main.css"/>                      style sheets, kept for the renderer
///     <element name="root" class="screen a b">     plain element; also label, button, toggle
///       <label name="title" text="Store" style="font-size:16px; color:#ffd700"/>
///       <toggle name="t" value="true" enabled="false" picking="ignore"/>
///     </element>
///   </screen>
/// Attributes: name, class (blank-separated), style (inline "property: value" pairs separated
/// by ";"), enabled, picking (position/ignore); text on label, button and toggle; value on toggle.
/// Anything else is an error with the line it is on, as are a text that is not UTF-8 and elements
/// nested deeper than MAX_DEPTH (the top-level ones count as one).
class LayoutLoader {
public:
    /// Real screens nest about ten deep; the limit keeps a hostile or broken file from
    /// exhausting the stack, here and in every later walk over the tree.
    static constexpr int MAX_DEPTH = 64;

    /// What a layout file gives: a root holding the screen's top-level elements, and the style
    /// sheet paths as written. The caller owns the tree.
    struct Layout {
        std::shared_ptr<VisualElement> root;
        std::vector<std::string> styleSheets;
    };

    /// A layout that cannot be used: the message names the file and the line.
    class Error : public std::runtime_error {
    public:
        Error(const std::string& message, int line)
            : std::runtime_error(message)
            , line(line)
        {}
        /// 1-based line of the fault; 0 when the file could not be read at all.
        int Line() const { return line; }

    private:
        int line;
    };

    /// Reads and builds a layout file; throws LayoutLoader::Error.
    static Layout LoadFile(const std::filesystem::path& path);
    /// Builds a layout from text; `sourceName` names it in errors. Throws LayoutLoader::Error.
    static Layout LoadText(const std::string& text, const std::string& sourceName);
};

} // namespace Tovra::Engine
