/*
 * Checks the sample's main layout and style sheet against what the code expects of them, since a
 * renamed element or class there would still compile. The fixture loads the layout into a
 * ScreenDocument for each test. Element names, kinds, nesting and start state are read from that
 * loaded tree, while style rules are searched for as plain text in main.css, so spacing in the
 * sheet matters. The last two tests go further, adding the navigation blocker to the tree and
 * restarting the engine with another screens folder.
 */
#include "shell/ScreenFiles.h"
#include "store/NavigationBlocker.h"

#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::ScreenFiles;

namespace {

class MainScreen : public Tovra::Testing::EngineFixture {
protected:
    MainScreen()
    {
        // Covers only the load: an error logged there fails the test even when Load returns true.
        // The checks are EXPECT because ASSERT returns from its function, which a constructor does
        // not allow.
        LogCapture log;
        EXPECT_TRUE(document.Load(ScreenFiles::MainLayout().string()));
        EXPECT_TRUE(log.Lines(LogLevel::Error).empty()) << (log.Lines().empty() ? "" : log.Lines().front());
    }
    // A file that cannot be opened gives an empty string rather than an error, so callers check
    // for that first.
    static std::string ReadSheet()
    {
        std::ifstream in(ScreenFiles::Directory() / "main.css");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    /// The declarations of the first rule whose selector list is exactly `selector`.
    static std::string RuleBody(const std::string& sheet, const std::string& selector)
    {
        // The leading newline ties the selector to the start of a line and the trailing " {" to
        // its end, so asking for the help dialog's selector skips the one followed by ".visible".
        // A rule on the sheet's very first line is not found.
        auto at = sheet.find("\n" + selector + " {");
        if (at == std::string::npos) return {};
        auto open = sheet.find('{', at);
        // Takes the text between the braces: "\n.modal {position: fixed}" gives "position: fixed".
        // It stops at the first closing brace, so a nested block would be cut short.
        return sheet.substr(open + 1, sheet.find('}', open) - open - 1);
    }
    // This initializer runs after the engine fixture's constructor and before the body above, so
    // engine() is ready here and Load already has its document.
    ScreenDocument& document = engine().CreateGameObject("main screen").AddComponent<ScreenDocument>();
};

TEST_F(MainScreen, EveryElementTheCodeLooksUpIsThereOnceWithItsKind)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"user-tab-button", "Button"},
        {"store-tab-button", "Button"},
        {"webshop-tab-button", "Button"},
        {"user-tab-content", "VisualElement"},
        {"store-tab-content", "VisualElement"},
        {"webshop-tab-content", "VisualElement"},
        {"items-container", "VisualElement"},
        {"open-channel-selection-button", "Button"},
        {"settings-button", "Button"},
        {"settings-popup", "VisualElement"},
        {"safari-webview-toggle", "Toggle"},
        {"orientation-lock-toggle", "Toggle"},
        {"device-id-label", "Label"},
        {"settings-popup-close-button", "Button"},
        {"login-button", "Button"},
        {"refresh-token-button", "Button"},
        {"profile-status", "Label"},
        {"profile-name", "Label"},
        {"user-id-value", "Label"},
        {"email-value", "Label"},
        {"token-expiry-value", "Label"},
        {"attributes-container", "VisualElement"},
        {"open-webshop-button", "Button"},
        {"help-button", "Button"},
        {"help-dialog", "VisualElement"},
        {"close-help-button", "Button"},
        {"watch-video-button", "Button"},
        {"help-description-dialog", "VisualElement"},
        {"help-description-title", "Label"},
        {"help-description-text", "Label"},
        {"help-description-close-button", "Button"},
    };
    std::map<std::string, int> seen;
    // A std::function, because the lambda calls itself by name. Unnamed elements are skipped; they
    // would otherwise all be counted under one empty name.
    std::function<void(const VisualElement&)> count = [&](const VisualElement& e) {
        if (!e.Name().empty()) ++seen[e.Name()];
        for (const auto& child : e.Children()) count(*child);
    };
    count(*document.Root());
    for (const auto& [name, kind] : expected) {
        // A lookup returns a single element and cannot reveal a duplicate, which is why the counts
        // were gathered separately.
        auto element = document.Root()->Q(name);
        ASSERT_NE(element, nullptr) << name;
        EXPECT_EQ(element->KindName(), kind) << name;
        EXPECT_EQ(seen[name], 1) << name << " must be unique";
    }
    EXPECT_EQ(document.Root()->Q("items-container")->ChildCount(), 0u) << "the store fills it";
    // The second lookup searches only below the first element, so these lines check nesting. The
    // first result can be dereferenced because the loop above ends the test when a name is
    // missing.
    EXPECT_NE(document.Root()->Q("settings-popup")->Q("device-id-label"), nullptr);
    EXPECT_NE(document.Root()->Q("help-description-dialog")->Q("help-description-title"), nullptr);
    EXPECT_NE(document.Root()->Q("store-tab-content")->Q("settings-popup"), nullptr);
    EXPECT_EQ(document.Root()->Q("navigation-blocker"), nullptr) << "the blocker brings its own element";
}

