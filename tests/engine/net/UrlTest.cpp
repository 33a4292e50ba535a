/*
 * Checks escaping, unescaping and parsing of URLs with tables of inputs and expected results.
 * Escaping is also run backwards, so each escaped text must decode to the exact bytes it came
 * from. Bad input must throw UrlError, and the tests look for a fixed part of its message, so that
 * wording is part of what they hold in place.
 */
#include <tovra/engine/net/Url.h>

#include <gtest/gtest.h>

#include <string>

using namespace Tovra::Engine;

TEST(UrlEscape, KeepsOnlyUnreservedCharacters)
{
    struct Case {
        std::string text, escaped;
    };
    // The é takes two bytes in UTF-8 and so becomes two escapes. The length 8 is passed because a
    // string made from the bare literal would end at its nul byte.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d/é", "a%20b%26c%3Dd%2F%C3%A9"},
        {"+?#%", "%2B%3F%23%25"},
        {std::string("nul\0byte", 8), "nul%00byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Url::Escape(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(Url::Unescape(c.escaped), c.text) << c.escaped; // and back
    }
}

TEST(UrlUnescape, DecodesEscapesAndPlusOnlyWhenAsked)
{
    struct Case {
        std::string text;
        bool plusAsSpace;
        std::string decoded;
    };
    // Only a literal plus may turn into a space. Replacing pluses after decoding would turn
    // "a%2Bb+c" into "a b c".
    const Case cases[] = {
        {"%41", false, "A"},      {"%c3%A9", false, "é"},     {"a+b", false, "a+b"},
        {"a+b", true, "a b"},     {"a%2Bb+c", true, "a+b c"}, // an escaped plus stays a plus
        {"plain", true, "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::Unescape(c.text, c.plusAsSpace), c.decoded) << c.text;
}

TEST(UrlUnescape, RejectsBrokenEscapesWithTheirOffset)
{
    for (std::string bad : {"%", "%4", "ab%zz", "%4g", "x%"}) {
        try {
            Url::Unescape(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const UrlError& e) {
            // The offset is that of the percent sign, not of the bad digit: 2 for "ab%zz" and 1
            // for "x%".
            EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(bad.find('%'))), std::string::npos) << e.what();
        }
    }
}

TEST(UrlParse, SplitsAbsoluteUrlsOfAnyScheme)
{
    struct Case {
        std::string url;
        UrlParts parts;
    };
    // The scheme comes back in lower case while the host keeps its case, and path and query stay
    // escaped. An empty path becomes "/". Without a port in the URL it is 80 for http, 443 for
    // https and 0 for a scheme without a known one.
    const Case cases[] = {
        {"tovrademo://callback?code=x&state=y", {"tovrademo", "callback", "/", "code=x&state=y", "", 0}},
        {"https://shop.example.com:8443/a%20b?x=1+2#top", {"https", "shop.example.com", "/a%20b", "x=1+2", "top", 8443}},
        {"HTTP://Example.com", {"http", "Example.com", "/", "", "", 80}},
        {"https://[::1]/", {"https", "[::1]", "/", "", "", 443}},
    };
    for (const auto& c : cases) {
        UrlParts parts = Url::Parse(c.url);
        EXPECT_EQ(parts.scheme, c.parts.scheme) << c.url;
        EXPECT_EQ(parts.host, c.parts.host) << c.url;
        EXPECT_EQ(parts.path, c.parts.path) << c.url;
        EXPECT_EQ(parts.query, c.parts.query) << c.url;
        EXPECT_EQ(parts.fragment, c.parts.fragment) << c.url;
        EXPECT_EQ(parts.port, c.parts.port) << c.url;
    }
}

TEST(UrlParse, RejectsWhatIsNotAnAbsoluteUri)
{
    // Port 99999 is above the 16-bit limit of 65535. The last text is given as 11 bytes so that
    // the nul and the x after it belong to it.
    for (std::string bad : {std::string("callback?code=x"), std::string("/relative/path"), std::string(), std::string("http://"),
                            std::string("http://bad host/"), std::string("http://h:99999/"), std::string("http://h/\0x", 11)}) {
        try {
            Url::Parse(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const UrlError& e) {
            EXPECT_NE(std::string(e.what()).find("is not an absolute URI: "), std::string::npos) << e.what();
        }
    }
}
