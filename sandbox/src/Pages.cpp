#include "Pages.h"

#include "Money.h"

#include "CheckoutBook.h"

#include <fmt/format.h>

namespace Tovra::Sandbox {

namespace {

// The whole report mechanism; see the Pages class comment. Values come from data attributes,
// never from text pasted into script, so nothing a request carries is ever run.
constexpr const char* CARD_SCRIPT = R"js(// Tells the app that frames this page what happened on it.
(function () {
  "use strict";
  function report(type, value) {
    var message = { source: "tovra-card", type: type, value: value };
    window.tovraReports = (window.tovraReports || []).concat([message]);
    if (window.parent && window.parent !== window) window.parent.postMessage(message, "*");
  }
  function wire() {
    if (window.parent && window.parent !== window) {
      document.querySelectorAll("input[name=framed]").forEach(function (node) { node.value = "1"; });
    }
    document.querySelectorAll("[data-tovra-report]").forEach(function (node) {
      report(node.getAttribute("data-tovra-report"), node.getAttribute("data-tovra-value"));
    });
    document.querySelectorAll("[data-tovra-optin]").forEach(function (node) {
      node.addEventListener("click", function () { report("optin", node.getAttribute("data-tovra-optin")); });
    });
    document.querySelectorAll("[data-tovra-dismiss]").forEach(function (node) {
      node.addEventListener("click", function () { report("dismissed", null); });
    });
  }
  window.TovraCard = { report: report };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", wire);
  else wire();
})();
)js";

} // namespace

Pages::Pages(CheckoutBook& checkouts, std::string currency)
    : checkouts(checkouts)
    , currency(std::move(currency))
{}

Answer Pages::Checkout(const std::string& id) const
{
    auto checkout = checkouts.Find(id);
    if (!checkout) return NotFound();
    const auto& item = checkout->item;
    std::string content = fmt::format("<h1 class=\"item\">{}</h1>\n<p class=\"description\">{}</p>\n<p class=\"price\">{} &times; {}</p>\n"
                                      "<p class=\"quantity\">Quantity: {}</p>\n<p class=\"amount\">Total: {} {}</p>\n",
                                      Escape(item.name), Escape(item.description), Escape(item.pricePerItem), item.quantity, item.quantity,
                                      Money::FromCents(checkout->priceCents * item.quantity), Escape(currency));
    if (checkout->paid) {
        content += "<p class=\"status\">Paid</p>\n";
    } else {
        std::string action = "/checkout/" + Escape(checkout->id);
        content += fmt::format("<form method=\"post\" action=\"{}/pay\"><button type=\"submit\">Pay</button></form>\n"
                               "<form method=\"post\" action=\"{}/decline\"><button type=\"submit\">Decline</button></form>\n",
                               action, action);
    }
    return Answer::Html(200, Page("Checkout", content));
}

Answer Pages::Pay(const std::string& id) const
{
    if (!checkouts.MarkPaid(id)) return NotFound();
    return Answer::Html(
        200, Page("Payment complete", "<h1>Payment complete</h1>\n<p>You can close this page.</p>\n" + Report("payment-success", id)));
}

Answer Pages::Decline(const std::string& id) const
{
    if (!checkouts.Find(id)) return NotFound();
    return Answer::Html(
        200, Page("Payment declined", "<h1>Payment declined</h1>\n<p>Nothing was charged.</p>\n" + Report("payment-failure", id)));
}

Answer Pages::ChannelSelection()
{
    return Answer::Html(200,
                        Page("How would you like to pay?",
                             "<h1>How would you like to pay?</h1>\n"
                             "<button type=\"button\" data-tovra-optin=\"TOVRA_PAY\">Pay on the web shop</button>\n"
                             "<button type=\"button\" data-tovra-optin=\"NATIVE_IAP\">Pay in the app store</button>\n"));
}

Answer Pages::HelpVideo()
{
    return Answer::Html(200,
                        Page("Tovra in two minutes",
                             "<h1>Tovra in two minutes</h1>\n"
                             "<p>Sign in on the Account tab, buy an item in the Store with Tovra Pay, and open the "
                             "web shop already signed in.</p>\n"));
}

Answer Pages::CardScript()
{
    Answer answer = Answer::Html(200, CARD_SCRIPT);
    answer.contentType = "text/javascript";
    return answer;
}

Answer Pages::Echo(std::string_view title, const Loopback::Request& request, std::initializer_list<const char*> names)
{
    std::string content = fmt::format("<h1>{}</h1>\n<dl>\n", Escape(title));
    for (const char* name : names)
        content += fmt::format("<dt>{}</dt><dd id=\"{}\">{}</dd>\n", name, name, Escape(request.get_param_value(name)));
    content += "</dl>\n";
    return Answer::Html(200, Page(title, content));
}

Answer Pages::Webshop(const Loopback::Request& request)
{
    std::string content = fmt::format("<h1>Web shop</h1>\n<dl>\n<dt>user</dt><dd id=\"user\">{}</dd>\n</dl>\n"
                                      "<form method=\"post\" action=\"/webshop/link\">{}"
                                      "<button type=\"submit\" id=\"link-account\">Link account</button></form>\n",
                                      Escape(request.get_param_value("user")), FRAMED_FIELD);
    return Answer::Html(200, Page("Web shop", content));
}

Answer Pages::AppLink(const std::string& url)
{
    std::string content = fmt::format("<h1>Back to the app</h1>\n<p><a id=\"app-link\" href=\"{}\">Open the app</a></p>\n{}", Escape(url),
                                      Report("deeplink", url));
    return Answer::Html(200, Page("Back to the app", content));
}

Answer Pages::NotFound() { return Answer::Html(404, Page("Not found", "<h1>Not found</h1>\n")); }

std::string Pages::Escape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string Pages::Report(std::string_view type, std::string_view value)
{
    return fmt::format("<div hidden data-tovra-report=\"{}\" data-tovra-value=\"{}\"></div>\n", Escape(type), Escape(value));
}

std::string Pages::Page(std::string_view title, std::string_view content)
{
    // The script goes last, so the markup it reads is already parsed when it runs.
    return fmt::format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{}</title></head>\n<body>\n{}"
                       "<script src=\"/card.js\"></script>\n</body></html>\n",
                       Escape(title), content);
}

} // namespace Tovra::Sandbox
