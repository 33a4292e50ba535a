/*
 * Exercises the JSON mapper from both ends: records registered through a macro are written to
 * text, read back, and compared with literal JSON or with whole records. The record types come
 * first, and their member order and default values are part of what the tests expect. Failures are
 * turned into strings by one helper, so error wording is compared like ordinary output. Where the
 * mapper has two ways to read a text, tests run both and require the same record or the same
 * message.
 */
#include <tovra/engine/json/Json.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace MapperTestRecords {

// Tests fill this type with positional braces and expect its JSON keys in the same order, so
// moving a member breaks both. Equality is needed here too, because the defaulted comparison of
// Order compares its items element by element.
struct CheckoutItemData {
    std::string id;
    // A price is held as text, so a JSON number such as 4.99 has to arrive here with its digits
    // unchanged.
    std::string pricePerItem;
    std::int32_t quantity = 0;
    std::string name;
    bool operator==(const CheckoutItemData&) const = default;
};
TOVRA_JSON_RECORD(CheckoutItemData, id, pricePerItem, quantity, name)

struct Order {
    // Used both as a plain member and inside an optional, so one type covers a record that must be
    // an object and one that may be null.
    struct Customer {
        std::string email;
        std::optional<std::string> phone;
        bool operator==(const Customer&) const = default;
    };
    std::string orderId;
    std::vector<CheckoutItemData> items;
    Customer customer;
    std::optional<std::string> coupon;
    std::optional<std::int64_t> expiresAt;
    std::optional<Customer> giftFor;
    std::map<std::string, std::string> metadata;
    std::vector<std::string> tags;
    bool gift = false;
    double total = 0;
    bool operator==(const Order&) const = default;
};
// The nested type needs a registration of its own, since mapping an Order also reads and writes
// Customer values.
TOVRA_JSON_RECORD(Order::Customer, email, phone)
TOVRA_JSON_RECORD(Order, orderId, items, customer, coupon, expiresAt, giftFor, metadata, tags, gift, total)

struct Defaults {
    // Each default differs from the type's empty value, so a test can tell a default that was kept
    // from a field that was cleared.
    std::string region = "eu";
    std::int32_t retries = 3;
    // The preset value separates two inputs: a missing key leaves 10, while an explicit null
    // empties the optional.
    std::optional<std::int32_t> limit = 10;
    std::vector<std::int32_t> steps = {1, 2};
};
TOVRA_JSON_RECORD(Defaults, region, retries, limit, steps)

struct Numbers {
    // The integer members differ in width and sign, so each has its own limits to test, and the
    // optional one must obey the same strictness as a plain field.
    std::int32_t i32 = 0;
    std::uint8_t u8 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    std::optional<std::int32_t> maybe;
    float f = 0;
};
TOVRA_JSON_RECORD(Numbers, i32, u8, i64, u64, maybe, f)

struct Answer {
    std::optional<std::string> url;
    std::string id = "none";
    std::optional<std::string> note = "kept";
    // The only member that is not a string; a number here takes the text out of the flat,
    // strings-only shape.
    std::int32_t count = 1;
    bool operator==(const Answer&) const = default;
};
TOVRA_JSON_RECORD(Answer, url, id, note, count)

class Session {
public:
    // Leaves the token empty and the ttl at its member default of 60, which is what a read without
    // a ttl key must still show.
    Session() = default;
    Session(std::string token, std::int32_t ttl)
        : token(std::move(token))
        , ttl(ttl)
    {}
    const std::string& Token() const { return token; }
    std::int32_t Ttl() const { return ttl; }

private:
    std::string token;
    std::int32_t ttl = 60;
    // Placed inside the class so the mapping can reach the private members, which have no setters.
    TOVRA_JSON_RECORD_INTRUSIVE(Session, token, ttl)
};

} // namespace MapperTestRecords

using namespace Tovra::Engine;
using namespace MapperTestRecords;

