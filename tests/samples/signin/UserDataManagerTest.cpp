#include "signin/UserDataManager.h"

#include "samples/signin/JwtText.h"
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::UserData;
using Tovra::Samples::UserDataManager;
using Tovra::Testing::MakeJwt;

namespace {

class UserDataManagerTest : public Tovra::Testing::EngineFixture {
protected:
    UserDataManager MakeManager() { return UserDataManager(engine().GetPreferences(), engine().GetWallClock()); }
    KeyValueStore& Prefs() { return engine().GetPreferences(); }
    // Passed beside the token, not read from it: the undecodable tokens below still yield a record
    // with this expiry. Read as UTC it is the same instant as the "exp" claim used here:
    // 1767225600 for midnight plus 13 × 3600 gives 1767272400.
    const DateTime expiry = DateTime::FromParts(2026, 1, 1, 13);
};

TEST_F(UserDataManagerTest, EveryPayloadMemberBecomesAClaim)
{
    UserDataManager users = MakeManager();
    LogCapture log;
    users.ExtractUserDataFromIdToken(MakeJwt(R"({
        "sub": "user-1", "email": "ana@example.com", "name": "Ortiz, Ana \"Nana\" \u00e9\\n",
        "exp": 1767272400, "iat": 1.5e3, "email_verified": true, "phone_number_verified": false,
        "iss": "https://login.example.com:8443/pool?x=1,2", "cognito:username": "ana@example.com",
        "address": {"zip": null, "city": "Lima"}, "groups": ["a", "b,c"], "picture": null, "": "dropped",
        "nickname": ")"
                                             "A\xFF"
                                             R"(B"
    })"),
                                     expiry);

    auto user = users.CurrentUser();
    EXPECT_EQ(user->UserId, "user-1");
    EXPECT_EQ(user->Email, "ana@example.com");
    EXPECT_EQ(user->Name, "Ortiz, Ana \"Nana\" \xC3\xA9\\n");
    EXPECT_EQ(user->TokenExpiry, expiry);
    // Fourteen members go in and thirteen come out, since the one with an empty name is dropped.
    // Values that are not strings become JSON text: 1.5e3 reads as a floating number and gives
    // "1500.0", null gives "null", and nested values are written without spaces and with their
    // members in the order of the token ("zip" before "city"). The nickname is split because "B"
    // would otherwise be taken as a further hex digit of \xBD.
    const std::map<std::string, std::string> expected = {
        {"sub", "user-1"},
        {"email", "ana@example.com"},
        {"name", "Ortiz, Ana \"Nana\" \xC3\xA9\\n"},
        {"exp", "1767272400"},
        {"iat", "1500.0"},
        {"email_verified", "true"},
        {"phone_number_verified", "false"},
        {"iss", "https://login.example.com:8443/pool?x=1,2"},
        {"cognito:username", "ana@example.com"},
        {"address", R"({"zip":null,"city":"Lima"})"},
        // A byte that is no UTF-8 costs only itself, as a text decoder reads it.
        {"nickname",
         "A\xEF\xBF\xBD"
         "B"},
        {"groups", R"(["a","b,c"])"},
        {"picture", "null"},
    };
    EXPECT_EQ(user->Attributes, expected);
    // Neither the replaced byte nor the dropped member is reported, not even as a warning.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(users.HasUserData());
}

