/*
 * Answers an identity request by checking the key, then the body's shape, and only then building
 * the reply from the flag board and the sent traits. Each check returns its own error answer, so
 * the building code can rely on the members it reads being there.
 */
#include "FlagsmithRoute.h"

#include "Codec.h"
#include "FlagBoard.h"

#include <tovra/thirdparty/NlohmannJson.h>

namespace Tovra::Sandbox {

namespace {

// Why a traits array is not the shape Flagsmith takes, or "" when it is.
std::string TraitsProblem(const nlohmann::json& traits)
{
    if (!traits.is_array()) return "member traits must be an array";
    for (const auto& trait : traits) {
        if (!trait.is_object()) return "each trait must be an object";
        // Only the type is checked, so an empty string passes as a key or a value.
        for (const char* member : {"trait_key", "trait_value"}) {
            auto found = trait.find(member);
            if (found == trait.end() || !found->is_string()) return std::string("each trait needs a string ") + member;
        }
    }
    return "";
}

} // namespace

// The board is held by reference and read on each request, so a flag changed between two requests
// shows in the second answer.
FlagsmithRoute::FlagsmithRoute(std::string environmentKey, const FlagBoard& flags)
    : environmentKey(std::move(environmentKey))
    , flags(flags)
{}

// Looks at the header alone, so a caller can get the 401 without the body being parsed.
std::optional<Answer> FlagsmithRoute::KeyRefusal(const Loopback::Request& request) const
{
    if (!request.has_header(KEY_HEADER)) return Answer::Error(401, "unauthorized", "the environment key header is missing");
    if (!Codec::SameSecret(request.get_header_value(KEY_HEADER), environmentKey))
        return Answer::Error(401, "unauthorized", "the environment key is not valid");
    return std::nullopt;
}

Answer FlagsmithRoute::Serve(const Loopback::Request& request) const
{
    // The key comes first: a request with both a wrong key and a malformed body gets 401, not 400.
    if (auto refusal = KeyRefusal(request)) return *refusal;

    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return Answer::Error(400, "bad_request", "the body is not JSON");
    if (!body.is_object()) return Answer::Error(400, "bad_request", "the body must be a JSON object");
    auto identifier = body.find("identifier");
    if (identifier == body.end() || !identifier->is_string() || identifier->get<std::string>().empty())
        return Answer::Error(400, "bad_request", "member identifier must be a non-empty string");
    // An empty array is accepted and answered as an empty array; leaving the member out is not.
    auto traits = body.find("traits");
    if (traits == body.end()) return Answer::Error(400, "bad_request", "member traits is missing");
    if (auto problem = TraitsProblem(*traits); !problem.empty()) return Answer::Error(400, "bad_request", problem);

    auto answeredFlags = nlohmann::ordered_json::array();
    // Flags returns a copy, so the board's lock is not held while the answer is built. The nested
    // braces become objects: a flag x that is on gives {"enabled":true,"feature":{"name":"x"}}.
    for (const auto& [name, enabled] : flags.Flags()) answeredFlags.push_back({{"enabled", enabled}, {"feature", {{"name", name}}}});
    auto answeredTraits = nlohmann::ordered_json::array();
    // Indexing a const object needs the key to exist, which TraitsProblem has ensured. Other
    // members of a trait are dropped.
    for (const auto& trait : *traits) answeredTraits.push_back({{"trait_key", trait["trait_key"]}, {"trait_value", trait["trait_value"]}});
    return Answer::Json(200, {{"identifier", *identifier}, {"flags", answeredFlags}, {"traits", answeredTraits}});
}

} // namespace Tovra::Sandbox
