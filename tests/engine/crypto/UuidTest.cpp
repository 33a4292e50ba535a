/*
 * Checks the text of version 4 UUIDs, hyphenated and compact, and that 400 of them are distinct.
 */
#include <tovra/engine/crypto/Uuid.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace Tovra::Engine;

TEST(Uuid, V4HasTheCanonicalFormAndVersionBits)
{
    const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // The same layout without hyphens: 12 + 1 + 3 + 1 + 15 makes 32 digits, with version and
    // variant still fixed.
    const std::regex hex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = Uuid::NewV4();
        EXPECT_TRUE(std::regex_match(id, canonical)) << id;
        std::string compact = Uuid::NewV4Hex();
        EXPECT_TRUE(std::regex_match(compact, hex)) << compact;
        seen.insert(id);
        seen.insert(compact);
    }
    EXPECT_EQ(seen.size(), 400u);
}
