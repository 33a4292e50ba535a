/*
 * Exercises the token store on its own, with no token endpoint: a set of access, ID and refresh
 * token plus expiry goes in through SetTokens or straight into secure storage, and is read back
 * through the getters. Two states are kept apart throughout, the set a store holds in memory and
 * the one in secure storage, which SaveTokens, LoadTokens and ClearSavedTokens connect. Validity
 * is worked out from the wall clock when asked, so the tests move that clock instead of waiting.
 * Restarting the engine or making a second store shows what really came from storage.
 */
#include "signin/TokenManager.h"

#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::TokenManager;

namespace {

// Stores made here share the engine's secure storage and wall clock but not their memory. A store
// made before Restart() is not used after it; the tests make a new one.
class TokenManagerTest : public Tovra::Testing::EngineFixture {
protected:
    TokenManager MakeStore() { return TokenManager(engine().GetSecureStorage(), engine().GetWallClock()); }
    KeyValueStore& Secure() { return engine().GetSecureStorage(); }
    // Writes the four keys past SaveTokens, so a test can store an expiry text that SaveTokens
    // would not produce.
    void StoreSet(const std::string& access, const std::string& id, const std::string& refresh, const std::string& expiry)
    {
        Secure().SetString(TokenManager::KEY_ACCESS_TOKEN, access);
        Secure().SetString(TokenManager::KEY_ID_TOKEN, id);
        Secure().SetString(TokenManager::KEY_REFRESH_TOKEN, refresh);
        Secure().SetString(TokenManager::KEY_TOKEN_EXPIRY, expiry);
        Secure().Save();
    }
};

TEST_F(TokenManagerTest, NewStoreHoldsNothing)
{
    TokenManager tokens = MakeStore();
    EXPECT_FALSE(tokens.IsTokenValid());
    EXPECT_EQ(tokens.AccessToken(), "");
    EXPECT_EQ(tokens.IdToken(), "");
    EXPECT_EQ(tokens.RefreshToken(), "");
    EXPECT_EQ(tokens.TimeUntilExpiry(), TimeSpan::Zero());
    EXPECT_FALSE(tokens.ShouldRefreshToken());
    EXPECT_EQ(tokens.TokenExpiryTime(), DateTime());
    EXPECT_EQ(tokens.RefreshThreshold(), 300.0f);
    EXPECT_FALSE(tokens.LoadTokens()) << "nothing stored";
}

TEST_F(TokenManagerTest, ValidityAndRefreshWindowFollowTheWallClock)
{
    TokenManager tokens = MakeStore();
    tokens.SetTokens("access", "id", "refresh", 3600);
    // Exact equality works because the test clock stands still between the two calls.
    EXPECT_EQ(tokens.TokenExpiryTime(), engine().GetWallClock().NowLocal().AddSeconds(3600));

    struct Case {
        double elapsed;
        bool valid;
        bool due;
    };
    // Seconds since SetTokens: due once fewer than 300 s remain, never once expired.
    const std::vector<Case> cases
        = {{0, true, false}, {3299, true, false}, {3300.5, true, true}, {3599.999, true, true}, {3600, false, false}, {7200, false, false}};
    double at = 0;
    for (const Case& c : cases) {
        // The table holds absolute times but the clock takes steps: going from 3299 to 3300.5
        // advances 1.5 s, which leaves 299.5 s, just under the 300 s threshold.
        wallClock().AdvanceSeconds(c.elapsed - at);
        at = c.elapsed;
        EXPECT_EQ(tokens.IsTokenValid(), c.valid) << "after " << c.elapsed << " s";
        EXPECT_EQ(tokens.ShouldRefreshToken(), c.due) << "after " << c.elapsed << " s";
        EXPECT_EQ(tokens.AccessToken(), c.valid ? "access" : "") << "after " << c.elapsed << " s";
        EXPECT_EQ(tokens.IdToken(), c.valid ? "id" : "") << "after " << c.elapsed << " s";
        // The refresh token is not tied to validity as the other two are, since it is needed once
        // the access token has expired.
        EXPECT_EQ(tokens.RefreshToken(), "refresh") << "always readable";
        if (c.valid) EXPECT_NEAR(tokens.TimeUntilExpiry().TotalSeconds(), 3600 - c.elapsed, 1e-6);
        else EXPECT_EQ(tokens.TimeUntilExpiry(), TimeSpan::Zero());
    }

    tokens.SetTokens("access", "id", "refresh", 0);
    EXPECT_FALSE(tokens.IsTokenValid()) << "expiry == now is not valid";

    // 100 s left is already inside the 300 s window, so only the empty refresh token keeps this
    // set from being due.
    tokens.SetTokens("access", "id", "", 100);
    EXPECT_TRUE(tokens.IsTokenValid());
    EXPECT_FALSE(tokens.ShouldRefreshToken()) << "no refresh token, never due";

    tokens.SetTokens("", "id", "refresh", 3600);
    EXPECT_FALSE(tokens.IsTokenValid()) << "no access token";

    // The window is local wall-clock time: a zone change moves it.
    tokens.SetTokens("access", "id", "refresh", 1800);
    // No time passes here. The 1800 s lifetime is shorter than the hour the offset adds, so local
    // time jumps past the expiry.
    wallClock().SetUtcOffsetSeconds(3600);
    EXPECT_FALSE(tokens.IsTokenValid());
}

TEST_F(TokenManagerTest, RefreshThresholdKeepsAtLeastSixtySeconds)
{
    TokenManager tokens = MakeStore();
    for (auto [given, kept] : std::vector<std::pair<float, float>>{{30, 60}, {60, 60}, {-5, 60}, {61.5f, 61.5f}, {600, 600}}) {
        tokens.SetRefreshThreshold(given);
        EXPECT_EQ(tokens.RefreshThreshold(), kept) << given;
    }
    tokens.SetTokens("a", "i", "r", 3600);
    tokens.SetRefreshThreshold(600);
    // Leaves 599 s, due under a threshold of 600 but not under the default 300. The threshold was
    // set after the tokens, so it is applied when asked, not when the set is stored.
    wallClock().AdvanceSeconds(3001);
    EXPECT_TRUE(tokens.ShouldRefreshToken());
}

TEST_F(TokenManagerTest, SavedSetSurvivesARestartExactly)
{
    DateTime expiry;
    {
        TokenManager tokens = MakeStore();
        tokens.SetTokens("access-1", "id-1", "", 3600);
        expiry = tokens.TokenExpiryTime();
        tokens.SaveTokens();
        // The expiry is stored as whole ticks in decimal, so it comes back without rounding.
        EXPECT_EQ(Secure().GetString(TokenManager::KEY_TOKEN_EXPIRY), std::to_string(expiry.Ticks()));
        // The key has to exist even when empty, because LoadTokens refuses a set with one of the
        // four keys missing.
        EXPECT_TRUE(Secure().HasKey(TokenManager::KEY_REFRESH_TOKEN)) << "an empty refresh token is saved as \"\"";
    }
    Restart();
    TokenManager loaded = MakeStore();
    ASSERT_TRUE(loaded.LoadTokens());
    EXPECT_EQ(loaded.AccessToken(), "access-1");
    EXPECT_EQ(loaded.IdToken(), "id-1");
    EXPECT_EQ(loaded.RefreshToken(), "");
    EXPECT_EQ(loaded.TokenExpiryTime(), expiry);

    loaded.ClearSavedTokens();
    EXPECT_TRUE(loaded.IsTokenValid()) << "memory untouched";
    // Restarting before the check shows that the removal reached the storage itself.
    Restart();
    for (const char* key :
         {TokenManager::KEY_ACCESS_TOKEN, TokenManager::KEY_ID_TOKEN, TokenManager::KEY_REFRESH_TOKEN, TokenManager::KEY_TOKEN_EXPIRY})
        EXPECT_FALSE(Secure().HasKey(key)) << key;
    EXPECT_FALSE(MakeStore().LoadTokens());
}

TEST_F(TokenManagerTest, IncompleteSetIsNotSavedAndTheOlderOneStays)
{
    TokenManager tokens = MakeStore();
    // The 60 s lifetime differs from the 3600 s used below, so an expiry overwritten by a refused
    // save would show.
    tokens.SetTokens("old-access", "old-id", "old-refresh", 60);
    tokens.SaveTokens();
    std::string oldExpiry = Secure().GetString(TokenManager::KEY_TOKEN_EXPIRY);

    for (auto [access, id] : std::vector<std::pair<std::string, std::string>>{{"", "id"}, {"access", ""}}) {
        LogCapture log;
        tokens.SetTokens(access, id, "new-refresh", 3600);
        tokens.SaveTokens();
        EXPECT_EQ(log.Lines(LogLevel::Warning), std::vector<std::string>{"[TokenManager] Cannot save incomplete token set"});
        EXPECT_EQ(Secure().GetString(TokenManager::KEY_ACCESS_TOKEN), "old-access");
        EXPECT_EQ(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), "old-refresh");
        EXPECT_EQ(Secure().GetString(TokenManager::KEY_TOKEN_EXPIRY), oldExpiry);
    }
}

