/*
 * Holds Culture to tables of inputs and exact expected text: short date and time per culture,
 * lookup by name, and title casing. SCOPED_TRACE names the failing row in the two table tests.
 */
#include <tovra/engine/time/Culture.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Tovra::Engine;

TEST(Culture, GeneralShortFormPerCulture)
{
    struct Case {
        const char* culture;
        DateTime value;
        const char* expected;
    };
    auto earlyMorning = DateTime::FromParts(1970, 1, 1, 1, 0);
    // Day 23 cannot be a month, so swapped fields show at once. Midnight and noon test the 12-hour
    // clock: 0:07 becomes 12:07 AM in en-US, but 00:07 in en-GB and 0:07 in ja-JP.
    auto afternoon = DateTime::FromParts(2026, 12, 23, 15, 5);
    auto midnight = DateTime::FromParts(2026, 3, 4, 0, 7);
    auto noon = DateTime::FromParts(2026, 3, 4, 12, 30);
    const Case cases[] = {
        {"en-US", earlyMorning, "1/1/1970 1:00 AM"}, {"en-US", afternoon, "12/23/2026 3:05 PM"},  {"en-US", midnight, "3/4/2026 12:07 AM"},
        {"en-US", noon, "3/4/2026 12:30 PM"},        {"en-GB", afternoon, "23/12/2026 15:05"},    {"en-GB", midnight, "04/03/2026 00:07"},
        {"de-DE", afternoon, "23.12.2026 15:05"},    {"de-DE", earlyMorning, "01.01.1970 01:00"}, {"fr-FR", midnight, "04/03/2026 00:07"},
        {"ja-JP", afternoon, "2026/12/23 15:05"},    {"ja-JP", midnight, "2026/03/04 0:07"},      {"", afternoon, "12/23/2026 15:05"},
        {"", DateTime(), "01/01/0001 00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("culture '") + c.culture + "'");
        EXPECT_EQ(Culture::Get(c.culture).FormatGeneralShort(c.value), c.expected);
    }
}

TEST(Culture, NamesAreCanonicalAndUnknownNamesAreErrors)
{
    // A default Culture is en-US, whereas the empty name is a culture of its own.
    EXPECT_EQ(Culture().Name(), "en-US");
    EXPECT_EQ(Culture::Get("de-de").Name(), "de-DE");
    EXPECT_EQ(Culture::Get("").Name(), "");
    // Lookup forgives letter case only: a missing region, a trailing space or an underscore makes
    // the name unknown.
    for (const char* name : {"xx-YY", "en", "en-US ", "de_DE"}) {
        try {
            Culture::Get(name);
            ADD_FAILURE() << name;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown culture '") + name + "'");
        }
    }
}

TEST(Culture, TitleCase)
{
    // Words wholly in capitals stay as they are (ID, USA2), while mixed case is lowered after its
    // first letter. Letters after a digit do not start a word, so 2nd is unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"given name", "Given Name"},
        {"exp", "Exp"},
        {"ID token", "ID Token"},
        {"mIxEd cASE", "Mixed Case"},
        {"  two\tspaces\n", "  Two\tSpaces\n"},
        {"(note) a", "(Note) A"},
        {"2nd place", "2nd Place"},
        {"USA2 id", "USA2 Id"},
        {"\xC3\xA9t\xC3\xA9 caf\xC3\xA9", "\xC3\xA9t\xC3\xA9 Caf\xC3\xA9"}, // UTF-8 bytes pass through untouched
        {"", ""},
    };
    auto culture = Culture::Get("en-US");
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(culture.ToTitleCase(input), expected);
    }
}
