/*
 * Decodes a sign-in's ID token into a map of claims, builds the current record from it and copies
 * that record to and from a key-value store. Extraction runs one way: split the token,
 * base64url-decode the middle segment, parse it as JSON, turn its members into text, then pick id,
 * email and name out of the claims. Saving, loading and clearing all depend on SavedAttributeNames
 * to know which attribute keys may exist, so the stored name list must be read before it is
 * replaced or deleted. Whether a record counts as user data hangs on its UserId alone.
 */
#include "signin/UserDataManager.h"

#include "signin/LogText.h"
#include "signin/Utf8Text.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/json/Json.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace Tovra::Samples {

namespace {

// Empty pieces are kept, so there is one segment more than there are dots: "h.p." gives "h", "p"
// and "", and an empty text gives one empty segment. DecodeJwtToken relies on this count.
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

// A claim's text: strings as their content, everything else as compact JSON: integers and
// booleans exactly as sent, objects with their members in the order sent; a fractional number
// is printed back by the library (1.50 reads "1.5"). Nothing the parser validated can fail to
// print, but replace to be sure.
std::string ClaimText(const nlohmann::ordered_json& value)
{
    // dump() would put quotes around a string and escape it, so strings are taken out directly. A
    // null claim becomes the text "null".
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

// Starting with an empty record instead of null lets HasUserData dereference _userData unchecked.
UserDataManager::UserDataManager(Engine::KeyValueStore& preferences, const Engine::WallClock& clock)
    : _userData(std::make_shared<UserData>())
    , _store(preferences)
    , _clock(clock)
{}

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
        // A missing claim leaves its field empty. A "sub" sent as the number 42 becomes the id
        // "42"; without a "sub", SaveUserData refuses the record.
        if (auto it = claims.find("sub"); it != claims.end()) record->UserId = it->second;
        if (auto it = claims.find("email"); it != claims.end()) record->Email = it->second;
        if (auto it = claims.find("name"); it != claims.end()) record->Name = it->second;
        // Moved last, because the lookups above still read the map.
        record->Attributes = std::move(claims);
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string("[UserDataManager] Error extracting user data: ") + error.what());
        auto fallback = std::make_shared<UserData>();
        fallback->UserId = "unknown";
        fallback->Name = "Unknown User";
        fallback->Email = "unknown@example.com";
        fallback->TokenExpiry = tokenExpiry;
        fallback->Attributes["sub"] = "unknown";
        fallback->Attributes["auth_time"] = _clock.NowLocal().ToRoundTrip(_clock.CurrentUtcOffsetSeconds());
        _userData = std::move(fallback);
    }
}

// A fresh object instead of a reset, so holders of the old record see no change.
void UserDataManager::ClearUserData() { _userData = std::make_shared<UserData>(); }

