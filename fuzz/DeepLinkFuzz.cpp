// The desktop's check of a URL before it reaches the app as a deep link, on arbitrary text. An
// accepted URL is short enough, holds no blank or control byte, parses as an absolute URL and
// is of none of the web or script schemes, whatever their case; a refusal says why in UTF-8 text
// (it goes into a JSON answer).
#include "FuzzCheck.h"

#include "platform/DeepLinkUrl.h"

#include <tovra/engine/net/Url.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace Tovra;
using Fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::string problem = Host::DeepLinkUrl::Problem(url);
    if (!problem.empty()) {
        bool text = true;
        try {
            (void)nlohmann::json(problem).dump();
        } catch (const nlohmann::json::exception&) {
            text = false;
        }
        Check(text, "a refusal is not UTF-8 text");
        return 0;
    }

    Check(url.size() <= Host::DeepLinkUrl::MAX_BYTES, "an accepted deep link is too long");
    Check(std::all_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; }),
          "an accepted deep link holds a blank or control byte");
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* refused : {"http", "https", "javascript", "data", "file"})
        Check(scheme != refused, "an accepted deep link has a web or script scheme");
    Engine::UrlParts parts;
    try {
        parts = Engine::Url::Parse(url);
    } catch (const Engine::UrlError&) {
        Check(false, "an accepted deep link does not parse");
    }
    std::string parsedScheme = parts.scheme;
    for (char& c : parsedScheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Check(parsedScheme == scheme, "the scheme the check read is not the one the app will read");
    return 0;
}