namespace {

// Leaves the phone, coupon, expiry and gift recipient unset, so writing it directly shows how
// empty optionals look. The total matches the items, 2 * 4.99 + 0.99 = 10.97, but nothing computes
// it.
Order SampleOrder()
{
    Order order;
    order.orderId = "ord-1";
    order.items = {{"sku-1", "4.99", 2, "Gem pack"}, {"sku-2", "0.99", 1, "Coin"}};
    order.customer = {"a@example.com", std::nullopt};
    order.metadata = {{"campaign", "winter"}, {"level", "12"}};
    order.tags = {"new", "sale"};
    order.gift = true;
    order.total = 10.97;
    return order;
}

// Runs the call, drops its result, and returns the mapping error's message or a fixed marker. An
// exception of another type is not caught, so it fails the calling test instead of passing for a
// mapping error.
std::string MappingError(auto&& call)
{
    try {
        call();
    } catch (const JsonMappingError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(JsonMapper, WritesCompactJsonInDeclaredOrder)
{
    // Declared order is not alphabetical, so a sorted-key document would show here.
    EXPECT_EQ(Json::Serialize(CheckoutItemData{"sku-1", "4.99", 2, "Gem pack"}),
              R"({"id":"sku-1","pricePerItem":"4.99","quantity":2,"name":"Gem pack"})");
}

TEST(JsonMapper, WritesNestedRecordsArraysUnsetOptionalsAndMaps)
{
    // An unset optional string is written as an empty string, as with phone and coupon, while an
    // unset integer or record is written as null.
    EXPECT_EQ(Json::Serialize(SampleOrder()),
              R"({"orderId":"ord-1","items":[{"id":"sku-1","pricePerItem":"4.99","quantity":2,"name":"Gem pack"},)"
              R"({"id":"sku-2","pricePerItem":"0.99","quantity":1,"name":"Coin"}],)"
              R"("customer":{"email":"a@example.com","phone":""},"coupon":"","expiresAt":null,"giftFor":null,)"
              R"("metadata":{"campaign":"winter","level":"12"},"tags":["new","sale"],"gift":true,"total":10.97})");
}

TEST(JsonMapper, RoundTripsEveryKindOfField)
{
    // Every optional is filled before the round trip, so equality does not depend on how an empty
    // string reads back into an optional.
    Order order = SampleOrder();
    order.coupon = "WINTER";
    order.customer.phone = "+100";
    // Too large for 32 bits, so a narrower step anywhere on the way would change it.
    order.expiresAt = 1700000000000;
    order.giftFor = Order::Customer{"b@example.com", "+200"};
    EXPECT_EQ(Json::Deserialize<Order>(Json::Serialize(order)), order);

    // Records also convert through nlohmann's own API, for any JSON type, under the same rules.
    nlohmann::ordered_json ordered = order;
    // The ordered JSON type keeps insertion order, so its dump must match the mapper's text
    // exactly. The plain type below sorts keys, which moves name ahead of pricePerItem.
    EXPECT_EQ(ordered.dump(), Json::Serialize(order));
    EXPECT_EQ(ordered.get<Order>(), order);
    nlohmann::json sorted = order.items[0];
    EXPECT_EQ(sorted.dump(), R"({"id":"sku-1","name":"Gem pack","pricePerItem":"4.99","quantity":2})");
    EXPECT_EQ(sorted.get<CheckoutItemData>(), order.items[0]);
}

TEST(JsonMapper, IntrusiveRecordsMapPrivateFields)
{
    EXPECT_EQ(Json::Serialize(Session("tok", 30)), R"({"token":"tok","ttl":30})");
    Session read = Json::Deserialize<Session>(R"({"token":"abc"})");
    EXPECT_EQ(read.Token(), "abc");
    EXPECT_EQ(read.Ttl(), 60);
}

TEST(JsonMapper, ReadsByNameIgnoringUnknownKeysAndKeepingDefaults)
{
    auto item = Json::Deserialize<CheckoutItemData>(
        R"({"name":"Gem pack","extra":{"deep":[1,2,{"x":null}]},"quantity":5,"id":"sku-9","unused":true})");
    // The price key is absent and stays empty, and the keys arrive in another order than the
    // members, so only matching by name gives this result.
    EXPECT_EQ(item, (CheckoutItemData{"sku-9", "", 5, "Gem pack"}));

    auto missing = Json::Deserialize<Defaults>("{}");
    EXPECT_EQ(missing.region, "eu");
    EXPECT_EQ(missing.retries, 3);
    EXPECT_EQ(missing.limit, 10);
    EXPECT_EQ(missing.steps, (std::vector<std::int32_t>{1, 2}));

    // Null keeps a plain field's default and resets an optional.
    auto nulls = Json::Deserialize<Defaults>(R"({"region":null,"retries":null,"limit":null,"steps":null})");
    EXPECT_EQ(nulls.region, "eu");
    EXPECT_EQ(nulls.retries, 3);
    EXPECT_EQ(nulls.limit, std::nullopt);
    EXPECT_EQ(nulls.steps, (std::vector<std::int32_t>{1, 2}));

    // Null elements read as the element type's default.
    auto order = Json::Deserialize<Order>(R"({"tags":["a",null],"items":[null],"metadata":{"k":null}})");
    EXPECT_EQ(order.tags, (std::vector<std::string>{"a", ""}));
    // Stops the test on a wrong size, because the next check indexes the first element.
    ASSERT_EQ(order.items.size(), 1u);
    EXPECT_EQ(order.items[0], CheckoutItemData{});
    EXPECT_EQ(order.metadata, (std::map<std::string, std::string>{{"k", ""}}));
}

// Flat answers of strings are read without the document; whatever the shape, the record must
// come out as the document path makes it, including when the shortcut gives up half way.
TEST(JsonMapper, FlatAnswersReadAsTheDocumentReadsThem)
{
    // No outcome is listed: the document path supplies it for valid and broken texts alike. In the
    // raw literals a backslash reaches the parser as a JSON escape. In the ordinary literals C++
    // resolves it first, so one string holds a real tab, which JSON forbids, and another holds
    // byte 7F, which it allows.
    const char* cases[] = {
        R"({"url":"https://pay.example.com/c/1","id":"chk_1"})",
        R"({"id":"first","url":"u","id":"last"})",
        R"({"note":null,"id":null,"url":null})",
        R"({"url":"caf\u00e9 \"x\"","other":"ignored"})",
        R"({"url":"u","count":7,"id":"after"})",
        R"({"url":"u","count":"7"})",
        R"({"url":"u","extra":{"deep":["x"]},"id":"i"})",
        R"({})",
        // The plainest form and its edges, where the library's reading must still hold.
        " \t\r\n{ \"url\" : \"u\" ,\n\"id\":null } \n",
        R"({"url":"a\/b"})",
        "{\"url\":\"tab\there\"}",
        "{\"url\":\"del\x7f\"}",
        R"({"url":"u"} x)",
        R"({"url":"u",})",
        R"({"url":nul})",
        R"({"url":nullx})",
        R"({"url" "u"})",
        R"({"url":"unterminated})",
        R"({"":"empty key","id":""})",
        R"([{"url":"u"}])",
        "",
        "{",
    };
    for (const char* text : cases) {
        // Parsing and then converting gives the reference; the direct read must match it down to
        // the wording of the error.
        std::string viaDocument = MappingError([&] { Json::FromValue<Answer>(Json::Parse(text)); });
        std::string direct = MappingError([&] { Json::Deserialize<Answer>(text); });
        EXPECT_EQ(direct, viaDocument) << text;
        // Values are compared only when the reference succeeded; otherwise these calls would throw
        // outside the helper and end the test.
        if (viaDocument == "(no error)") {
            EXPECT_EQ(Json::Deserialize<Answer>(text), Json::FromValue<Answer>(Json::Parse(text))) << text;
        }
    }
    // A repeated key takes its last value, null clears the preset note, and the absent count keeps
    // 1.
    EXPECT_EQ(Json::Deserialize<Answer>(R"({"id":"first","id":"last","note":null})"), (Answer{std::nullopt, "last", std::nullopt, 1}));
    // Builds 21 members, k0 to k19 and then id. Each loop step leaves a trailing comma that the
    // final member needs, and the id proves that the end of the text was still read.
    std::string many = "{";
    for (int i = 0; i < 20; ++i) many += "\"k" + std::to_string(i) + "\":\"v\",";
    many += "\"id\":\"last\"}";
    EXPECT_EQ(Json::Deserialize<Answer>(many), (Answer{std::nullopt, "last", "kept", 1})) << "more members than the shortcut holds";
}

