#pragma once

#include "platform/CardReport.h"

#include <tovra/engine/platform/Key.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tovra::Host {

struct PreviewInputResult;

/// One input event the preview page sends: a click on an element, a toggle's new value, a key
/// press, the card's close control, a report a page in the card sent to the preview, the
/// browser view's close control, or a deep link for the app (from a page in the browser view,
/// or from a second tovra-demo). Parse checks the whole shape strictly; a well-formed event the engine has no use
/// for (an unknown type, a key name we do not map) is "ignored", not an error, so a newer page
/// never breaks an older host.
struct PreviewInput {
    enum class Type { Click, Toggle, Key, CardDismiss, CardReport, BrowserClose, DeepLink, Rotate };

    /// Largest body the server accepts; anything bigger is refused before parsing.
    static constexpr std::size_t MAX_BODY_BYTES = 4096;
    /// Longest report value accepted (an opt-in type, a checkout id).
    static constexpr std::size_t MAX_VALUE_BYTES = 256;

    Type type = Type::Click;
    std::uint64_t id = 0;                                  ///< element id (click, toggle)
    bool value = false;                                    ///< toggle value
    Engine::Key key = Engine::Key::Escape;                 ///< key press
    Host::CardReport report = Host::CardReport::Dismissed; ///< card report
    std::string reportValue;                               ///< card report's value ("" for null)
    std::string url;                                       ///< deep link, checked by DeepLinkUrl (never logged)
    /// Deep link: sent by the preview page, which its session admits (a page shown in the
    /// browser view handed it on), not by a second tovra-demo with the instance token.
    bool fromPage = false;

    /// Reads a request body such as {"type":"click","id":12}. Never throws.
    static PreviewInputResult Parse(std::string_view body);
};

/// What PreviewInput::Parse made of a body: an event, "ignored" (a valid body of a type we do
/// not handle), or an error with a message for the 400 answer.
struct PreviewInputResult {
    std::optional<PreviewInput> input;
    bool ignored = false;
    std::string error;
};

} // namespace Tovra::Host
