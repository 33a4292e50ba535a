#pragma once

#include "Answer.h"

#include <httplib.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace Tovra::Sandbox {

class CheckoutBook;

/// The shop's web pages, minimal: the quick-pay checkout page with Pay and Decline, the pages
/// those answer, the channel-selection page, and the loyalty, cart and web shop pages that echo
/// their query. Every value from a request is HTML-escaped before it reaches a page.
///
/// How a page tells the app what happened, in one place (the script at /card.js does it):
///   parent.postMessage({source: "tovra-card", type, value}, "*")
/// with type "payment-success" | "payment-failure" | "dismissed" | "optin", posted only when the
/// page is framed. A page states its report as markup the script reads, so a headless client
/// that never runs scripts finds the same facts in the HTML:
///   <div data-tovra-report="payment-success" data-tovra-value="chk_..."> - reported on load;
///   <button data-tovra-optin="TOVRA_PAY"> - reports {type: "optin", value: "TOVRA_PAY"} when clicked.
/// Pay and Decline are plain form posts to /checkout/<id>/pay and /checkout/<id>/decline, whose
/// answer pages carry the report, so tests can drive a checkout without a browser.
class Pages {
public:
    /// Pages over `checkouts` (which must outlive them); amounts are shown in `currency`.
    Pages(CheckoutBook& checkouts, std::string currency);

    /// The checkout page for `id`: item, quantity, amount, Pay and Decline; a 404 page for an unknown id.
    Answer Checkout(const std::string& id) const;
    /// Pays checkout `id` and answers "Payment complete" with a payment-success report, or a 404 page.
    Answer Pay(const std::string& id) const;
    /// Answers "Payment declined" with a payment-failure report for checkout `id` (which stays
    /// unpaid), or a 404 page for an unknown id.
    Answer Decline(const std::string& id) const;
    /// The page that asks how to pay: opt-in "TOVRA_PAY" or "NATIVE_IAP".
    static Answer ChannelSelection();
    /// The report script every page above loads, as JavaScript.
    static Answer CardScript();
    /// A page titled `title` listing the query parameters `names` of `request`.
    static Answer Echo(std::string_view title, const httplib::Request& request, std::initializer_list<const char*> names);
    /// The page for anything else.
    static Answer NotFound();
    /// `text` safe to place in HTML text and quoted attribute values.
    static std::string Escape(std::string_view text);

private:
    static std::string Page(std::string_view title, std::string_view content);
    static std::string Report(std::string_view type, std::string_view value);

    CheckoutBook& checkouts;
    std::string currency;
};

} // namespace Tovra::Sandbox
