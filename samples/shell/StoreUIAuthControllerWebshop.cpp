// The web shop tab: its button's state and the request for the player's own shop address.
#include "shell/StoreUIAuthController.h"

#include "shell/WebshopRecords.h"
#include "signin/AuthenticationManager.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/net/HttpCall.h>

#include <exception>
#include <string>

namespace Tovra::Samples {

namespace {

constexpr const char* OPEN_FAILED = "[StoreAuth] Error opening webshop: ";

} // namespace

void StoreUIAuthController::UpdateWebshopButton(bool isAuthenticated)
{
    if (!webshopButton) return;
    webshopButton->SetText(isAuthenticated ? "Open Webshop" : "Please Login First");
    webshopButton->SetEnabled(isAuthenticated);
    if (isAuthenticated) webshopButton->RemoveClass("disabled-button");
    else webshopButton->AddClass("disabled-button");
}

void StoreUIAuthController::OnWebshopButtonClicked()
{
    AuthenticationManager* manager = AuthenticationManager::Instance();
    if (!manager || !manager->IsAuthenticated()) {
        Engine::Log::Warning("[StoreAuth] Cannot open webshop - user not authenticated");
        return;
    }
    auto user = manager->GetUserData();
    OpenWebshop(user->UserId, user->Email); // runs on; it reports only to the log
}

Engine::Task<void> StoreUIAuthController::OpenWebshop(std::string userId, std::string userEmail)
{
    // The call is a local of this task, so its request is released on every path; the task may
    // outlive the controller and then opens nothing.
    Engine::WeakRef<StoreUIAuthController> self(this);
    Engine::HttpCall call(GetEngine().GetHttp(), [&] {
        WebshopRequest body{{std::move(userId), std::move(userEmail)}, "DEFAULT"};
        return Engine::HttpCallParts{.method = Engine::HttpMethod::Post,
                                     .url = WEBSHOP_URL_ENDPOINT(),
                                     .headers = {{"Content-Type", "application/json"}, {"x-tovra-api-key", API_KEY}},
                                     .body = Engine::Json::Serialize(body)};
    });
    const Engine::HttpReply& reply = co_await call;
    if (!self) co_return;
    if (!reply.sent) {
        Engine::Log::Error(std::string(OPEN_FAILED) + reply.error);
        co_return;
    }
    if (!reply.Succeeded()) {
        Engine::Log::Error("[StoreAuth] Webshop request failed: " + reply.error);
        co_return;
    }
    try {
        auto response = Engine::Json::Deserialize<WebshopResponse>(reply.body);
        if (!response.url || response.url->empty()) {
            Engine::Log::Error("[StoreAuth] Empty URL in webshop response");
            co_return;
        }
        GetEngine().OpenUrl(*response.url);
    } catch (...) {
        Engine::Log::Error(std::string(OPEN_FAILED) + Engine::DescribeError(std::current_exception()));
    }
}

} // namespace Tovra::Samples
