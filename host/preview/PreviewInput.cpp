/*
 * Turns the body of an input request into a typed event, an "ignored" result or an error message,
 * without acting on the event. Parse first checks size, nesting and the outer object, then
 * branches on "type"; each known type refuses unexpected members before it reads its own values. A
 * branch fills just the fields its type uses, leaving the rest at their defaults, so a caller must
 * look at the type before reading them.
 */
#include "preview/PreviewInput.h"

#include "platform/DeepLinkUrl.h"
#include <tovra/engine/json/Json.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <initializer_list>

namespace Tovra::Host {

namespace {

// The input stays empty and ignored stays false, so a non-empty message is what marks the result
// as an error.
PreviewInputResult Error(std::string message)
{
    PreviewInputResult result;
    result.error = std::move(message);
    return result;
}

// Every member must be one we know: a typo in a field name is a bug in the page, not something
// to guess around.
bool OnlyKeys(const nlohmann::json& object, std::initializer_list<std::string_view> allowed)
{
    // This catches extra members, not absent ones: {"type":"click"} passes here and fails later in
    // ElementId, while {"type":"click","id":12,"x":1} fails here.
    for (auto& [name, value] : object.items()) {
        bool known = false;
        for (auto a : allowed) known = known || name == a;
        if (!known) return false;
    }
    return true;
}

// Ids are positive integers; JSON numbers that are negative, fractional or zero name nothing.
std::optional<std::uint64_t> ElementId(const nlohmann::json& object)
{
    auto it = object.find("id");
    // The string "12" is refused, and so is an integer too large for 64 bits, which nlohmann
    // stores as a floating-point number.
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    auto id = it->get<std::uint64_t>();
    if (id == 0) return std::nullopt;
    return id;
}

} // namespace

PreviewInputResult PreviewInput::Parse(std::string_view body)
{
    // Exactly 4096 bytes still pass; 4097 are refused before any parsing work is done.
    if (body.size() > MAX_BODY_BYTES) return Error("body larger than " + std::to_string(MAX_BODY_BYTES) + " bytes");
    bool tooDeep = false;
    auto json = Engine::Json::ParseOrDiscarded<nlohmann::json>(body, &tooDeep);
    // Tested ahead of is_discarded() so that a body nested too deeply gets its own message rather
    // than "body is not JSON".
    if (tooDeep) return Error("body nests deeper than " + std::to_string(Engine::Json::MAX_DEPTH) + " levels");
    if (json.is_discarded()) return Error("body is not JSON");
    if (!json.is_object()) return Error("body must be a JSON object");
    auto type = json.find("type");
    if (type == json.end() || !type->is_string()) return Error("\"type\" must be a string");

    PreviewInput input;
    // get_ref throws on a value of another type; the is_string() test above rules that out, as
    // similar tests do in the branches below. The reference points into json, which must outlive
    // it.
    const auto& name = type->get_ref<const std::string&>();
    if (name == "click") {
        if (!OnlyKeys(json, {"type", "id"})) return Error("click takes only type and id");
        auto id = ElementId(json);
        if (!id) return Error("\"id\" must be a positive integer");
        input.type = Type::Click;
        input.id = *id;
    } else if (name == "toggle") {
        if (!OnlyKeys(json, {"type", "id", "value"})) return Error("toggle takes only type, id and value");
        auto id = ElementId(json);
        if (!id) return Error("\"id\" must be a positive integer");
        auto value = json.find("value");
        if (value == json.end() || !value->is_boolean()) return Error("\"value\" must be true or false");
        input.type = Type::Toggle;
        input.id = *id;
        input.value = value->get<bool>();
    } else if (name == "key") {
        if (!OnlyKeys(json, {"type", "key"})) return Error("key takes only type and key");
        auto key = json.find("key");
        if (key == json.end() || !key->is_string()) return Error("\"key\" must be a string");
        auto mapped = Engine::KeyFromName(key->get_ref<const std::string&>());
        PreviewInputResult result;
        if (!mapped) {
            // A key that is not a string was already an error; a string with no mapping is merely
            // ignored.
            result.ignored = true; // a key the engine has no name for, e.g. "F7"
            return result;
        }
        input.type = Type::Key;
        input.key = *mapped;
    } else if (name == "card-dismiss") {
        if (!OnlyKeys(json, {"type"})) return Error("card-dismiss takes only type");
        input.type = Type::CardDismiss;
    } else if (name == "card-report") {
        // Relayed from a framed page: nothing here is trusted beyond the shape we check.
        if (!OnlyKeys(json, {"type", "report", "value"})) return Error("card-report takes only type, report and value");
        auto report = json.find("report");
        if (report == json.end() || !report->is_string()) return Error("\"report\" must be a string");
        auto known = CardReportFromName(report->get_ref<const std::string&>());
        // Unlike an unknown key name or event type, an unknown report name is an error.
        if (!known) return Error("\"report\" must be payment-success, payment-failure, dismissed or optin");
        auto value = json.find("value");
        // The member must be present even when there is nothing to say: null is accepted, a
        // missing value is not. Null leaves reportValue empty, so later code cannot tell it from
        // "".
        if (value == json.end()) return Error("\"value\" must be a string or null");
        if (value->is_string()) {
            const auto& text = value->get_ref<const std::string&>();
            if (text.size() > MAX_VALUE_BYTES) return Error("\"value\" longer than " + std::to_string(MAX_VALUE_BYTES) + " bytes");
            input.reportValue = text;
        } else if (!value->is_null()) {
            return Error("\"value\" must be a string or null");
        }
        input.type = Type::CardReport;
        input.report = *known;
    } else if (name == "rotate") {
        if (!OnlyKeys(json, {"type"})) return Error("rotate takes only type");
        input.type = Type::Rotate;
    } else if (name == "browser-close") {
        if (!OnlyKeys(json, {"type"})) return Error("browser-close takes only type");
        input.type = Type::BrowserClose;
    } else if (name == "deeplink") {
        if (!OnlyKeys(json, {"type", "url"})) return Error("deeplink takes only type and url");
        auto url = json.find("url");
        if (url == json.end() || !url->is_string()) return Error("\"url\" must be a string");
        auto problem = DeepLinkUrl::Problem(url->get_ref<const std::string&>());
        // An empty problem means the address was accepted; otherwise its text becomes the error
        // message as it is.
        if (!problem.empty()) return Error(problem);
        // fromPage keeps its default of false. A body cannot set it, since OnlyKeys refuses a
        // member of that name.
        input.type = Type::DeepLink;
        input.url = url->get<std::string>();
    } else {
        PreviewInputResult result;
        // The other members go unchecked here, because the fields of an unknown type are unknown
        // too.
        result.ignored = true;
        return result;
    }
    PreviewInputResult result;
    result.input = input;
    return result;
}

} // namespace Tovra::Host
