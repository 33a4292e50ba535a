#pragma once

#include <tovra/core/TovraCheckout.h>

namespace Tovra::Samples::StandIn {

/// The one item the demo sells, both in its console walkthrough and in the card: a fresh copy
/// for the caller to send.
inline Core::TovraCheckout::CheckoutItemData DemoItem()
{
    Core::TovraCheckout::CheckoutItemData item;
    item.id = "barrel_of_potions";
    item.pricePerItem = "4.99";
    item.quantity = 1;
    item.name = "Barrel of Potions";
    item.description = "25 potions of healing";
    return item;
}

} // namespace Tovra::Samples::StandIn
