// The preview server's input bodies, on arbitrary bytes. Parse never throws and gives exactly
// one of an event, "ignored" or an error whose message is UTF-8 text (it goes into the 400
// answer's JSON); an event is one the host can act on as it stands.
#include "FuzzCheck.h"

#include "platform/DeepLinkUrl.h"
#include "preview/PreviewInput.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Tovra;
using Fuzz::Check;
using Type = Host::PreviewInput::Type;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const Host::PreviewInputResult result = Host::PreviewInput::Parse(body);
    Check(int(result.input.has_value()) + int(result.ignored) + int(!result.error.empty()) == 1,
          "not exactly one of an event, ignored or an error");
    if (!result.error.empty()) {
        bool text = true;
        try {
            (void)nlohmann::json{{"error", result.error}}.dump();
        } catch (const nlohmann::json::exception&) {
            text = false;
        }
        Check(text, "an error message is not UTF-8 text");
    }
    if (!result.input) return 0;

    Check(body.size() <= Host::PreviewInput::MAX_BODY_BYTES, "an event from a body over the limit");
    const Host::PreviewInput& input = *result.input;
    switch (input.type) {
    case Type::Click:
    case Type::Toggle: Check(input.id != 0, "an element event without an element"); break;
    case Type::CardReport: Check(input.reportValue.size() <= Host::PreviewInput::MAX_VALUE_BYTES, "a report value over the limit"); break;
    case Type::DeepLink: Check(Host::DeepLinkUrl::Problem(input.url).empty(), "a deep link the check refuses"); break;
    default: break;
    }
    return 0;
}
