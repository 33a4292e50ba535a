/*
 * Checks the sandbox's identities endpoint: which keys and bodies it refuses, what it answers to a
 * valid call, and how flags and faults change that answer. Identify posts a body with the right
 * key, and Flags reduces the reply to name and state pairs whose order counts. Flags are changed
 * through SetFlag or the admin route and then read back by another Identify call. Each test has
 * its own sandbox, so a changed flag does not reach the next test.
 */
#include "sandbox/SandboxClient.h"

#include <gtest/gtest.h>

#include <regex>

using namespace Tovra::Testing;
using Tovra::Sandbox::FaultPlan;
using Tovra::Sandbox::Sandbox;

namespace {

constexpr const char* IDENTITIES = "/api/v1/identities/";
// The adjacent literals join into one JSON document. The angle brackets in "Pixel <7>" must come
// back unchanged in the echo.
constexpr const char* IDENTITY = R"({"identifier":"device-1","traits":[)"
                                 R"({"trait_key":"bundle_id","trait_value":"com.tovra.demo"},)"
                                 R"({"trait_key":"device_model","trait_value":"Pixel <7>"},)"
                                 R"({"trait_key":"os_version","trait_value":"Android 14"}]})";

class SandboxFlagsmith : public ::testing::Test {
protected:
    SandboxReply Identify(const std::string& body = IDENTITY) const
    {
        return client.Post(IDENTITIES, body, {{"X-Environment-Key", sandbox.FlagsmithKey()}});
    }

    // (name, enabled) of each flag answered, in order.
    static std::vector<std::pair<std::string, bool>> Flags(const SandboxReply& reply)
    {
        std::vector<std::pair<std::string, bool>> flags;
        auto json = reply.Json();
        // An object without "flags" gives an empty list, since operator[] adds a null member and
        // looping over null visits nothing. Each entry has to hold both feature.name and enabled.
        for (const auto& flag : json["flags"]) flags.emplace_back(flag["feature"]["name"], flag["enabled"]);
        return flags;
    }

    Sandbox sandbox;
    SandboxClient client{sandbox};
};

using FlagList = std::vector<std::pair<std::string, bool>>;

} // namespace

TEST_F(SandboxFlagsmith, GeneratedKeyIsTwentyTwoLettersAndDigits)
{
    EXPECT_TRUE(std::regex_match(sandbox.FlagsmithKey(), std::regex("[A-Za-z0-9]{22}"))) << "length " << sandbox.FlagsmithKey().size();
    // A second, temporary sandbox must have another key, so the key is not a constant.
    EXPECT_NE(Sandbox().FlagsmithKey(), sandbox.FlagsmithKey());
}

TEST_F(SandboxFlagsmith, RefusesAMissingOrWrongKeyWithoutNamingIt)
{
    // No key, a wrong value, and a valid key of the other API under its own header, which must not
    // open this endpoint.
    for (const httplib::Headers& headers :
         {httplib::Headers{}, httplib::Headers{{"X-Environment-Key", "wrong"}}, httplib::Headers{{"X-Tovra-Api-Key", sandbox.ApiKey()}}}) {
        auto reply = client.Post(IDENTITIES, IDENTITY, headers);
        EXPECT_EQ(reply.status, 401) << reply.body;
        EXPECT_EQ(reply.Json().value("error", ""), "unauthorized");
        EXPECT_EQ(reply.body.find(sandbox.FlagsmithKey()), std::string::npos);
    }
}

TEST_F(SandboxFlagsmith, RefusesBodiesOfTheWrongShape)
{
    // Together these fix the accepted shape: an object with a non-empty string identifier and a
    // traits array of objects, each with a string trait_value. A number such as 1 is refused, not
    // converted.
    for (const char* body :
         {"", "not json", "[]", R"({"traits":[]})", R"({"identifier":"","traits":[]})", R"({"identifier":7,"traits":[]})",
          R"({"identifier":"d"})", R"({"identifier":"d","traits":{}})", R"({"identifier":"d","traits":["bundle_id"]})",
          R"({"identifier":"d","traits":[{"trait_key":"k"}]})", R"({"identifier":"d","traits":[{"trait_key":"k","trait_value":1}]})"}) {
        auto reply = Identify(body);
        EXPECT_EQ(reply.status, 400) << body << " -> " << reply.body;
        EXPECT_EQ(reply.Json().value("error", ""), "bad_request") << body;
    }
}

