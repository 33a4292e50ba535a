#pragma once

#include "CheckoutItem.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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

/// The checkouts created, in memory, safe to use from any handler thread. Ids are "chk_" and
/// 24 random hex digits, so one cannot be guessed from another.
///
/// At most `capacity` are kept: a new one beyond it makes room by forgetting the checkout paid
/// longest ago, or, when none is paid, the oldest one (abandoned long since), so a sandbox under
/// load for days keeps a bounded memory. A forgotten checkout reads as unknown.
class CheckoutBook {
public:
    explicit CheckoutBook(std::size_t capacity = 10000);

    /// Records a new unpaid checkout and returns its id.
    std::string Create(std::string userId, CheckoutItem item, std::int64_t priceCents);
    /// Marks a checkout paid now (a second payment keeps the first time). False for an unknown id.
    bool MarkPaid(const std::string& id);
    /// A copy of the checkout, or nothing for an unknown id.
    std::optional<Checkout> Find(const std::string& id) const;
    /// The ids kept, oldest first.
    std::vector<std::string> Ids() const;

private:
    struct Entry {
        Checkout checkout;
        std::list<std::string>::iterator created;
        std::list<std::string>::iterator paid; ///< into `paidOrder` once paid
    };

    void MakeRoom();

    std::size_t capacity;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Entry> checkouts;
    std::list<std::string> createdOrder;
    std::list<std::string> paidOrder;
};

} // namespace Tovra::Sandbox
