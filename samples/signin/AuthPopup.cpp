#include "signin/AuthPopup.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/gui/Gui.h>
#include <tovra/engine/gui/GuiStyle.h>
#include <tovra/engine/platform/Screen.h>

namespace Tovra::Samples {

void AuthPopup::Show(const std::string& newTitle, const std::string& newMessage)
{
    title = newTitle;
    message = newMessage;
    isShowing = true;
    // The GUI's screen is the UI's logical one: the box keeps its share of the screen and the
    // font sizes below read as the store's text does, whatever the device's pixel density.
    const Engine::Screen& screen = GetEngine().GetScreen();
    float screenWidth = screen.LogicalWidth();
    float screenHeight = screen.LogicalHeight();
    float width = 0.8f * screenWidth;
    float height = 0.3f * screenHeight;
    windowRect = {(screenWidth - width) * 0.5f, (screenHeight - height) * 0.5f, width, height};
    GetEngine().Destroy(GetGameObject(), LIFETIME_SECONDS);
}

void AuthPopup::OnGUI()
{
    // Leaves before BeginArea, so that each opened area also reaches EndArea.
    if (!isShowing) return;
    Engine::Gui& gui = GetEngine().GetGui();
    gui.Box(windowRect, "");
    gui.BeginArea(windowRect);
    // Together with the flexible space after the message, this centres the two lines vertically.
    gui.FlexibleSpace();

    Engine::GuiStyle titleStyle;
    titleStyle.fontSize = 24;
    titleStyle.fontStyle = Engine::FontStyle::Bold;
    titleStyle.textColor = {1, 1, 1, 1};
    titleStyle.alignment = Engine::TextAnchor::MiddleCenter;
    gui.Label(title, titleStyle);

    gui.Space(10);

    Engine::GuiStyle messageStyle;
    messageStyle.fontSize = 16;
    messageStyle.fontStyle = Engine::FontStyle::Normal;
    messageStyle.textColor = {0.5f, 0.5f, 0.5f, 1};
    messageStyle.alignment = Engine::TextAnchor::MiddleCenter;
    messageStyle.wordWrap = false;
    gui.Label(message, messageStyle);

    gui.FlexibleSpace();
    gui.EndArea();
}

} // namespace Tovra::Samples
