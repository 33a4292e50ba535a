#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/VisualElement.h>

#include <map>
#include <memory>
#include <string>

namespace Tovra::Samples {

/// A self-contained tab switcher for a screen laid out like the main screen: three tab buttons,
/// three panels and a help description card, with texts of its own and no sign-in.
///
/// Model: 0.1 s after its first frame (or at once, when SelectTab comes first) it binds all nine
/// named elements or none; a failed binding is tried again on the next SelectTab. Each tab button
/// gets a click callback and a press action, so one press selects its tab twice with the same
/// result. The description shows at once, without a title and without any dismissal memory. Its
/// handlers are bound to it and do nothing once it is destroyed. Main thread only.
class TabController : public Engine::Component {
public:
    TabController();

    Engine::WeakRef<Engine::ScreenDocument> uiDocument;
    std::shared_ptr<Engine::Button> userTabButton;
    std::shared_ptr<Engine::Button> storeTabButton;
    std::shared_ptr<Engine::Button> webshopTabButton;
    std::shared_ptr<Engine::VisualElement> userTabContent;
    std::shared_ptr<Engine::VisualElement> storeTabContent;
    std::shared_ptr<Engine::VisualElement> webshopTabContent;
    std::shared_ptr<Engine::VisualElement> helpDescriptionDialog;
    std::shared_ptr<Engine::Button> helpDescriptionCloseButton;
    std::shared_ptr<Engine::Label> helpDescriptionText;
    bool initialized = false;
    std::map<std::string, std::string> tabDescriptions;

    Engine::Routine InitializeWithDelay(float delay);
    /// Binds the screen once; whether it is bound.
    bool InitializeTabController();
    /// Looks the nine elements up; whether all were found.
    bool FindUIElements(const std::shared_ptr<Engine::VisualElement>& root);
    void SetupEventHandlers();
    /// Shows one tab ("user", "store", "webshop", any case), binding the screen first if needed.
    void SelectTab(const std::string& tabName);
    bool ValidateTabElements() const;
    void ClearTabSelections();
    void HideAllTabContent();
    void ShowSelectedTab(const std::string& tabName);
    void ShowHelpDescription(const std::string& tabName);
    void HideHelpDescription();
    void RefreshTabDisplay();

protected:
    void Start() override;
};

} // namespace Tovra::Samples
