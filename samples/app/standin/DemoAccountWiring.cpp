/*
 * Connects the account controls of the demo's main screen to the AuthenticationManager. Update
 * retries Wire each frame until the document, the manager and the login button exist, and from
 * then on no more wiring is done. Clicks go to the manager, and its events come back through
 * ShowSignedIn and ShowSignedOut, which set signedIn and rewrite the labels. Elements are looked
 * up by name in a weakly held tree, so a missing one is skipped. While signed in, Update also
 * keeps the token countdown current.
 */
#include "app/standin/DemoAccountWiring.h"

#include "signin/AuthenticationManager.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpRequest.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>

namespace Tovra::Samples::StandIn {

using namespace Tovra::Engine;
using Samples::AuthenticationManager;

namespace {

// Pairs of tab button and the panel it opens; WireTabs and ShowTab both walk this table.
constexpr const char* TABS[][2] = {
    {"user-tab-button", "user-tab-content"},
    {"store-tab-button", "store-tab-content"},
    {"webshop-tab-button", "webshop-tab-content"},
};

} // namespace

std::string DemoAccountWiring::FormatRemaining(double seconds)
{
    // The finite test guards the cast, which is undefined for NaN or infinity; those and negative
    // values give "0m 00s". Fractions are cut: 125.9 becomes "2m 05s". Minutes do not roll into
    // hours, so 3700 gives "61m 40s".
    long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    return fmt::format("{}m {:02}s", whole / 60, whole % 60);
}

void DemoAccountWiring::Update()
{
    if (!wired) Wire();
    if (wired && signedIn) ShowExpiry();
}

void DemoAccountWiring::Wire()
{
    auto* document = GetGameObject().GetComponent<ScreenDocument>();
    AuthenticationManager* auth = AuthenticationManager::Instance();
    // Up to the login button test nothing is stored or subscribed, so an early return simply
    // leaves the work to the next frame.
    if (!document || !document->Root() || !auth) return;
    auto& tree = document->Root();
    auto login = tree->Q<Button>("login-button");
    if (!login) return;
    // From here on Update does not call Wire again, which would register each callback twice.
    wired = true;
    root = tree;
    manager = auth;
    // Reads root, so it has to follow the assignment above.
    WireTabs();

    login->RegisterClickCallback(*this, [this](ClickEvent&) { OnLoginButton(); });
    if (auto refresh = tree->Q<Button>("refresh-token-button")) {
        refresh->RegisterClickCallback(*this, [this](ClickEvent&) {
            if (manager) manager->ForceRefreshToken();
        });
    }
    if (auto webshop = tree->Q<Button>("open-webshop-button")) {
        webshop->RegisterClickCallback(*this, [this](ClickEvent&) {
            if (!signedIn || openingWebshop) return;
            // Set before the routine starts, as the routine clears it at its end; set afterwards,
            // a request that failed at once could leave the button blocked.
            openingWebshop = true;
            StartRoutine(OpenWebshop());
        });
    }

    auth->OnLoginSuccess.Subscribe(*this, [this] {
        // Copied before it is cleared, so one approval is reported as a link only once.
        bool linked = linkPending;
        linkPending = false;
        ShowSignedIn();
        Log::Info(linked ? "[Demo] account linked" : "[Demo] signed in");
        // Has to follow ShowSignedIn, which writes "Signed in" to the same label.
        if (linked) SetText("profile-status", "Account linked");
    });
    auth->OnLoginFailed.Subscribe(*this, [this](const std::string& message) {
        linkPending = false;
        failedInFrame = GetEngine().Time().frameCount;
        // The message is for the player; the log gets no detail, as some carry server text.
        Log::Info("[Demo] sign-in failed");
        // A failure while signed in, such as a refused link, changes the status line only and
        // leaves the profile up.
        if (signedIn) SetText("profile-status", message);
        else ShowSignedOut(message);
    });
    auth->OnLogout.Subscribe(*this, [this] {
        linkPending = false;
        ShowSignedOut("Signed out");
        Log::Info("[Demo] signed out");
    });
    // The manager hears a link before we do, so a refusal it raises at once (no code, not
    // signed in) comes in this same frame, ahead of us: then no approval is on its way.
    GetEngine().GetDeepLinks().Activated.Subscribe(*this, [this](const std::string& url) {
        // If a sign-in failed in frame 120 and the link is handled in frame 120, the flag stays
        // off. Once set, it lasts until the manager next reports a success, a failure or a logout.
        if (url.find("tovra/login") != std::string::npos && failedInFrame != GetEngine().Time().frameCount) linkPending = true;
    });

    // A sign-in that finished before the subscriptions above raised no event here, so the present
    // state is read once.
    if (auth->IsAuthenticated()) ShowSignedIn();
    else ShowSignedOut("Signed out");
}

void DemoAccountWiring::WireTabs()
{
    auto tree = root.lock();
    for (const auto& tab : TABS) {
        auto button = tree->Q<Button>(tab[0]);
        // The panel is checked too: a button without one would hide the other panels and show
        // nothing.
        if (!button || !tree->Q(tab[1])) continue;
        std::string panel = tab[1];
        button->RegisterClickCallback(*this, [this, panel](ClickEvent&) { ShowTab(panel); });
    }
}

void DemoAccountWiring::ShowTab(const std::string& panel)
{
    auto tree = root.lock();
    if (!tree) return;
    for (const auto& tab : TABS) {
        auto content = tree->Q(tab[1]);
        if (!content) continue;
        bool chosen = panel == tab[1];
        // Removes the value set by the other branch instead of forcing one, so the panel gets its
        // display from its own styles again.
        if (chosen) content->ClearStyle(StyleProperty::Display);
        else content->SetStyle(StyleProperty::Display, StyleValue::Parse(StyleProperty::Display, "none"));
        if (auto button = tree->Q(tab[0])) {
            if (chosen) button->AddClass(SELECTED_TAB_CLASS);
            else button->RemoveClass(SELECTED_TAB_CLASS);
        }
    }
}

void DemoAccountWiring::OnLoginButton()
{
    if (!manager) return;
    // One button serves both ways, and the manager's state decides, not the label.
    if (manager->IsAuthenticated()) manager->Logout();
    else manager->OpenLoginUI();
}

void DemoAccountWiring::ShowSignedIn()
{
    if (!manager) return;
    auto user = manager->GetUserData();
    signedIn = true;
    SetText("profile-name", user->Name.empty() ? user->Email : user->Name);
    SetText("profile-status", "Signed in");
    SetText("user-id-value", user->UserId.empty() ? "--" : user->UserId);
    SetText("email-value", user->Email.empty() ? "--" : user->Email);
    SetText("login-button", "Logout");
    // No clamped second equals -1, so ShowExpiry is sure to replace the "--" left by a sign-out.
    shownExpirySecond = -1;
    ShowExpiry();
    if (auto refresh = Find("refresh-token-button")) refresh->ClearStyle(StyleProperty::Display);
    if (auto webshop = Find("open-webshop-button")) {
        webshop->SetEnabled(true);
        webshop->RemoveClass(DISABLED_CLASS);
    }
    SetText("open-webshop-button", "Open Web Shop");
}

void DemoAccountWiring::ShowSignedOut(const std::string& status)
{
    // Also stops Update from writing the countdown over the "--" set below.
    signedIn = false;
    SetText("profile-name", "User Name");
    SetText("profile-status", status);
    SetText("user-id-value", "--");
    SetText("email-value", "--");
    SetText("token-expiry-value", "--");
    SetText("login-button", "Login");
    if (auto refresh = Find("refresh-token-button"))
        refresh->SetStyle(StyleProperty::Display, StyleValue::Parse(StyleProperty::Display, "none"));
    if (auto webshop = Find("open-webshop-button")) {
        webshop->SetEnabled(false);
        webshop->AddClass(DISABLED_CLASS);
    }
    SetText("open-webshop-button", "Please Login First");
}

void DemoAccountWiring::ShowExpiry()
{
    if (!manager) return;
    double left = manager->GetTokenTimeRemaining().TotalSeconds();
    auto second = static_cast<std::int64_t>(left > 0 ? left : 0);
    // Update runs each frame, but the label changes only with the whole second: 59.9 and 59.2 both
    // count as 59.
    if (second == shownExpirySecond) return;
    shownExpirySecond = second;
    SetText("token-expiry-value", FormatRemaining(left));
}

std::shared_ptr<VisualElement> DemoAccountWiring::Find(const char* name) const
{
    auto tree = root.lock();
    return tree ? tree->Q(name) : nullptr;
}

void DemoAccountWiring::SetText(const char* name, const std::string& text)
{
    auto tree = root.lock();
    if (!tree) return;
    // Goes through TextElement, so the same helper serves labels and button captions; equal text
    // is not written again.
    if (auto element = tree->Q<TextElement>(name); element && element->Text() != text) element->SetText(text);
}

// Asks the backend for a shop link for this user and opens it. Each failure leaves its text in
// "failure" and runs on to the shared ending, which logs it and shows a neutral status.
Routine DemoAccountWiring::OpenWebshop()
{
    std::string userId = manager ? manager->GetUserData()->UserId : std::string();
    std::unique_ptr<HttpRequest> request;
    std::string failure;
    try {
        request = std::make_unique<HttpRequest>(GetEngine().GetHttp(), HttpMethod::Post, Core::TovraConstants::RootUrlTest() + WEBSHOP_URL_PATH);
        request->SetHeader("Content-Type", "application/json");
        request->SetHeader("x-tovra-api-key", apiKey);
        request->SetBody(nlohmann::json{{"user", {{"id", userId}}}}.dump());
        request->Send();
    } catch (const std::exception& e) {
        failure = e.what();
        // Dropping the request skips the wait and the reply handling below.
        request.reset();
    }
    if (request) {
        co_await *request;
        if (request->Result() == HttpResult::Success) {
            // With exceptions turned off, text that is not JSON gives a discarded value, which
            // fails the is_object test.
            auto reply = nlohmann::json::parse(request->Body(), nullptr, false);
            if (reply.is_object() && reply.contains("url") && reply["url"].is_string()) {
                // Cleared here as well, because a successful open leaves by co_return and does not
                // reach the ending.
                openingWebshop = false;
                Log::Info("[Demo] opening the web shop");
                try {
                    GetEngine().OpenUrl(reply["url"].get<std::string>());
                    co_return;
                } catch (const UrlOpenError& e) {
                    failure = e.what();
                }
            } else {
                failure = "the answer has no URL";
            }
        } else {
            failure = request->Error();
        }
    }
    openingWebshop = false;
    Log::Error("[Demo] web shop link failed: " + failure);
    SetText("profile-status", "Web shop unavailable");
}

} // namespace Tovra::Samples::StandIn
