#include <tovra/engine/net/SecretMask.h>

#include <tovra/engine/json/Json.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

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

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; }
bool IsValueChar(char c)
{
    return !std::isspace(static_cast<unsigned char>(c)) && c != '&' && c != '"' && c != '\'' && c != '<' && c != '>' && c != '#'
        && c != ';';
}
bool IsBase64UrlChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

std::size_t RunEnd(std::string_view text, std::size_t at, bool (*inRun)(char))
{
    while (at < text.size() && inRun(text[at])) ++at;
    return at;
}

// Secret "name=value" pairs and JWTs ("eyJ…" with three base64url parts) anywhere in free
// text. Scanned by hand, in one pass each: the standard library's regex engine recurses once
// per character of a match, and a long value (a 50 KB token) overflowed the stack.
std::string MaskPairs(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (!IsNameStart(text[at])) {
            ++at;
            continue;
        }
        // Every start inside this run of name characters ends where it ends: one look decides.
        std::size_t nameEnd = RunEnd(text, at, IsNameChar);
        if (nameEnd == text.size() || text[nameEnd] != '=') {
            at = std::max(nameEnd, at + 1);
            continue;
        }
        std::size_t valueEnd = RunEnd(text, nameEnd + 1, IsValueChar);
        if (valueEnd > nameEnd + 1 && SecretMask::IsSecretName(text.substr(at, nameEnd - at))) {
            out.append(text, copied, nameEnd + 1 - copied);
            out += SecretMask::MASK;
            copied = valueEnd;
        }
        at = valueEnd;
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

std::string MaskJwts(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find("eyJ"); at != std::string_view::npos; at = text.find("eyJ", at)) {
        std::size_t first = RunEnd(text, at + 3, IsBase64UrlChar);
        std::size_t end = std::string_view::npos;
        if (first > at + 3 && first < text.size() && text[first] == '.') {
            std::size_t second = RunEnd(text, first + 1, IsBase64UrlChar);
            if (second > first + 1 && second < text.size() && text[second] == '.') end = RunEnd(text, second + 1, IsBase64UrlChar);
        }
        if (end == std::string_view::npos) {
            // A start inside the first part meets the same dots: none of them can match either.
            at = std::max(first, at + 1);
            continue;
        }
        out.append(text, copied, at - copied);
        out += SecretMask::MASK;
        copied = at = end;
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

std::string MaskText(std::string_view text) { return MaskJwts(MaskPairs(text)); }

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
    bool tooDeep = false;
    auto document = Json::ParseOrDiscarded<nlohmann::ordered_json>(body, &tooDeep);
    if (tooDeep) return std::string(MASK) + " (JSON nested deeper than " + std::to_string(Json::MAX_DEPTH) + " levels, not shown)";
    if (document.is_discarded() || !(document.is_object() || document.is_array())) return MaskText(body);
    MaskJson(document);
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace Tovra::Engine
