#pragma once

#include <tovra/engine/purchasing/ProductDefinition.h>
#include <tovra/engine/purchasing/ProductMetadata.h>

#include <string>

namespace Tovra::Engine {

/// A product the store knows, as read at initialization. Owned by the store controller's
/// ProductCollection; game code holds pointers and references to it, never copies it for use
/// with the controller.
struct Product {
    ProductDefinition definition;
    /// Whether the store sells it now; buying one that is not fails with ProductUnavailable.
    bool availableToPurchase = false;
    ProductMetadata metadata;
    /// The store's id of the latest transaction for this product; empty before the first one.
    std::string transactionId;
};

} // namespace Tovra::Engine
