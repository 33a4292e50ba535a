/*
 * Holds the store's orders in memory and, on each save, writes the whole list to one JSON file.
 * Construction loads that file, leaves out entries it cannot read and prunes old judged ones; Add
 * enters an open order, and Judge gives it a verdict and runs the purchase grant as part of the
 * save. Orders are found by checkout id, which occurs once in the list. Add, Judge and Prune raise
 * a shared change counter, from which Judge learns whether a grant altered the journal meanwhile.
 */
#include "store/OrderJournal.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/storage/StorageError.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace Tovra::Samples {

namespace {

// Save writes this number and Load requires it, so raising it makes Load move existing files aside
// instead of reading them.
constexpr int VERSION = 1;

// These words are the file format: if one is renamed, ReadEntry rejects stored entries that carry
// the old word.
const char* StateName(OrderState state)
{
    switch (state) {
    case OrderState::Open: return "open";
    case OrderState::Paid: return "paid";
    case OrderState::NotPaid: return "notPaid";
    }
    return "open";
}

// Searching through StateName keeps reading and writing in step. A new state must also join this
// list, or its entries will not load.
std::optional<OrderState> StateNamed(const std::string& name)
{
    for (OrderState state : {OrderState::Open, OrderState::Paid, OrderState::NotPaid})
        if (name == StateName(state)) return state;
    return std::nullopt;
}

// An entry as written, or nothing when a member is missing or of the wrong kind.
std::optional<OrderEntry> ReadEntry(const nlohmann::ordered_json& value)
{
    if (!value.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> const std::string* {
        auto found = value.find(key);
        return found != value.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
    };
    // Fractional numbers are refused, even 12.0, so a time is never silently truncated.
    auto number = [&](const char* key) -> std::optional<std::int64_t> {
        auto found = value.find(key);
        if (found == value.end() || !found->is_number_integer()) return std::nullopt;
        return found->get<std::int64_t>();
    };
    const std::string* checkoutId = text("checkoutId");
    const std::string* itemId = text("itemId");
    const std::string* userId = text("userId");
    const std::string* state = text("state");
    auto created = number("created");
    auto judged = number("judged");
    if (!checkoutId || !itemId || !userId || !state || !created || !judged || !OrderJournal::IsOrderId(*checkoutId)) return std::nullopt;
    auto known = StateNamed(*state);
    if (!known) return std::nullopt;
    return OrderEntry{*checkoutId, *itemId, *userId, *created, *known, *judged};
}

} // namespace

OrderJournal::OrderJournal(std::filesystem::path path, std::int64_t nowMillis)
    : file(std::move(path), "Order journal")
{
    Load(nowMillis);
}

bool OrderJournal::IsOrderId(std::string_view checkoutId) { return !checkoutId.empty() && checkoutId != "." && checkoutId != ".."; }

void OrderJournal::Load(std::int64_t nowMillis)
{
    auto document = file.Load();
    if (!document) return;
    // A document that is not an object gives end() for both members, so the one test below covers
    // a wrong root, a missing member and a wrong version.
    auto orders = document->is_object() ? document->find("orders") : document->end();
    auto version = document->is_object() ? document->find("version") : document->end();
    if (orders == document->end() || !orders->is_array() || version == document->end() || *version != VERSION) {
        file.MoveAside("not an order journal of version 1");
        return;
    }
    std::size_t unreadable = 0;
    for (const auto& value : *orders) {
        auto entry = ReadEntry(value);
        // A repeated checkout id counts as unreadable and the first entry wins. Of 5 orders where
        // one lacks "judged" and another repeats an id, 3 are kept and 2 are counted.
        if (!entry || Find(entry->checkoutId)) {
            ++unreadable;
            continue;
        }
        entries.push_back(std::move(*entry));
    }
    bool dropped = Prune(nowMillis);
    if (unreadable) {
        // The file keeps what could not be read for a person to look at; the rest goes on.
        file.MoveAside(fmt::format("{} of its {} entries could not be read", unreadable, orders->size()));
        dropped = true;
    }
    if (!dropped) return;
    try {
        Save();
    } catch (const Engine::StorageError& e) {
        Engine::Log::Error(std::string("[Tovra] Could not save the order journal: ") + e.what());
    }
}

// A linear search. The pointer leads into the vector, so adding or erasing entries can invalidate
// it.
const OrderEntry* OrderJournal::Find(std::string_view checkoutId) const
{
    auto found = std::find_if(entries.begin(), entries.end(), [&](const OrderEntry& entry) { return entry.checkoutId == checkoutId; });
    return found == entries.end() ? nullptr : &*found;
}

OrderEntry* OrderJournal::FindEntry(std::string_view checkoutId) { return const_cast<OrderEntry*>(std::as_const(*this).Find(checkoutId)); }

std::size_t OrderJournal::OpenCount() const
{
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const OrderEntry& entry) { return entry.state == OrderState::Open; }));
}