TEST_F(TokenManagerTest, UpdateKeepsWhatTheRefreshReplyLeftOut)
{
    TokenManager tokens = MakeStore();
    tokens.SetTokens("access-1", "id-1", "refresh-1", 100);

    tokens.UpdateTokens("access-2", "", 3600);
    EXPECT_EQ(tokens.AccessToken(), "access-2");
    EXPECT_EQ(tokens.IdToken(), "id-1") << "a reply without ID token keeps the held one";
    EXPECT_EQ(tokens.RefreshToken(), "refresh-1");
    // The new lifetime counts from now; it is not added to the 100 s set before.
    EXPECT_EQ(tokens.TokenExpiryTime(), engine().GetWallClock().NowLocal().AddSeconds(3600));

    tokens.UpdateTokens("access-3", "id-3", 3600, "refresh-3");
    EXPECT_EQ(tokens.IdToken(), "id-3");
    EXPECT_EQ(tokens.RefreshToken(), "refresh-3") << "a rotated refresh token replaces the held one";

    tokens.ClearTokens();
    // Checked through the refresh token and the expiry because the access token would also read ""
    // for a set that had merely expired.
    EXPECT_EQ(tokens.RefreshToken(), "");
    EXPECT_EQ(tokens.TokenExpiryTime(), DateTime());
}

