/*
 * Holds a fixed table of products and turns its rows into checkout items on request. Both lookups
 * build fresh items, so callers may change what they get without touching the table.
 */
#include "Catalogue.h"

#include <array>

namespace Tovra::Sandbox {

namespace {

struct Product {
    const char* id;
    const char* price;
    const char* name;
    const char* description;
};

// Row order is the order All returns. Prices are decimal text, which Item passes on unconverted.
constexpr std::array<Product, 4> PRODUCTS{{
    {"fistful_of_potions", "0.99", "Fistful of Potions", "A handful of healing potions for the road."},
    {"barrel_of_potions", "4.99", "Barrel of Potions", "A whole barrel of healing potions."},
    {"battle_pass", "9.99", "Battle Pass", "A season of extra rewards."},
    {"small_resource_shipment_1", "2.99", "Resource Shipment", "A small shipment of building resources."},
}};

CheckoutItem Item(const Product& product) { return CheckoutItem{product.id, product.price, 1, "", product.name, product.description}; }

} // namespace

std::optional<CheckoutItem> Catalogue::Find(std::string_view itemId)
{
    // The match is exact and case-sensitive: "battle_pass" is found, "Battle_Pass" gives nothing.
    for (const auto& product : PRODUCTS)
        if (itemId == product.id) return Item(product);
    return std::nullopt;
}

std::vector<CheckoutItem> Catalogue::All()
{
    std::vector<CheckoutItem> items;
    for (const auto& product : PRODUCTS) items.push_back(Item(product));
    return items;
}

} // namespace Tovra::Sandbox
