#pragma once

#include <optional>
#include <string_view>

namespace Tovra::Host {

/// What a page shown in the card (or the card's own close control) reports. The pages name them
/// "payment-success", "payment-failure", "dismissed" and "optin" in their messages.
enum class CardReport { PaymentSuccess, PaymentFailure, Dismissed, Optin };

/// The report a page's message type names; none for a type we do not know.
inline std::optional<CardReport> CardReportFromName(std::string_view name)
{
    if (name == "payment-success") return CardReport::PaymentSuccess;
    if (name == "payment-failure") return CardReport::PaymentFailure;
    if (name == "dismissed") return CardReport::Dismissed;
    if (name == "optin") return CardReport::Optin;
    return std::nullopt;
}

} // namespace Tovra::Host
