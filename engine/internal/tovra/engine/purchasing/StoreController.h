#pragma once

#include <tovra/engine/purchasing/ProductCollection.h>

#include <string>

namespace Tovra::Engine {

class PurchasingService;
struct Product;

/// The game's handle on an initialized store: the products and the purchase calls. Owned by
/// the PurchasingService; results come back through the StoreListener in a later frame.
class StoreController {
public:
    /// A controller for the service that owns it.
    explicit StoreController(PurchasingService& service);
    StoreController(const StoreController&) = delete;
    StoreController& operator=(const StoreController&) = delete;

    /// The products the store found (empty until initialization succeeded). Owned by the service.
    ProductCollection& Products();
    const ProductCollection& Products() const;

    /// Starts buying a product. The result arrives in a later frame as ProcessPurchase or
    /// OnPurchaseFailed; a null or unknown product fails with ProductUnavailable (null product),
    /// and any purchase before initialization succeeded fails with PurchasingUnavailable.
    /// Throws std::logic_error when no listener was ever registered (nobody to tell).
    void InitiatePurchase(Product* product);
    /// The same, by product id.
    void InitiatePurchase(const std::string& productId);
    /// Finishes a purchase its listener answered Pending (a consumable is used up). A product
    /// without an open purchase changes nothing and writes a warning.
    void ConfirmPendingPurchase(Product& product);

private:
    PurchasingService* service;
};

} // namespace Tovra::Engine
