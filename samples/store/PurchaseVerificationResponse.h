#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Samples {

/// One item of a verified order. Only its name is read from the answer: a field the store never
/// reads (a quantity sent as text, say) cannot fail a paid order, so the others keep their
/// defaults.
struct PurchaseItem {
    std::string id;
    std::string pricePerItem;
    std::int32_t quantity = 0;
    std::string imageUrl;
    std::string name;
    std::string description;
};

/// What was paid. The backend may send the values as JSON strings or numbers; both read as text.
struct PaymentSummary {
    /// Milliseconds since the Unix epoch (UTC), as decimal text.
    std::string timeMillis;
    std::string total;
    /// "0" or empty: no tax line.
    std::string tax;
};

/// The backend's answer for a checkout's order.
struct PurchaseVerificationResponse {
    std::string currency;
    std::optional<std::vector<PurchaseItem>> items;
    std::optional<PaymentSummary> paymentSummary;
};

TOVRA_JSON_RECORD(PurchaseItem, name)
TOVRA_JSON_RECORD(PaymentSummary, timeMillis, total, tax)
TOVRA_JSON_RECORD(PurchaseVerificationResponse, currency, items, paymentSummary)

} // namespace Tovra::Samples
