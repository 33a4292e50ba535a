#pragma once

#include <tovra/engine/gui/GuiCommand.h>
#include <tovra/engine/gui/GuiLayout.h>
#include <tovra/engine/gui/GuiSkin.h>
#include <tovra/engine/gui/GuiStyle.h>
#include <tovra/engine/types/Rect.h>

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Engine {

class Engine;

/// The immediate-mode GUI: components call it from OnGUI, and it records what they draw.
///
/// Model: each GUI pass (step 7 of the frame) starts an empty draw list; every Box and Label
/// call appends one command in call order. Boxes and areas take explicit rectangles; labels and
/// spaces are laid out by GuiLayout in the innermost open area, or in the whole screen when no
/// area is open. Explicit rectangles (boxes, nested areas) are relative to the innermost open
/// area's top-left corner, so at the top level they are plain screen pixels: the engine's Screen
/// in logical pixels (Screen::LogicalWidth), the unit the UI's style sheets use. Layout rectangles
/// are final only when their area closes, so the list is read after the pass: DrawList() is
/// always the last completed pass, never one in progress.
///
/// Misuse is reported, not fatal: an EndArea without BeginArea is logged and ignored, areas left
/// open at the end of the pass are logged and closed, and calls outside a pass are logged and
/// dropped. An engine owns one Gui (Engine::GetGui()), which runs its passes from the
/// BeforeGui / AfterGui frame hooks; a Gui made without an engine is driven by hand with
/// BeginPass / EndPass.
class Gui {
public:
    /// A GUI driven by hand (BeginPass / EndPass).
    Gui() = default;
    /// A GUI whose passes follow the engine's GUI step, laid out on the engine's Screen in logical pixels.
    explicit Gui(Engine& engine);
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    /// Starts a pass over a screen of the given size with an empty draw list. A pass still open
    /// is ended first (and reported).
    void BeginPass(float screenWidth, float screenHeight);
    /// Ends the pass: closes open areas (reported), places every label and publishes the list.
    void EndPass();
    /// Whether a pass is in progress.
    bool InPass() const { return inPass; }

    /// The styles used when a call names none; changes apply to later calls.
    GuiSkin& Skin() { return skin; }
    const GuiSkin& Skin() const { return skin; }

    /// Draws a box over `rect` in the skin's box style.
    void Box(const Rect& rect, std::string_view text);
    /// Draws a box over `rect` in `style`.
    void Box(const Rect& rect, std::string_view text, const GuiStyle& style);
    /// Opens a layout area over `rect`; labels and spaces stack inside it until EndArea.
    void BeginArea(const Rect& rect);
    /// Closes the innermost area and places its contents.
    void EndArea();
    /// A label in the skin's label style, laid out in the current area.
    void Label(std::string_view text);
    /// A label in `style`, laid out in the current area; its height is GuiTextMeasure::Height.
    void Label(std::string_view text, const GuiStyle& style);
    /// A fixed vertical gap of `pixels` (negative counts as zero).
    void Space(float pixels);
    /// A gap that takes an equal share of the area's unused height.
    void FlexibleSpace();

    /// The commands of the last completed pass, in drawing order. Owned by the Gui; valid until
    /// the next pass ends.
    const std::vector<GuiCommand>& DrawList() const { return completed; }
    /// The last completed pass as compact JSON for the preview:
    /// {"screen":[w,h],"commands":[{"kind","rect":[x,y,w,h],"text","fontSize","fontStyle",
    /// "textColor":[r,g,b,a],"background":[r,g,b,a],"alignment","wordWrap"}...]}.
    nlohmann::json DrawListJson() const;
    /// DrawListJson() as text; invalid UTF-8 in texts is replaced, never thrown.
    std::string DrawListJsonText() const;

private:
    bool Refused(const char* call);
    Rect Offset(const Rect& rect) const;
    std::size_t Record(GuiCommandKind kind, const Rect& rect, std::string_view text, const GuiStyle& style);

    GuiSkin skin = GuiSkin::Default();
    bool inPass = false;
    bool reportedOutsidePass = false;
    std::vector<GuiLayout> areas; ///< [0] is the screen while a pass runs
    std::vector<GuiCommand> pending;
    std::vector<GuiCommand> completed;
    Rect passScreen;
    Rect completedScreen;
};

} // namespace Tovra::Engine
