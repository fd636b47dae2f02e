/*
 * Turns the JSON layout of a shop into a layout struct, checking keys, ranges and cross-references
 * as it goes, so that a malformed file stops the load with the field at fault instead of yielding
 * a half-filled layout. The loaders at the end fetch the JSON by address and hand it to one shared
 * parser, which treats the first shop's file differently from a later one's. The parser works
 * section by section, and the unlock zones come last because they refer to stands, the counter and
 * the barrier read before them. Checks end in Fail, and the code after each one relies on Fail not
 * returning.
 */
#include "level/layout.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/data_reader.h"

namespace level {

namespace {

using nlohmann::json;
using Tovaro::Mechanics::BoxType;
using Tovaro::Mechanics::StandType;

// The layout's own shapes of values, on the shared data reader.
class Entry : public engine::DataObject {
 public:
  using DataObject::DataObject;
  // Must stay implicit: Child, Top, Item and the root in Parse all hand over a plain DataObject
  // where an Entry is expected, and this conversion joins the two. Nothing is lost in it, since
  // Entry adds no fields of its own.
  Entry(const DataObject& o) : DataObject(o) {}  // NOLINT: a Child or Top of an Entry is an Entry

  // Both forms are declared here because a Whole in this class hides every Whole of the base.
  int Whole(std::string_view field, int lo, int hi) const { return int(DataObject::Whole(field, lo, hi)); }
  int Whole(std::string_view field, int lo, int hi, int fallback) const {
    return int(DataObject::Whole(field, lo, hi, fallback));
  }
  std::string Text(std::string_view field) const { return NonEmptyText(field); }
  // A place on the floor plan, as x and z: the second number lands in the vec2's y, so wherever a
  // floor value is used below, .y means z.
  glm::vec2 Floor(std::string_view field) const { return Vector<2>(field, -500.0f, 500.0f); }
  glm::vec3 Point(std::string_view field) const { return Vector<3>(field, -500.0f, 500.0f); }
  glm::vec2 Size2(std::string_view field, float lo, float hi) const { return Vector<2>(field, lo, hi); }
  glm::vec3 Size3(std::string_view field, float lo, float hi) const { return Vector<3>(field, lo, hi); }
  // A rotation that is left out reads as 0 degrees.
  float Degrees(std::string_view field) const { return Number(field, -360.0f, 360.0f, 0.0f); }
  Entry Child(std::string_view field) const { return DataObject::Child(field); }
  Entry Top(std::string_view field) const { return DataObject::Top(field); }
  Entry Item(const json& list, std::string_view name, size_t i) const { return DataObject::Item(list, name, i); }
};

// Both axes are compared strictly, so a rectangle without area is refused too: min {0, 0} with max
// {10, 0} fails on the second axis because 0 >= 0.
FloorRect ReadRect(const Entry& e) {
  FloorRect r{e.Floor("min"), e.Floor("max")};
  if (r.min.x >= r.max.x || r.min.y >= r.max.y)
    e.Fail("max", "each coordinate must be greater than the one in \"min\"");
  return r;
}

// The match is exact, including case. There is no return after Fail, so a new shape needs its own
// line above it as well as a place in the message.
StandType ReadShape(const Entry& e) {
  const std::string s = e.Text("shape");
  if (s == "Circle") return StandType::Circle;
  if (s == "Cross") return StandType::Cross;
  if (s == "StraightXMode") return StandType::StraightXMode;
  if (s == "StraightZMode") return StandType::StraightZMode;
  e.Fail("shape", fmt::format("expected Circle, Cross, StraightXMode or StraightZMode, got \"{}\"", s));
}

BoxType ReadBoxType(const Entry& e) {
  const std::string s = e.Text("boxType");
  if (s == "Toy") return BoxType::Toy;
  if (s == "GirlShoe") return BoxType::GirlShoe;
  if (s == "BoyShoe") return BoxType::BoyShoe;
  e.Fail("boxType", fmt::format("expected Toy, GirlShoe or BoyShoe, got \"{}\"", s));
}

// Compares in quarter turns with a small tolerance, because the angle is a float: 270 gives q = 3
// and passes, -90 gives -1 and passes, 45 gives 0.5, which is 0.5 away from its nearest whole
// number, and fails. The tolerance of 1e-4 quarter turns is about 0.009 degrees.
bool MultipleOf90(float degrees) {
  const float q = degrees / 90.0f;
  return std::fabs(q - std::round(q)) < 1e-4f;
}

// withKind is true for entries of the "shelves" list, which must say what they hold. The single
// "shelf" form has no "boxType" key, and its plan keeps the default type of ShelfPlan.
ShelfPlan ReadShelf(const Entry& e, bool withKind) {
  if (withKind)
    e.OnlyKeys({"name", "boxType", "position", "rotationY", "size", "capacity", "columns", "rows", "layers",
                "sendZone"});
  else
    e.OnlyKeys({"name", "position", "rotationY", "size", "capacity", "columns", "rows", "layers", "sendZone"});
  ShelfPlan s;
  s.name = e.Text("name");
  if (withKind) s.boxType = ReadBoxType(e);
  s.position = e.Floor("position");
  s.rotationY = e.Degrees("rotationY");
  s.size = e.Size3("size", 0.1f, 20.0f);
  s.capacity = e.Whole("capacity", 1, 60);
  s.columns = e.Whole("columns", 1, 20);
  s.rows = e.Whole("rows", 1, 20);
  s.layers = e.Whole("layers", 1, 20);
  // The grid may have spare slots but never too few: 3 x 2 x 2 = 12 slots accept a capacity of 10
  // and refuse 13. The ranges above keep the product at 8000 or less, so it cannot overflow.
  if (s.columns * s.rows * s.layers < s.capacity)
    e.Fail("layers", fmt::format("columns x rows x layers = {} slots cannot hold capacity {}",
                                 s.columns * s.rows * s.layers, s.capacity));
  const Entry z = e.Child("sendZone");
  z.OnlyKeys({"offset", "size"});
  s.sendZoneOffset = z.Vector<2>("offset", -20.0f, 20.0f);
  s.sendZoneSize = z.Size2("size", 0.3f, 20.0f);
  return s;
}

}  // namespace

namespace {

// The first shop's file also holds what the floor shares; a later shop's may not.
ToyShopLayout Parse(const json& rootJson, const std::string& file, bool first) {
  const Entry root = engine::DataObject::Root(rootJson, file);
  // The two key lists differ by "street", "player", "camera" and "customerSpawnPoint", and the
  // reads of these four below are guarded by the same flag. A new key has to be added to the list
  // of each kind of file that may hold it.
  if (first)
    root.OnlyKeys({"shop", "shopFloor", "street", "shopZone", "walls", "lamps", "shelf", "shelves", "trashZone",
                   "stands", "player", "camera", "customerSpawnPoint", "cashier", "customers", "unlockZones", "staff",
                   "barrier"});
  else
    root.OnlyKeys({"shop", "shopFloor", "shopZone", "walls", "lamps", "shelf", "shelves", "trashZone", "stands",
                   "cashier", "customers", "unlockZones", "staff", "barrier"});
  // Sections that are optional or belong to the first shop alone leave their fields here at the
  // struct's defaults.
  ToyShopLayout L;
  L.file = file;
  // The first shop may leave this section out and then keeps the default type, which
  // LoadFloorLayouts still compares with the second shop's.
  if (root.Has("shop")) {
    const Entry e = root.Top("shop");
    e.OnlyKeys({"name", "type", "sign"});
    L.shopName = e.Text("name");
    const std::string type = e.Text("type");
    if (type == "Toy") L.shopType = ShopType::Toy;
    else if (type == "Shoe") L.shopType = ShopType::Shoe;
    else e.Fail("type", fmt::format("expected Toy or Shoe, got \"{}\"", type));
    L.sign = e.Text("sign");
  } else if (!first) {
    root.Fail("shop", "a second shop must give its name, type and sign");
  }

  {
    const Entry e = root.Top("shopFloor");
    e.OnlyKeys({"min", "max", "tileSize"});
    L.shopFloor = ReadRect(e);
    L.tileSize = e.Number("tileSize", 0.5f, 4.0f, 2.0f);
  }
  if (first) {
    const Entry e = root.Top("street");
    e.OnlyKeys({"min", "max"});
    L.street = ReadRect(e);
  }
  {
    const Entry e = root.Top("shopZone");
    e.OnlyKeys({"center", "size"});
    L.shopZoneCenter = e.Floor("center");
    L.shopZoneSize = e.Size2("size", 1.0f, 200.0f);
  }

  const json& walls = root.List("walls");
  // Wall names must be unique because BuildEntranceDoor finds its two walls by name; a repeated
  // name would leave it open which wall the door hangs on.
  std::set<std::string> wallNames;
  for (size_t i = 0; i < walls.size(); ++i) {
    const Entry e = root.Item(walls, "walls", i);
    e.OnlyKeys({"name", "center", "size"});
    WallPlan w{e.Text("name"), e.Point("center"), e.Size3("size", 0.05f, 200.0f)};
    if (!wallNames.insert(w.name).second) e.Fail("name", fmt::format("\"{}\" is used by an earlier wall", w.name));
    L.walls.push_back(std::move(w));
  }

  const json& lamps = root.List("lamps");
  for (size_t i = 0; i < lamps.size(); ++i) {
    const Entry e = root.Item(lamps, "lamps", i);
    e.OnlyKeys({"position"});
    L.lamps.push_back(e.Point("position"));
  }

  // Equal answers mean that both keys are there or neither is, and both cases are errors. The
  // field blamed is "shelves" when both are present and "shelf" when neither is.
  if (root.Has("shelf") == root.Has("shelves"))
    root.Fail(root.Has("shelf") ? "shelves" : "shelf", "expected either \"shelf\" or a list \"shelves\", not both");
  if (root.Has("shelf")) {
    // The single form becomes a list of one, so that "shelves" is filled whichever way the file is
    // written.
    L.shelves.push_back(ReadShelf(root.Top("shelf"), false));
  } else {
    const json& list = root.List("shelves");
    if (list.empty()) root.Fail("shelves", "expected at least one shelf");
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i) {
      ShelfPlan s = ReadShelf(root.Item(list, "shelves", i), true);
      // The set takes a copy of the name, so the plan can still be moved into the layout
      // afterwards.
      if (!names.insert(s.name).second)
        root.Item(list, "shelves", i).Fail("name", fmt::format("\"{}\" is used by an earlier shelf", s.name));
      L.shelves.push_back(std::move(s));
    }
  }
  // front() is valid here: the single form has just added one shelf, and an empty list has failed
  // above.
  L.shelf = L.shelves.front();
  L.hasTrash = root.Has("trashZone");
  if (L.hasTrash) {
    const Entry e = root.Top("trashZone");
    e.OnlyKeys({"position", "size"});
    L.trashPosition = e.Floor("position");
    L.trashSize = e.Size2("size", 0.3f, 20.0f);
  }

