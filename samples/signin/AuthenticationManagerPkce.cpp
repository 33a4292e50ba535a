// The manager's PKCE pair: the verifier, its S256 challenge, and the verifier kept for the redirect.
#include "signin/AuthenticationManager.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace Tovra::Samples {

void AuthenticationManager::GeneratePKCECodes()
{
    _codeVerifier = GenerateRandomString(CODE_VERIFIER_LENGTH);
    auto digest = Engine::Crypto::Sha256(_codeVerifier);
    _codeChallenge = Base64UrlEncode(std::vector<std::uint8_t>(digest.begin(), digest.end()));
    Engine::KeyValueStore& secure = GetEngine().GetSecureStorage();
    secure.SetString(PKCE_CODE_VERIFIER_KEY, _codeVerifier);
    try {
        secure.Save();
    } catch (const std::exception& error) {
        // Still held in memory, so a redirect in this run completes; only a restart would lose it.
        Engine::Log::Warning(std::string("[Auth] Could not save the PKCE code verifier: ") + error.what());
    }
}

// A code is exchanged once: the same redirect delivered again (an old link clicked twice, a
// browser reopening its last page) finds no verifier, and a provider that saw the code reused
// would revoke the sign-in it gave.
std::string AuthenticationManager::TakeCodeVerifier()
{
    Engine::KeyValueStore& secure = GetEngine().GetSecureStorage();
    std::string verifier = secure.GetString(PKCE_CODE_VERIFIER_KEY, "");
    _codeVerifier.clear();
    if (!secure.HasKey(PKCE_CODE_VERIFIER_KEY)) return verifier;
    secure.DeleteKey(PKCE_CODE_VERIFIER_KEY);
    try {
        secure.Save();
    } catch (const std::exception& error) {
        // Gone from memory, so this run exchanges it once; a restart could find it again.
        Engine::Log::Warning(std::string("[Auth] Could not remove the used PKCE code verifier: ") + error.what());
    }
    return verifier;
}

std::string AuthenticationManager::GenerateRandomString(int length)
{
    const std::string_view alphabet = CODE_VERIFIER_ALPHABET;
    std::vector<std::uint8_t> bytes = Engine::Crypto::RandomBytes(static_cast<std::size_t>(std::max(length, 0)));
    std::string text;
    text.reserve(bytes.size());
    for (std::uint8_t byte : bytes) text += alphabet[byte % alphabet.size()];
    return text;
}

std::string AuthenticationManager::Base64UrlEncode(const std::vector<std::uint8_t>& input)
{
    return Engine::Crypto::Base64UrlEncode(input);
}

} // namespace Tovra::Samples
