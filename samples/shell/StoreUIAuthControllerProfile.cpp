// The account tab's profile view: who is signed in, the time left on the token, and the ID
// token's claims with the well-known ones first.
#include "shell/StoreUIAuthController.h"

#include "signin/AuthenticationManager.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/time/Culture.h>
#include <tovra/engine/ui/StyleKeywords.h>

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <exception>

namespace Tovra::Samples {

namespace {

// These claims head the attribute list, in this order. UpdateUserAttributes looks them up by
// exact, case-sensitive key, so an entry must be spelled as the claim is.
constexpr std::array<const char*, 7> PRIORITY_KEYS = {"sub", "email", "name", "given_name", "family_name", "exp", "iat"};
const Engine::Color SIGNED_IN_COLOUR{0.3f, 0.8f, 0.3f, 1};
const Engine::Color SIGNED_OUT_COLOUR{0.7f, 0.7f, 0.7f, 1};
const Engine::Color ERROR_COLOUR{0.8f, 0.3f, 0.3f, 1};
const Engine::Color UNSAVED_COLOUR{0.9f, 0.65f, 0.2f, 1};

void SetText(const std::shared_ptr<Engine::Label>& label, const std::string& text)
{
    if (label) label->SetText(text);
}

// Text and colour are set together, so a status never keeps the colour of the one it replaces.
void SetStatus(const std::shared_ptr<Engine::Label>& status, const std::string& text, Engine::Color colour)
{
    if (!status) return;
    status->SetText(text);
    status->SetStyle(Engine::StyleProperty::TextColor, colour);
}

} // namespace

void StoreUIAuthController::UpdateUserProfile(bool isAuthenticated)
{
    if (loginButton) loginButton->SetText(isAuthenticated ? "LOGOUT" : "LOGIN / SIGN UP");
    if (profileStatus) {
        if (isAuthenticated) {
            // Whatever is thrown while reading the manager or filling the view ends in the catch
            // below, as a log line and an error status. The refresh button further down is
            // therefore still updated. Fields filled before the failure keep their new values.
            try {
                AuthenticationManager* manager = AuthenticationManager::Instance();
                if (!manager) throw std::logic_error("the authentication manager is gone");
                // The shared pointer keeps this record alive for both calls below, which take it
                // by reference.
                std::shared_ptr<const UserData> user = manager->GetUserData();
                if (manager->IsSignInKept()) SetStatus(profileStatus, "Logged in", SIGNED_IN_COLOUR);
                else SetStatus(profileStatus, "Logged in (not saved)", UNSAVED_COLOUR);
                UpdateProfileFields(*user);
                UpdateUserAttributes(*user);
            } catch (...) {
                Engine::Log::Error("[StoreAuth] Error updating profile: " + Engine::DescribeError(std::current_exception()));
                SetStatus(profileStatus, "Error loading profile", ERROR_COLOUR);
            }
        } else {
            ResetProfileFields();
        }
    }
    if (refreshTokenButton)
        refreshTokenButton->SetStyle(Engine::StyleProperty::Display, isAuthenticated ? Engine::Display::Flex : Engine::Display::None);
}

void StoreUIAuthController::UpdateProfileFields(const UserData& userData)
{
    SetText(profileName, userData.Name.empty() ? "User" : userData.Name);
    SetText(userIdValue, userData.UserId);
    SetText(emailValue, userData.Email);
    if (!tokenExpiryValue) return;
    AuthenticationManager* manager = AuthenticationManager::Instance();
    Engine::TimeSpan left = manager ? manager->GetTokenTimeRemaining() : Engine::TimeSpan();
    // Whole days are not shown: a day and 30 minutes reads "30m 0s".
    int hours = left.Hours();
    // Under an hour the hour part is dropped: 12 minutes 5 seconds reads "12m 5s", while 2 hours
    // and 7 seconds reads "2h 0m 7s".
    tokenExpiryValue->SetText(hours <= 0 ? fmt::format("{}m {}s", left.Minutes(), left.Seconds())
                                         : fmt::format("{}h {}m {}s", hours, left.Minutes(), left.Seconds()));
}

void StoreUIAuthController::UpdateUserAttributes(const UserData& userData)
{
    if (!attributesContainer) return;
    // AddAttributeRow only appends, so without this each refresh would add a second set of rows.
    attributesContainer->Clear();
    if (userData.Attributes.empty()) return;
    // A std::map is already in ascending name order.
    std::map<std::string, std::string> rest = userData.Attributes;
    // Works on the copy in two passes, the listed claims and then whatever is left: "aud", "email"
    // and "sub" come out as "sub", "email", "aud".
    for (const char* key : PRIORITY_KEYS) {
        auto it = rest.find(key);
        if (it == rest.end()) continue;
        AddAttributeRow(key, FormatAttributeValue(key, it->second));
        // Erased so that the second pass does not show it again, and only after the row is built,
        // because the value read there belongs to this entry.
        rest.erase(it);
    }
    for (const auto& [name, value] : rest) AddAttributeRow(name, FormatAttributeValue(name, value));
}

// Also wipes the details of the player shown before, so they do not stay on screen after a logout.
void StoreUIAuthController::ResetProfileFields()
{
    SetStatus(profileStatus, "Not logged in", SIGNED_OUT_COLOUR);
    SetText(profileName, "User Name");
    SetText(userIdValue, "--");
    SetText(emailValue, "--");
    SetText(tokenExpiryValue, "--");
    if (attributesContainer) attributesContainer->Clear();
}

// Makes a row caption from a claim key: "given_name" becomes "given name" and then goes through
// title case, while "sub" and "iat" are fixed as full capitals.
std::string StoreUIAuthController::FormatAttributeName(const std::string& name) const
{
    if (name.empty()) return name;
    if (name == "sub") return "SUB";
    if (name == "iat") return "IAT";
    std::string spaced = name;
    for (char& c : spaced)
        if (c == '_') c = ' ';
    return GetEngine().GetCulture().ToTitleCase(spaced);
}

std::string StoreUIAuthController::FormatAttributeValue(const std::string& key, const std::string& value) const
{
    // Only these claims are read as Unix times; a number under another key is shown as it came.
    if (key != "exp" && key != "iat" && key != "auth_time") return value;
    std::int64_t seconds = 0;
    auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole text must be one integer that fits 64 bits. "1700000000" passes; "1.7e9" stops at
    // the point, and an empty or overflowing value sets an error, so each of those is shown
    // unchanged.
    if (status != std::errc() || end != value.data() + value.size()) return value;
    try {
        return GetEngine().GetWallClock().LocalFromUnixSeconds(seconds).ToSortable();
    } catch (const std::out_of_range&) {
        return value; // a moment no calendar date can show
    }
}

void StoreUIAuthController::AddAttributeRow(const std::string& name, const std::string& value)
{
    // A claim without a value gets no row at all, rather than a caption with nothing beside it.
    if (value.empty() || !attributesContainer) return;
    auto row = Engine::VisualElement::Create();
    row->AddClass("attribute-row");
    auto nameLabel = Engine::VisualElement::Create<Engine::Label>();
    nameLabel->AddClass("attribute-name");
    nameLabel->SetText(FormatAttributeName(name));
    auto valueLabel = Engine::VisualElement::Create<Engine::Label>();
    valueLabel->AddClass("attribute-value");
    valueLabel->SetText(value);
    row->Add(nameLabel);
    row->Add(valueLabel);
    attributesContainer->Add(row);
}

} // namespace Tovra::Samples