  const json& stands = root.List("stands");
  if (stands.empty()) root.Fail("stands", "expected at least one stand");
  std::set<std::string> standNames;
  for (size_t i = 0; i < stands.size(); ++i) {
    const Entry e = root.Item(stands, "stands", i);
    e.OnlyKeys({"name", "shape", "boxType", "position", "rotationY", "capacity", "receiveZoneRadius",
                "sendZoneRadius", "addCustomerCount"});
    StandPlan s;
    s.name = e.Text("name");
    // Unlock zones refer to a stand by this name, so a repeated one would make the lookup below
    // stop at the wrong stand.
    if (!standNames.insert(s.name).second) e.Fail("name", fmt::format("\"{}\" is used by an earlier stand", s.name));
    s.shape = ReadShape(e);
    s.boxType = ReadBoxType(e);
    s.position = e.Floor("position");
    s.rotationY = e.Degrees("rotationY");
    if (!MultipleOf90(s.rotationY))
      e.Fail("rotationY", fmt::format("expected a multiple of 90 degrees (goods line up with the floor's axes), got {}",
                                      s.rotationY));
    s.capacity = e.Whole("capacity", 2, 40);
    if (s.shape == StandType::Cross && s.capacity % 2 != 0)
      e.Fail("capacity", fmt::format("a Cross stand shares its goods between two arms: expected an even number, "
                                     "got {}", s.capacity));
    s.receiveZoneRadius = e.Number("receiveZoneRadius", 1.0f, 5.0f);
    s.sendZoneRadius = e.Number("sendZoneRadius", 1.0f, 5.0f);
    s.addCustomerCount = e.Whole("addCustomerCount", 0, 20, 0);
    L.stands.push_back(std::move(s));
  }

