// The sample sign-in's ID token on arbitrary bytes: decoded into the player's record and kept in
// the preference store, kept as a token in the secure store, then both read back by managers on
// fresh stores over the same files ("the app restarts"). What comes back must equal what was
// decoded and saved: every claim but the empty ones (which are not restored), the token bytes,
// the expiry to the tick.
//
// Input: one byte choosing the form (even: the rest is the payload text, wrapped here as
// header.base64url(payload).signature, so mutations reach the JSON; odd: the rest is the token
// as sent), four bytes of lifetime, the rest.
#include "FuzzCheck.h"
#include "FuzzScratch.h"

#include "signin/TokenManager.h"
#include "signin/UserDataManager.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/storage/FileKeyProvider.h>
#include <tovra/engine/storage/PreferenceStore.h>
#include <tovra/engine/storage/SecureStorage.h>
#include <tovra/engine/time/ManualWallClock.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

using namespace Tovra;
using Fuzz::Check;

namespace {

std::string TokenFrom(const std::uint8_t* data, std::size_t size, bool wrap)
{
    std::string rest(reinterpret_cast<const char*>(data), size);
    if (!wrap) return rest;
    return Engine::Crypto::Base64UrlEncode(Engine::Crypto::BytesOf(R"({"alg":"RS256","typ":"JWT"})")) + "."
        + Engine::Crypto::Base64UrlEncode(Engine::Crypto::BytesOf(rest)) + ".c2lnbmF0dXJl";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Fuzz::FuzzScratch scratch;
    static const bool quiet = (Engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    if (size < 5) return 0;
    scratch.Empty("key");
    const auto preferencesFile = scratch.Path() / "preferences.json";
    const auto secureFile = scratch.Path() / "secure.json";
    const auto keyFile = scratch.Path() / "key";

    const std::string token = TokenFrom(data + 5, size - 5, data[0] % 2 == 0);
    const std::int32_t lifetime = 1
        + static_cast<std::int32_t>((std::uint32_t(data[1]) << 24 | std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 8 | data[4])
                                    % 0x7fffffffu);
    const Engine::ManualWallClock clock(1767268800LL * 1000000, 3600);

    std::shared_ptr<const Samples::UserData> decoded;
    Engine::DateTime expiry;
    {
        Engine::PreferenceStore preferences(preferencesFile);
        Engine::SecureStorage secure(secureFile, std::make_shared<Engine::FileKeyProvider>(keyFile));
        Samples::TokenManager tokens(secure, clock);
        Samples::UserDataManager users(preferences, clock);
        tokens.SetTokens("access", token, token + "-refresh", lifetime);
        expiry = tokens.TokenExpiryTime();
        users.ExtractUserDataFromIdToken(token, expiry);
        decoded = users.CurrentUser();
        Check(decoded != nullptr, "the current record is null");
        tokens.SaveTokens();
        users.SaveUserData();
    }

    Engine::PreferenceStore preferences(preferencesFile);
    Engine::SecureStorage secure(secureFile, std::make_shared<Engine::FileKeyProvider>(keyFile));
    Samples::TokenManager tokens(secure, clock);
    Samples::UserDataManager users(preferences, clock);

    if (token.empty()) {
        Check(!tokens.LoadTokens(), "an empty ID token was saved");
    } else {
        Check(tokens.LoadTokens(), "saved tokens do not load as valid");
        Check(tokens.IdToken() == token, "the ID token comes back changed");
        Check(tokens.RefreshToken() == token + "-refresh", "the refresh token comes back changed");
        Check(tokens.TokenExpiryTime() == expiry, "the expiry comes back changed");
    }

    const bool saved = !decoded->UserId.empty();
    Check(users.LoadUserData() == saved, "a record is restored exactly when one with a user id was saved");
    if (!saved) return 0;
    auto restored = users.CurrentUser();
    Check(restored->UserId == decoded->UserId && restored->Email == decoded->Email && restored->Name == decoded->Name,
          "the user id, email or name comes back changed");
    std::map<std::string, std::string> expected;
    for (const auto& [name, text] : decoded->Attributes)
        if (!text.empty()) expected.emplace(name, text);
    Check(restored->Attributes == expected, "the claims come back changed");
    return 0;
}
