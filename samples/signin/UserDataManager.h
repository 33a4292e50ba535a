#pragma once

#include "signin/UserData.h"

#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/time/DateTime.h>
#include <tovra/engine/time/WallClock.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tovra::Samples {

/// Turns the ID token of a sign-in into the player's UserData record, holds the current record
/// and keeps it in the preference store so the profile shows before any network traffic.
///
/// Model: the current record is never null and is replaced, never edited, so a record handed
/// out earlier keeps its values. The token's payload is read with a JSON parser: every member
/// becomes a claim (strings unescaped, other values as their compact JSON text); the header and
/// signature are never examined, so nothing here vouches for the token. Saving writes the three
/// user keys, one "AUTH_ATTR_" key per claim and the list of those claims' names
/// ("AUTH_ATTRIBUTE_KEYS", a JSON array); loading restores every listed claim and clearing
/// removes them all (records saved before the list existed: the ten restorable claims). Decoding failures are logged and contained; nothing here throws to the
/// caller except storage failures on save. The store and clock are borrowed and must outlive
/// the manager. Main thread only.
class UserDataManager {
public:
    static constexpr const char* KEY_USER_DATA_ID = "AUTH_USER_ID";
    static constexpr const char* KEY_USER_DATA_EMAIL = "AUTH_USER_EMAIL";
    static constexpr const char* KEY_USER_DATA_NAME = "AUTH_USER_NAME";
    static constexpr const char* KEY_USER_ATTRIBUTES_PREFIX = "AUTH_ATTR_";
    /// The names of the claims saved under the prefix (no claim's key can be this one).
    static constexpr const char* KEY_USER_ATTRIBUTE_NAMES = "AUTH_ATTRIBUTE_KEYS";
    /// The claims a restore brings back and a clear removes when no list of names was saved.
    static constexpr std::array<const char*, 10> RESTORABLE_CLAIMS
        = {"sub", "email", "name", "given_name", "family_name", "exp", "iat", "auth_time", "iss", "email_verified"};
    /// How many objects and arrays may nest inside a token's payload object; a deeper payload is
    /// a decoding failure.
    static constexpr int MAX_PAYLOAD_DEPTH = 32;

    /// An empty current record on `preferences`, with `clock` for the fallback record's stamp.
    UserDataManager(Engine::KeyValueStore& preferences, const Engine::WallClock& clock);

    /// The current record (shared; never changed after it is handed out).
    std::shared_ptr<const UserData> CurrentUser() const { return _userData; }
    /// Whether the current record has a user id.
    bool HasUserData() const { return !_userData->UserId.empty(); }

    /// Makes a new current record from the token's claims, with the given expiry. An empty token
    /// is refused with an error and the current record stays.
    void ExtractUserDataFromIdToken(const std::string& idToken, Engine::DateTime tokenExpiry);
    /// Makes a new empty current record; storage untouched.
    void ClearUserData();
    /// Writes the current record and all its attributes, then saves. A record without user id
    /// is refused with a warning. Throws StorageError when the store cannot be written.
    void SaveUserData();
    /// Makes a stored record current (false and untouched when none is stored); true when it
    /// has a user id.
    bool LoadUserData();
    /// Deletes the user keys and the ten restorable attribute keys, then saves; the current
    /// record is untouched. Throws StorageError when the store cannot be written.
    void ClearSavedUserData();

private:
    std::map<std::string, std::string> DecodeJwtToken(const std::string& token);
    void ParseJwtPayload(const std::string& jsonPayload, std::map<std::string, std::string>& claims);
    std::string Base64UrlDecode(const std::string& input);
    void RestoreUserAttributes();
    /// The claim names saved last (the listed ones and the ten restorable ones).
    std::vector<std::string> SavedAttributeNames() const;
    void ClearSavedAttributes();

    std::shared_ptr<UserData> _userData;

    Engine::KeyValueStore& _store;
    const Engine::WallClock& _clock;
};

} // namespace Tovra::Samples