  // In a later shop's layout the player, camera and customer spawn point hold only defaults; the
  // real values are in the first shop's.
  if (first) {
    const Entry e = root.Top("player");
    e.OnlyKeys({"position", "rotationY"});
    L.playerPosition = e.Floor("position");
    L.playerRotationY = e.Degrees("rotationY");
  }
  if (first) {
    const Entry e = root.Top("camera");
    e.OnlyKeys({"offset", "lookAtOffset", "damping", "fieldOfView"});
    L.camera.offset = e.Vector<3>("offset", -100.0f, 100.0f);
    // The range above also admits heights down to -100, hence the separate check. Exactly 0.5 is
    // refused.
    if (L.camera.offset.y <= 0.5f) e.Fail("offset", "the camera must be above the player (y above 0.5)");
    L.camera.lookAtOffset = e.Vector<3>("lookAtOffset", -20.0f, 20.0f);
    L.camera.damping = e.Number("damping", 0.0f, 2.0f);
    L.camera.fieldOfView = e.Number("fieldOfView", 20.0f, 90.0f);
  }
  if (first) {
    const Entry e = root.Top("customerSpawnPoint");
    e.OnlyKeys({"position"});
    L.customerSpawnPoint = e.Floor("position");
  }
  if (root.Has("cashier")) {
    const Entry e = root.Top("cashier");
    e.OnlyKeys({"name", "position", "size", "payZone", "cashierZone", "moneyStack", "lineStep"});
    CashierPlan& c = L.cashier;
    L.hasCashier = true;
    c.name = e.Text("name");
    c.position = e.Floor("position");
    c.size = e.Size3("size", 0.1f, 20.0f);
    // Fills one floor patch through the two pointers and returns its entry, so that the money
    // stack can go on to read its columns and rows from the same object.
    auto patch = [&](const char* field, glm::vec2* offset, glm::vec2* size) {
      const Entry z = e.Child(field);
      z.OnlyKeys({"offset", "size", "columns", "rows"});
      *offset = z.Vector<2>("offset", -20.0f, 20.0f);
      *size = z.Size2("size", 0.3f, 20.0f);
      return z;
    };
    patch("payZone", &c.payZoneOffset, &c.payZoneSize);
    patch("cashierZone", &c.cashierZoneOffset, &c.cashierZoneSize);
    const Entry money = patch("moneyStack", &c.moneyStackOffset, &c.moneyStackSize);
    // The fallback is the plan's own default, so leaving out "columns" or "rows" changes nothing.
    c.moneyColumns = money.Whole("columns", 1, 10, c.moneyColumns);
    c.moneyRows = money.Whole("rows", 1, 10, c.moneyRows);
    c.lineStep = e.Vector<2>("lineStep", -5.0f, 5.0f);
    // Compares whether each part is zero: {0, 0} and {1, 1} give equal answers and fail, while {0,
    // -1} gives true and false and passes.
    if ((c.lineStep.x == 0.0f) == (c.lineStep.y == 0.0f))
      e.Fail("lineStep", "expected a step along x or along z: exactly one of the two must be non-zero");
    // The sum serves as the step's length only because the check above has made one part zero: {0,
    // -0.4} gives 0.4 and fails, {0, -1} gives 1 and passes. Without that check, {3, -3} would
    // count as 0.
    if (std::fabs(c.lineStep.x + c.lineStep.y) < 0.5f)
      e.Fail("lineStep", "places in line must be at least 0.5 apart");
  }
  if (root.Has("customers")) {
    const Entry e = root.Top("customers");
    e.OnlyKeys({"createTime", "total", "xpos"});
    L.customers.createTime = e.Number("createTime", 0.1f, 120.0f);
    L.customers.total = e.Whole("total", 0, 50);
    L.customers.xpos = e.Number("xpos", -500.0f, 500.0f);
  }
  if (root.Has("staff")) {
    const Entry e = root.Top("staff");
    e.OnlyKeys({"workerSpawnPoint", "storageUpgradeZone", "playerUpgradeZone", "upgradeZoneSize"});
    L.workerSpawnPoint = e.Floor("workerSpawnPoint");
    L.storageUpgradePosition = e.Floor("storageUpgradeZone");
    // Within "staff" only the player's upgrade zone is optional; the flag tells whether its
    // position came from the file.
    L.hasPlayerUpgrade = e.Has("playerUpgradeZone");
    if (L.hasPlayerUpgrade) L.playerUpgradePosition = e.Floor("playerUpgradeZone");
    L.upgradeZoneSize = e.Size2("upgradeZoneSize", 0.8f, 10.0f);
  }
  // Has to be settled before the unlock zones are read, since a Shop zone is refused without a
  // barrier.
  L.hasBarrier = root.Has("barrier");
  if (L.hasBarrier) {
    const Entry e = root.Top("barrier");
    e.OnlyKeys({"name", "center", "size", "yEndPos", "duration"});
    L.barrier.name = e.Text("name");
    L.barrier.center = e.Point("center");
    L.barrier.size = e.Size3("size", 0.05f, 50.0f);
    L.barrier.yEndPos = e.Number("yEndPos", -50.0f, 50.0f);
    L.barrier.duration = e.Number("duration", 0.0f, 10.0f);
  }
  if (root.Has("unlockZones")) {
    using Kind = UnlockZonePlan::Kind;
    const json& zones = root.List("unlockZones");
    std::set<std::string> items;
    for (size_t i = 0; i < zones.size(); ++i) {
      const Entry e = root.Item(zones, "unlockZones", i);
      e.OnlyKeys({"kind", "item", "stand", "position", "rotationY", "size", "useTutorial"});
      UnlockZonePlan z;
      const std::string kind = e.Text("kind");
      if (kind == "Stand") z.kind = Kind::Stand;
      else if (kind == "Cashier") z.kind = Kind::Cashier;
      else if (kind == "CashierWorker") z.kind = Kind::CashierWorker;
      else if (kind == "ManagerRoom") z.kind = Kind::ManagerRoom;
      else if (kind == "Scenery") z.kind = Kind::Scenery;
      else if (kind == "Shop") z.kind = Kind::Shop;
      else
        e.Fail("kind", fmt::format("expected Stand, Cashier, CashierWorker, ManagerRoom, Scenery or Shop, got \"{}\"",
                                   kind));
      z.item = e.Text("item");
      if (!items.insert(z.item).second) e.Fail("item", fmt::format("\"{}\" is sold by an earlier zone", z.item));
      // A Stand zone takes its place from the stand it sells, so moving the stand in the file
      // moves the zone with it.
      if (z.kind == Kind::Stand) {
        z.stand = e.Text("stand");
        auto it = std::find_if(L.stands.begin(), L.stands.end(), [&](const StandPlan& s) { return s.name == z.stand; });
        if (it == L.stands.end()) e.Fail("stand", fmt::format("no stand place is named \"{}\"", z.stand));
        // Sees only the zones already stored. The current one is added at the end of the pass, so
        // it cannot clash with itself.
        if (L.ZoneOfStand(z.stand)) e.Fail("stand", fmt::format("\"{}\" is sold by an earlier zone", z.stand));
        z.position = it->position;
        // A StraightZMode stand gets a further quarter turn: a stand at 90 gives a zone at 180.
        // The sum is not wrapped, so 360 gives 450, still a multiple of 90.
        z.rotationY = it->rotationY + (it->shape == StandType::StraightZMode ? 90.0f : 0.0f);
      } else if (z.kind == Kind::Cashier || z.kind == Kind::CashierWorker) {
        if (!L.hasCashier) e.Fail("kind", "the layout has no cashier counter to sell");
        if (z.kind == Kind::Cashier) {
          // Only the counter itself is limited to one zone; CashierWorker zones may repeat as long
          // as their items differ.
          if (L.ZoneOfKind(Kind::Cashier)) e.Fail("kind", "the counter is sold by an earlier zone");
          z.position = L.cashier.position;
        } else {
          z.position = e.Floor("position");
        }
      } else {
        z.position = e.Floor("position");
        z.rotationY = e.Has("rotationY") ? e.Degrees("rotationY") : 0.0f;
        if (!MultipleOf90(z.rotationY)) e.Fail("rotationY", fmt::format("expected a multiple of 90 degrees, got {}",
                                                                          z.rotationY));
      }
      if (e.Has("size")) z.size = e.Size2("size", 0.8f, 10.0f);
      // Has is asked first, so a zone without the key simply gets false.
      z.useTutorial = e.Has("useTutorial") && e.Flag("useTutorial");
      if (z.kind == Kind::Shop && !L.hasBarrier)
        e.Fail("kind", "a Shop zone opens a locked shop: the layout has no \"barrier\"");
      if (z.kind == Kind::Shop && L.ZoneOfKind(Kind::Shop)) e.Fail("kind", "the shop is sold by an earlier zone");
      L.unlockZones.push_back(std::move(z));
    }
  }
  // The counterpart of the check in the loop: a barrier and a Shop zone come together or not at
  // all. It has to wait until here, because the Shop zone may be the last in the list, or the list
  // may be absent.
  if (L.hasBarrier && !L.ZoneOfKind(UnlockZonePlan::Kind::Shop))
    root.Fail("barrier", "a locked shop needs a zone of kind Shop in \"unlockZones\" that opens it");
  return L;
}

}  // namespace

