// The web shop tab: its button's state and the request for the player's own shop address.
#include "shell/StoreUIAuthController.h"

#include "shell/WebshopRecords.h"
#include "signin/AuthenticationManager.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/net/HttpRequest.h>

#include <exception>
#include <memory>

namespace Tovra::Samples {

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
    // The request is a local of this task, so it is released on every path; the task may
    // outlive the controller and then opens nothing.
    Engine::WeakRef<StoreUIAuthController> self(this);
    try {
        WebshopRequest body{{std::move(userId), std::move(userEmail)}, "DEFAULT"};
        auto request = std::make_unique<Engine::HttpRequest>(GetEngine().GetHttp(), Engine::HttpMethod::Post, WEBSHOP_URL_ENDPOINT());
        request->SetBody(Engine::Json::Serialize(body));
        request->SetHeader("Content-Type", "application/json");
        request->SetHeader("x-tovra-api-key", API_KEY);
        request->Send();
        co_await *request;
        if (!self) co_return;
        if (request->Result() != Engine::HttpResult::Success) {
            Engine::Log::Error("[StoreAuth] Webshop request failed: " + request->Error());
            co_return;
        }
        auto response = Engine::Json::Deserialize<WebshopResponse>(request->Body());
        if (!response.url || response.url->empty()) {
            Engine::Log::Error("[StoreAuth] Empty URL in webshop response");
            co_return;
        }
        GetEngine().OpenUrl(*response.url);
    } catch (...) {
        Engine::Log::Error("[StoreAuth] Error opening webshop: " + Engine::DescribeError(std::current_exception()));
    }
}

} // namespace Tovra::Samples
