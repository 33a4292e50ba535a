/*
 * Holds checkouts in a map by id, beside two lists of ids in order of creation and of payment.
 * Each map entry keeps its iterators into those lists, so a checkout can leave the middle of a
 * list without a search. The map and both lists must change together under the mutex.
 */
#include "CheckoutBook.h"

#include "Codec.h"

#include <algorithm>
#include <chrono>

namespace Tovra::Sandbox {

CheckoutBook::CheckoutBook(std::size_t capacity)
    : capacity(std::max<std::size_t>(capacity, 1))
{}

std::string CheckoutBook::Create(std::string userId, CheckoutItem item, std::int64_t priceCents)
{
    std::string id = "chk_" + Codec::RandomHex(12);
    std::lock_guard lock(mutex);
    // MakeRoom expects the mutex to be held and at least one checkout to exist, which a capacity
    // of 1 or more ensures.
    if (checkouts.size() >= capacity) MakeRoom();
    auto created = createdOrder.insert(createdOrder.end(), id);
    checkouts.emplace(id, Entry{Checkout{id, std::move(userId), std::move(item), priceCents, false, 0}, created, paidOrder.end()});
    return id;
}

void CheckoutBook::MakeRoom()
{
    // With A, B and C created in that order and only B paid, B goes first although A is older.
    // This reference points into a list node erased below, so it must not be used after the
    // lookup.
    const std::string& id = paidOrder.empty() ? createdOrder.front() : paidOrder.front();
    auto found = checkouts.find(id);
    if (found->second.checkout.paid) paidOrder.erase(found->second.paid);
    createdOrder.erase(found->second.created);
    checkouts.erase(found);
}

bool CheckoutBook::MarkPaid(const std::string& id)
{
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::lock_guard lock(mutex);
    auto found = checkouts.find(id);
    if (found == checkouts.end()) return false;
    auto& checkout = found->second.checkout;
    if (!checkout.paid) {
        checkout.paid = true;
        checkout.paidAtMillis = now.count();
        found->second.paid = paidOrder.insert(paidOrder.end(), id);
    }
    return true;
}

std::optional<Checkout> CheckoutBook::Find(const std::string& id) const
{
    std::lock_guard lock(mutex);
    auto found = checkouts.find(id);
    if (found == checkouts.end()) return std::nullopt;
    return found->second.checkout;
}

std::vector<std::string> CheckoutBook::Ids() const
{
    std::lock_guard lock(mutex);
    return {createdOrder.begin(), createdOrder.end()};
}

} // namespace Tovra::Sandbox