TEST_F(UserDataManagerTest, UndecodableTokensGiveAnEmptyRecordAndTheirOwnError)
{
    struct Case {
        std::string token;
        std::string error; // the start of the one error line
    };
    const std::string header = "eyJhbGciOiJIUzI1NiJ9";
    // The cases follow the stages of decoding, and the prefix shows which one failed. Two, four or
    // one part fail the format check; a bad length or the "!" fails the base64 step; an empty
    // payload gets through that step and fails as JSON. An array or a bare string is valid JSON
    // but no object, so it is refused too. The last case puts one array more than the limit inside
    // the object, so it is too deep whether or not the object counts as a level.
    const std::vector<Case> cases = {
        {"only.two", "[UserDataManager] Invalid JWT token format"},
        {"a.b.c.d", "[UserDataManager] Invalid JWT token format"},
        {"nodots", "[UserDataManager] Invalid JWT token format"},
        {header + ".eyJzdWIiOiJ4In0xy.sig", "[UserDataManager] Error decoding JWT token: "}, // length 1 mod 4
        {header + ".e30!.sig", "[UserDataManager] Error decoding JWT token: "},
        {header + "..sig", "[UserDataManager] Error parsing JWT payload: "},
        {MakeJwt("[1,2]"), "[UserDataManager] Error parsing JWT payload: "},
        {MakeJwt(R"("sub")"), "[UserDataManager] Error parsing JWT payload: "},
        {MakeJwt(R"({"sub":"secret-sub", broken)"), "[UserDataManager] Error parsing JWT payload: "},
        {MakeJwt("\xFF\xFE"), "[UserDataManager] Error parsing JWT payload: "},
        {MakeJwt(R"({"sub":"secret-sub","deep":)" + std::string(UserDataManager::MAX_PAYLOAD_DEPTH + 1, '[')
                 + std::string(UserDataManager::MAX_PAYLOAD_DEPTH + 1, ']') + "}"),
         "[UserDataManager] Error parsing JWT payload: the payload nests deeper than 32 levels"},
    };
    for (const Case& c : cases) {
        UserDataManager users = MakeManager();
        LogCapture log;
        users.ExtractUserDataFromIdToken(c.token, expiry);
        auto errors = log.Lines(LogLevel::Error);
        // Has to be an ASSERT, as the next lines read errors[0].
        ASSERT_EQ(errors.size(), 1u) << c.token;
        EXPECT_TRUE(errors[0].starts_with(c.error)) << errors[0];
        EXPECT_EQ(errors[0].find("secret-sub"), std::string::npos) << "the payload stays out of the log";
        auto user = users.CurrentUser();
        EXPECT_EQ(user->UserId, "");
        EXPECT_EQ(user->Email, "");
        EXPECT_EQ(user->Name, "");
        EXPECT_TRUE(user->Attributes.empty());
        EXPECT_EQ(user->TokenExpiry, expiry) << "a new record all the same";

        // Drops the extraction error, so the lines that follow come from SaveUserData alone. With
        // no user id in the record the save is refused with a warning and writes no id key.
        log.Clear();
        users.SaveUserData();
        EXPECT_EQ(log.Lines(LogLevel::Warning), std::vector<std::string>{"[UserDataManager] No user data to save"});
        EXPECT_FALSE(Prefs().HasKey(UserDataManager::KEY_USER_DATA_ID));
    }
}

// An empty token is turned away before the record is replaced, unlike an undecodable one, which
// puts an empty record in place of the current one.
TEST_F(UserDataManagerTest, EmptyTokenLeavesTheCurrentRecord)
{
    UserDataManager users = MakeManager();
    users.ExtractUserDataFromIdToken(MakeJwt(R"({"sub":"u"})"), expiry);
    auto before = users.CurrentUser();
    LogCapture log;
    users.ExtractUserDataFromIdToken("", expiry);
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"[UserDataManager] Cannot extract user data from empty ID token"});
    EXPECT_EQ(users.CurrentUser(), before);
}

// Extraction and clearing put a new record in place instead of changing the old one, so a caller
// may keep what CurrentUser returned across later sign-ins.
TEST_F(UserDataManagerTest, HandedOutRecordsKeepTheirValues)
{
    UserDataManager users = MakeManager();
    users.ExtractUserDataFromIdToken(MakeJwt(R"({"sub":"first"})"), expiry);
    auto first = users.CurrentUser();
    users.ExtractUserDataFromIdToken(MakeJwt(R"({"sub":"second"})"), expiry);
    users.ClearUserData();
    EXPECT_EQ(first->UserId, "first");
    // After a clear there is still a record to dereference, with empty fields, so callers need no
    // null check here.
    EXPECT_EQ(users.CurrentUser()->UserId, "");
    EXPECT_EQ(UserData{}.ToString(), "UserId: , Email: , Name: ");
    EXPECT_EQ(first->ToString(), "UserId: first, Email: , Name: ");
}

