#pragma once
// The shops' authored layouts, one file per shop: data/layout_toy_shop.json (the first shop, which also holds what
// the whole floor shares: the street, the player, the camera and the customers' spawn point) and
// data/layout_shoe_shop.json (a shop of its own, behind a barrier until bought). Each says where the shop's floor,
// walls, shelves, zones, stands and counter go, and how big the zones are. Units: scene units (metres), seconds, degrees; floor points are (x, z).
// The street and entrance lie at -z and the back wall at +z, so that the camera, behind the player at -z, looks
// toward +z and joystick up walks up the screen.
//
// Loading refuses malformed data with engine::DataError naming the file, the entry and the field (for example
// "layout_toy_shop.json: stands[1] \"ToyCrossStand\": field \"capacity\": expected a whole number in 2..40, got 0").
// Unknown keys are refused too (a typo must not silently leave a default in force); keys starting with '_' are notes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

#include "game/mechanics/types.h"

namespace level {

inline constexpr std::string_view kToyShopLayoutAddress = "layout_toy_shop";
inline constexpr std::string_view kShoeShopLayoutAddress = "layout_shoe_shop";

struct FloorRect {
  glm::vec2 min{0.0f};  // (x, z)
  glm::vec2 max{0.0f};
};

struct WallPlan {
  std::string name;
  glm::vec3 center{0.0f};  // of the wall's box
  glm::vec3 size{1.0f};    // each > 0
};

struct ShelfPlan {
  std::string name;
  Tovaro::Mechanics::BoxType boxType = Tovaro::Mechanics::BoxType::Toy;  // what its generator makes
  glm::vec2 position{0.0f};
  float rotationY = 0.0f;                 // degrees
  glm::vec3 size{3.0f, 0.6f, 1.0f};       // the body
  int capacity = 12;                      // boxes, 1..60
  int columns = 4, rows = 1, layers = 3;  // columns * rows * layers >= capacity
  glm::vec2 sendZoneOffset{0.0f, 1.5f};   // (sideways, forward) in the shelf's own frame
  glm::vec2 sendZoneSize{3.0f, 1.8f};     // (x, z) before the shelf's turn
};

struct StandPlan {
  std::string name;
  Tovaro::Mechanics::StandType shape = Tovaro::Mechanics::StandType::Circle;
  Tovaro::Mechanics::BoxType boxType = Tovaro::Mechanics::BoxType::Toy;
  glm::vec2 position{0.0f};
  float rotationY = 0.0f;  // a multiple of 90 degrees: goods are laid out along the world axes
  int capacity = 8;        // goods on display, 2..40
  float receiveZoneRadius = 2.0f;
  float sendZoneRadius = 2.0f;
  int addCustomerCount = 0;
};

struct CameraPlan {
  glm::vec3 offset{0.0f, 11.0f, -8.5f};
  glm::vec3 lookAtOffset{0.0f, 0.8f, 0.0f};
  float damping = 0.18f;       // seconds, 0..2
  float fieldOfView = 50.0f;   // vertical degrees, 20..90
};

// The cashier counter and what goes round it. Offsets are floor vectors [x, z] from the counter's position, in the
// world's axes (the counter is not turned).
struct CashierPlan {
  std::string name = "ToyCashier";
  glm::vec2 position{0.0f};
  glm::vec3 size{1.0f, 0.9f, 2.2f};           // the counter's body
  glm::vec2 payZoneOffset{-1.4f, 0.0f};       // where the head of the line pays
  glm::vec2 payZoneSize{1.4f, 1.4f};
  glm::vec2 cashierZoneOffset{1.4f, 0.0f};    // where whoever works the counter stands
  glm::vec2 cashierZoneSize{1.2f, 1.8f};
  glm::vec2 moneyStackOffset{1.0f, 2.4f};     // the money stack and the volume that collects it
  glm::vec2 moneyStackSize{1.8f, 1.8f};
  int moneyColumns = 3, moneyRows = 2;        // tokens per layer of the stack: columns along x, rows along z
  glm::vec2 lineStep{-1.1f, 0.0f};            // from one place in line to the next; exactly one of x, z non-zero
};

// An unlock zone: a priced patch of floor that sells one catalogue item (data/EconomyConfiguraion.json) and makes
// what the item stands for once paid. Kinds: Stand (the stand place named by `stand`, made at that place; the zone
// sits on it), Cashier (the counter, made at the counter's position; the zone sits there), CashierWorker (switches
// on the counter's hired cashier), ManagerRoom, Scenery (the zone only hides), Shop (opens a locked shop).
struct UnlockZonePlan {
  enum class Kind : uint8_t { Stand, Cashier, CashierWorker, ManagerRoom, Scenery, Shop };
  Kind kind = Kind::Stand;
  std::string item;         // the catalogue's INVENTORY_EXCHANGE_ITEM id; unique among the zones
  std::string stand;        // kind Stand: the stand place it makes
  glm::vec2 position{0.0f}; // floor point; Stand and Cashier zones take their place's position instead
  float rotationY = 0.0f;   // degrees, a multiple of 90 (what a zone makes takes its turn)
  glm::vec2 size{2.4f};     // the patch (x, z), 0.8..10 each
  bool useTutorial = false; // the tutorial's hint for this zone ends when it is bought
};

// The barrier that fills the opening of a locked shop's wall; it rises to yEndPos and switches off when the shop
// is bought (and is off at once at every later start).
struct BarrierPlan {
  std::string name = "ShopBarrier";
  glm::vec3 center{0.0f};  // of the barrier's box, world
  glm::vec3 size{1.0f};    // each > 0
  float yEndPos = 4.5f;    // world height of its centre once risen, scene units, -50..50
  float duration = 1.2f;   // seconds of the rise, 0..10
};

// The customer spawner of the shop.
struct CustomerSpawnPlan {
  float createTime = 4.0f;  // seconds between two spawn attempts, 0.1..120
  int total = 4;            // customers alive at once before the stands add theirs, 0..50
  float xpos = -10.5f;      // x where every customer appears (the street's z comes from customerSpawnPoint)
};

// One shop's layout. The floor-wide parts (street, player, camera, customerSpawnPoint) are only read from the first
// shop's file; a later shop's file may not give them.
struct ToyShopLayout {
  std::string file;  // where it was read from (for messages)
  std::string shopName = "ToyShop";  // the shop's scene object
  ShopType shopType = ShopType::Toy;  // which staff upgrades (office) serve it
  std::string sign = "TOY SHOP";     // written on its back wall
  FloorRect shopFloor;
  float tileSize = 2.0f;
  FloorRect street;
  glm::vec2 shopZoneCenter{0.0f}, shopZoneSize{1.0f};
  std::vector<WallPlan> walls;
  std::vector<glm::vec3> lamps;
  ShelfPlan shelf;               // the first of `shelves`
  std::vector<ShelfPlan> shelves;  // every box shelf with its generator, at least one
  bool hasTrash = true;
  glm::vec2 trashPosition{0.0f}, trashSize{1.5f};
  std::vector<StandPlan> stands;
  glm::vec2 playerPosition{0.0f};
  float playerRotationY = 0.0f;
  CameraPlan camera;
  glm::vec2 customerSpawnPoint{0.0f};
  // Both optional: a layout without them has no counter (and so no customers).
  bool hasCashier = false;
  CashierPlan cashier;
  CustomerSpawnPlan customers;
  // Optional: what the player buys piece by piece. A stand place or a counter named by a zone is not placed at the
  // start; its zone makes it when bought (and again at every start once owned).
  std::vector<UnlockZonePlan> unlockZones;
  // The staff: where hired workers appear, the shop's upgrade area (its staff dialog) and the player's own one.
  glm::vec2 workerSpawnPoint{-13.0f, 8.5f};
  glm::vec2 storageUpgradePosition{-17.0f, -6.0f};
  glm::vec2 playerUpgradePosition{-18.0f, 1.0f};
  glm::vec2 upgradeZoneSize{2.4f, 2.4f};
  bool hasPlayerUpgrade = true;  // the player's own upgrade area is in this shop (one on the floor)
  // Optional: a locked shop. Its floor, walls and sign show from the start, everything else (shelves, zones, counter,
  // customers, staff) waits until its Shop zone is bought.
  bool hasBarrier = false;
  BarrierPlan barrier;
  // The stand place sold by a zone, by name; null when none.
  const UnlockZonePlan* ZoneOfStand(const std::string& standName) const;
  const UnlockZonePlan* ZoneOfKind(UnlockZonePlan::Kind kind) const;
};

using ShopLayout = ToyShopLayout;

// Reads and checks the first shop's layout at a data address (engine::Assets). Throws engine::DataError.
ToyShopLayout LoadToyShopLayout(std::string_view address = kToyShopLayoutAddress);
// The same from parsed JSON; `file` names the source in messages.
ToyShopLayout ParseToyShopLayout(const nlohmann::json& root, const std::string& file);
// A later shop's layout: the floor-wide keys are refused (they belong to the first shop), the shop's own are read
// as for the first. Throws engine::DataError.
ShopLayout LoadShopLayout(std::string_view address);
ShopLayout ParseShopLayout(const nlohmann::json& root, const std::string& file);
// The whole floor: the toy shop (first) and the shoe shop. Throws engine::DataError.
std::vector<ShopLayout> LoadFloorLayouts();

// Floor point (x, z) to a world point at height y.
inline glm::vec3 OnFloor(glm::vec2 p, float y = 0.0f) { return {p.x, y, p.y}; }

}  // namespace level
