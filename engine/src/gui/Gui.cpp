/*
 * Records GUI calls made during a frame's GUI pass and offers the last finished pass as a JSON
 * draw list. The constructor hooks BeginPass and EndPass into the engine's frame, and drawing or
 * layout calls outside that span are refused. Commands gather in a pending list while a stack of
 * layout areas, with the whole screen at the bottom, tracks where they belong. EndPass resolves
 * the open areas and swaps the pending list into the completed one, so readers never see a
 * half-built pass.
 */
#include <tovra/engine/gui/Gui.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/gui/GuiTextMeasure.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Tovra::Engine {

namespace {

nlohmann::json ColorJson(const Color& c) { return nlohmann::json::array({c.r, c.g, c.b, c.a}); }

nlohmann::json CommandJson(const GuiCommand& command)
{
    const auto& r = command.rect;
    const auto& s = command.style;
    return {
        {"kind", GuiCommandKindName(command.kind)},
        {"rect", nlohmann::json::array({r.x, r.y, r.width, r.height})},
        {"text", command.text},
        {"fontSize", s.fontSize},
        {"fontStyle", FontStyleName(s.fontStyle)},
        {"textColor", ColorJson(s.textColor)},
        {"background", ColorJson(s.background)},
        {"alignment", TextAnchorName(s.alignment)},
        {"wordWrap", s.wordWrap},
    };
}

} // namespace

// Both hooks capture this object, and the first also the engine, by address, so neither may move
// or be destroyed while the hooks can still run. The screen size is read anew for each pass.
Gui::Gui(Engine& engine)
{
    engine.AddFrameHook(FrameHook::BeforeGui, [this, &engine] {
        const auto& screen = engine.GetScreen();
        BeginPass(screen.LogicalWidth(), screen.LogicalHeight());
    });
    engine.AddFrameHook(FrameHook::AfterGui, [this] { EndPass(); });
}

void Gui::BeginPass(float screenWidth, float screenHeight)
{
    if (inPass) {
        Log::Error("[Gui] A GUI pass began while the previous one was still open; ending it first");
        EndPass();
    }
    inPass = true;
    reportedOutsidePass = false;
    pending.clear();
    areas.clear();
    passScreen = Rect{0, 0, screenWidth, screenHeight};
    // This bottom area keeps areas.back() valid for the whole pass, which Offset, Label and the
    // space calls rely on.
    areas.emplace_back(passScreen);
}

void Gui::EndPass()
{
    if (!inPass) {
        Log::Error("[Gui] EndPass without a GUI pass in progress; ignored");
        return;
    }
    if (areas.size() > 1) {
        Log::Error("[Gui] " + std::to_string(areas.size() - 1)
                   + " layout area(s) still open at the end of the GUI pass (missing EndArea); closed");
    }
    // Innermost areas close first, and all before the swap, because Resolve works on the commands
    // still in pending.
    while (!areas.empty()) {
        areas.back().Resolve(pending);
        areas.pop_back();
    }
    completedScreen = passScreen;
    completed.swap(pending);
    // After the swap, pending holds the previous pass's commands; drop them.
    pending.clear();
    inPass = false;
}

// Returns true when the caller must do nothing. Only the first refused call is logged until
// BeginPass resets the flag, so a repeated mistake does not flood the log.
bool Gui::Refused(const char* call)
{
    if (inPass) return false;
    if (!reportedOutsidePass) {
        Log::Error(std::string("[Gui] ") + call + " called outside the GUI pass (only OnGUI may draw); ignored");
        reportedOutsidePass = true;
    }
    return true;
}

Rect Gui::Offset(const Rect& rect) const
{
    // The screen flow sits at the origin, so top-level rectangles stay as given.
    const Rect& origin = areas.back().Area();
    // In an area at (100, 50), a rectangle at (10, 20) lands at (110, 70); its size is kept, not
    // clipped to the area.
    return Rect{origin.x + rect.x, origin.y + rect.y, rect.width, rect.height};
}

std::size_t Gui::Record(GuiCommandKind kind, const Rect& rect, std::string_view text, const GuiStyle& style)
{
    GuiCommand command;
    command.kind = kind;
    command.rect = rect;
    command.text = std::string(text);
    command.style = style;
    command.order = pending.size();
    pending.push_back(std::move(command));
    // An index rather than a reference, since a later push_back may move the commands.
    return pending.size() - 1;
}

void Gui::Box(const Rect& rect, std::string_view text) { Box(rect, text, skin.box); }

void Gui::Box(const Rect& rect, std::string_view text, const GuiStyle& style)
{
    if (Refused("Box")) return;
    Record(GuiCommandKind::Box, Offset(rect), text, style);
}

void Gui::BeginArea(const Rect& rect)
{
    if (Refused("BeginArea")) return;
    // Offset runs before the new area is on the stack, so the rectangle is relative to the
    // enclosing area.
    areas.emplace_back(Offset(rect));
}

void Gui::EndArea()
{
    if (Refused("EndArea")) return;
    // The last remaining area is the screen's own, which only EndPass may close.
    if (areas.size() <= 1) {
        Log::Error("[Gui] EndArea without a matching BeginArea; ignored");
        return;
    }
    areas.back().Resolve(pending);
    areas.pop_back();
}

void Gui::Label(std::string_view text) { Label(text, skin.label); }

void Gui::Label(std::string_view text, const GuiStyle& style)
{
    if (Refused("Label")) return;
    auto& area = areas.back();
    const float height = GuiTextMeasure::Height(text, style, area.Area().width);
    // The rectangle is left empty here; the area receives the height and the command's index, to
    // place the label once its layout is resolved.
    area.AddFixed(height, Record(GuiCommandKind::Label, Rect{}, text, style));
}

void Gui::Space(float pixels)
{
    if (Refused("Space")) return;
    // Negative space becomes 0, and so does infinity, which max alone would let through.
    areas.back().AddFixed(std::isfinite(pixels) ? std::max(0.0f, pixels) : 0.0f);
}

void Gui::FlexibleSpace()
{
    if (Refused("FlexibleSpace")) return;
    areas.back().AddFlexible();
}

nlohmann::json Gui::DrawListJson() const
{
    auto commands = nlohmann::json::array();
    for (const auto& command : completed) commands.push_back(CommandJson(command));
    return {{"screen", nlohmann::json::array({completedScreen.width, completedScreen.height})}, {"commands", std::move(commands)}};
}

// Text that is not valid UTF-8 gets replacement characters; the default handler would throw and
// lose the whole list.
std::string Gui::DrawListJsonText() const { return DrawListJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

} // namespace Tovra::Engine