// An unusable or already known id is ignored without an error. If Save throws, the entry still
// stays in memory and goes out with the next successful save.
void OrderJournal::Add(OrderEntry entry)
{
    if (!IsOrderId(entry.checkoutId) || Find(entry.checkoutId)) return;
    entry.state = OrderState::Open;
    entry.judgedMillis = 0;
    entries.push_back(std::move(entry));
    ++changes;
    Save();
}

bool OrderJournal::Judge(std::string_view checkoutId, OrderState verdict, std::int64_t nowMillis, const std::function<void()>& grant)
{
    OrderEntry* entry = FindEntry(checkoutId);
    // Paid is final, so a second paid verdict returns false without running the grant again.
    // NotPaid is not: a payment read later can still turn it into Paid.
    if (!entry || verdict == OrderState::Open || entry->state == verdict || entry->state == OrderState::Paid) return false;
    // Copies, because a grant that adds or prunes entries can leave the entry pointer dangling.
    const OrderEntry before = *entry;
    const std::string id = entry->checkoutId;
    entry->state = verdict;
    entry->judgedMillis = nowMillis;
    ++changes;
    const bool paid = verdict == OrderState::Paid;
    bool granted = false;
    // A grant may change the journal (a handler that buys again): entries are found anew after it.
    auto runGrant = [&] {
        if (paid && grant) grant();
        granted = true;
    };
    // Puts back the earlier state, which may be NotPaid as well as Open. Raising the counter tells
    // an enclosing Judge, whose grant led here, to save again.
    auto reopen = [&] {
        if (OrderEntry* again = FindEntry(id)) *again = before;
        ++changes;
    };
    try {
        // Save builds its document before the grant runs, so an order the grant adds is missing
        // from it. A counter that moved from, say, 7 to 8 reveals this, and the second Save writes
        // the full list.
        const std::size_t ours = changes;
        Save(runGrant);
        if (changes != ours) Save();
    } catch (const Engine::StorageError&) {
        // Storage failed before the grant completed, so the grant runs here and the verdict stands
        // in memory; the caller still gets the storage error.
        if (!granted) {
            try {
                runGrant();
            } catch (...) {
                reopen();
                throw;
            }
        }
        throw;
    } catch (...) {
        // An error from the grant itself undoes the verdict, so the order can be judged again.
        if (!granted) reopen();
        throw;
    }
    if (Prune(nowMillis)) Save();
    return true;
}

bool OrderJournal::Prune(std::int64_t nowMillis)
{
    const std::size_t before = entries.size();
    // Open orders are never dropped, whatever their age. If the device clock was set back, the
    // difference is negative and the entry stays.
    std::erase_if(entries, [&](const OrderEntry& entry) {
        return entry.state != OrderState::Open && nowMillis - entry.judgedMillis > KEEP_JUDGED_MILLIS;
    });
    std::size_t judged = entries.size() - OpenCount();
    // Entries are in creation order; the oldest judged go first.
    for (auto it = entries.begin(); judged > KEEP_JUDGED && it != entries.end();) {
        if (it->state == OrderState::Open) {
            ++it;
            continue;
        }
        it = entries.erase(it);
        --judged;
    }
    if (entries.size() == before) return false;
    ++changes;
    return true;
}

void OrderJournal::Save(const std::function<void()>& beforeReplace)
{
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    for (const OrderEntry& entry : entries) {
        // Each inner pair begins with a string, so the library builds an object from the braces.
        // The member names must match those ReadEntry looks up.
        orders.push_back({{"checkoutId", entry.checkoutId},
                          {"itemId", entry.itemId},
                          {"userId", entry.userId},
                          {"created", entry.createdMillis},
                          {"state", StateName(entry.state)},
                          {"judged", entry.judgedMillis}});
    }
    nlohmann::ordered_json document = {{"version", VERSION}, {"orders", std::move(orders)}};
    if (beforeReplace) file.Save(document, beforeReplace);
    else file.Save(document);
}

} // namespace Tovra::Samples
