/*
 * Vets a link with plain text checks first and the engine's URL parser last; the first check that
 * fails supplies the message. The order matters, because later checks rely on earlier ones: the
 * scheme can be cut out and its first character read only once the text is known to have something
 * before a colon.
 */
#include "platform/DeepLinkUrl.h"

#include <tovra/engine/net/Url.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

namespace Tovra::Host {

namespace {

constexpr std::array<std::string_view, 5> REFUSED_SCHEMES = {"http", "https", "javascript", "data", "file"};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

std::string DeepLinkUrl::Problem(std::string_view url)
{
    if (url.empty()) return "the deep link is empty";
    if (url.size() > MAX_BYTES) return "the deep link is longer than " + std::to_string(MAX_BYTES) + " bytes";
    bool clean = std::all_of(url.begin(), url.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        // Compared unsigned, so bytes from 0x80 up pass; 0x00 to 0x20 and 0x7f fail.
        return byte > 0x20 && byte != 0x7f;
    });
    if (!clean) return "the deep link holds spaces or control characters";
    // The scheme as written, before anything parses it: "JavaScript:" is still javascript.
    auto colon = url.find(':');
    // A colon at position 0 would leave an empty scheme, and scheme[0] below needs a character.
    if (colon == std::string_view::npos || colon == 0) return "the deep link is not an absolute URL";
    auto scheme = Lower(url.substr(0, colon));
    bool schemeSyntax = std::isalpha(static_cast<unsigned char>(scheme[0])) && std::all_of(scheme.begin(), scheme.end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                        });
    if (!schemeSyntax) return "the deep link is not an absolute URL";
    if (std::find(REFUSED_SCHEMES.begin(), REFUSED_SCHEMES.end(), scheme) != REFUSED_SCHEMES.end())
        return "a deep link cannot use the " + scheme + " scheme";
    try {
        // Called only for its exception; the parsed result is dropped.
        Engine::Url::Parse(url);
    } catch (const std::exception&) {
        return "the deep link is not an absolute URL";
    }
    return "";
}

} // namespace Tovra::Host
