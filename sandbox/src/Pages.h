#pragma once

#include "Answer.h"

#include <tovra/loopback/Request.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace Tovra::Sandbox {

class CheckoutBook;

/// The shop's web pages, in one look of the shop's own (styles inline, nothing from outside): the
/// quick-pay checkout page with the item, the amount, a test card and Pay and Decline, the pages
/// those answer (which return to the game by themselves a moment later, as a hosted checkout
/// does: a framed page reports "dismissed" after RETURN_AFTER_SECONDS, or at once from its
/// button), the channel-selection page, the help page and its clip, the loyalty and cart pages
/// that echo their query, and the web shop page, which shows its player and the shop's items and
/// offers "Link account". Every value from a request is HTML-escaped before it reaches a page.
///
/// How a page tells the app what happened, in one place (the script at /card.js does it):
///   parent.postMessage({source: "tovra-card", type, value}, "*")
/// with type "payment-success" | "payment-failure" | "dismissed" | "optin" | "deeplink", posted
/// only when the page is framed. "deeplink" carries a URL for the app (its own scheme): the page
/// that ends a hosted sign-in or an account link reports it when framed, in place of a redirect
/// that a frame could not follow, and the host opens it as the app's deep link. A page states its report as markup the script reads, so a headless client
/// that never runs scripts finds the same facts in the HTML:
///   <div data-tovra-report="payment-success" data-tovra-value="chk_..."> - reported on load;
///   <button data-tovra-optin="TOVRA_PAY"> - reports {type: "optin", value: "TOVRA_PAY"} when clicked.
///   <button data-tovra-dismiss> - reports {type: "dismissed"} when clicked;
///   <p data-tovra-return-after="N"> - reports {type: "dismissed"} N seconds after load (once in all).
///   <input type="hidden" name="framed" value="0"> - set to "1" by the script when the page is
///   framed, so the form's answer knows to report instead of redirecting.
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
    /// The help video's page: a short clip drawn and animated by the page itself.
    static Answer HelpVideo();
    /// The report script every page above loads, as JavaScript.
    static Answer CardScript();
    /// A page titled `title` listing the query parameters `names` of `request`.
    static Answer Echo(std::string_view title, const Loopback::Request& request, std::initializer_list<const char*> names);
    /// The web shop page for `request`'s "user", with the "Link account" form (POST /webshop/link).
    static Answer Webshop(const Loopback::Request& request);
    /// What a framed form gets in place of a redirect to the app's `url`: a "deeplink" report
    /// and a visible link to the same URL.
    static Answer AppLink(const std::string& url);
    /// The page for anything else.
    static Answer NotFound();
    /// `text` safe to place in HTML text and quoted attribute values.
    static std::string Escape(std::string_view text);
    /// A whole page titled `title` around `content` (markup), loading the report script last.
    static std::string Page(std::string_view title, std::string_view content);
    /// The markup that makes the script report `type` with `value` on load.
    static std::string Report(std::string_view type, std::string_view value);
    /// The hidden field the script sets to "1" in a framed page.
    static constexpr const char* FRAMED_FIELD = "<input type=\"hidden\" name=\"framed\" value=\"0\">";
    /// How long a checkout's result page shows before it returns to the game.
    static constexpr int RETURN_AFTER_SECONDS = 2;

private:
    /// The result page's content after a payment (`paid`) or a decline of checkout `id`.
    std::string Outcome(bool paid, const std::string& id) const;

    CheckoutBook& checkouts;
    std::string currency;
};

} // namespace Tovra::Sandbox
