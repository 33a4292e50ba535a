#include "PreviewInput.h"

#include <gtest/gtest.h>

#include <string>

using Tovra::Host::PreviewInput;

namespace {

TEST(PreviewInput, ReadsEachEventType)
{
    auto click = PreviewInput::Parse(R"({"type":"click","id":12})");
    ASSERT_TRUE(click.input);
    EXPECT_EQ(click.input->type, PreviewInput::Type::Click);
    EXPECT_EQ(click.input->id, 12u);

    auto toggle = PreviewInput::Parse(R"({"id":7,"value":false,"type":"toggle"})");
    ASSERT_TRUE(toggle.input);
    EXPECT_EQ(toggle.input->type, PreviewInput::Type::Toggle);
    EXPECT_EQ(toggle.input->id, 7u);
    EXPECT_FALSE(toggle.input->value);

    auto key = PreviewInput::Parse(R"({"type":"key","key":"Escape"})");
    ASSERT_TRUE(key.input);
    EXPECT_EQ(key.input->type, PreviewInput::Type::Key);
    EXPECT_EQ(key.input->key, Tovra::Engine::Key::Escape);
}

TEST(PreviewInput, IgnoresWellFormedEventsItHasNoUseFor)
{
    for (const char* body : {R"({"type":"scroll","dy":3})", R"({"type":"key","key":"F7"})"}) {
        auto result = PreviewInput::Parse(body);
        EXPECT_TRUE(result.ignored) << body;
        EXPECT_FALSE(result.input) << body;
        EXPECT_TRUE(result.error.empty()) << body;
    }
}

TEST(PreviewInput, RefusesBadShapesWithAMessage)
{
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
    std::string body = R"({"type":"click","id":1,"pad":")" + std::string(PreviewInput::MAX_BODY_BYTES, 'x') + "\"}";
    auto result = PreviewInput::Parse(body);
    EXPECT_FALSE(result.input);
    EXPECT_NE(result.error.find("larger"), std::string::npos);
}

} // namespace
