#pragma once

#include "CheckoutItem.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Sandbox {

/// A checkout the sandbox handed out a link for.
struct Checkout {
    std::string id;
    std::string userId;
    CheckoutItem item;
    std::int64_t priceCents = 0; ///< pricePerItem in cents, for the order's total
    bool paid = false;
    std::int64_t paidAtMillis = 0; ///< Unix milliseconds of the (first) payment
};

/// Every checkout created so far, in memory, safe to use from any handler thread. Ids are
/// "chk_" and 24 random hex digits, so one cannot be guessed from another.
class CheckoutBook {
public:
    /// Records a new unpaid checkout and returns its id.
    std::string Create(std::string userId, CheckoutItem item, std::int64_t priceCents);
    /// Marks a checkout paid now (a second payment keeps the first time). False for an unknown id.
    bool MarkPaid(const std::string& id);
    /// A copy of the checkout, or nothing for an unknown id.
    std::optional<Checkout> Find(const std::string& id) const;
    /// The ids, oldest first.
    std::vector<std::string> Ids() const;

private:
    mutable std::mutex mutex;
    std::map<std::string, Checkout> checkouts;
    std::vector<std::string> order;
};

} // namespace Tovra::Sandbox