TEST_F(SandboxFlagsmith, AnswersTheIdentifierBothFlagsDisabledAndEchoesTheTraits)
{
    auto reply = Identify();
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto json = reply.Json();
    EXPECT_EQ(json.value("identifier", ""), "device-1");
    EXPECT_EQ(Flags(reply), (FlagList{{"force_chromecustomtab", false}, {"force_sfsafariviewcontroller", false}}));
    // Ordered JSON compares members in sequence, so the echo must keep their order as well as
    // their values.
    EXPECT_EQ(json["traits"], nlohmann::ordered_json::parse(IDENTITY)["traits"]);
    // An empty traits array is the right shape too.
    EXPECT_EQ(Identify(R"({"identifier":"d","traits":[]})").status, 200);
    // Fatal because the next line indexes the first call.
    ASSERT_EQ(sandbox.Calls().size(), 2u) << "the identities call is recorded like an API call";
    EXPECT_EQ(sandbox.Calls()[0].path, IDENTITIES);
}

TEST_F(SandboxFlagsmith, FlagsFollowSetFlagAndTheAdminRoute)
{
    sandbox.SetFlag("force_chromecustomtab", true);
    EXPECT_EQ(Flags(Identify()), (FlagList{{"force_chromecustomtab", true}, {"force_sfsafariviewcontroller", false}}));

    auto set = client.Post("/__admin/flag", R"({"name":"force_sfsafariviewcontroller","enabled":true})");
    ASSERT_EQ(set.status, 200) << set.body;
    auto off = client.Post("/__admin/flag", R"({"name":"force_chromecustomtab","enabled":false})");
    ASSERT_EQ(off.status, 200) << off.body;
    // A name not yet in the list is added at its end, while the two known flags keep their places
    // when their state changes.
    sandbox.SetFlag("some_new_flag", true);
    EXPECT_EQ(Flags(Identify()),
              (FlagList{{"force_chromecustomtab", false}, {"force_sfsafariviewcontroller", true}, {"some_new_flag", true}}));

    // Not JSON, no name, an empty name, no enabled, and enabled as a string. The count of 3
    // afterwards shows that "x" was not added.
    for (const char* bad :
         {"nope", R"({"enabled":true})", R"({"name":"","enabled":true})", R"({"name":"x"})", R"({"name":"x","enabled":"yes"})"}) {
        auto reply = client.Post("/__admin/flag", bad);
        EXPECT_EQ(reply.status, 400) << bad;
        EXPECT_FALSE(reply.Json().value("message", "").empty()) << bad;
    }
    EXPECT_EQ(Flags(Identify()).size(), 3u) << "a refused admin call changes nothing";
}

TEST_F(SandboxFlagsmith, FaultsApplyOnItsPath)
{
    FaultPlan garbage;
    garbage.nonJsonBody = true;
    garbage.times = 1;
    sandbox.SetFault(IDENTITIES, garbage);
    auto mangled = Identify();
    EXPECT_EQ(mangled.status, 200);
    EXPECT_TRUE(mangled.Json().is_discarded()) << mangled.body;

    FaultPlan stall;
    stall.delay = std::chrono::milliseconds(1500);
    stall.times = 1;
    sandbox.SetFault(IDENTITIES, stall);
    // A separate connection, so the 300 ms timeout does not touch the fixture's client. The 1500
    // ms stall is five times as long, which makes the read fail first.
    httplib::Client connection("127.0.0.1", sandbox.Port());
    connection.set_read_timeout(std::chrono::milliseconds(300));
    auto timedOut = connection.Post(IDENTITIES, {{"X-Environment-Key", sandbox.FlagsmithKey()}}, IDENTITY, "application/json");
    EXPECT_EQ(timedOut.error(), httplib::Error::Read) << "the stall outlasts a client's timeout";

    EXPECT_EQ(Identify().status, 200) << "each plan was for one request only";
}
