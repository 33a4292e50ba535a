#include "CheckoutBook.h"

#include "Codec.h"

#include <chrono>

namespace Tovra::Sandbox {

std::string CheckoutBook::Create(std::string userId, CheckoutItem item, std::int64_t priceCents)
{
    std::string id = "chk_" + Codec::RandomHex(12);
    std::lock_guard lock(mutex);
    checkouts.emplace(id, Checkout{id, std::move(userId), std::move(item), priceCents, false, 0});
    order.push_back(id);
    return id;
}

bool CheckoutBook::MarkPaid(const std::string& id)
{
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::lock_guard lock(mutex);
    auto found = checkouts.find(id);
    if (found == checkouts.end()) return false;
    if (!found->second.paid) {
        found->second.paid = true;
        found->second.paidAtMillis = now.count();
    }
    return true;
}

std::optional<Checkout> CheckoutBook::Find(const std::string& id) const
{
    std::lock_guard lock(mutex);
    auto found = checkouts.find(id);
    if (found == checkouts.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> CheckoutBook::Ids() const
{
    std::lock_guard lock(mutex);
    return order;
}

} // namespace Tovra::Sandbox
