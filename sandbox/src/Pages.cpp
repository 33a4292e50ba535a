/*
 * Renders the sandbox's pages and the script through which they report to the app that frames
 * them. Methods build an HTML fragment, escape the values they put in it and hand it to Page for
 * the common frame, which loads the script last. A checkout runs from Checkout, whose buttons post
 * to pay or decline, to Pay or Decline, whose Outcome embeds a Report. The script finds that
 * element when the page loads and posts it to the parent window. The checkout methods share the
 * CheckoutBook and look the id up again on each request; the other pages work from their
 * arguments, the catalogue or fixed text.
 */
#include "Pages.h"

#include "Money.h"

#include "Catalogue.h"
#include "CheckoutBook.h"

#include <fmt/format.h>

namespace Tovra::Sandbox {

namespace {

// The whole report mechanism; see the Pages class comment. Values come from data attributes,
// never from text pasted into script, so nothing a request carries is ever run.
constexpr const char* CARD_SCRIPT = R"js(// Tells the app that frames this page what happened on it.
(function () {
  "use strict";
  var framed = window.parent && window.parent !== window;
  var dismissed = false;
  function report(type, value) {
    var message = { source: "tovra-card", type: type, value: value };
    window.tovraReports = (window.tovraReports || []).concat([message]);
    if (framed) window.parent.postMessage(message, "*");
  }
  function dismiss() {
    if (dismissed) return;
    dismissed = true;
    report("dismissed", null);
  }
  // A result page returns to the game by itself a moment later, as a hosted checkout does.
  function returnLater(node) {
    var left = Number(node.getAttribute("data-tovra-return-after")) || 0;
    var count = node.querySelector(".countdown");
    var tick = function () {
      if (dismissed) return;
      if (left <= 0) return dismiss();
      if (count) count.textContent = String(left);
      left -= 1;
      setTimeout(tick, 1000);
    };
    tick();
  }
  function wire() {
    if (framed) {
      document.querySelectorAll("input[name=framed]").forEach(function (node) { node.value = "1"; });
    }
    document.querySelectorAll("[data-tovra-report]").forEach(function (node) {
      report(node.getAttribute("data-tovra-report"), node.getAttribute("data-tovra-value"));
    });
    document.querySelectorAll("[data-tovra-optin]").forEach(function (node) {
      node.addEventListener("click", function () { report("optin", node.getAttribute("data-tovra-optin")); });
    });
    document.querySelectorAll("[data-tovra-dismiss]").forEach(function (node) {
      node.addEventListener("click", dismiss);
    });
    if (framed) document.querySelectorAll("[data-tovra-return-after]").forEach(returnLater);
    else document.querySelectorAll(".returning").forEach(function (node) { node.hidden = true; });
  }
  window.TovraCard = { report: report };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", wire);
  else wire();
})();
)js";

// The shop's one look, in every page: no outside fonts, images or scripts.
constexpr const char* SHOP_STYLE = R"css(
:root { --ink: #1c1b29; --soft: #5d5b70; --line: #e4e2ee; --brand: #5b3df5; --brand-dark: #4328d6; --good: #14915f;
        --bad: #c2413a; --paper: #f6f5fb; color-scheme: light; }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0; min-height: 100vh; background: var(--paper); color: var(--ink);
       font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
.shop-bar { display: flex; align-items: center; gap: 10px; padding: 10px 16px; background: #fff; border-bottom: 1px solid var(--line); }
.shop-logo { width: 28px; height: 28px; border-radius: 8px; background: linear-gradient(135deg, #ffb545, #ff5d8f 45%, var(--brand)); }
.shop-name { font-weight: 700; font-size: 18px; letter-spacing: 0.2px; }
.shop-badge { margin-left: auto; padding: 2px 8px; border-radius: 999px; background: #fff4d6; color: #8a5b00; font-size: 13px; font-weight: 600; }
.shop-main { max-width: 520px; margin: 0 auto; padding: 14px 14px 24px; }
h1 { margin: 0 0 6px; font-size: 22px; line-height: 1.2; }
.eyebrow { margin: 0 0 8px; color: var(--brand); font-size: 13px; font-weight: 700; letter-spacing: 0.6px; text-transform: uppercase; }
.lead, .description { margin: 0 0 14px; color: var(--soft); }
.sheet { padding: 14px; border: 1px solid var(--line); border-radius: 16px; background: #fff; box-shadow: 0 6px 24px rgba(40, 30, 90, 0.06); }
.sheet + .sheet, .sheet + form, .sheet + .actions { margin-top: 14px; }
.order { display: flex; gap: 14px; align-items: flex-start; }
.order-art { flex: 0 0 56px; height: 56px; border-radius: 14px; background: linear-gradient(135deg, #e9e4ff, #cfc4ff); }
.lines { margin: 10px 0 14px; padding: 0; list-style: none; border-top: 1px solid var(--line); }
.lines p { display: flex; justify-content: space-between; margin: 0; padding: 7px 0; border-bottom: 1px solid var(--line); color: var(--soft); }
.lines p.amount { color: var(--ink); font-weight: 700; font-size: 18px; border-bottom: 0; }
fieldset { margin: 0; padding: 0; border: 0; }
legend, label { display: block; margin: 0 0 6px; color: var(--soft); font-size: 14px; font-weight: 600; }
input[type=text], input:not([type]) { display: block; width: 100%; margin: 4px 0 10px; padding: 9px 12px; border: 1px solid #cfcbe0;
  border-radius: 10px; background: #fff; color: var(--ink); font: inherit; }
input:focus { outline: 2px solid var(--brand); outline-offset: 1px; }
.row { display: flex; gap: 12px; }
.row > label { flex: 1 1 0; }
.hint { margin: 2px 0 0; color: var(--soft); font-size: 14px; }
.actions { display: flex; flex-direction: column; gap: 10px; margin-top: 14px; }
.actions form { margin: 0; }
/* The checkout's buttons stay in sight at the bottom of a short card, Pay first. */
.actions.pinned { position: sticky; bottom: 0; flex-direction: row-reverse; margin: 0 -14px; padding: 12px 14px 14px;
                  background: linear-gradient(rgba(246, 245, 251, 0), var(--paper) 28%); }
.actions.pinned form { flex: 1 1 0; }
.actions.pinned form:first-child { flex-grow: 1.6; }
.button { display: block; width: 100%; padding: 13px 16px; border: 1px solid transparent; border-radius: 12px; font: inherit;
          font-weight: 700; text-align: center; text-decoration: none; cursor: pointer; }
.primary { background: var(--brand); color: #fff; }
.primary:hover { background: var(--brand-dark); }
.secondary { background: #fff; color: var(--ink); border-color: #cfcbe0; }
.secondary:hover { background: #f1effa; }
.error { margin: 0 0 12px; padding: 10px 12px; border-radius: 10px; background: #fdecea; color: var(--bad); font-weight: 600; }
.result { text-align: center; }
.mark { width: 64px; height: 64px; margin: 6px auto 12px; border-radius: 50%; color: #fff; font-size: 34px; line-height: 64px; font-weight: 700; }
.result.ok .mark { background: var(--good); }
.result.failed .mark { background: var(--bad); }
.returning { color: var(--soft); font-size: 15px; }
.choices { display: flex; flex-direction: column; gap: 12px; }
.choice { display: block; width: 100%; padding: 16px; border: 1px solid var(--line); border-radius: 16px; background: #fff; color: var(--ink);
          font: inherit; text-align: left; cursor: pointer; box-shadow: 0 4px 16px rgba(40, 30, 90, 0.05); }
.choice:hover { border-color: var(--brand); }
.choice-title { display: block; font-size: 18px; font-weight: 700; }
.choice-text { display: block; margin-top: 4px; color: var(--soft); font-size: 15px; }
.choice-tag { display: inline-block; margin-top: 8px; padding: 2px 8px; border-radius: 999px; background: #ecfdf3; color: var(--good);
              font-size: 13px; font-weight: 700; }
.items { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; margin: 0 0 16px; padding: 0; list-style: none; }
.items li { padding: 12px; border: 1px solid var(--line); border-radius: 14px; background: #fff; }
.items .order-art { height: 44px; margin-bottom: 8px; }
.item-name { display: block; font-weight: 700; font-size: 15px; }
.item-price { display: block; color: var(--brand); font-weight: 700; font-size: 15px; }
.player { margin: 0 0 16px; padding: 10px 12px; border-radius: 12px; background: #fff; border: 1px solid var(--line); color: var(--soft);
          font-size: 15px; }
.player dt { display: inline; font-weight: 600; }
.player dd { display: inline; margin: 0 0 0 6px; color: var(--ink); word-break: break-all; }
.facts dt { color: var(--soft); font-size: 14px; font-weight: 600; }
.facts dd { margin: 0 0 10px; word-break: break-all; }
/* A small card (the channel popup is a square of a few hundred pixels, a checkout on a phone
   on its side is short): the page alone. */
@media (max-width: 300px), (max-height: 260px) {
  .shop-bar { display: none; }
  .shop-main { padding: 8px; }
  h1 { font-size: 16px; margin-bottom: 8px; }
  .lead, .choice-tag { display: none; }
  .choices { gap: 8px; }
  .choice { padding: 8px 10px; border-radius: 12px; }
  .choice-title { font-size: 14px; }
  .choice-text { margin-top: 2px; font-size: 13px; line-height: 1.3; }
}
)css";

// The help page's clip: a phone drawn in the page, walking through the three things the demo
// does, on a loop. Made of the page's own markup and animations, so it plays without a file.
constexpr const char* HELP_CLIP = R"html(<figure class="clip" id="clip" aria-label="A short clip: sign in, buy with Tovra Pay, open the web shop">
  <div class="clip-phone">
    <div class="clip-scene clip-one"><div class="clip-avatar"></div><div class="clip-line wide"></div><div class="clip-line"></div>
      <div class="clip-button">Sign in</div></div>
    <div class="clip-scene clip-two"><div class="clip-tile"></div><div class="clip-tile"></div><div class="clip-button pay">Pay $9.99</div>
      <div class="clip-check">&#10003;</div></div>
    <div class="clip-scene clip-three"><div class="clip-window"><div class="clip-line wide"></div><div class="clip-line"></div>
      <div class="clip-line wide"></div></div><div class="clip-button">Link account</div></div>
    <div class="clip-finger"></div>
  </div>
  <div class="clip-progress"><span></span></div>
  <figcaption><span class="clip-caption clip-one">1. Sign in on the Account tab</span>
    <span class="clip-caption clip-two">2. Buy an item with Tovra Pay</span>
    <span class="clip-caption clip-three">3. Open the web shop, already signed in</span></figcaption>
  <button type="button" class="button secondary" id="clip-toggle" aria-pressed="false">Pause</button>
</figure>
<style>
.clip { margin: 0; text-align: center; }
.clip-phone { position: relative; width: 180px; height: 320px; margin: 4px auto 12px; border: 8px solid var(--ink); border-radius: 28px;
              background: linear-gradient(180deg, #2b1b6b, #120c2e); overflow: hidden; }
.clip-scene { position: absolute; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 12px;
              opacity: 0; animation: clip-scene 9s infinite; }
.clip-scene.clip-two { animation-delay: 3s; }
.clip-scene.clip-three { animation-delay: 6s; }
.clip-avatar { width: 56px; height: 56px; border-radius: 50%; background: linear-gradient(135deg, #ffb545, #ff5d8f); }
.clip-line { width: 70px; height: 8px; border-radius: 4px; background: rgba(255, 255, 255, 0.35); }
.clip-line.wide { width: 110px; }
.clip-button { padding: 8px 16px; border-radius: 10px; background: #3ad07a; color: #0d2a18; font-size: 14px; font-weight: 700; }
.clip-button.pay { background: var(--brand); color: #fff; }
.clip-tile { width: 120px; height: 56px; border-radius: 12px; background: rgba(255, 255, 255, 0.16); }
.clip-check { position: absolute; top: 40%; width: 64px; height: 64px; border-radius: 50%; background: var(--good); color: #fff;
              font-size: 36px; line-height: 64px; transform: scale(0); animation: clip-check 3s infinite; }
.clip-window { width: 130px; padding: 12px; border-radius: 12px; background: #fff; display: flex; flex-direction: column; gap: 8px;
               align-items: flex-start; }
.clip-window .clip-line { background: #d9d4f0; }
.clip-finger { position: absolute; left: 50%; top: 72%; width: 26px; height: 26px; margin-left: -13px; border-radius: 50%;
               background: rgba(255, 255, 255, 0.75); animation: clip-tap 3s infinite; }
.clip-progress { width: 196px; height: 6px; margin: 0 auto 10px; border-radius: 3px; background: var(--line); overflow: hidden; }
.clip-progress span { display: block; height: 100%; width: 100%; background: var(--brand); transform-origin: 0 0;
                      animation: clip-progress 9s linear infinite; }
figcaption { position: relative; height: 1.6em; margin-bottom: 12px; font-weight: 600; }
.clip-caption { position: absolute; left: 0; right: 0; opacity: 0; animation: clip-scene 9s infinite; }
.clip-caption.clip-two { animation-delay: 3s; }
.clip-caption.clip-three { animation-delay: 6s; }
.clip.paused * { animation-play-state: paused; }
@keyframes clip-scene { 0% { opacity: 0; } 4% { opacity: 1; } 30% { opacity: 1; } 34% { opacity: 0; } 100% { opacity: 0; } }
@keyframes clip-tap { 0%, 45% { transform: translateY(40px); opacity: 0; } 60% { transform: translateY(0); opacity: 1; }
                      70% { transform: scale(0.8); } 80%, 100% { transform: scale(1); opacity: 0; } }
@keyframes clip-check { 0%, 70% { transform: scale(0); } 80% { transform: scale(1.1); } 90%, 100% { transform: scale(1); } }
@keyframes clip-progress { from { transform: scaleX(0); } to { transform: scaleX(1); } }
@media (prefers-reduced-motion: reduce) { .clip-finger, .clip-check { animation: none; } }
</style>
<script>
(function () {
  var clip = document.getElementById("clip");
  var toggle = document.getElementById("clip-toggle");
  toggle.addEventListener("click", function () {
    var paused = clip.classList.toggle("paused");
    toggle.textContent = paused ? "Play" : "Pause";
    toggle.setAttribute("aria-pressed", String(paused));
  });
})();
</script>
)html";

} // namespace

// `currency` is kept as given, not as HTML: both places that print it, Checkout and Outcome,
// escape it themselves.
Pages::Pages(CheckoutBook& checkouts, std::string currency)
    : checkouts(checkouts)
    , currency(std::move(currency))
{}

// Looks the checkout up and shows its order. The book's paid flag decides what follows: a status
// line for a paid checkout, or the test card and the two buttons for an open one. Opening the page
// changes nothing in the book, so it can be reloaded freely.
Answer Pages::Checkout(const std::string& id) const
{
    auto checkout = checkouts.Find(id);
    // An id the book does not know gets the 404 page. This test must come before the first use of
    // `checkout`.
    if (!checkout) return NotFound();
    const auto& item = checkout->item;
    // The multiplication is done in whole cents, so no rounding can creep in: 499 cents times 3 is
    // 1497, written "14.97" and followed by the currency. The currency is escaped here, which
    // makes `total` finished HTML. It is inserted below as it stands, in the order and on the Pay
    // button; escaping it again there would show entities to the player.
    std::string total = Money::FromCents(checkout->priceCents * item.quantity) + " " + Escape(currency);
    // The unit price is the item's own text, while the total is computed from priceCents; the two
    // come from separate fields and have to agree for the order to add up on screen. The section
    // opened here is left open, and each branch below closes it.
    std::string content = fmt::format("<section class=\"sheet\">\n<p class=\"eyebrow\">Secure checkout</p>\n"
                                      "<h1 class=\"item\">{}</h1>\n<p class=\"description\">{}</p>\n"
                                      "<div class=\"lines\">\n<p class=\"quantity\"><span>Quantity: {}</span>"
                                      "<span class=\"price\">{} &times; {}</span></p>\n<p class=\"amount\">Total: {}</p>\n</div>\n",
                                      Escape(item.name), Escape(item.description), item.quantity, Escape(item.pricePerItem), item.quantity,
                                      total);
    // A paid checkout gets no forms, so going back to its page after paying offers no second Pay
    // button.
    if (checkout->paid) {
        content += "<p class=\"status\">Paid</p>\n</section>\n";
    } else {
        // The card's fields are for show: a sandbox takes no card, and nothing here is posted.
        content += "<fieldset class=\"card-fields\">\n<legend>Test card</legend>\n"
                   "<label>Card number <input value=\"4242 4242 4242 4242\" readonly autocomplete=\"off\"></label>\n"
                   "<div class=\"row\"><label>Expiry <input value=\"12 / 34\" readonly autocomplete=\"off\"></label>"
                   "<label>CVC <input value=\"123\" readonly autocomplete=\"off\"></label></div>\n"
                   "<p class=\"hint\">Sandbox: no money moves; this test card is filled in for you.</p>\n</fieldset>\n</section>\n";
        // The common start of both form targets: an id of "abc" gives "/checkout/abc/pay" and
        // "/checkout/abc/decline". It is escaped because it lands in a quoted attribute.
        std::string action = "/checkout/" + Escape(checkout->id);
        // The Pay form has to stay first. The pinned style lays the row out in reverse and lets
        // the first child grow by 1.6 against 1, so Pay appears on the right and takes about 62%
        // of the width left after the gap. Swapping the forms would give that place to Decline.
        // The buttons are real form posts, so the answer replaces this page with the outcome page.
        content += fmt::format("<div class=\"actions pinned\">\n"
                               "<form method=\"post\" action=\"{}/pay\"><button type=\"submit\" class=\"button primary\">Pay {}</button></form>\n"
                               "<form method=\"post\" action=\"{}/decline\"><button type=\"submit\" class=\"button secondary\">Decline</button>"
                               "</form>\n</div>\n",
                               action, total, action);
    }
    return Answer::Html(200, Page("Checkout", content));
}

// Records the payment first and builds the result page afterwards. The order matters because the
// page carries the "payment-success" report, which the script sends as soon as the page loads: the
// app must not hear of a payment the book has not taken.
Answer Pages::Pay(const std::string& id) const
{
    // When the book answers false the player gets the 404 page, which holds no report, so the app
    // is told neither success nor failure.
    if (!checkouts.MarkPaid(id)) return NotFound();
    return Answer::Html(200, Page("Payment complete", Outcome(true, id)));
}

// Writes nothing to the book; the lookup just makes sure the id exists before a "payment-failure"
// is reported for it. An open checkout therefore stays open, and its page still offers Pay after a
// decline.
Answer Pages::Decline(const std::string& id) const
{
    if (!checkouts.Find(id)) return NotFound();
    return Answer::Html(200, Page("Payment declined", Outcome(false, id)));
}

// The body of the result page for both endings, with `paid` choosing the style, mark, texts and
// report type. The report's value is the checkout id, which lets the app match the result to the
// purchase it started.
std::string Pages::Outcome(bool paid, const std::string& id) const
{
    // Stays empty when the lookup below finds nothing. The page then lacks its summary line but
    // still shows the result and sends the report.
    std::string summary;
    // The callers pass the id alone, so the checkout is fetched again for its name and total. The
    // total is worked out as in Checkout, in whole cents, and the two must be changed together or
    // the player sees different sums before and after paying.
    if (auto checkout = checkouts.Find(id))
        summary = fmt::format("<p class=\"lead\">{} &middot; {} {}</p>\n", Escape(checkout->item.name),
                              Money::FromCents(checkout->priceCents * checkout->item.quantity), Escape(currency));
    // RETURN_AFTER_SECONDS goes in twice: as the attribute the script counts from, and as the
    // number visible until the script runs. With 3, a framed page shows 3, 2 and 1 for a second
    // each and then reports "dismissed". The button sends the same report, and the script's flag
    // lets just the first of the two through. Outside a frame the script hides the countdown line
    // and does not count. The script sends the payment report before it starts the countdown, so
    // the app learns the result before the dismissal.
    return fmt::format("<section class=\"sheet result {}\">\n<div class=\"mark\" aria-hidden=\"true\">{}</div>\n<h1>{}</h1>\n{}<p>{}</p>\n"
                       "<p class=\"returning\" data-tovra-return-after=\"{}\">Returning to the game in <span class=\"countdown\">{}</span> s&hellip;</p>\n"
                       "<button type=\"button\" class=\"button secondary\" data-tovra-dismiss>Return to the game</button>\n</section>\n{}",
                       paid ? "ok" : "failed", paid ? "&#10003;" : "&#10005;", paid ? "Payment complete" : "Payment declined", summary,
                       paid ? "Thank you! Your item is on its way to the game." : "Nothing was charged.", RETURN_AFTER_SECONDS,
                       RETURN_AFTER_SECONDS,
                       Report(paid ? "payment-success" : "payment-failure", id));
}

// Leaves the choice to the script: a click on a button sends an "optin" report whose value is the
// button's data-tovra-optin text, TOVRA_PAY or NATIVE_IAP. There is no form, so the server hears
// nothing of the choice and the page stays as it is. The two values are part of the message to the
// app, so rewording a title is free but changing a value is not.
Answer Pages::ChannelSelection()
{
    return Answer::Html(200,
                        Page("How would you like to pay?",
                             "<h1>How would you like to pay?</h1>\n<p class=\"lead\">Pick where this game's purchases are paid.</p>\n"
                             "<div class=\"choices\">\n"
                             "<button type=\"button\" class=\"choice\" data-tovra-optin=\"TOVRA_PAY\"><span class=\"choice-title\">"
                             "Pay on the web shop</span><span class=\"choice-text\">Tovra Pay, at the shop's prices</span>"
                             "<span class=\"choice-tag\">Bonus items</span></button>\n"
                             "<button type=\"button\" class=\"choice\" data-tovra-optin=\"NATIVE_IAP\"><span class=\"choice-title\">"
                             "Pay in the app store</span><span class=\"choice-text\">The store's own purchase sheet</span>"
                             "</button>\n</div>\n"));
}

Answer Pages::HelpVideo()
{
    // The std::string around the first literal is needed: HELP_CLIP is a plain character pointer,
    // and + cannot join it to a literal. The clip brings its own style and script, and that script
    // stands after the markup it looks up by id.
    return Answer::Html(200,
                        Page("Tovra in two minutes",
                             std::string("<h1>Tovra in two minutes</h1>\n"
                                         "<p class=\"lead\">Sign in on the Account tab, buy an item in the Store with Tovra Pay, and "
                                         "open the web shop already signed in.</p>\n<section class=\"sheet\">\n")
                                 + HELP_CLIP + "</section>\n"));
}

// The body behind the "/card.js" tag that Page writes at the end of each page.
Answer Pages::CardScript()
{
    Answer answer = Answer::Html(200, CARD_SCRIPT);
    // Answer::Html is used here for its status and body; the type is then overwritten, so that the
    // browser receives the text as JavaScript.
    answer.contentType = "text/javascript";
    return answer;
}

// Shows chosen request parameters back as a list, one entry per name in the order given. Each
// value sits in an element whose id is the parameter's name, so a test can find it directly. The
// values are escaped but the names are not, and they also serve as ids: pass fixed, distinct names
// without spaces.
Answer Pages::Echo(std::string_view title, const Loopback::Request& request, std::initializer_list<const char*> names)
{
    std::string content = fmt::format("<h1>{}</h1>\n<section class=\"sheet\">\n<dl class=\"facts\">\n", Escape(title));
    for (const char* name : names)
        content += fmt::format("<dt>{}</dt><dd id=\"{}\">{}</dd>\n", name, name, Escape(request.get_param_value(name)));
    content += "</dl>\n</section>\n";
    // `title` goes in unescaped because Page escapes it; the heading above needed its own Escape.
    // Passing an escaped title would turn "A & B" into a visible "A &amp; B" in the browser's tab.
    return Answer::Html(200, Page(title, content));
}

// Lists the whole catalogue, shows the "user" parameter as the signed-in player and offers the
// form that links the shop to the app. The items are for display: they have neither buttons nor
// links.
Answer Pages::Webshop(const Loopback::Request& request)
{
    std::string items;
    // The dollar sign is literal text and the braces after it are the placeholder, so a price of
    // "4.99" is shown as "$4.99". The configured currency plays no part here, unlike on the
    // checkout page. An empty catalogue gives an empty list.
    for (const auto& item : Catalogue::All())
        items += fmt::format("<li><div class=\"order-art\" aria-hidden=\"true\"></div><span class=\"item-name\">{}</span>"
                             "<span class=\"item-price\">${}</span></li>\n",
                             Escape(item.name), Escape(item.pricePerItem));
    // FRAMED_FIELD has to stand inside the form to be posted with it. In a frame the script sets
    // inputs named "framed" to "1", and LoginRoutes::LinkAccount then answers with the AppLink
    // page; otherwise it redirects to the app's URL. `items` is already HTML, escaped value by
    // value above, and goes in as it is.
    std::string content = fmt::format("<p class=\"eyebrow\">Web shop</p>\n<h1>Today's offers</h1>\n"
                                      "<p class=\"lead\">Bought here, delivered to your game.</p>\n"
                                      "<dl class=\"player\"><dt>Signed in as</dt><dd id=\"user\">{}</dd></dl>\n"
                                      "<ul class=\"items\">\n{}</ul>\n<section class=\"sheet\">\n<h2 class=\"item-name\">Play on more devices</h2>\n"
                                      "<p class=\"description\">Link this shop account to the game to get your purchases in the app.</p>\n"
                                      "<form method=\"post\" action=\"/webshop/link\">{}"
                                      "<button type=\"submit\" id=\"link-account\" class=\"button primary\">Link account</button></form>\n"
                                      "</section>\n",
                                      Escape(request.get_param_value("user")), items, FRAMED_FIELD);
    return Answer::Html(200, Page("Web shop", content));
}

// Hands `url` to the app in two ways: as a "deeplink" report, which the script posts to the
// framing window on load, and as a link the player can press. Escape keeps the URL inside its
// attribute but does not look at its scheme, so callers must pass a URL they built themselves, as
// LoginRoutes does.
Answer Pages::AppLink(const std::string& url)
{
    // Both uses start from the raw `url`, since Report escapes its own arguments. An "&" in the
    // URL is written as "&amp;" in the markup, and the browser turns it back when it follows the
    // link or the script reads the attribute.
    std::string content = fmt::format("<section class=\"sheet result ok\">\n<h1>Back to the app</h1>\n"
                                      "<p><a id=\"app-link\" href=\"{}\" class=\"button primary\">Open the app</a></p>\n</section>\n{}",
                                      Escape(url), Report("deeplink", url));
    return Answer::Html(200, Page("Back to the app", content));
}

// The answer to a checkout id the book does not hold. It carries no report element, so the script
// sends the app nothing when it loads.
Answer Pages::NotFound()
{
    return Answer::Html(404, Page("Not found", "<h1>Not found</h1>\n<p class=\"lead\">This page does not exist.</p>\n"));
}

// Replaces the five characters that can end text or a quoted attribute in HTML, so the result fits
// both, in single or double quotes; an unquoted attribute would still break at a space. Going
// character by character means the "&" of an entity just written is not escaped again: "<b>"
// becomes "&lt;b&gt;". A second call would do exactly that and give "&amp;lt;b&amp;gt;", so escape
// each value once, where it is inserted. UTF-8 text passes unchanged, as the bytes of its longer
// characters are never one of the five.
std::string Pages::Escape(std::string_view text)
{
    std::string escaped;
    // A lower bound: the string still grows when something is replaced, as a single quote turns
    // into five characters.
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

// Makes the hidden element that the script turns into one message to the app, with `type` and
// `value` as its fields. Both are escaped here, so pass them raw. The script collects these
// elements in document order when the page loads, so a page may hold several.
std::string Pages::Report(std::string_view type, std::string_view value)
{
    return fmt::format("<div hidden data-tovra-report=\"{}\" data-tovra-value=\"{}\"></div>\n", Escape(type), Escape(value));
}

// Puts a page's content into the common frame with the shop's style and bar. `title` is escaped
// here, but `content` is inserted as finished HTML, so whoever builds it must have escaped its
// values. The style and the content are passed as arguments and not joined to the format string:
// fmt does not parse arguments, so the braces of the CSS, or of a name a player typed, come out as
// they are.
std::string Pages::Page(std::string_view title, std::string_view content)
{
    // The script goes last, so the markup it reads is already parsed when it runs.
    return fmt::format("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>{} &middot; Tovra</title>\n"
                       "<style>{}</style></head>\n<body>\n<header class=\"shop-bar\"><span class=\"shop-logo\" aria-hidden=\"true\"></span>"
                       "<span class=\"shop-name\">Tovra</span><span class=\"shop-badge\">Sandbox</span></header>\n"
                       "<main class=\"shop-main\">\n{}</main>\n<script src=\"/card.js\"></script>\n</body></html>\n",
                       Escape(title), SHOP_STYLE, content);
}

} // namespace Tovra::Sandbox
