#include "signin/UserDataManager.h"

#include "signin/LogText.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace Tovra::Samples {

namespace {

std::vector<std::string> SplitOnDots(const std::string& text)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        segments.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return segments;
        start = dot + 1;
    }
}

// A claim's text: strings as their content, everything else as compact JSON (numbers keep the
// parser's own spelling; nothing a parser validated can fail to print, but replace to be sure).
std::string ClaimText(const nlohmann::json& value)
{
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

UserDataManager::UserDataManager(Engine::KeyValueStore& preferences, const Engine::WallClock& clock)
    : _userData(std::make_shared<UserData>())
    , store(preferences)
    , clock(clock)
{
}

void UserDataManager::ExtractUserDataFromIdToken(const std::string& idToken, Engine::DateTime tokenExpiry)
{
    if (idToken.empty()) {
        Engine::Log::Error("[UserDataManager] Cannot extract user data from empty ID token");
        return;
    }
    try {
        std::map<std::string, std::string> claims = DecodeJwtToken(idToken);
        auto record = std::make_shared<UserData>();
        record->TokenExpiry = tokenExpiry;
        _userData = record;
        if (auto it = claims.find("sub"); it != claims.end()) record->UserId = it->second;
        if (auto it = claims.find("email"); it != claims.end()) record->Email = it->second;
        if (auto it = claims.find("name"); it != claims.end()) record->Name = it->second;
        record->Attributes = std::move(claims);
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string("[UserDataManager] Error extracting user data: ") + error.what());
        auto fallback = std::make_shared<UserData>();
        fallback->UserId = "unknown";
        fallback->Name = "Unknown User";
        fallback->Email = "unknown@example.com";
        fallback->TokenExpiry = tokenExpiry;
        fallback->Attributes["sub"] = "unknown";
        fallback->Attributes["auth_time"] = clock.NowLocal().ToRoundTrip(clock.CurrentUtcOffsetSeconds());
        _userData = std::move(fallback);
    }
}

void UserDataManager::ClearUserData() { _userData = std::make_shared<UserData>(); }

void UserDataManager::SaveUserData()
{
    if (!HasUserData()) {
        Engine::Log::Warning("[UserDataManager] No user data to save");
        return;
    }
    store.SetString(KEY_USER_DATA_ID, _userData->UserId);
    store.SetString(KEY_USER_DATA_EMAIL, _userData->Email);
    store.SetString(KEY_USER_DATA_NAME, _userData->Name);
    for (const auto& [name, text] : _userData->Attributes) store.SetString(KEY_USER_ATTRIBUTES_PREFIX + name, text);
    store.Save();
}

bool UserDataManager::LoadUserData()
{
    if (!store.HasKey(KEY_USER_DATA_ID)) return false;
    auto record = std::make_shared<UserData>();
    record->UserId = store.GetString(KEY_USER_DATA_ID, "");
    record->Email = store.GetString(KEY_USER_DATA_EMAIL, "");
    record->Name = store.GetString(KEY_USER_DATA_NAME, "");
    _userData = std::move(record);
    RestoreUserAttributes();
    return HasUserData();
}

void UserDataManager::ClearSavedUserData()
{
    store.DeleteKey(KEY_USER_DATA_ID);
    store.DeleteKey(KEY_USER_DATA_EMAIL);
    store.DeleteKey(KEY_USER_DATA_NAME);
    ClearSavedAttributes();
    store.Save();
}

std::map<std::string, std::string> UserDataManager::DecodeJwtToken(const std::string& token)
{
    std::map<std::string, std::string> claims;
    try {
        std::vector<std::string> segments = SplitOnDots(token);
        if (segments.size() == 3) {
            ParseJwtPayload(Base64UrlDecode(segments[1]), claims);
        } else {
            Engine::Log::Error("[UserDataManager] Invalid JWT token format");
        }
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string("[UserDataManager] Error decoding JWT token: ") + error.what());
    }
    return claims;
}

void UserDataManager::ParseJwtPayload(const std::string& jsonPayload, std::map<std::string, std::string>& claims)
{
    try {
        nlohmann::json payload = nlohmann::json::parse(jsonPayload);
        if (!payload.is_object()) {
            throw std::invalid_argument(std::string("the payload is ") + payload.type_name() + ", not an object");
        }
        for (const auto& [name, value] : payload.items()) {
            if (!name.empty()) claims[name] = ClaimText(value);
        }
    } catch (const std::exception& error) {
        // The parser quotes what it last read; the payload is the player's data, so leave it out.
        Engine::Log::Error("[UserDataManager] Error parsing JWT payload: " + WithoutInputEcho(error.what()));
    }
}

std::string UserDataManager::Base64UrlDecode(const std::string& input)
{
    std::string text = input;
    std::replace(text.begin(), text.end(), '-', '+');
    std::replace(text.begin(), text.end(), '_', '/');
    if (text.size() % 4 == 2) text += "==";
    else if (text.size() % 4 == 3) text += "=";
    std::vector<std::uint8_t> bytes = Engine::Crypto::Base64Decode(text);
    return std::string(bytes.begin(), bytes.end());
}

void UserDataManager::RestoreUserAttributes()
{
    for (const char* name : RESTORABLE_CLAIMS) {
        std::string key = std::string(KEY_USER_ATTRIBUTES_PREFIX) + name;
        if (!store.HasKey(key)) continue;
        std::string text = store.GetString(key, "");
        if (!text.empty()) _userData->Attributes[name] = std::move(text);
    }
    Engine::Log::Info("[UserDataManager] Restored " + std::to_string(_userData->Attributes.size()) + " user attributes");
}

void UserDataManager::ClearSavedAttributes()
{
    for (const char* name : RESTORABLE_CLAIMS) {
        std::string key = std::string(KEY_USER_ATTRIBUTES_PREFIX) + name;
        if (store.HasKey(key)) store.DeleteKey(key);
    }
}

} // namespace Tovra::Samples
