#include <tovra/engine/purchasing/StoreController.h>

#include <tovra/engine/purchasing/PurchasingService.h>

namespace Tovra::Engine {

StoreController::StoreController(PurchasingService& owner)
    : service(&owner)
{}

ProductCollection& StoreController::Products() { return service->products; }

const ProductCollection& StoreController::Products() const { return service->products; }

void StoreController::InitiatePurchase(Product* product)
{
    // No product is treated as an id the store does not know, so the game still hears back.
    service->Purchase(product ? product->definition.id : std::string());
}

void StoreController::InitiatePurchase(const std::string& productId) { service->Purchase(productId); }

void StoreController::ConfirmPendingPurchase(Product& product) { service->ConfirmPending(product.definition.id); }

} // namespace Tovra::Engine