// Nesting past the limit is refused while reading, on every path, before a document exists: the
// issue's shape (a deep member followed by another) once crashed copying the deep member.
TEST(JsonMapper, TextNestedTooDeepIsRefusedOnEveryPath)
{
    // Repeats the opening text, adds the core, then repeats the closing text: two levels of square
    // brackets around nothing give [[]].
    auto nested = [](int levels, const std::string& open, const std::string& inner, const std::string& close) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += inner;
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    // The outer object counts as a level, so limit arrays inside it make limit + 1 and are
    // refused, while limit - 1 arrays land exactly on the limit.
    const int limit = Json::MAX_DEPTH;
    struct Case {
        const char* name;
        std::string text;
        // Speaks of depth alone. The text at the limit parses, yet converting it to Answer may
        // still fail because url holds an array, so the loop compares that outcome between the
        // paths instead of with a fixed message.
        bool refused;
    };
    const Case cases[] = {
        {"a deep member before another", R"({"url":)" + nested(70000, "[", "", "]") + R"(,"id":"x"})", true},
        {"deep objects", nested(70000, R"({"a":)", "1", "}"), true},
        {"one level too deep", R"({"url":)" + nested(limit, "[", "", "]") + "}", true},
        {"unterminated deep text", std::string(100000, '['), true},
        {"at the limit", R"({"url":)" + nested(limit - 1, "[", "", "]") + R"(,"id":"x"})", false},
        {"a flat answer", R"({"url":"u","id":"x"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.refused ? Json::TooDeepMessage() : "(no error)";
        EXPECT_EQ(MappingError([&] { Json::Parse(c.text); }), expected);
        std::string viaDocument = MappingError([&] { Json::FromValue<Answer>(Json::Parse(c.text)); });
        EXPECT_EQ(MappingError([&] { Json::Deserialize<Answer>(c.text); }), viaDocument);
        if (c.refused) {
            EXPECT_EQ(viaDocument, expected);
        }
        // Starts at the opposite of the expected value, so the check passes only if the call
        // writes the flag in both outcomes.
        bool tooDeep = !c.refused;
        EXPECT_EQ(Json::ParseOrDiscarded<nlohmann::json>(c.text, &tooDeep).is_discarded(), c.refused);
        EXPECT_EQ(tooDeep, c.refused);
    }
    EXPECT_EQ(Json::TooDeepMessage(), "Invalid JSON: nested deeper than 64 levels");
    bool tooDeep = true;
    EXPECT_TRUE(Json::ParseOrDiscarded<nlohmann::ordered_json>("{", &tooDeep).is_discarded());
    EXPECT_FALSE(tooDeep) << "text that is merely not JSON is not reported as too deep";
}

TEST(JsonMapper, NumbersIntoStringFieldsKeepTheirJsonText)
{
    // Each pair is a raw JSON value and the text it must become; the last is already quoted and
    // loses only its quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"4.99", "4.99"}, {"1700000000000", "1700000000000"}, {"-12", "-12"}, {"0.1", "0.1"}, {"\"4.99\"", "4.99"},
    };
    for (const auto& [json, text] : cases) {
        auto item = Json::Deserialize<CheckoutItemData>(std::string(R"({"pricePerItem":)") + json + "}");
        EXPECT_EQ(item.pricePerItem, text) << json;
    }
}