ToyShopLayout ParseToyShopLayout(const json& root, const std::string& file) { return Parse(root, file, true); }
ShopLayout ParseShopLayout(const json& root, const std::string& file) { return Parse(root, file, false); }

// The result points into unlockZones, so it is valid only until that list changes or the layout is
// destroyed. Null means that no zone sells the stand.
const UnlockZonePlan* ToyShopLayout::ZoneOfStand(const std::string& standName) const {
  for (const UnlockZonePlan& z : unlockZones)
    if (z.kind == UnlockZonePlan::Kind::Stand && z.stand == standName) return &z;
  return nullptr;
}

// Returns the first match in file order. Kinds that may repeat, such as Scenery, can have more
// zones behind it.
const UnlockZonePlan* ToyShopLayout::ZoneOfKind(UnlockZonePlan::Kind kind) const {
  for (const UnlockZonePlan& z : unlockZones)
    if (z.kind == kind) return &z;
  return nullptr;
}

// The path goes along only so that error messages can name the file.
ToyShopLayout LoadToyShopLayout(std::string_view address) {
  const json root = engine::Assets::LoadJson(address);
  return ParseToyShopLayout(root, engine::Assets::PathOf(address).string());
}

ShopLayout LoadShopLayout(std::string_view address) {
  const json root = engine::Assets::LoadJson(address);
  return ParseShopLayout(root, engine::Assets::PathOf(address).string());
}

// The order matters: the toy shop's layout comes first, so the values that the floor shares are
// found at index 0.
std::vector<ShopLayout> LoadFloorLayouts() {
  std::vector<ShopLayout> shops;
  shops.push_back(LoadToyShopLayout());
  shops.push_back(LoadShopLayout(kShoeShopLayoutAddress));
  // Compares just these two; a third shop would need checking against both.
  if (shops[1].shopType == shops[0].shopType)
    throw engine::DataError(fmt::format("{}: field \"shop\": type is the same as {}'s; each shop has its own staff",
                                        shops[1].file, shops[0].file));
  return shops;
}

}  // namespace level
