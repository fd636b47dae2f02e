#pragma once
// The toy shop's customers, cashier counter and money: their object templates (three customer looks, the shopping
// bag, the 50-money token, the happy and sad faces, the "+" feedback text) and the placement of the counter with its
// pay zone, cashier zone, line and money stack, the customer spawner, the navigation mesh the customers walk on, the
// money counter of the HUD and the feedback manager.
//
// Sizes (scene units): customers are 1.6 tall with a footprint radius of 0.3 and walk on the navmesh (agent radius
// 0.3); bags are 0.4 x 0.45 x 0.2; a token (a banknote stack) is 0.5 x 0.1 x 0.26.
#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "game/mechanics/stations.h"
#include "level/layout.h"

namespace engine {
class SceneObject;
class World;
}  // namespace engine

struct CashierData;

namespace level {

inline constexpr std::array<std::string_view, 3> kCustomerTemplates = {"CustomerRed", "CustomerGreen",
                                                                        "CustomerPurple"};
inline constexpr std::string_view kBagTemplate = "ShoppingBag";
inline constexpr std::string_view kMoneyTokenTemplate = "MoneyToken";
inline constexpr std::string_view kHappyFaceTemplate = "HappyFace";
inline constexpr std::string_view kSadFaceTemplate = "SadFace";
inline constexpr std::string_view kCollectFeedbackTemplate = "TokenCollectFeedback";
inline constexpr int kTokenValue = 50;  // money per token (the "+" text shows 50 per token too)

// Registers every template above (idempotent).
void RegisterShopActorTemplates();

// The scene model's factories for the templates above.
void FillActorFactories();


// The navmesh: every shop's floor, the street (the first shop's) and each locked shop's opening, cut by the walls,
// the shelves, the stands and the counters. Builds it. The barrier in an opening is no part of the mesh: its
// collider blocks while it stands, and once it is up the opening lets anyone through.
void BuildNavigation(engine::World& w, std::span<const ToyShopLayout* const> shops);
inline void BuildNavigation(engine::World& w, const ToyShopLayout& L) {
  const ToyShopLayout* one[] = {&L};
  BuildNavigation(w, one);
}

// The counter as unlocked, initialised for the shop (which is then ready to take customers).
void BuildCashier(engine::World& w, const ToyShopLayout& L, Shop* shop);

// The counter's template (what MarketModel.cashierFactory copies for a cashier unlock zone): the counter of `plan`
// built at the origin, not yet given to a shop; the zone moves it into place. Re-registering replaces it. A second
// shop's counter registers under a name of its own (its zone then has a factory of its own).
inline constexpr std::string_view kCashierTemplate = "CashierCounter";
void RegisterCashierTemplate(const CashierPlan& plan, std::string_view name = kCashierTemplate);

// The shop's customer spawner (started by Shop::Initialized).
void BuildCustomerSpawner(engine::World& w, const ToyShopLayout& L, Shop* shop);

// The money counter at the top of the HUD and the feedback manager that puts "+" texts on it.
void BuildMoneyHud(engine::World& w, engine::SceneObject* canvas);

}  // namespace level
