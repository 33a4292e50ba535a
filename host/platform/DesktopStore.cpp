/*
 * Loads the purchasing service with a fixed table of product ids and display prices, then copies
 * two switches onto it from the settings.
 */
#include "platform/DesktopStore.h"

#include <tovra/engine/core/Settings.h>
#include <tovra/engine/purchasing/PurchasingService.h>

#include <utility>

namespace Tovra::Host {

void DesktopStore::Configure(Engine::PurchasingService& service, const Engine::Settings& settings)
{
    constexpr std::pair<const char*, const char*> PRODUCTS[] = {
        {"fistful_of_potions", "$0.99"},
        {"barrel_of_potions", "$4.99"},
        {"battle_pass", "$9.99"},
        {"small_resource_shipment_1", "$2.99"},
    };
    for (const auto& [id, price] : PRODUCTS) service.SetStoreProduct(id, price);
    // The products are registered whatever these switches say, so an unavailable store still has
    // its full price list.
    service.SetAvailable(settings.GetBool("purchasing.available", true));
    service.SetAppKnown(settings.GetBool("purchasing.app_known", true));
}

} // namespace Tovra::Host
