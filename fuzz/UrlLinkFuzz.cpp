// The engine's URL reading (what the SDK, the sign-in and the deep-link check build on) and the
// SDK's check of an API root, on arbitrary text. Escaping is undone exactly by both unescapes;
// a strict unescape agrees with the lenient one whenever it succeeds; a parsed port is a port;
// an API root the SDK accepts is the setting itself (less one trailing "/") and is an http(s)
// origin with no user information, query or fragment.
#include "FuzzCheck.h"
#include "FuzzEngineOptions.h"
#include "FuzzScratch.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Settings.h>
#include <tovra/engine/net/Url.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace Tovra;
using Fuzz::Check;

namespace {

bool IsEscaped(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') continue;
        if (c != '%' || i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        i += 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Fuzz::FuzzScratch scratch;
    static Engine::Engine engine(Fuzz::FuzzEngineOptions(scratch.Path()));
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string escaped = Engine::Url::Escape(text);
    Check(IsEscaped(escaped), "an escaped text holds a reserved byte");
    Check(Engine::Url::Unescape(escaped) == text, "unescaping an escaped text does not give it back");
    Check(Engine::Url::UnescapeLenient(escaped, true) == text, "a lenient unescape of an escaped text differs");
    for (bool plusAsSpace : {false, true}) {
        try {
            std::string strict = Engine::Url::Unescape(text, plusAsSpace);
            Check(strict == Engine::Url::UnescapeLenient(text, plusAsSpace), "strict and lenient unescapes disagree");
        } catch (const Engine::UrlError&) {
            Check(text.find('%') != std::string::npos, "a text without a '%' does not unescape");
        }
    }

    try {
        Engine::UrlParts parts = Engine::Url::Parse(text);
        Check(!parts.scheme.empty(), "an absolute URL without a scheme");
        Check(parts.port >= 0 && parts.port <= 65535, "a port outside 0..65535");
    } catch (const Engine::UrlError&) {}

    engine.GetSettings().Set("api.root_url_test", text);
    std::string root;
    try {
        root = Core::TovraConstants::RootUrlTest();
    } catch (const Engine::SettingsError&) {
        return 0;
    }
    Check(root == text || root + "/" == text, "the API root is not the setting");
    Check(root.find_first_of("?#") == std::string::npos, "an API root with a query or fragment");
    Engine::UrlParts parts = Engine::Url::Parse(root);
    Check((parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty() && !parts.hasUserInfo,
          "an API root that is no plain http(s) origin");
    return 0;
}
