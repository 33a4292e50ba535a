/*
 * Holds the streaming JSON writer to the bytes and error text of a slower reference route.
 * Json::Serialize writes a record straight to text, while Json::ToValue builds a document that is
 * then dumped. For good input the two strings must be equal; for text that is not UTF-8, the two
 * error messages must be. The last checks drive the writer by hand to reach errors at the top
 * level, where there is no field to name.
 */
#include <tovra/engine/json/Json.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace WriterTestRecords {

struct Line {
    std::string name;
    std::optional<std::int32_t> count;
    double price = 0;
};
TOVRA_JSON_RECORD(Line, name, count, price)

struct Basket {
    std::string owner;
    std::vector<Line> lines;
    std::map<std::string, std::string> notes;
    std::vector<std::string> tags;
    std::optional<std::string> coupon;
    std::optional<Line> gift;
    std::int64_t smallest = 0;
    std::uint64_t largest = 0;
    std::uint8_t level = 0;
    float ratio = 0;
    bool open = false;
};
TOVRA_JSON_RECORD(Basket, owner, lines, notes, tags, coupon, gift, smallest, largest, level, ratio, open)

} // namespace WriterTestRecords

using namespace Tovra::Engine;
using namespace WriterTestRecords;

namespace {

// The message the document route gives for a record it cannot write.
std::string DocumentError(const Basket& basket)
{
    nlohmann::ordered_json document = Json::ToValue(basket);
    try {
        document.dump();
    } catch (const nlohmann::json::exception& e) {
        // FailWrite has to turn the library's exception into a JsonMappingError. If it returned
        // instead, control would fall through to "(no error)", which the test rejects.
        try {
            Json::Detail::FailWrite(e, document);
        } catch (const JsonMappingError& error) {
            return error.what();
        }
    }
    return "(no error)";
}

// Runs the write and returns the mapping error's text. An exception of another type passes through
// and fails the test.
std::string WriterError(const std::function<void()>& write)
{
    try {
        write();
    } catch (const JsonMappingError& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace

TEST(JsonWriter, WritesTheBytesTheDocumentDumps)
{
    Basket basket;
    // Every ASCII byte, as a key, a value and an array element; and UTF-8 of each length.
    for (int c = 0; c < 0x80; ++c) {
        // The one-character string keeps the zero byte: for c = 0 the text is three bytes long,
        // where a C string would end after "a".
        std::string text = "a" + std::string(1, static_cast<char>(c)) + "b";
        basket.notes[text] = text;
        basket.tags.push_back(text);
    }
    for (const char* text : {"caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x8E\xAE game", "\xC3\xA9\"\n\x01"}) basket.notes[text] = text;
    basket.owner = "player \"42\" \\ /";
    basket.smallest = std::numeric_limits<std::int64_t>::min();
    basket.largest = std::numeric_limits<std::uint64_t>::max();
    basket.level = 255;
    basket.ratio = 0.1f;
    basket.open = true;
    basket.gift = Line{"gift", std::nullopt, 0};
    // JSON has no NaN or infinity, and the library dumps them as null, so the writer must do so
    // too.
    for (double price : {4.99, 5.0, -0.0, 1e300, 1e-7, 123456789012345678.0, std::nan(""), HUGE_VAL, -HUGE_VAL})
        basket.lines.push_back(Line{"line", 2, price});
    EXPECT_EQ(Json::Serialize(basket), Json::ToValue(basket).dump());

    // A default basket covers the empty containers and unset optionals.
    Basket empty;
    EXPECT_EQ(Json::Serialize(empty), Json::ToValue(empty).dump());
}

TEST(JsonWriter, TextThatIsNotUtf8FailsAsTheDocumentDoes)
{
    struct Case {
        const char* where;
        std::function<void(Basket&)> spoil;
    };
    // The samples break UTF-8 in different ways: a byte that can't occur, a sequence cut short, an
    // overlong form, an encoded surrogate and a five-byte form.
    const Case cases[] = {
        {"top-level field", [](Basket& b) { b.owner = "bad \xFF"; }},
        {"field of an array element",
         [](Basket& b) {
             // A valid line comes first, so the failure happens after part of the array has been
             // handled.
             b.lines = {Line{"ok", 1, 0}, Line{"cut \xC3", 1, 0}};
         }},
        {"array of strings",
         [](Basket& b) {
             b.tags = {"a", "b", "\xE2\x82"};
         }},
        {"map value", [](Basket& b) { b.notes["k"] = "\xC0\xAF"; }},
        {"map key", [](Basket& b) { b.notes["\xED\xA0\x80"] = "surrogate"; }},
        {"optional record",
         [](Basket& b) {
             b.gift = Line{"\xF8\x88\x80\x80\x80", 1, 0};
         }},
    };
    for (const Case& c : cases) {
        Basket basket;
        basket.lines = {Line{"first", 1, 0}};
        c.spoil(basket);
        std::string expected = DocumentError(basket);
        // Without this check, two routes that both accepted the bad text would agree on "(no
        // error)" and pass.
        EXPECT_NE(expected, "(no error)") << c.where;
        EXPECT_EQ(WriterError([&] { Json::Serialize(basket); }), expected) << c.where;
    }

    // Written by hand: a broken top-level string, and a broken key in the top-level object.
    EXPECT_TRUE(WriterError([] {
                    Json::JsonWriter writer;
                    writer.String("\xFF");
                }).starts_with("Cannot write JSON: JSON top level is not valid UTF-8 ([json.exception.type_error.316]"));
    EXPECT_TRUE(WriterError([] {
                    Json::JsonWriter writer;
                    // The object stays open because Key throws before there is anything to close.
                    writer.BeginObject();
                    writer.Key("\xFF");
                }).starts_with("Cannot write JSON: a JSON key in the top level is not valid UTF-8 ("));
}
