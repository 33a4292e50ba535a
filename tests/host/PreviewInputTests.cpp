/*
 * Feeds JSON bodies to the parser and checks which of three results comes back: an input, an
 * ignored event, or an error text. Just one of them is set for a body, and the tables check that
 * the other two stay empty. Ignored is for well-formed events with an unknown type or key name, so
 * a page may send more than the host handles. Wrong types, absent fields and extra fields of a
 * known event are errors. Parsing is a static call without state, so the cases don't depend on
 * order.
 */
#include "preview/PreviewInput.h"

#include <gtest/gtest.h>

#include <string>

using Tovra::Host::CardReport;
using Tovra::Host::PreviewInput;

namespace {

TEST(PreviewInput, ReadsEachEventType)
{
    auto click = PreviewInput::Parse(R"({"type":"click","id":12})");
    ASSERT_TRUE(click.input);
    EXPECT_EQ(click.input->type, PreviewInput::Type::Click);
    EXPECT_EQ(click.input->id, 12u);

    // The type comes last here: fields are found by name, not by position.
    auto toggle = PreviewInput::Parse(R"({"id":7,"value":false,"type":"toggle"})");
    ASSERT_TRUE(toggle.input);
    EXPECT_EQ(toggle.input->type, PreviewInput::Type::Toggle);
    EXPECT_EQ(toggle.input->id, 7u);
    EXPECT_FALSE(toggle.input->value);

    auto key = PreviewInput::Parse(R"({"type":"key","key":"Escape"})");
    ASSERT_TRUE(key.input);
    EXPECT_EQ(key.input->type, PreviewInput::Type::Key);
    EXPECT_EQ(key.input->key, Tovra::Engine::Key::Escape);

    auto rotate = PreviewInput::Parse(R"({"type":"rotate"})");
    ASSERT_TRUE(rotate.input);
    EXPECT_EQ(rotate.input->type, PreviewInput::Type::Rotate);
}

TEST(PreviewInput, IgnoresWellFormedEventsItHasNoUseFor)
{
    // An unknown type is ignored with its own fields unchecked, such as dy here. For a known type
    // like key, it is the value F7 that has no use.
    for (const char* body : {R"({"type":"scroll","dy":3})", R"({"type":"key","key":"F7"})"}) {
        auto result = PreviewInput::Parse(body);
        EXPECT_TRUE(result.ignored) << body;
        EXPECT_FALSE(result.input) << body;
        EXPECT_TRUE(result.error.empty()) << body;
    }
}

TEST(PreviewInput, RefusesBadShapesWithAMessage)
{
    // In order: no JSON object, a type that is absent or not a string, then ids that are absent,
    // text, negative, zero or a fraction. An id must be a whole number from 1 up. The rest are an
    // extra field, a toggle without a real boolean, a key that is absent or a number, and a rotate
    // with a field it doesn't take.
    const char* cases[] = {
        "",
        "not json",
        R"([{"type":"click","id":1}])",
        R"({"id":1})",
        R"({"type":1,"id":1})",
        R"({"type":"click"})",
        R"({"type":"click","id":"12"})",
        R"({"type":"click","id":-3})",
        R"({"type":"click","id":0})",
        R"({"type":"click","id":1.5})",
        R"({"type":"click","id":1,"extra":true})",
        R"({"type":"toggle","id":1})",
        R"({"type":"toggle","id":1,"value":"true"})",
        R"({"type":"key"})",
        R"({"type":"key","key":27})",
        R"({"type":"rotate","angle":90})",
    };
    for (const char* body : cases) {
        auto result = PreviewInput::Parse(body);
        EXPECT_FALSE(result.input) << body;
        EXPECT_FALSE(result.ignored) << body;
        EXPECT_FALSE(result.error.empty()) << body;
    }
}

TEST(PreviewInput, RefusesABodyOverTheLimitBeforeParsing)
{
    // The pad field alone would be refused as extra, so the test looks for "larger" in the message
    // to know that the size decided.
    std::string body = R"({"type":"click","id":1,"pad":")" + std::string(PreviewInput::MAX_BODY_BYTES, 'x') + "\"}";
    auto result = PreviewInput::Parse(body);
    EXPECT_FALSE(result.input);
    EXPECT_NE(result.error.find("larger"), std::string::npos);
}

TEST(PreviewInput, ReadsTheCardsCloseAndTheReportsOfItsPage)
{
    struct Good {
        const char* body;
        PreviewInput::Type type;
        CardReport report;
        // The text expected after parsing: a JSON null and a card-dismiss without any value both
        // come out as an empty string.
        std::string value;
    };
    // Exactly the limit is taken, and one more "v" in tooLong is refused. The body around the
    // longest value must also fit in MAX_BODY_BYTES, or the size check would refuse it first.
    const std::string longest(PreviewInput::MAX_VALUE_BYTES, 'v');
    const Good cases[] = {
        {R"({"type":"card-dismiss"})", PreviewInput::Type::CardDismiss, CardReport::Dismissed, ""},
        {R"({"type":"card-report","report":"payment-success","value":"chk_1"})", PreviewInput::Type::CardReport, CardReport::PaymentSuccess,
         "chk_1"},
        {R"({"type":"card-report","report":"payment-failure","value":null})", PreviewInput::Type::CardReport, CardReport::PaymentFailure,
         ""},
        {R"({"value":"TOVRA_PAY","report":"optin","type":"card-report"})", PreviewInput::Type::CardReport, CardReport::Optin, "TOVRA_PAY"},
        {R"({"type":"card-report","report":"dismissed","value":null})", PreviewInput::Type::CardReport, CardReport::Dismissed, ""},
    };
    for (const auto& c : cases) {
        auto result = PreviewInput::Parse(c.body);
        ASSERT_TRUE(result.input) << c.body << ": " << result.error;
        EXPECT_EQ(result.input->type, c.type) << c.body;
        EXPECT_EQ(result.input->report, c.report) << c.body;
        EXPECT_EQ(result.input->reportValue, c.value) << c.body;
    }
    auto longValue = PreviewInput::Parse(R"({"type":"card-report","report":"optin","value":")" + longest + "\"}");
    ASSERT_TRUE(longValue.input) << longValue.error;
    EXPECT_EQ(longValue.input->reportValue, longest);

    const std::string tooLong = R"({"type":"card-report","report":"optin","value":")" + longest + "v\"}";
    // Report names are matched by exact case from a fixed set, which has no deeplink. The value
    // field must be present even when there is nothing to say: null is taken, leaving it out is
    // not, and neither is a number, an array or an object.
    const std::string bad[] = {
        R"({"type":"card-dismiss","now":true})",
        R"({"type":"card-report","value":"x"})",
        R"({"type":"card-report","report":"deeplink","value":"tovrademo://x"})",
        R"({"type":"card-report","report":"PAYMENT-SUCCESS","value":null})",
        R"({"type":"card-report","report":7,"value":null})",
        R"({"type":"card-report","report":"optin"})",
        R"({"type":"card-report","report":"optin","value":3})",
        R"({"type":"card-report","report":"optin","value":["TOVRA_PAY"]})",
        R"({"type":"card-report","report":"optin","value":{"a":1}})",
        R"({"type":"card-report","report":"optin","value":"x","source":"tovra-card"})",
        tooLong,
    };
    for (const auto& body : bad) {
        auto result = PreviewInput::Parse(body);
        EXPECT_FALSE(result.input) << body;
        EXPECT_FALSE(result.ignored) << body;
        EXPECT_FALSE(result.error.empty()) << body;
    }
}

} // namespace