TEST(JsonMapper, TextThatIsNotJsonCarriesTheLibraryMessage)
{
    // Only the library's error code is matched, not its full wording. The number 1e400 is
    // well-formed but too large for a double, hence a range error instead of a parse error.
    const std::pair<const char*, const char*> cases[] = {
        {"", "[json.exception.parse_error.101]"},
        {"not json", "[json.exception.parse_error.101]"},
        {R"({"id":"a",})", "[json.exception.parse_error.101]"},
        {R"({"id":"a"} trailing)", "[json.exception.parse_error.101]"},
        {R"({"quantity":1e400})", "[json.exception.out_of_range.406]"},
    };
    for (const auto& [text, fragment] : cases) {
        // Copies the structured binding into a named capture, since not every compiler lets a
        // lambda capture one directly.
        std::string message = MappingError([text = text] { Json::Deserialize<CheckoutItemData>(text); });
        EXPECT_NE(message.find(fragment), std::string::npos) << text << " -> " << message;
        EXPECT_NE(MappingError([text = text] { Json::Parse(text); }).find(fragment), std::string::npos) << text;
    }
}

TEST(JsonMapper, WrongTypesNameTheField)
{
    // Paths join members with a dot, count array elements from zero and quote map keys, so a bad
    // quantity in the second item is items[1].quantity. String fields accept numbers, which is why
    // their failing inputs are booleans, objects and arrays.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "JSON top level: expected an object, got array"},
        {R"("order")", "JSON top level: expected an object, got string"},
        {R"({"orderId":true})", "JSON field 'orderId': expected a string, got boolean"},
        {R"({"orderId":{}})", "JSON field 'orderId': expected a string, got object"},
        {R"({"orderId":["a"]})", "JSON field 'orderId': expected a string, got array"},
        {R"({"items":{}})", "JSON field 'items': expected an array, got object"},
        {R"({"items":[{"quantity":1},{"quantity":"2"}]})", "JSON field 'items[1].quantity': expected an integer, got string"},
        {R"({"items":[7]})", "JSON field 'items[0]': expected an object, got number"},
        {R"({"customer":[]})", "JSON field 'customer': expected an object, got array"},
        {R"({"customer":{"phone":false}})", "JSON field 'customer.phone': expected a string, got boolean"},
        {R"({"giftFor":"x"})", "JSON field 'giftFor': expected an object, got string"},
        {R"({"expiresAt":"soon"})", "JSON field 'expiresAt': expected an integer, got string"},
        {R"({"metadata":[]})", "JSON field 'metadata': expected an object, got array"},
        {R"({"metadata":{"k":true}})", "JSON field 'metadata[\"k\"]': expected a string, got boolean"},
        {R"({"tags":["a",{}]})", "JSON field 'tags[1]': expected a string, got object"},
        {R"({"gift":"yes"})", "JSON field 'gift': expected a boolean, got string"},
        {R"({"gift":1})", "JSON field 'gift': expected a boolean, got number"},
        {R"({"total":"3"})", "JSON field 'total': expected a number, got string"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(MappingError([text = text] { Json::Deserialize<Order>(text); }), expected) << text;
}

TEST(JsonMapper, IntegersAreStrictAboutFractionsAndRange)
{
    // Most range cases sit one step past a limit: 2147483648 for int32, 256 for uint8, 2^64 for
    // uint64. A number in exponent form is read as a double, so 5e9 appears as 5000000000.0 in the
    // message. The value 1e39 fits a double but not a float.
    const std::pair<const char*, const char*> rejected[] = {
        {R"({"i32":5e9})", "JSON field 'i32': 5000000000.0 is out of range for int32"},
        {R"({"i32":3.9})", "JSON field 'i32': 3.9 is not an integer"},
        {R"({"i32":2147483648})", "JSON field 'i32': 2147483648 is out of range for int32"},
        {R"({"i32":-2147483649})", "JSON field 'i32': -2147483649 is out of range for int32"},
        {R"({"u8":256})", "JSON field 'u8': 256 is out of range for uint8"},
        {R"({"u8":-1})", "JSON field 'u8': -1 is out of range for uint8"},
        {R"({"i64":9223372036854775808})", "JSON field 'i64': 9223372036854775808 is out of range for int64"},
        {R"({"u64":1.8446744073709552e19})", "JSON field 'u64': 1.8446744073709552e+19 is out of range for uint64"},
        {R"({"maybe":0.5})", "JSON field 'maybe': 0.5 is not an integer"},
        {R"({"f":1e39})", "JSON field 'f': 1e+39 is out of range for a floating-point field"},
    };
    for (const auto& [text, expected] : rejected)
        EXPECT_EQ(MappingError([text = text] { Json::Deserialize<Numbers>(text); }), expected) << text;

    // The limits themselves are accepted, and a number written with an exponent or a zero fraction
    // still counts as an integer when its value is whole: 1e3 gives 1000 and 3.0 gives 3.
    auto n = Json::Deserialize<Numbers>(
        R"({"i32":-2147483648,"u8":255,"i64":-9223372036854775808,"u64":18446744073709551615,"maybe":1e3,"f":2})");
    EXPECT_EQ(n.i32, INT32_MIN);
    EXPECT_EQ(n.u8, 255);
    EXPECT_EQ(n.i64, INT64_MIN);
    EXPECT_EQ(n.u64, UINT64_MAX);
    EXPECT_EQ(n.maybe, 1000);
    EXPECT_EQ(n.f, 2.0f);
    EXPECT_EQ(Json::Deserialize<Numbers>(R"({"i32":3.0})").i32, 3);
}

TEST(JsonMapper, StringsThatAreNotUtf8CannotBeWritten)
{
    // Byte FF never occurs in UTF-8. The space after it also ends the hex escape, which would
    // otherwise take the following b as another digit.
    CheckoutItemData item{"sku", "1", 1, "bad \xFF byte"};
    std::string error = MappingError([&] { Json::Serialize(item); });
    // Checks only the start, because the parenthesis goes on with the library's own text, whose
    // code is looked for separately.
    EXPECT_TRUE(error.starts_with("Cannot write JSON: JSON field 'name' is not valid UTF-8 (")) << error;
    EXPECT_NE(error.find("[json.exception.type_error.316]"), std::string::npos) << error;

    // A document built by hand names the nested member, or the object whose key is broken.
    nlohmann::ordered_json body;
    body["user"]["id"] = "ok";
    // Two plain strings in braces make an array, not a key and value. C3 opens a two-byte sequence
    // that never continues, so the fault lies in element 1.
    body["user"]["tags"] = {"a", "\xC3"};
    try {
        body.dump();
        // Reached only if dump did not throw; without it the test would pass with nothing checked.
        ADD_FAILURE() << "the library wrote a broken string";
    } catch (const nlohmann::json::exception& e) {
        // FailWrite reports by throwing, so it runs inside the helper, which hands back the
        // message built from the library's exception and the document.
        EXPECT_TRUE(MappingError([&] {
                        Json::Detail::FailWrite(e, body);
                    }).starts_with("Cannot write JSON: JSON field 'user.tags[1]' is not valid UTF-8 ("));
    }
    nlohmann::ordered_json keyed;
    // The broken key cannot be printed itself, so the message must name the object that holds it.
    keyed["user"]["\xFF"] = 1;
    try {
        keyed.dump();
        ADD_FAILURE() << "the library wrote a broken key";
    } catch (const nlohmann::json::exception& e) {
        EXPECT_TRUE(MappingError([&] {
                        Json::Detail::FailWrite(e, keyed);
                    }).starts_with("Cannot write JSON: a JSON key in 'user' is not valid UTF-8 ("));
    }
}
