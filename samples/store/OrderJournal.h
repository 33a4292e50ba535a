#pragma once

#include "store/OrderEntry.h"

#include <tovra/engine/storage/StoreFile.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace Tovra::Samples {

/// The store's record of the checkouts it opened a card for, so that a paid order survives the
/// app being killed, a lost network or a store closed mid-purchase: an entry is written before
/// the card opens and stays open until its order is judged, paid (and granted) or not paid.
/// Judged entries are kept a week for the record, at most KEEP_JUDGED of them, then dropped.
///
/// The file is JSON, written whole through the engine's crash-safe store file:
///
///   {"version":1,"orders":[{"checkoutId":"chk_1","itemId":"battle_pass","userId":"guest_0a1b2c3d",
///     "created":1767268800000,"state":"open","judged":0}]}
///
/// with "state" one of "open", "paid" and "notPaid". A file that is not JSON is moved aside and
/// the journal starts empty; one with entries it cannot read is moved aside too, and the entries
/// it could read are kept and written anew. Main thread only; one journal per file.
class OrderJournal {
public:
    /// How long a judged entry is kept.
    static constexpr std::int64_t KEEP_JUDGED_MILLIS = 7LL * 24 * 3600 * 1000;
    /// The most judged entries kept; the oldest judged go first.
    static constexpr std::size_t KEEP_JUDGED = 100;

    /// Loads the file (none: an empty journal) and drops what is past keeping as of `nowMillis`.
    /// Never throws for a bad file (see the class comment).
    OrderJournal(std::filesystem::path file, std::int64_t nowMillis);

    /// Whether a checkout id can name an order: not empty, and not "." or "..", which would name
    /// the order path's own folder or its parent.
    static bool IsOrderId(std::string_view checkoutId);

    /// Every entry, oldest first. Changing the journal may move them.
    const std::vector<OrderEntry>& Entries() const { return entries; }
    /// The entry of a checkout, or null (valid until the journal changes).
    const OrderEntry* Find(std::string_view checkoutId) const;
    /// How many entries are open.
    std::size_t OpenCount() const;

    /// Records a new open entry and saves. An id already recorded, or one that is no order id,
    /// changes nothing. Throws StorageError when saving fails: the entry stays in memory and is
    /// written with the next save.
    void Add(OrderEntry entry);

    /// Judges an entry that is open (or, to Paid, one judged not paid), as of `nowMillis`, and
    /// saves. For a Paid verdict `grant` runs once the new file is on disk and just before it
    /// replaces the old one, so a process killed between the two can only grant the order again
    /// at its next verification, never miss it. Returns false, running nothing, for an unknown
    /// id or one already judged so.
    ///
    /// What `grant` throws goes on to the caller with the entry still open (it will be offered
    /// again). A StorageError means the file could not be written: `grant` has run all the same
    /// (a full disk must not keep a paid order from the player) and the entry is judged in
    /// memory, to be written with the next save.
    bool Judge(std::string_view checkoutId, OrderState verdict, std::int64_t nowMillis, const std::function<void()>& grant = {});

private:
    void Load(std::int64_t nowMillis);
    /// Drops judged entries past keeping; whether any went.
    bool Prune(std::int64_t nowMillis);
    void Save(const std::function<void()>& beforeReplace = {});
    OrderEntry* FindEntry(std::string_view checkoutId);

    Engine::StoreFile file;
    std::vector<OrderEntry> entries;
    /// Counts changes, so a save that a grant changed the journal under is followed by another.
    std::size_t changes = 0;
};

} // namespace Tovra::Samples