void UserDataManager::SaveUserData()
{
    if (!HasUserData()) {
        Engine::Log::Warning("[UserDataManager] No user data to save");
        return;
    }
    _store.SetString(KEY_USER_DATA_ID, _userData->UserId);
    _store.SetString(KEY_USER_DATA_EMAIL, _userData->Email);
    _store.SetString(KEY_USER_DATA_NAME, _userData->Name);
    // The last record's claims that this one lacks would otherwise linger in the plain file.
    ClearSavedAttributes();
    // The new list is written only after ClearSavedAttributes has used the old one to find stale
    // keys. It is built in the same loop as the keys, so it names exactly the claims written.
    nlohmann::json names = nlohmann::json::array();
    for (const auto& [name, text] : _userData->Attributes) {
        _store.SetString(KEY_USER_ATTRIBUTES_PREFIX + name, text);
        names.push_back(name);
    }
    _store.SetString(KEY_USER_ATTRIBUTE_NAMES, names.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    _store.Save();
}

bool UserDataManager::LoadUserData()
{
    if (!_store.HasKey(KEY_USER_DATA_ID)) return false;
    auto record = std::make_shared<UserData>();
    record->UserId = _store.GetString(KEY_USER_DATA_ID, "");
    record->Email = _store.GetString(KEY_USER_DATA_EMAIL, "");
    record->Name = _store.GetString(KEY_USER_DATA_NAME, "");
    // The new record has to be current before RestoreUserAttributes runs, since that writes into
    // _userData; otherwise the attributes would land in the previous record, which callers may
    // still hold.
    _userData = std::move(record);
    RestoreUserAttributes();
    return HasUserData();
}

void UserDataManager::ClearSavedUserData()
{
    _store.DeleteKey(KEY_USER_DATA_ID);
    _store.DeleteKey(KEY_USER_DATA_EMAIL);
    _store.DeleteKey(KEY_USER_DATA_NAME);
    ClearSavedAttributes();
    _store.Save();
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

// The whole text is parsed before the first claim is stored, so malformed, too deep or non-object
// JSON adds nothing to claims.
void UserDataManager::ParseJwtPayload(const std::string& jsonPayload, std::map<std::string, std::string>& claims)
{
    try {
        // Printing a claim back recurses once a level, so a payload nested absurdly deep would
        // exhaust the stack; the parser itself does not recurse, and stops at the limit.
        using Event = nlohmann::ordered_json::parse_event_t;
        // The payload object itself starts at depth 0, so a container starting at depth 32 is
        // accepted and one at depth 33 throws, which ends the parse.
        auto boundedDepth = [](int depth, Event event, nlohmann::ordered_json&) {
            if ((event == Event::object_start || event == Event::array_start) && depth > MAX_PAYLOAD_DEPTH)
                throw std::invalid_argument("the payload nests deeper than " + std::to_string(MAX_PAYLOAD_DEPTH) + " levels");
            return true;
        };
        nlohmann::ordered_json payload = nlohmann::ordered_json::parse(jsonPayload, boundedDepth);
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
    // Base64url text usually comes without padding, so the length is filled up to a multiple of 4.
    // The 7 bytes of {"a":1} encode to 10 characters; 10 % 4 is 2, and "==" makes 12.
    if (text.size() % 4 == 2) text += "==";
    else if (text.size() % 4 == 3) text += "=";
    std::vector<std::uint8_t> bytes = Engine::Crypto::Base64Decode(text);
    // Ill-formed UTF-8 is replaced here because the JSON parser would otherwise reject the whole
    // payload for one bad byte.
    return AsUtf8Text(std::string(bytes.begin(), bytes.end()));
}

// The fixed claims come first and a listed name is added only if not yet present, so "email" in
// both appears once. The result can include names with no stored key, which is why callers check
// HasKey.
std::vector<std::string> UserDataManager::SavedAttributeNames() const
{
    std::vector<std::string> names(RESTORABLE_CLAIMS.begin(), RESTORABLE_CLAIMS.end());
    auto listed = Engine::Json::ParseOrDiscarded<nlohmann::json>(_store.GetString(KEY_USER_ATTRIBUTE_NAMES, "[]"));
    if (listed.is_array())
        for (const auto& name : listed)
            if (name.is_string() && std::find(names.begin(), names.end(), name.get<std::string>()) == names.end())
                names.push_back(name.get<std::string>());
    return names;
}

void UserDataManager::RestoreUserAttributes()
{
    for (const std::string& name : SavedAttributeNames()) {
        std::string key = KEY_USER_ATTRIBUTES_PREFIX + name;
        if (!_store.HasKey(key)) continue;
        std::string text = _store.GetString(key, "");
        // A claim saved with empty text is left out of the restored attributes.
        if (!text.empty()) _userData->Attributes[name] = std::move(text);
    }
    Engine::Log::Info("[UserDataManager] Restored " + std::to_string(_userData->Attributes.size()) + " user attributes");
}

// The names are a copy taken before any deletion. The list key goes last, as the names beyond the
// fixed claims are known only from it.
void UserDataManager::ClearSavedAttributes()
{
    for (const std::string& name : SavedAttributeNames()) {
        std::string key = KEY_USER_ATTRIBUTES_PREFIX + name;
        if (_store.HasKey(key)) _store.DeleteKey(key);
    }
    if (_store.HasKey(KEY_USER_ATTRIBUTE_NAMES)) _store.DeleteKey(KEY_USER_ATTRIBUTE_NAMES);
}

} // namespace Tovra::Samples