TEST_F(MainScreen, TheHelpDialogStartsHiddenAndTheStoreTabSelected)
{
    const auto& root = document.Root();
    EXPECT_EQ(root->Q("help-dialog")->GetStyleAs<Display>(StyleProperty::Display), Display::None);
    EXPECT_TRUE(root->Q("store-tab-button")->HasClass("tab-selected"));
    // No display value may be set at all here, whereas the other two tabs must carry an explicit
    // None.
    EXPECT_FALSE(root->Q("store-tab-content")->GetStyle(StyleProperty::Display));
    for (const char* hidden : {"user-tab-content", "webshop-tab-content"})
        EXPECT_EQ(root->Q(hidden)->GetStyleAs<Display>(StyleProperty::Display), Display::None) << hidden;
    // This dialog is hidden by lacking the class, not by a display value; the sheet's rules do the
    // rest.
    EXPECT_FALSE(root->Q("help-description-dialog")->HasClass("visible"));
}

TEST_F(MainScreen, TheStyleSheetStylesEveryClassTheCodeSets)
{
    ASSERT_EQ(document.StyleSheets(), std::vector<std::string>{"main.css"});
    const std::string sheet = ReadSheet();
    ASSERT_FALSE(sheet.empty()) << "main.css beside main.xml";
    for (const char* cls :
         {"tab-selected", "visible", "navigation-blocker", "store-item", "item-name", "item-image", "buy-button", "button-disabled",
          "button-loading", "purchase-failed", "disabled-button", "attribute-row", "attribute-name", "attribute-value"}) {
        // The lookahead rejects longer names: ".store-items" does not count as a rule for
        // "store-item". The class may stand anywhere in a selector, unlike in RuleBody.
        std::regex used("\\." + std::string(cls) + "(?![A-Za-z0-9_-])");
        EXPECT_TRUE(std::regex_search(sheet, used)) << cls;
    }

    // The blocker relies on the sheet to cover the screen, stay hidden until shown and lie on top.
    const auto blocker = RuleBody(sheet, ".navigation-blocker");
    // A missing rule gives an empty body, so each of these declarations would then be reported.
    for (const char* declaration : {"position: absolute", "top: 0", "left: 0", "right: 0", "bottom: 0", "display: none", "z-index: 1000"})
        EXPECT_NE(blocker.find(declaration), std::string::npos) << declaration;
    // The help card is hidden unless it carries "visible"; the settings popup waits for the code.
    EXPECT_NE(RuleBody(sheet, "[data-name=\"help-description-dialog\"]").find("visibility: hidden"), std::string::npos);
    EXPECT_NE(RuleBody(sheet, "[data-name=\"help-description-dialog\"].visible").find("visibility: visible"), std::string::npos);
    EXPECT_NE(RuleBody(sheet, "[data-name=\"settings-popup\"]").find("display: none"), std::string::npos);
    // A popup dims the whole screen, not only the panel it sits in.
    EXPECT_NE(RuleBody(sheet, ".modal").find("position: fixed"), std::string::npos);
}

TEST_F(MainScreen, TheBlockerLiesOverTheWholeScreen)
{
    Tovra::Samples::NavigationBlocker::Instance().BlockNavigation();
    const auto& root = document.Root();
    // Being the last child puts the blocker after its siblings, and the identity check below shows
    // that a lookup by name reaches this same element.
    auto last = root->ChildAt(root->ChildCount() - 1);
    EXPECT_EQ(last->Name(), "navigation-blocker");
    EXPECT_EQ(last, root->Q("navigation-blocker"));
}

TEST_F(MainScreen, TheScreensFolderFollowsTheSetting)
{
    Settings settings;
    settings.Set(ScreenFiles::DIRECTORY_SETTING, dataDirectory().string());
    // The fixture's constructor already asked for the layout path under the earlier settings, so
    // this also shows that the old folder is not kept across a restart.
    Restart(std::move(settings));
    // Only the path is compared; this test puts no main.xml in that folder.
    EXPECT_EQ(ScreenFiles::MainLayout(), dataDirectory() / "main.xml");
}

} // namespace
