#include <tovra/engine/net/SecretMask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

namespace Tovra::Engine {

namespace {

// Lower case without '-' and '_', so "X-Tovra-Api-Key", "x_tovra_api_key" and "refreshToken"
// compare alike.
std::string Normalized(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        if (c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const std::regex& JwtPattern()
{
    static const std::regex pattern("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*");
    return pattern;
}

const std::regex& PairPattern()
{
    static const std::regex pattern("([A-Za-z_][A-Za-z0-9_.\\-]*)=([^&\\s\"'<>#;]*)");
    return pattern;
}

// Secret "name=value" pairs and JWTs anywhere in free text.
std::string MaskText(std::string_view text)
{
    std::string source(text);
    std::string out;
    auto begin = std::sregex_iterator(source.begin(), source.end(), PairPattern());
    std::size_t copied = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        if (!SecretMask::IsSecretName(match[1].str()) || match[2].length() == 0) continue;
        auto valueAt = static_cast<std::size_t>(match.position(2));
        out.append(source, copied, valueAt - copied);
        out += SecretMask::MASK;
        copied = valueAt + static_cast<std::size_t>(match.length(2));
    }
    out.append(source, copied, std::string::npos);
    return std::regex_replace(out, JwtPattern(), std::string(SecretMask::MASK));
}

void MaskJson(nlohmann::ordered_json& value)
{
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (SecretMask::IsSecretName(key) && !member.is_null()) member = std::string(SecretMask::MASK);
            else MaskJson(member);
        }
    } else if (value.is_array()) {
        for (auto& element : value) MaskJson(element);
    } else if (value.is_string()) {
        value = MaskText(value.get_ref<const std::string&>());
    }
}

} // namespace

bool SecretMask::IsSecretName(std::string_view name)
{
    std::string n = Normalized(name);
    static constexpr std::array<std::string_view, 8> exact = {
        "code", "authcode", "serverauthcode", "authorization", "proxyauthorization", "cookie", "setcookie", "key",
    };
    // "x-tovra-api-key", "X-Environment-Key", "refreshToken", "client_secret"; but not a plain
    // "trait_key" or "token_type", which name things rather than hold credentials.
    static constexpr std::array<std::string_view, 10> endings = {
        "token", "secret", "password", "verifier", "apikey", "environmentkey", "accesskey", "privatekey", "secretkey", "signingkey",
    };
    if (std::find(exact.begin(), exact.end(), n) != exact.end()) return true;
    return std::any_of(endings.begin(), endings.end(), [&n](std::string_view ending) { return n.ends_with(ending); });
}

std::vector<std::pair<std::string, std::string>> SecretMask::Headers(std::vector<std::pair<std::string, std::string>> headers)
{
    for (auto& [name, value] : headers) value = IsSecretName(name) ? std::string(MASK) : MaskText(value);
    return headers;
}

std::string SecretMask::Url(std::string_view url) { return MaskText(url); }

std::string SecretMask::Body(std::string_view body)
{
    auto document = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded() || !(document.is_object() || document.is_array())) return MaskText(body);
    MaskJson(document);
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace Tovra::Engine
