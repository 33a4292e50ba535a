#pragma once

#include <cstdint>
#include <string>

namespace Tovra::Samples {

/// Where an order of the journal stands.
enum class OrderState {
    /// The card was opened for it and no answer has judged it yet.
    Open,
    /// Read as paid, and handed to the purchase handlers.
    Paid,
    /// Still not paid once its checkout could no longer be paid.
    NotPaid,
};

/// One checkout the store opened a card for, as the order journal keeps it.
struct OrderEntry {
    std::string checkoutId;
    /// The catalogue id of the item bought: what the purchase handlers are told.
    std::string itemId;
    /// The player it was bought for (a made-up guest id when nobody was signed in).
    std::string userId;
    /// When the checkout link was created, Unix milliseconds of the device's clock.
    std::int64_t createdMillis = 0;
    OrderState state = OrderState::Open;
    /// When it was judged (0 while open).
    std::int64_t judgedMillis = 0;
};

} // namespace Tovra::Samples
