// The toy shop's authored layout: the shipped file loads into a coherent floor, and malformed files are refused
// with a message that names the file, the entry and the field.
#include "level/layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "fixtures/temp_dir.h"

namespace level {
namespace {

using nlohmann::json;
using Tovaro::Mechanics::StandType;

bool InsideRect(glm::vec2 p, glm::vec2 center, glm::vec2 size) {
  return std::abs(p.x - center.x) <= size.x * 0.5f && std::abs(p.y - center.y) <= size.y * 0.5f;
}

TEST(ToyShopLayout, ShippedFileBuildsACoherentFloor) {
  const ToyShopLayout L = LoadToyShopLayout();
  EXPECT_NE(L.file.find("layout_toy_shop.json"), std::string::npos);

  // The toy shop has a stand place of every shape.
  ASSERT_EQ(L.stands.size(), 4u);
  EXPECT_EQ(L.stands[0].shape, StandType::Circle);
  EXPECT_EQ(L.stands[1].shape, StandType::Cross);
  EXPECT_EQ(L.stands[2].shape, StandType::StraightXMode);
  EXPECT_EQ(L.stands[3].shape, StandType::StraightZMode);

  // The camera sits behind the player at -z and looks toward +z: the entrance and street lie at -z, the shelf at +z.
  EXPECT_LT(L.camera.offset.z, 0.0f);
  EXPECT_GT(L.camera.offset.y, 0.0f);
  EXPECT_LT(L.street.max.y, L.shelf.position.y);
  EXPECT_LE(L.street.max.y, L.shopFloor.min.y);
  EXPECT_GT(L.shelf.position.y, L.playerPosition.y);

  // Everything the player works with is on the shop floor (inside the shop zone), and the player starts there.
  for (const StandPlan& s : L.stands) {
    EXPECT_TRUE(InsideRect(s.position + glm::vec2(s.receiveZoneRadius, s.receiveZoneRadius), L.shopZoneCenter,
                           L.shopZoneSize)) << s.name;
    EXPECT_TRUE(InsideRect(s.position - glm::vec2(s.receiveZoneRadius, s.receiveZoneRadius), L.shopZoneCenter,
                           L.shopZoneSize)) << s.name;
  }
  EXPECT_TRUE(InsideRect(L.shelf.position, L.shopZoneCenter, L.shopZoneSize));
  EXPECT_TRUE(InsideRect(L.trashPosition, L.shopZoneCenter, L.shopZoneSize));
  EXPECT_TRUE(InsideRect(L.playerPosition, L.shopZoneCenter, L.shopZoneSize));
  EXPECT_FALSE(InsideRect(L.customerSpawnPoint, L.shopZoneCenter, L.shopZoneSize));

  // Zones that would serve the same visit must not overlap: the two stands' drop-off zones, and the trash patch
  // with the shelf's pick-up patch (a player filling up there would lose the stack).
  const glm::vec2 d = L.stands[0].position - L.stands[1].position;
  EXPECT_GT(std::sqrt(d.x * d.x + d.y * d.y), L.stands[0].receiveZoneRadius + L.stands[1].receiveZoneRadius);
  const float turn = glm::radians(L.shelf.rotationY);
  const glm::vec2 pickUp = L.shelf.position + glm::vec2(L.shelf.sendZoneOffset.x * std::cos(turn) +
                                                            L.shelf.sendZoneOffset.y * std::sin(turn),
                                                        -L.shelf.sendZoneOffset.x * std::sin(turn) +
                                                            L.shelf.sendZoneOffset.y * std::cos(turn));
  EXPECT_LT(pickUp.y, L.shelf.position.y) << "the pick-up patch is in front of the shelf, toward the street";
  EXPECT_GT(std::abs(pickUp.x - L.trashPosition.x), (L.shelf.sendZoneSize.x + L.trashSize.x) * 0.5f);

  // The counter and its patches are in the shop, the line's first places too (it runs toward the entrance), and
  // the pay zone and the cashier zone are apart so that the player behind the counter is not in the line.
  ASSERT_TRUE(L.hasCashier);
  const CashierPlan& c = L.cashier;
  for (glm::vec2 at : {c.position, c.position + c.payZoneOffset, c.position + c.cashierZoneOffset,
                       c.position + c.moneyStackOffset, c.position + c.payZoneOffset + 4.0f * c.lineStep})
    EXPECT_TRUE(InsideRect(at, L.shopZoneCenter, L.shopZoneSize)) << at.x << ", " << at.y;
  EXPECT_GT(std::abs(c.payZoneOffset.x - c.cashierZoneOffset.x), (c.payZoneSize.x + c.cashierZoneSize.x) * 0.5f);
  EXPECT_GT(L.customers.createTime, 0.0f);

  // Every stand place and the counter are sold by a zone; the first two zones are the circle stand and the counter
  // (the tutorial's first steps); no two zone patches overlap, nor a zone and the staff areas, so that standing in
  // one never pays into another.
  for (const StandPlan& s : L.stands) EXPECT_NE(L.ZoneOfStand(s.name), nullptr) << s.name;
  ASSERT_GE(L.unlockZones.size(), 2u);
  EXPECT_EQ(L.unlockZones[0].item, "toy_circle_stand");
  EXPECT_EQ(L.unlockZones[1].kind, UnlockZonePlan::Kind::Cashier);
  std::vector<std::pair<glm::vec2, glm::vec2>> patches;
  for (const UnlockZonePlan& z : L.unlockZones) {
    EXPECT_TRUE(InsideRect(z.position, L.shopZoneCenter, L.shopZoneSize)) << z.item;
    patches.emplace_back(z.position, z.size);
  }
  patches.emplace_back(L.storageUpgradePosition, L.upgradeZoneSize);
  patches.emplace_back(L.playerUpgradePosition, L.upgradeZoneSize);
  for (size_t i = 0; i < patches.size(); ++i)
    for (size_t k = i + 1; k < patches.size(); ++k) {
      const glm::vec2 gap = glm::abs(patches[i].first - patches[k].first) - (patches[i].second + patches[k].second) * 0.5f;
      EXPECT_TRUE(gap.x > 0.0f || gap.y > 0.0f) << "patches " << i << " and " << k << " overlap";
    }
}

// One malformed variant of the shipped file per case, and the words its message must hold.
struct BadCase {
  const char* what;
  std::function<void(json&)> spoil;
  std::vector<std::string> words;
};

TEST(ToyShopLayout, MalformedEntriesAreRefusedByFileEntryAndField) {
  const json good = engine::Assets::LoadJson(kToyShopLayoutAddress);
  const std::vector<BadCase> cases = {
      {"capacity out of range", [](json& j) { j["stands"][1]["capacity"] = 0; },
       {"bad.json", "stands[1] \"ToyCrossStand\"", "\"capacity\"", "2..40", "got 0"}},
      {"missing field", [](json& j) { j["shelf"].erase("capacity"); },
       {"bad.json", "shelf", "\"capacity\"", "missing"}},
      {"a typo in a key", [](json& j) { j["shelf"]["capasity"] = 12; }, {"shelf", "\"capasity\"", "unknown field"}},
      {"text for a point", [](json& j) { j["player"]["position"] = "here"; },
       {"player", "\"position\"", "[x, z]", "\"here\""}},
      {"point of three for a floor point", [](json& j) { j["stands"][0]["position"] = {1, 2, 3}; },
       {"stands[0] \"ToyCircleStand\"", "\"position\"", "[x, z]"}},
      {"unknown shape", [](json& j) { j["stands"][0]["shape"] = "Hexagon"; },
       {"stands[0]", "\"shape\"", "Circle, Cross", "\"Hexagon\""}},
      {"odd cross capacity", [](json& j) { j["stands"][1]["capacity"] = 7; }, {"stands[1]", "\"capacity\"", "even"}},
      {"turn off the grid", [](json& j) { j["stands"][0]["rotationY"] = 45; },
       {"stands[0]", "\"rotationY\"", "multiple of 90"}},
      {"shelf slots too few", [](json& j) { j["shelf"]["layers"] = 1; }, {"shelf", "\"layers\"", "capacity 12"}},
      {"zone field of the wrong kind", [](json& j) { j["shelf"]["sendZone"]["size"] = {0, 1}; },
       {"shelf.sendZone", "\"size\"", "0.3..20"}},
      {"no stands", [](json& j) { j["stands"] = json::array(); }, {"the top level", "\"stands\"", "at least one"}},
      {"duplicate stand", [](json& j) { j["stands"][1]["name"] = "ToyCircleStand"; },
       {"stands[1]", "\"name\"", "earlier stand"}},
      {"inverted floor", [](json& j) { j["shopFloor"]["max"] = {-30, -30}; }, {"shopFloor", "\"max\""}},
      {"camera under the floor", [](json& j) { j["camera"]["offset"] = {0, -2, -8}; },
       {"camera", "\"offset\"", "above"}},
      {"a wall that is not an object", [](json& j) { j["walls"][2] = 5; }, {"walls[2]", "expected an object"}},
      {"not a number", [](json& j) { j["camera"]["damping"] = nullptr; }, {"camera", "\"damping\"", "null"}},
      {"a diagonal line", [](json& j) { j["cashier"]["lineStep"] = {-1, 1}; },
       {"cashier", "\"lineStep\"", "exactly one"}},
      {"a line too tight", [](json& j) { j["cashier"]["lineStep"] = {0, 0.2}; },
       {"cashier", "\"lineStep\"", "0.5 apart"}},
      {"money stack without size", [](json& j) { j["cashier"]["moneyStack"].erase("size"); },
       {"cashier.moneyStack", "\"size\"", "missing"}},
      {"spawn interval of zero", [](json& j) { j["customers"]["createTime"] = 0; },
       {"customers", "\"createTime\"", "0.1..120", "got 0"}},
      {"a typo in the spawner", [](json& j) { j["customers"]["totl"] = 3; }, {"customers", "\"totl\"", "unknown"}},
      {"a zone of no kind", [](json& j) { j["unlockZones"][0]["kind"] = "Fountain"; },
       {"unlockZones[0]", "\"kind\"", "Stand, Cashier", "\"Fountain\""}},
      {"a zone for a stand place that is not there", [](json& j) { j["unlockZones"][0]["stand"] = "Nowhere"; },
       {"unlockZones[0]", "\"stand\"", "\"Nowhere\""}},
      {"one item sold twice", [](json& j) { j["unlockZones"][2]["item"] = j["unlockZones"][0]["item"]; },
       {"unlockZones[2]", "\"item\"", "earlier zone"}},
      {"one stand place sold twice", [](json& j) { j["unlockZones"][2]["stand"] = "ToyCircleStand"; },
       {"unlockZones[2]", "\"stand\"", "earlier zone"}},
      {"scenery without a place", [](json& j) {
         for (json& z : j["unlockZones"])
           if (z["kind"] == "Scenery") {
             z.erase("position");
             break;
           }
       },
       {"unlockZones[", "\"position\"", "missing"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    json bad = good;
    c.spoil(bad);
    try {
      ParseToyShopLayout(bad, "bad.json");
      ADD_FAILURE() << "accepted";
    } catch (const engine::DataError& e) {
      const std::string msg = e.what();
      for (const std::string& w : c.words)
        EXPECT_NE(msg.find(w), std::string::npos) << "missing \"" << w << "\" in: " << msg;
    }
  }
  // Notes are allowed anywhere.
  json noted = good;
  noted["stands"][0]["_note"] = "the first stand the tutorial points at";
  EXPECT_NO_THROW(ParseToyShopLayout(noted, "noted.json"));
}

// The shoe shop beside the toy shop: its own floor right of the wall between them, two shelves of the two shoe
// kinds, every stand place and the counter sold by a zone, the barrier filling the gap in the middle wall, the door
// gap where its customers come in, and no zone patch of the floor on another (standing in one never pays into two).
TEST(ShoeShopLayout, TheShippedShoeShopSitsBesideTheToyShop) {
  const std::vector<ShopLayout> floor = LoadFloorLayouts();
  ASSERT_EQ(floor.size(), 2u);
  const ShopLayout& toy = floor[0];
  const ShopLayout& S = floor[1];
  EXPECT_EQ(S.shopType, ShopType::Shoe);
  EXPECT_EQ(S.sign, "SHOE SHOP");
  EXPECT_GT(S.shopFloor.min.x, toy.shopFloor.max.x) << "the floors do not overlap";
  EXPECT_LE(toy.street.min.x, S.shopFloor.min.x);
  EXPECT_GE(toy.street.max.x, S.shopFloor.max.x) << "the street runs in front of both shops";

  std::multiset<Tovaro::Mechanics::BoxType> kinds;
  for (const ShelfPlan& sh : S.shelves) {
    kinds.insert(sh.boxType);
    EXPECT_TRUE(InsideRect(sh.position, S.shopZoneCenter, S.shopZoneSize)) << sh.name;
  }
  EXPECT_EQ(kinds, (std::multiset<Tovaro::Mechanics::BoxType>{Tovaro::Mechanics::BoxType::GirlShoe,
                                                               Tovaro::Mechanics::BoxType::BoyShoe}));
  for (const StandPlan& st : S.stands) {
    EXPECT_NE(S.ZoneOfStand(st.name), nullptr) << st.name;
    EXPECT_TRUE(InsideRect(st.position, S.shopZoneCenter, S.shopZoneSize)) << st.name;
    EXPECT_EQ(kinds.count(st.boxType), 1u) << st.name << ": a stand of a kind no shelf makes";
  }
  ASSERT_TRUE(S.hasCashier);
  EXPECT_NE(S.ZoneOfKind(UnlockZonePlan::Kind::Cashier), nullptr);
  EXPECT_FALSE(S.hasPlayerUpgrade) << "one player upgrade area on the floor, the toy shop's";

  // The barrier fills the opening between the two halves of the middle wall, and the shop's zone is on the toy side.
  ASSERT_TRUE(S.hasBarrier);
  const WallPlan* front = nullptr;
  const WallPlan* back = nullptr;
  for (const WallPlan& w : toy.walls) {
    if (w.name == "SideWallFront") front = &w;
    if (w.name == "SideWallBack") back = &w;
  }
  ASSERT_TRUE(front && back);
  const BarrierPlan& b = S.barrier;
  EXPECT_LE(b.center.z - b.size.z * 0.5f, front->center.z + front->size.z * 0.5f);
  EXPECT_GE(b.center.z + b.size.z * 0.5f, back->center.z - back->size.z * 0.5f);
  EXPECT_NEAR(b.center.x, front->center.x, 0.01f);
  EXPECT_GT(b.yEndPos - b.center.y, b.size.y * 0.5f) << "risen, it clears the opening";
  const UnlockZonePlan* opener = S.ZoneOfKind(UnlockZonePlan::Kind::Shop);
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener->item, "shoeshopzone");
  EXPECT_TRUE(opener->useTutorial);
  EXPECT_TRUE(InsideRect(opener->position, toy.shopZoneCenter, toy.shopZoneSize)) << "bought from the toy side";

  // The entrance: the customers' x lies in the gap between the two front walls.
  float left = 0.0f, right = 0.0f;
  for (const WallPlan& w : S.walls) {
    if (w.name == "ShoeFrontWallLeft") left = w.center.x + w.size.x * 0.5f;
    if (w.name == "ShoeFrontWallRight") right = w.center.x - w.size.x * 0.5f;
  }
  EXPECT_LT(left + 1.0f, S.customers.xpos);
  EXPECT_GT(right - 1.0f, S.customers.xpos);

  std::vector<std::pair<glm::vec2, glm::vec2>> patches;
  for (const ShopLayout& L : floor) {
    for (const UnlockZonePlan& z : L.unlockZones) patches.emplace_back(z.position, z.size);
    patches.emplace_back(L.storageUpgradePosition, L.upgradeZoneSize);
    if (L.hasPlayerUpgrade) patches.emplace_back(L.playerUpgradePosition, L.upgradeZoneSize);
  }
  for (size_t i = 0; i < patches.size(); ++i)
    for (size_t k = i + 1; k < patches.size(); ++k) {
      const glm::vec2 gap = glm::abs(patches[i].first - patches[k].first) - (patches[i].second + patches[k].second) * 0.5f;
      EXPECT_TRUE(gap.x > 0.0f || gap.y > 0.0f) << "patches " << i << " and " << k << " overlap";
    }
}

TEST(ShoeShopLayout, MalformedEntriesOfASecondShopAreRefusedByFileEntryAndField) {
  const json good = engine::Assets::LoadJson(kShoeShopLayoutAddress);
  const std::vector<BadCase> cases = {
      {"a floor-wide key in a second shop", [](json& j) { j["player"] = {{"position", {0, 0}}}; },
       {"bad.json", "\"player\"", "unknown field"}},
      {"no shop entry", [](json& j) { j.erase("shop"); }, {"bad.json", "\"shop\"", "name, type and sign"}},
      {"a shop of no type", [](json& j) { j["shop"]["type"] = "Hat"; }, {"shop", "\"type\"", "Toy or Shoe", "\"Hat\""}},
      {"both shelf and shelves", [](json& j) { j["shelf"] = j["shelves"][0]; }, {"\"shelf", "not both"}},
      {"no shelves", [](json& j) { j["shelves"] = json::array(); }, {"\"shelves\"", "at least one"}},
      {"a shelf of no kind", [](json& j) { j["shelves"][1]["boxType"] = "Sock"; },
       {"shelves[1]", "\"boxType\"", "GirlShoe", "\"Sock\""}},
      {"a shelf without its kind", [](json& j) { j["shelves"][0].erase("boxType"); },
       {"shelves[0]", "\"boxType\"", "missing"}},
      {"two shelves of one name", [](json& j) { j["shelves"][1]["name"] = j["shelves"][0]["name"]; },
       {"shelves[1]", "\"name\"", "earlier shelf"}},
      {"a barrier that nothing opens",
       [](json& j) {
         for (size_t i = 0; i < j["unlockZones"].size(); ++i)
           if (j["unlockZones"][i]["kind"] == "Shop") {
             j["unlockZones"].erase(i);
             break;
           }
       },
       {"\"barrier\"", "kind Shop"}},
      {"a shop zone without a barrier", [](json& j) { j.erase("barrier"); }, {"\"kind\"", "no \"barrier\""}},
      {"a barrier that never rises far", [](json& j) { j["barrier"]["duration"] = 60; },
       {"barrier", "\"duration\"", "0..10"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    json bad = good;
    c.spoil(bad);
    try {
      ParseShopLayout(bad, "bad.json");
      ADD_FAILURE() << "accepted";
    } catch (const engine::DataError& e) {
      const std::string msg = e.what();
      for (const std::string& w : c.words)
        EXPECT_NE(msg.find(w), std::string::npos) << "missing \"" << w << "\" in: " << msg;
    }
  }
  EXPECT_NO_THROW(ParseShopLayout(good, "good.json"));
}

TEST(ToyShopLayout, UnreadableFilesNameTheFileAndThePlace) {
  fixtures::TempDir dir("layout-test");
  engine::Assets::SetDataRoot(dir.Path());
  EXPECT_THROW(
      {
        try {
          LoadToyShopLayout();
        } catch (const engine::DataError& e) {
          EXPECT_NE(std::string(e.what()).find("layout_toy_shop.json: not found"), std::string::npos) << e.what();
          throw;
        }
      },
      engine::DataError);
  fixtures::WriteBytes(dir / "layout_toy_shop.json", "{\n  \"shopFloor\": {\"min\": [0, 0],,}\n}\n");
  try {
    LoadToyShopLayout();
    ADD_FAILURE() << "accepted";
  } catch (const engine::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("layout_toy_shop.json:2:"), std::string::npos) << e.what();
  }
  engine::Assets::SetDataRoot({});
}

}  // namespace
}  // namespace level
