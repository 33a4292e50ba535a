#pragma once

#include "Answer.h"

#include <httplib.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace Tovra::Sandbox {

class CheckoutBook;

/// The shop's web pages, minimal: a checkout page with a Pay form, its "Payment complete" page,
/// and the loyalty, cart and web shop pages that echo their query. Every value from a request
/// is HTML-escaped before it reaches a page.
class Pages {
public:
    /// Pages over `checkouts`, which must outlive them.
    explicit Pages(CheckoutBook& checkouts);

    /// The checkout page for `id`, or a 404 page for an unknown id.
    Answer Checkout(const std::string& id) const;
    /// Pays checkout `id` and answers "Payment complete", or a 404 page for an unknown id.
    Answer Pay(const std::string& id) const;
    /// A page titled `title` listing the query parameters `names` of `request`.
    static Answer Echo(std::string_view title, const httplib::Request& request, std::initializer_list<const char*> names);
    /// The page for anything else.
    static Answer NotFound();
    /// `text` safe to place in HTML text and quoted attribute values.
    static std::string Escape(std::string_view text);

private:
    static std::string Page(std::string_view title, std::string_view content);

    CheckoutBook& checkouts;
};

} // namespace Tovra::Sandbox