TEST_F(UserDataManagerTest, SaveWritesEveryClaimAndLoadAndClearKnowThemAll)
{
    {
        // The inner scope ends this manager before the restart, so the values checked later can
        // come only from the preferences.
        UserDataManager users = MakeManager();
        users.ExtractUserDataFromIdToken(MakeJwt(R"({"sub":"u-7","email":"e@example.com","name":"Eve Doe",
            "given_name":"Eve","family_name":"","iss":"https://issuer.example.com","exp":1767272400,
            "aud":"client-1","cognito:username":"e@example.com"})"),
                                         expiry);
        users.SaveUserData();
    }
    EXPECT_EQ(Prefs().GetString("AUTH_USER_ID"), "u-7");
    EXPECT_EQ(Prefs().GetString("AUTH_USER_EMAIL"), "e@example.com");
    EXPECT_EQ(Prefs().GetString("AUTH_USER_NAME"), "Eve Doe");
    EXPECT_EQ(Prefs().GetString("AUTH_ATTR_aud"), "client-1") << "claims outside the ten are written too";
    EXPECT_EQ(Prefs().GetString("AUTH_ATTR_iss"), "https://issuer.example.com");

    Restart();
    UserDataManager restored = MakeManager();
    LogCapture log;
    // Loading relies on the list of claim names stored under AUTH_ATTRIBUTE_KEYS, which is how
    // "aud" and "cognito:username" come back although they are outside the fixed ten. Nine claims
    // were saved and eight return, because the empty family_name is skipped.
    ASSERT_TRUE(restored.LoadUserData());
    auto user = restored.CurrentUser();
    EXPECT_EQ(user->UserId, "u-7");
    EXPECT_EQ(user->Name, "Eve Doe");
    EXPECT_EQ(user->TokenExpiry, DateTime()) << "the expiry is not stored";
    const std::map<std::string, std::string> expected = {{"sub", "u-7"},
                                                         {"email", "e@example.com"},
                                                         {"name", "Eve Doe"},
                                                         {"given_name", "Eve"},
                                                         {"iss", "https://issuer.example.com"},
                                                         {"exp", "1767272400"},
                                                         {"aud", "client-1"},
                                                         {"cognito:username", "e@example.com"}};
    EXPECT_EQ(user->Attributes, expected) << "every claim, and an empty family_name is not restored";
    EXPECT_EQ(log.Lines(LogLevel::Info), std::vector<std::string>{"[UserDataManager] Restored 8 user attributes"});

    restored.ClearSavedUserData();
    EXPECT_EQ(restored.CurrentUser(), user) << "the current record is untouched";
    // Restarting first shows that the removal itself was stored. The keys checked include the list
    // of names; if that stayed behind, it would describe claims that no longer exist.
    Restart();
    for (const char* key : {"AUTH_USER_ID", "AUTH_USER_EMAIL", "AUTH_USER_NAME", "AUTH_ATTR_sub", "AUTH_ATTR_iss", "AUTH_ATTR_family_name",
                            "AUTH_ATTR_exp", "AUTH_ATTR_aud", "AUTH_ATTR_cognito:username", "AUTH_ATTRIBUTE_KEYS"})
        EXPECT_FALSE(Prefs().HasKey(key)) << key;
    EXPECT_FALSE(MakeManager().LoadUserData());

    // A record saved before the list of names existed still brings back the ten.
    Prefs().SetString("AUTH_USER_ID", "u-8");
    Prefs().SetString("AUTH_ATTR_email", "old@example.com");
    Prefs().SetString("AUTH_ATTR_aud", "client-1");
    // Without the stored list, loading tries just the ten fixed names: "email" is one of them and
    // is restored, "aud" is not and stays out. There is no "sub" in the result either, so
    // AUTH_USER_ID is not copied into the claims.
    UserDataManager old = MakeManager();
    ASSERT_TRUE(old.LoadUserData());
    EXPECT_EQ(old.CurrentUser()->Attributes, (std::map<std::string, std::string>{{"email", "old@example.com"}}));
}

TEST_F(UserDataManagerTest, StoredEmptyUserIdDoesNotCountAsUserData)
{
    // The key exists here, so a load that tested for the key and not for its value would wrongly
    // report a signed-in user.
    Prefs().SetString("AUTH_USER_ID", "");
    UserDataManager users = MakeManager();
    EXPECT_FALSE(users.LoadUserData());
    EXPECT_FALSE(users.HasUserData());
}

} // namespace

TEST_F(UserDataManagerTest, ARecordSavedBeforeTheListOfNamesIsRestoredAndClearedByTheTen)
{
    // An older app wrote the claims under the prefix and no list of their names.
    Prefs().SetString("AUTH_USER_ID", "u-9");
    Prefs().SetString("AUTH_USER_EMAIL", "old@example.com");
    std::map<std::string, std::string> ten;
    for (const char* claim : UserDataManager::RESTORABLE_CLAIMS) {
        ten[claim] = std::string("value of ") + claim;
        Prefs().SetString(std::string("AUTH_ATTR_") + claim, ten[claim]);
    }
    Prefs().SetString("AUTH_ATTR_aud", "client-1"); // not one of the ten: an older app never saved it
    ASSERT_FALSE(Prefs().HasKey("AUTH_ATTRIBUTE_KEYS"));

    UserDataManager old = MakeManager();
    ASSERT_TRUE(old.LoadUserData());
    EXPECT_EQ(old.CurrentUser()->UserId, "u-9");
    EXPECT_EQ(old.CurrentUser()->Attributes, ten) << "each of the ten comes back, and nothing else";

    old.ClearSavedUserData();
    Restart();
    for (const char* claim : UserDataManager::RESTORABLE_CLAIMS)
        EXPECT_FALSE(Prefs().HasKey(std::string("AUTH_ATTR_") + claim)) << claim << " stayed after the clear";
    EXPECT_FALSE(Prefs().HasKey("AUTH_USER_ID"));
    EXPECT_FALSE(MakeManager().LoadUserData());
}
