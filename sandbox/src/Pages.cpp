#include "Pages.h"

#include "CheckoutBook.h"

#include <fmt/format.h>

namespace Tovra::Sandbox {

Pages::Pages(CheckoutBook& checkouts)
    : checkouts(checkouts)
{
}

Answer Pages::Checkout(const std::string& id) const
{
    auto checkout = checkouts.Find(id);
    if (!checkout) return NotFound();
    const auto& item = checkout->item;
    std::string content = fmt::format(
        "<h1>{}</h1>\n<p class=\"description\">{}</p>\n<p class=\"price\">{} &times; {}</p>\n",
        Escape(item.name), Escape(item.description), Escape(item.pricePerItem), item.quantity);
    if (checkout->paid)
        content += "<p class=\"status\">Paid</p>\n";
    else
        content += fmt::format("<form method=\"post\" action=\"/checkout/{}/pay\"><button type=\"submit\">Pay</button></form>\n",
                               Escape(checkout->id));
    return Answer::Html(200, Page("Checkout", content));
}

Answer Pages::Pay(const std::string& id) const
{
    if (!checkouts.MarkPaid(id)) return NotFound();
    return Answer::Html(200, Page("Payment complete", "<h1>Payment complete</h1>\n<p>You can close this page.</p>\n"));
}

Answer Pages::Echo(std::string_view title, const httplib::Request& request, std::initializer_list<const char*> names)
{
    std::string content = fmt::format("<h1>{}</h1>\n<dl>\n", Escape(title));
    for (const char* name : names)
        content += fmt::format("<dt>{}</dt><dd id=\"{}\">{}</dd>\n", name, name, Escape(request.get_param_value(name)));
    content += "</dl>\n";
    return Answer::Html(200, Page(title, content));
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

std::string Pages::Page(std::string_view title, std::string_view content)
{
    return fmt::format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{}</title></head>\n<body>\n{}</body></html>\n",
                       Escape(title), content);
}

} // namespace Tovra::Sandbox