TEST_F(TokenManagerTest, ExpiredStoredSetLoadsIntoMemoryButIsNotValid)
{
    {
        TokenManager tokens = MakeStore();
        tokens.SetTokens("access", "id", "refresh", 3600);
        tokens.SaveTokens();
    }
    wallClock().AdvanceSeconds(4000);
    TokenManager loaded = MakeStore();
    // False here does not mean that nothing was loaded: the set is in memory, 400 s past its
    // expiry. HasExpiredRefreshableTokens tells this case apart, and ShouldRefreshToken stays
    // false for it, so a caller has to ask both.
    EXPECT_FALSE(loaded.LoadTokens());
    EXPECT_EQ(loaded.AccessToken(), "");
    EXPECT_EQ(loaded.RefreshToken(), "refresh");
    EXPECT_TRUE(loaded.HasExpiredRefreshableTokens());
    EXPECT_FALSE(loaded.ShouldRefreshToken());
}

TEST_F(TokenManagerTest, ExpiryTextIsReadAsASignedDecimalOrRefused)
{
    const std::int64_t future = engine().GetWallClock().NowLocal().AddSeconds(3600).Ticks();
    const std::string digits = std::to_string(future);
    struct Case {
        std::string text;
        bool readable;
    };
    // Surrounding blanks and one leading plus are accepted. "-5" is a well-formed number and still
    // refused, as is 3155378976000000000, which fits in 64 bits; twenty nines do not fit.
    const std::vector<Case> cases = {
        {digits, true},
        {"  " + digits + "\t", true},
        {"+" + digits, true},
        {"abc", false},
        {"", false},
        {digits + "x", false},
        {"+-5", false},
        {"-5", false},
        {"3155378976000000000", false},
        {"99999999999999999999", false},
        {"0x10", false},
    };
    for (const Case& c : cases) {
        StoreSet("access", "id", "refresh", c.text);
        TokenManager tokens = MakeStore();
        // Gives memory something to lose, so the clearing below can be seen.
        tokens.SetTokens("held", "held", "held", 10);
        LogCapture log;
        bool loaded = tokens.LoadTokens();
        if (c.readable) {
            EXPECT_TRUE(loaded) << "'" << c.text << "'";
            // The accepted spellings all give the same ticks.
            EXPECT_EQ(tokens.TokenExpiryTime().Ticks(), future);
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_FALSE(loaded) << "'" << c.text << "'";
            EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"[TokenManager] Failed to parse token expiry time"})
                << "'" << c.text << "'";
            EXPECT_EQ(tokens.RefreshToken(), "") << "memory cleared";
            EXPECT_EQ(Secure().GetString(TokenManager::KEY_TOKEN_EXPIRY), c.text) << "storage kept";
        }
    }
}

TEST_F(TokenManagerTest, MissingKeyLoadsNothingAndLeavesMemory)
{
    for (const char* missing :
         {TokenManager::KEY_ACCESS_TOKEN, TokenManager::KEY_ID_TOKEN, TokenManager::KEY_REFRESH_TOKEN, TokenManager::KEY_TOKEN_EXPIRY}) {
        // Rewrites all four keys, which also restores the one deleted in the previous pass.
        StoreSet("access", "id", "refresh", "1");
        Secure().DeleteKey(missing);
        TokenManager tokens = MakeStore();
        // The held values differ from the stored ones, so even a partial load would show, and 10 s
        // of life keeps the access token readable.
        tokens.SetTokens("held", "held-id", "held-refresh", 10);
        LogCapture log;
        EXPECT_FALSE(tokens.LoadTokens()) << missing;
        EXPECT_EQ(tokens.AccessToken(), "held") << missing;
        EXPECT_EQ(tokens.RefreshToken(), "held-refresh") << missing;
        // A missing key counts as nothing stored: no log line and memory kept, whereas an
        // unreadable expiry logs an error and clears memory.
        EXPECT_TRUE(log.Lines().empty()) << missing;
    }
}

} // namespace
