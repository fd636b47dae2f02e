#include "level/toy_shop.h"

#include <cmath>
#include <span>
#include <vector>

#include "engine/core/log.h"
#include "game/progression/level_tables.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/input/joystick.h"
#include "engine/nav/nav_crowd.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/camera_follow.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/presentation/animation_controller.h"
#include "game/presentation/confetti.h"
#include "game/progression/unlock_zones.h"
#include "game/progression/upgrade_system.h"
#include "game/progression/upgrade_zones.h"
#include "game/ui/ad_controller.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/rigidbody.h"
#include "game/core/factories.h"
#include "game/core/gameplay_events.h"
#include "game/economy/configuration.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/organizers.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/zones.h"
#include "game/presentation/progress.h"
#include "level/effects_wiring.h"
#include "level/look.h"
#include "level/shop_actors.h"
#include "level/templates.h"

namespace level {

using engine::MeshId;
using Tovaro::Mechanics::BoxHolder;
using Tovaro::Mechanics::BoxType;
using Tovaro::Mechanics::StandType;
using namespace look;

// ---- services and helpers ----

void LevelSystems::Awake() {
  if (!engine::PhysicsWorld::Of(world())) physics_ = std::make_unique<engine::PhysicsWorld>(world());
  EnsureNavigation();
  world().AddSubsystem(&input_);
  inputAdded_ = true;
}

void LevelSystems::EnsureNavigation() {
  if (!nav_ && !engine::NavCrowd::Of(world())) nav_ = std::make_unique<engine::NavCrowd>(world());
}

void LevelSystems::OnDestroy() {
  if (inputAdded_) world().RemoveSubsystem(&input_);
  inputAdded_ = false;
  nav_.reset();
  physics_.reset();
}

void OpenShopOnStart::Start() {
  if (Shop* shop = gameObject().GetComponent<Shop>()) shop->Initialized();
}

void CameraGlance::OnEnable() {
  unlocked_ = Tovaro::Gameplay::UnlockNewItem::OnExecute.Subscribe([this](Tovaro::Gameplay::UnlockNewItem& e) {
    auto* follow = gameObject().GetComponent<engine::CameraFollow>();
    if (!follow) return;
    engine::SceneObject* focus = focus_.Get();
    if (!focus) {
      focus = world().CreateObject("CameraFocus");
      focus_ = focus;
    }
    engine::SceneObject* item = e.itemUnlocked.Get();
    focus->transform().SetPosition(item ? item->transform().position() : e.position);
    if (until_ < 0.0) {  // a glance while one runs only moves the point
      followed_ = follow->target;
      damping_ = follow->damping;
    }
    follow->target = focus;
    follow->damping = glideDamping;
    until_ = world().clock().time + double(holdSeconds);
  });
}

void CameraGlance::OnDisable() { unlocked_.Reset(); }

void CameraGlance::Update() {
  if (until_ < 0.0 || world().clock().time < until_) return;
  until_ = -1.0;
  if (auto* follow = gameObject().GetComponent<engine::CameraFollow>()) {
    follow->target = followed_;
    follow->damping = damping_;
  }
}

void ScreenFollow::LateUpdate() {
  const engine::SceneObject* t = target.Get();
  const engine::Camera* cam = engine::Camera::Main(world());
  auto* rect = gameObject().GetComponent<engine::RectTransform>();
  if (!t || !cam || !rect) return;
  const glm::vec3 p = cam->WorldToScreenPoint(t->transform().position() + offset);
  rect->SetScreenPosition({p.x, p.y});
}

namespace {

engine::SceneObject* Child(engine::World& w, const char* name, engine::Transform& parent, glm::vec3 local = {}) {
  engine::SceneObject* o = w.CreateObject(name, &parent);
  o->transform().SetLocalPosition(local);
  return o;
}

engine::SceneObject* Placed(engine::World& w, const char* name, glm::vec2 floor, float rotationY,
                            engine::Transform* parent = nullptr) {
  engine::SceneObject* o = w.CreateObject(name, parent);
  o->transform().SetPosition(OnFloor(floor));
  o->transform().SetEulerAngles({0.0f, rotationY, 0.0f});
  return o;
}

// A solid box piece (walls, shelf bodies): drawn and blocking.
engine::SceneObject* SolidBox(engine::World& w, const char* name, MeshId mesh, glm::vec3 center, glm::vec3 size,
                              glm::vec4 color, engine::Transform* parent = nullptr, bool shadow = false) {
  engine::SceneObject* o = Piece(w, name, mesh, center, size, color, parent, shadow);
  o->AddComponent<engine::BoxCollider>()->size = glm::vec3(1.0f);
  return o;
}

// ---- the scene model ----

template <class F>
std::shared_ptr<F> Factory(std::string_view templateName) {
  auto f = std::make_shared<F>();
  if constexpr (requires { f->box; }) f->box = std::string(templateName);
  if constexpr (requires { f->toy; }) f->toy = std::string(templateName);
  if constexpr (requires { f->stand; }) f->stand = std::string(templateName);
  return f;
}

std::shared_ptr<Tovaro::Utility::BoxOrganizer> GridOrganizer(int cols, int rows, int layers, glm::vec3 offset) {
  auto o = std::make_shared<Tovaro::Utility::BoxOrganizer>();
  o->_col = cols;
  o->_row = rows;
  o->_page = layers - 1;
  o->_offset = offset;
  return o;
}

void FillFactories(Tovaro::Model::MarketModel& m) {
  using namespace Tovaro::Factory;
  m.boxFactory = Factory<BoxFactory>(kToyBoxTemplate);
  m.toyFactory = Factory<ShopItemFactory>(kToyTemplate);
  m.girlShoeFactory = Factory<ShopItemFactory>(kGirlShoeTemplate);
  m.boyShoeFactory = Factory<ShopItemFactory>(kBoyShoeTemplate);
  m.circleStandFactory = Factory<StandFactory>(kCircleStandTemplate);
  m.crossStandFactory = Factory<StandFactory>(kCrossStandTemplate);
  m.straightStandFactory = Factory<StandFactory>(kStraightStandTemplate);
  // The shoe stands are straight tables too; their goods come from the stand's box kind.
  m.straightGirlShoeStandFactory = Factory<StandFactory>(kStraightStandTemplate);
  m.straightBoyShoeStandFactory = Factory<StandFactory>(kStraightStandTemplate);
  m.cashierFactory = std::make_shared<CashierFactory>();
  m.cashierFactory->stand = std::string(kCashierTemplate);
  m.workerFactory = std::make_shared<WorkerFactory>();
  m.workerFactory->worker = std::string(kWorkerTemplate);
  m.boxStackOrganizer = CarriedStackOrganizer();
  m.boxGridOrganizer = GridOrganizer(4, 1, 3, {0.15f, 0.01f, 0.1f});
  m.shopSp = {"icon_toy", "icon_girl_shoe", "icon_boy_shoe"};
}

// ---- floor, walls, lamps ----

// One shop's tiles, under the floor object.
void BuildShopTiles(engine::World& w, const ToyShopLayout& L, engine::SceneObject* floor) {
  const float t = L.tileSize;
  const int nx = int(std::ceil((L.shopFloor.max.x - L.shopFloor.min.x) / t - 1e-3f));
  const int nz = int(std::ceil((L.shopFloor.max.y - L.shopFloor.min.y) / t - 1e-3f));
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      const float x0 = L.shopFloor.min.x + float(i) * t, z0 = L.shopFloor.min.y + float(k) * t;
      const float x1 = std::min(x0 + t, L.shopFloor.max.x), z1 = std::min(z0 + t, L.shopFloor.max.y);
      Piece(w, "Tile", MeshId::Box, {(x0 + x1) * 0.5f, -0.05f, (z0 + z1) * 0.5f}, {x1 - x0, 0.1f, z1 - z0},
            ((i + k) & 1) ? kFloorA : kFloorB, &floor->transform());
    }
}

// Every shop's tiles, then the street (the first shop's layout holds it), the lawn and the trees around all of it.
void BuildFloor(engine::World& w, std::span<const ToyShopLayout* const> shops) {
  engine::SceneObject* floor = w.CreateObject("Floor");
  const ToyShopLayout& L = *shops.front();
  FloorRect all = L.shopFloor;
  for (const ToyShopLayout* shop : shops) {
    BuildShopTiles(w, *shop, floor);
    all.min = glm::min(all.min, shop->shopFloor.min);
    all.max = glm::max(all.max, shop->shopFloor.max);
  }
  // The pavement, with pale joints across it every 3 units.
  const glm::vec2 smin = L.street.min, smax = L.street.max;
  Piece(w, "Street", MeshId::Box, {(smin.x + smax.x) * 0.5f, -0.06f, (smin.y + smax.y) * 0.5f},
        {smax.x - smin.x, 0.1f, smax.y - smin.y}, kStreet, &floor->transform());
  for (float x = smin.x + 3.0f; x < smax.x; x += 3.0f)
    Piece(w, "Joint", MeshId::Box, {x, -0.005f, (smin.y + smax.y) * 0.5f}, {0.06f, 0.01f, smax.y - smin.y},
          kStreetLine, &floor->transform());

  // A lawn with a row of trees around the building, so that the camera sees a garden over the walls, not the void.
  constexpr float kMargin = 30.0f;  // scene units of lawn beyond the floor and the street
  const glm::vec2 lo = glm::min(all.min, smin) - glm::vec2(kMargin);
  const glm::vec2 hi = glm::max(all.max, smax) + glm::vec2(kMargin);
  Piece(w, "Lawn", MeshId::Box, {(lo.x + hi.x) * 0.5f, -0.2f, (lo.y + hi.y) * 0.5f}, {hi.x - lo.x, 0.2f, hi.y - lo.y},
        kLawn, &floor->transform());
  engine::SceneObject* trees = w.CreateObject("Trees");
  auto tree = [&](float x, float z, float size) {
    engine::SceneObject* t = w.CreateObject("Tree", &trees->transform());
    t->transform().SetPosition({x, 0.0f, z});
    t->transform().SetLocalScale(glm::vec3(size));
    Piece(w, "Trunk", MeshId::Cylinder, {0.0f, 0.6f, 0.0f}, {0.35f, 1.2f, 0.35f}, kTrunk, &t->transform());
    engine::SceneObject* crown =
        Piece(w, "Crown", MeshId::Cone, {0.0f, 2.2f, 0.0f}, {1.8f, 2.6f, 1.8f}, kCrown, &t->transform(), true);
    Lift(crown, 0.2f);
  };
  for (int i = 0; i * 3.5f < all.max.x - all.min.x + 6.0f; ++i)
    tree(all.min.x - 2.0f + float(i) * 3.5f, all.max.y + 3.0f + float(i % 2) * 1.6f, 1.0f + 0.15f * float(i % 3));
  for (int i = 0; i * 3.5f < all.max.y - all.min.y; ++i) {
    const float z = all.min.y + 1.5f + float(i) * 3.5f, size = 0.9f + 0.15f * float((i + 1) % 3);
    tree(all.min.x - 3.0f - float(i % 2) * 1.4f, z, size);
    tree(all.max.x + 3.0f + float(i % 2) * 1.4f, z, size);
  }
}

void BuildWalls(engine::World& w, const ToyShopLayout& L, bool first) {
  engine::SceneObject* walls = w.CreateObject(first ? "Walls" : (L.shopName + "Walls").c_str());
  for (const WallPlan& s : L.walls) {
    const bool fence = s.size.y < 1.5f;  // low ones are the street's hedges
    engine::SceneObject* o = SolidBox(w, s.name.c_str(), fence ? MeshId::RoundedBox : MeshId::Box, s.center, s.size,
                                      fence ? kFence : kWall, &walls->transform());
    Lift(o);
    if (!fence)  // a white band along the top
      Piece(w, "Band", MeshId::Box, {0.0f, 0.5f - 0.1f / s.size.y, 0.0f}, {1.02f, 0.2f / s.size.y, 1.02f}, kWallBand,
            &o->transform());
  }
  engine::SceneObject* lamps = w.CreateObject(first ? "Lamps" : (L.shopName + "Lamps").c_str());
  for (const glm::vec3& p : L.lamps) {
    engine::SceneObject* lamp =
        Piece(w, "Lamp", MeshId::Sphere, p, glm::vec3(0.42f), kLamp, &lamps->transform());
    lamp->GetComponent<engine::MeshRenderer>()->material.emissive = kLampGlow;
  }
  // The shop's name on the back wall, above the shelves, where the camera looks.
  engine::SceneObject* sign = w.CreateObject("ShopSign", &walls->transform());
  sign->transform().SetPosition({(L.shopFloor.min.x + L.shopFloor.max.x) * 0.5f, 3.6f, L.shopFloor.max.y - 0.4f});
  auto* text = sign->AddComponent<engine::WorldLabel>();
  text->text = L.sign;
  text->fontSize = 0.9f;
  text->color = L.shopType == ShopType::Shoe ? glm::vec4{0.3f, 0.55f, 1.0f, 1.0f} : glm::vec4{1.0f, 0.45f, 0.35f, 1.0f};
}

// The barrier in the opening of a locked shop's wall: solid while it stands, rising and switching off once bought.
Tovaro::Mechanics::UnlockAreaJuc* BuildBarrier(engine::World& w, const ToyShopLayout& L) {
  const BarrierPlan& b = L.barrier;
  engine::SceneObject* o = SolidBox(w, b.name.c_str(), MeshId::RoundedBox, b.center, b.size,
                                    {0.95f, 0.7f, 0.15f, 1.0f}, nullptr, true);
  Lift(o);
  // Dark bands across it (in its unit box), so that it reads as a barrier and not as a wall.
  for (int i = -1; i <= 1; ++i)
    Piece(w, "Stripe", MeshId::Box, {0.0f, float(i) * 0.3f, 0.0f}, {1.04f, 0.06f, 1.02f}, {0.15f, 0.15f, 0.2f, 1.0f},
          &o->transform());
  auto* juc = o->AddComponent<Tovaro::Mechanics::UnlockAreaJuc>();
  juc->yEndPos = b.yEndPos;
  juc->duraion = b.duration;
  return juc;
}

// ---- stations ----

// The shop's object. A locked shop's object is off until its zone opens it (Shop::Initialized switches it on), so
// that what is built under it (shelves, zones, counter, spawner, staff) neither runs nor shows before.
Shop* BuildShop(engine::World& w, const ToyShopLayout& L) {
  engine::SceneObject* o = w.CreateObject(L.shopName);
  auto* shop = o->AddComponent<Shop>();
  shop->type = L.shopType;
  // One worker entry per box kind of its shelves, and the None entry that collects them all (a worker whose stack
  // is empty looks its stations up under None).
  for (const ShelfPlan& s : L.shelves) {
    bool known = false;
    for (const WorkerZone& z : shop->workerZoneList) known = known || z.boxType == s.boxType;
    if (!known) shop->workerZoneList.push_back(WorkerZone{s.boxType, {}, {}});
  }
  shop->workerZoneList.push_back(WorkerZone{BoxType::None, {}, {}});
  if (L.hasBarrier) o->SetActive(false);

  engine::SceneObject* zone = Placed(w, "ShopZone", L.shopZoneCenter, 0.0f, &o->transform());
  auto* box = zone->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = {L.shopZoneSize.x, 3.0f, L.shopZoneSize.y};
  zone->AddComponent<Tovaro::Mechanics::ShopZone>()->_shop = shop;
  return shop;
}

void BuildShelf(engine::World& w, const ShelfPlan& s, Shop* shop, engine::Transform* parent) {
  engine::SceneObject* root = Placed(w, s.name.c_str(), s.position, s.rotationY, parent);
  auto* shelf = root->AddComponent<Tovaro::Mechanics::BoxShelf>();

  // The body: a low wooden counter the boxes sit on, with a back board.
  Lift(SolidBox(w, "Body", MeshId::RoundedBox, {0.0f, s.size.y * 0.5f, 0.0f}, s.size, kShelfWood,
                &root->transform(), true));
  Lift(Piece(w, "Back", MeshId::Box, {0.0f, s.size.y + 0.6f, -s.size.z * 0.5f + 0.05f}, {s.size.x, 1.2f, 0.1f},
             kShelfWood, &root->transform()));

  // The boxes: columns along world x, rows along world z, layers up, from the corner slot's centre.
  engine::SceneObject* boxesObj = w.CreateObject("Boxes", &root->transform());
  auto* boxes = boxesObj->AddComponent<BoxHolder>();
  boxes->boxType = s.boxType;
  boxes->capacity = s.capacity;
  const glm::vec3 boxSize = Tovaro::Utility::MeasureTemplate(kToyBoxTemplate).bounds.size();
  const glm::vec3 gap{0.12f, 0.01f, 0.08f};
  const glm::vec3 step = boxSize + gap;
  boxes->boxHolderModel.organizer = GridOrganizer(s.columns, s.rows, s.layers, gap);
  engine::SceneObject* first = w.CreateObject("FirstBox", &boxesObj->transform());
  const glm::vec3 c = root->transform().position();
  first->transform().SetPosition({c.x - float(s.columns - 1) * 0.5f * step.x, s.size.y,
                                  c.z - float(s.rows - 1) * 0.5f * step.z});
  boxes->boxHolderModel.firstItemPosition = first;

  // The pick-up patch in front.
  engine::SceneObject* zoneObj =
      Child(w, "PickUpZone", root->transform(), {s.sendZoneOffset.x, 0.0f, s.sendZoneOffset.y});
  auto* zoneBox = zoneObj->AddComponent<engine::BoxCollider>();
  zoneBox->isTrigger = true;
  zoneBox->size = {s.sendZoneSize.x, 2.0f, s.sendZoneSize.y};
  auto* send = zoneObj->AddComponent<Tovaro::Mechanics::BoxHolderZoneSend>();
  RectPatch(w, zoneObj->transform(), s.sendZoneSize, kZoneFill);
  shelf->boxHolder = boxes;
  shelf->_boxSendHolderZone = send;

  // The generator: a box machine at the shelf's side that drops a new box onto the shelf.
  engine::SceneObject* gen = Child(w, "Generator", root->transform(), {s.size.x * 0.5f + 0.55f, 0.0f, 0.0f});
  Lift(SolidBox(w, "Machine", MeshId::RoundedBox, {0.0f, 0.7f, 0.0f}, {0.8f, 1.4f, 0.9f}, kMachine,
                &gen->transform(), true));
  Piece(w, "Light", MeshId::Sphere, {0.0f, 1.25f, 0.46f}, glm::vec3(0.22f), {0.4f, 1.0f, 0.5f, 1.0f},
        &gen->transform())
      ->GetComponent<engine::MeshRenderer>()
      ->material.emissive = kMachineGlow;
  auto* generator = gen->AddComponent<Tovaro::Mechanics::BoxGenerator>();
  generator->_shop = shop;
  // Each kind's boxes wear its colour; the scene model's box (the toy box) stays the size reference of every stack.
  if (s.boxType == BoxType::GirlShoe)
    generator->boxFactory = Factory<Tovaro::Factory::BoxFactory>(kGirlShoeBoxTemplate);
  else if (s.boxType == BoxType::BoyShoe)
    generator->boxFactory = Factory<Tovaro::Factory::BoxFactory>(kBoyShoeBoxTemplate);
  else
    generator->boxFactory = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->boxFactory;
  generator->boxHolder = boxes;
  generator->_shelf = shelf;
}

void BuildTrashZone(engine::World& w, const ToyShopLayout& L) {
  engine::SceneObject* o = Placed(w, "TrashZone", L.trashPosition, 0.0f);
  auto* box = o->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = {L.trashSize.x, 2.0f, L.trashSize.y};
  o->AddComponent<Tovaro::Mechanics::TrashZone>();
  RectPatch(w, o->transform(), L.trashSize, kTrashFill);
  // A bin at the back of the patch (for the look only: the patch itself is the zone).
  engine::SceneObject* bin = Piece(w, "Bin", MeshId::Cylinder, {0.0f, 0.35f, L.trashSize.y * 0.5f - 0.3f},
                                   {0.5f, 0.7f, 0.5f}, kTrash, &o->transform(), true);
  Piece(w, "Rim", MeshId::Torus, {0.0f, 0.5f, 0.0f}, {1.0f, 0.3f, 1.0f}, {0.3f, 0.3f, 0.35f, 1.0f}, &bin->transform());
}

void BuildStands(engine::World& w, const ToyShopLayout& L, Shop* shop, engine::Transform* parent) {
  for (const StandPlan& s : L.stands) {
    if (L.ZoneOfStand(s.name)) continue;  // its unlock zone makes it
    std::string_view tmpl = s.shape == StandType::Circle  ? kCircleStandTemplate
                            : s.shape == StandType::Cross ? kCrossStandTemplate
                                                          : kStraightStandTemplate;
    // The straight table runs along its own x; in Z mode it is turned a quarter so that it runs along world z.
    const float turn = s.shape == StandType::StraightZMode ? 90.0f : 0.0f;
    engine::SceneObject* root = w.Instantiate(tmpl, OnFloor(s.position),
                                              engine::EulerToQuat({0.0f, s.rotationY + turn, 0.0f}));
    if (!root) continue;
    root->SetName(s.name);
    if (parent) root->transform().SetParent(parent, true);
    ConfigureStand(*root, {s.shape, s.capacity, s.receiveZoneRadius, s.sendZoneRadius});
    if (auto* setup = root->GetComponent<StandSetupOnStart>())
      setup->setup = {s.shape, s.capacity, s.receiveZoneRadius, s.sendZoneRadius};
    auto* stand = root->GetComponent<Tovaro::Mechanics::Stand>();
    stand->isUnlocked = true;
    stand->addCustomerCount = s.addCustomerCount;
    stand->Initialized(shop, s.shape, s.boxType);
    // The goods carry their kind, so that a customer who takes them knows what it wanted.
    if (Tovaro::Mechanics::ToyHolder* goods = stand->_toyHolder.Get()) goods->boxType = s.boxType;
  }
}

// ---- the player, the camera and the screen ----

engine::SceneObject* BuildPlayer(engine::World& w, const ToyShopLayout& L) {
  engine::SceneObject* p = w.Instantiate(kPlayerTemplate, OnFloor(L.playerPosition),
                                         engine::EulerToQuat({0.0f, L.playerRotationY, 0.0f}));
  return p;
}

engine::SceneObject* BuildCamera(engine::World& w, const ToyShopLayout& L, engine::SceneObject* player) {
  engine::SceneObject* o = w.CreateObject("Main Camera");
  auto* cam = o->AddComponent<engine::Camera>();
  cam->fieldOfView = L.camera.fieldOfView;
  cam->clearColor = kSky;
  auto* follow = o->AddComponent<engine::CameraFollow>();
  follow->target = player;
  follow->offset = L.camera.offset;
  follow->lookAtOffset = L.camera.lookAtOffset;
  follow->damping = L.camera.damping;
  follow->SnapToTarget();
  o->AddComponent<engine::AudioListener>();
  o->AddComponent<CameraGlance>();
  return o;
}

// The screen: the joystick over all of it, and the progress ring that floats over the player's head.
engine::Joystick* BuildScreen(engine::World& w, engine::SceneObject* player, engine::SceneObject** hud) {
  engine::SceneObject* canvasObj = w.CreateObject("HUD");
  canvasObj->AddComponent<engine::Canvas>();
  canvasObj->AddComponent<engine::RectTransform>()->Stretch();
  *hud = canvasObj;

  engine::SceneObject* stickObj = w.CreateObject("Joystick", &canvasObj->transform());
  stickObj->AddComponent<engine::RectTransform>()->Stretch();
  auto* stick = stickObj->AddComponent<engine::Joystick>();

  // The ring's switch (Progress) sits on a plain object so that its turn toward the camera does not turn the
  // screen image; the image below it follows the player's head on the screen.
  engine::SceneObject* ringHost = w.CreateObject("PlayerProgress", &canvasObj->transform());
  auto* progress = ringHost->AddComponent<Progress>();
  engine::SceneObject* ringObj = w.CreateObject("Ring", &ringHost->transform());
  auto* rt = ringObj->AddComponent<engine::RectTransform>();
  rt->sizeDelta = {150.0f, 150.0f};
  auto* back = ringObj->AddComponent<engine::Image>();
  back->color = {0.1f, 0.12f, 0.2f, 0.55f};
  back->cornerRadius = 75.0f;
  back->raycastTarget = false;
  auto* follow = ringObj->AddComponent<ScreenFollow>();
  follow->target = player;
  follow->offset = {0.0f, 2.6f, 0.0f};
  engine::SceneObject* fillObj = w.CreateObject("Fill", &ringObj->transform());
  auto* frt = fillObj->AddComponent<engine::RectTransform>();
  frt->sizeDelta = {130.0f, 130.0f};
  auto* fill = fillObj->AddComponent<engine::Image>();
  fill->color = {1.0f, 0.35f, 0.3f, 1.0f};
  fill->cornerRadius = 65.0f;
  fill->type = engine::ImageType::Filled;
  fill->fillMethod = engine::FillMethod::Radial360;
  fill->fillOrigin = int(engine::FillOrigin::Top);
  fill->fillAmount = 0.0f;
  fill->raycastTarget = false;
  progress->progressImg = fill;
  ringHost->SetActive(false);  // shown only while a timed action runs

  if (auto* p = player ? player->GetComponent<Tovaro::Mechanics::Player>() : nullptr) p->progress = progress;
  return stick;
}

// ---- staff: workers, their hire, the upgrade areas ----

// A word floating over a floor patch.
void Label(engine::World& w, engine::Transform& parent, const char* text, float size) {
  engine::SceneObject* o = Child(w, "Label", parent, {0.0f, 0.6f, 0.0f});
  auto* label = o->AddComponent<engine::WorldLabel>();
  label->text = text;
  label->fontSize = size;
  label->color = {1.0f, 1.0f, 1.0f, 1.0f};
}

engine::SceneObject* BuildWorker(engine::World& w) {
  engine::SceneObject* root = w.CreateObject(std::string(kWorkerTemplate));
  root->AddComponent<engine::MeshRenderer>(MeshId::Character, glm::vec4{0.25f, 0.55f, 0.95f, 1.0f});
  root->AddComponent<engine::Rigidbody>(engine::BodyKind::Driven);
  root->AddComponent<engine::CircleCollider>()->radius = 0.3f;  // scene units, as a customer's footprint
  auto* agent = root->AddComponent<engine::NavAgent>();
  // The same walk and idle states as the player's, with a footstep each walking pass.
  root->AddComponent<engine::Animator>()->SetController(CharacterAnimator());  // before the controller that finds it
  auto* animation = root->AddComponent<AnimationController>();
  auto* worker = root->AddComponent<Tovaro::Mechanics::Worker>();
  worker->_agent = agent;
  worker->_animationController = animation;
  // The carried stack, in front of the chest, one column going up (as the player's).
  engine::SceneObject* arms = Child(w, "Arms", root->transform(), {0.0f, 0.75f, 0.42f});
  auto* boxes = arms->AddComponent<BoxHolder>();
  boxes->capacity = 0;  // the shop's worker record sets it
  boxes->boxHolderModel.organizer = CarriedStackOrganizer();
  boxes->boxHolderModel.firstItemPosition = arms;
  worker->boxHolder = boxes;
  root->AddComponent<WorkerStateMachine>()->worker = worker;
  return root;
}

void RegisterWorkerTemplate() { engine::Templates::Register(std::string(kWorkerTemplate), BuildWorker); }

// A still camera above the street side of the shop, looking at its middle: the view behind the staff dialog.
engine::SceneObject* BuildUpgradeCamera(engine::World& w, const ToyShopLayout& L) {
  const glm::vec2 mid = (L.shopFloor.min + L.shopFloor.max) * 0.5f;
  engine::SceneObject* o = w.CreateObject(L.shopType == ShopType::Toy ? "UpgradeCamera" : L.shopName + "UpgradeCamera");
  o->transform().SetPosition({mid.x, 22.0f, L.shopFloor.min.y - 9.0f});
  o->transform().LookAt({mid.x, 0.0f, mid.y - 1.0f});
  auto* cam = o->AddComponent<engine::Camera>();
  cam->fieldOfView = L.camera.fieldOfView;
  cam->clearColor = kSky;
  o->SetActive(false);  // switched on by the upgrade area while its dialog shows
  return o;
}

void BuildStaff(engine::World& w, const ToyShopLayout& L, Shop* shop) {
  engine::SceneObject* spawn = Placed(w, "WorkerSpawnPoint", L.workerSpawnPoint, 0.0f, &shop->transform());
  shop->workerSpawnPoint = spawn;
  auto* hire = shop->gameObject().AddComponent<Tovaro::Mechanics::WorkerHire>();
  hire->_shop = shop;
  shop->workerHire = engine::Ref<IWorkerHire>(hire);
  // Each hire brings one more customer, of the first look, from the street.
  auto* customers = w.CreateObject("CustomerHire", &shop->transform())->AddComponent<Tovaro::Mechanics::CustomerHire>();
  customers->customer = std::string(kCustomerTemplates[0]);
  customers->shop = shop;

  shop->upgradeCam = BuildUpgradeCamera(w, L);
  engine::SceneObject* area = Placed(w, "StorageUpgradeZone", L.storageUpgradePosition, 0.0f, &shop->transform());
  auto* box = area->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = {L.upgradeZoneSize.x, 2.0f, L.upgradeZoneSize.y};
  RectPatch(w, area->transform(), L.upgradeZoneSize, {0.95f, 0.75f, 0.2f, 0.45f});
  area->AddComponent<Tovaro::Mechanics::StorageUpgradeZone>()->shop = shop;
  shop->upgradeArea = area;
  Label(w, area->transform(), "STAFF", 0.4f);
  if (!L.hasPlayerUpgrade) return;

  engine::SceneObject* own = Placed(w, "UpgradeZone", L.playerUpgradePosition, 0.0f);
  auto* ownBox = own->AddComponent<engine::BoxCollider>();
  ownBox->isTrigger = true;
  ownBox->size = {L.upgradeZoneSize.x, 2.0f, L.upgradeZoneSize.y};
  RectPatch(w, own->transform(), L.upgradeZoneSize, {0.55f, 0.85f, 0.35f, 0.45f});
  own->AddComponent<Tovaro::Mechanics::UpgradeZone>();
  Label(w, own->transform(), "YOU", 0.4f);
}

// ---- unlock zones ----

// Keeps a screen element on while the scene object it follows is shown (the zone's ring goes with its zone).
class ShowWhileShown : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> target;
  engine::Ref<engine::SceneObject> element;
  void LateUpdate() override {
    engine::SceneObject* t = target.Get();
    engine::SceneObject* e = element.Get();
    if (e) e->SetActive(t && t->activeInHierarchy());
  }
};

std::shared_ptr<Nubra::Economy::Model::PlayerInventoryItem> CatalogueItem(const ToyShopLayout& L,
                                                                          const std::string& id) {
  try {
    if (auto item = Nubra::Economy::Configuration::Load().GetPlayerInventoryItem(id)) return item;
    engine::Log::Error("{}: unlock zone \"{}\": the catalogue has no item \"{}\"; the zone sells nothing", L.file, id,
                       id);
  } catch (const std::exception& e) {
    engine::Log::Error("{}: unlock zone \"{}\": {}", L.file, id, e.what());
  }
  return nullptr;
}

// What a shop's zones need besides the plan: the barrier a Shop zone lifts, the counter factory of a shop whose
// counter is not the scene model's.
struct ShopParts {
  Shop* shop = nullptr;
  Tovaro::Mechanics::UnlockAreaJuc* barrier = nullptr;
  std::shared_ptr<Tovaro::Factory::CashierFactory> cashierFactory;
};

Tovaro::Mechanics::Unlockzone* MakeZone(engine::SceneObject* o, const UnlockZonePlan& z, const ToyShopLayout& L,
                                        const ShopParts& parts) {
  Shop* shop = parts.shop;
  namespace M = Tovaro::Mechanics;
  using Kind = UnlockZonePlan::Kind;
  switch (z.kind) {
    case Kind::Stand: {
      const StandPlan* place = nullptr;
      for (const StandPlan& s : L.stands)
        if (s.name == z.stand) place = &s;
      M::StandUnlockZone* zone = nullptr;
      switch (place->shape) {
        case StandType::Circle: {
          auto* c = o->AddComponent<M::CircleStandUnlockZone>();
          c->useTutorial = z.useTutorial;
          zone = c;
          break;
        }
        case StandType::Cross: zone = o->AddComponent<M::CrossStandUnlockZone>(); break;
        default:
          if (place->boxType == BoxType::GirlShoe)
            zone = o->AddComponent<M::StraightGirlShowStandUnlockZone>();
          else if (place->boxType == BoxType::BoyShoe)
            zone = o->AddComponent<M::StraightBoyShowStandUnlockZone1>();
          else
            zone = o->AddComponent<M::StraightStandUnlockZone>();
      }
      zone->shop = shop;
      zone->standType = place->shape;
      zone->boxType = place->boxType;
      zone->addCustomerCount = place->addCustomerCount;
      return zone;
    }
    case Kind::Cashier: {
      auto* c = o->AddComponent<M::CashierUnlockZone>();
      c->shop = shop;
      c->useTutorial = z.useTutorial;
      c->factory = parts.cashierFactory;
      return c;
    }
    case Kind::CashierWorker: {
      auto* c = o->AddComponent<M::CashierWorkerUnlockZone>();
      c->shop = shop;
      c->useTutorial = z.useTutorial;
      return c;
    }
    case Kind::ManagerRoom: return o->AddComponent<M::ManagerRoomUnlockZone>();
    case Kind::Scenery: return o->AddComponent<M::UnlockEnvironmentZone>();
    case Kind::Shop: {
      auto* c = o->AddComponent<M::ShopUnlockZone>();
      c->shop = shop;
      c->juc = parts.barrier;
      c->useTutorial = z.useTutorial;
      return c;
    }
  }
  return nullptr;
}

// A shop's zones. Those of a locked shop sit under its (switched-off) object, so that they are not for sale, and
// owned ones do not re-create their things, before the shop opens; the zone that opens it sits under the floor's.
void BuildUnlockZones(engine::World& w, const ToyShopLayout& L, const ShopParts& parts, engine::SceneObject* all,
                      engine::SceneObject* hud) {
  engine::SceneObject* own = all;
  if (L.hasBarrier) own = w.CreateObject("UnlockZones", &parts.shop->transform());
  for (const UnlockZonePlan& z : L.unlockZones) {
    engine::SceneObject* parent = z.kind == UnlockZonePlan::Kind::Shop ? all : own;
    // The marking object: the patch, the price and the zone itself; the zone hides it once bought.
    engine::SceneObject* marking = Placed(w, ("Unlock_" + z.item).c_str(), z.position, 0.0f, &parent->transform());
    RectPatch(w, marking->transform(), z.size, {1.0f, 1.0f, 1.0f, 0.35f});
    engine::SceneObject* o = Placed(w, z.item.c_str(), z.position, z.rotationY, &marking->transform());
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = {z.size.x, 2.0f, z.size.y};
    Tovaro::Mechanics::Unlockzone* zone = MakeZone(o, z, L, parts);
    if (!zone) {
      engine::Log::Error("{}: unlock zone \"{}\": no zone of this kind on this floor", L.file, z.item);
      marking->SetActive(false);
      continue;
    }
    zone->inventoryItem = CatalogueItem(L, z.item);
    if (z.kind == UnlockZonePlan::Kind::ManagerRoom) zone->unlockItemPosition = o;

    // The price over the patch, and the fill ring on the screen over it.
    auto* view = o->AddComponent<Tovaro::Mechanics::UnlockZoneView>();
    engine::SceneObject* priceObj = Child(w, "Price", marking->transform(), {0.0f, 0.9f, 0.0f});
    auto* price = priceObj->AddComponent<engine::WorldLabel>();
    price->fontSize = 0.55f;
    price->color = {1.0f, 1.0f, 1.0f, 1.0f};
    view->_costText = price;
    engine::SceneObject* ringHost = w.CreateObject("ZoneRing", hud ? &hud->transform() : nullptr);
    engine::SceneObject* ringObj = w.CreateObject("Ring", &ringHost->transform());
    auto* rt = ringObj->AddComponent<engine::RectTransform>();
    rt->sizeDelta = {110.0f, 110.0f};
    auto* back = ringObj->AddComponent<engine::Image>();
    back->color = {0.1f, 0.12f, 0.2f, 0.45f};
    back->cornerRadius = 55.0f;
    back->raycastTarget = false;
    auto* follow = ringObj->AddComponent<ScreenFollow>();
    follow->target = marking;
    follow->offset = {0.0f, 1.8f, 0.0f};
    engine::SceneObject* fillObj = w.CreateObject("Fill", &ringObj->transform());
    fillObj->AddComponent<engine::RectTransform>()->sizeDelta = {90.0f, 90.0f};
    auto* fill = fillObj->AddComponent<engine::Image>();
    fill->color = {0.35f, 0.9f, 0.4f, 1.0f};
    fill->cornerRadius = 45.0f;
    fill->type = engine::ImageType::Filled;
    fill->fillMethod = engine::FillMethod::Radial360;
    fill->fillOrigin = int(engine::FillOrigin::Top);
    fill->fillAmount = 0.0f;
    fill->raycastTarget = false;
    view->_borderFiller = fill;
    auto* shown = ringHost->AddComponent<ShowWhileShown>();
    shown->target = marking;
    shown->element = ringObj;
    zone->view = view;
  }
}

}  // namespace

void BuildToyShop(engine::World& world) { BuildShops(world, LoadFloorLayouts()); }

void BuildToyShop(engine::World& w, const ToyShopLayout& L) { BuildShops(w, std::vector<ToyShopLayout>{L}); }

void BuildShops(engine::World& w, const std::vector<ToyShopLayout>& layouts) {
  if (layouts.empty()) {
    engine::Log::Error("BuildShops: no shop to build");
    return;
  }
  engine::BuildScope build(w);
  RegisterToyShopTemplates();
  RegisterShopActorTemplates();
  RegisterWorkerTemplate();
  Tovaro::Presentation::RegisterConfettiTemplate();
  w.CreateObject("LevelSystems")->AddComponent<LevelSystems>()->EnsureNavigation();

  Tovaro::Model::MarketModel& model = *Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  FillFactories(model);
  FillActorFactories();

  std::vector<const ToyShopLayout*> all;
  for (const ToyShopLayout& L : layouts) all.push_back(&L);
  const ToyShopLayout& first = layouts.front();
  BuildFloor(w, all);

  engine::SceneObject* spawn = w.CreateObject("CustomerSpawnPoint");
  spawn->transform().SetPosition(OnFloor(first.customerSpawnPoint));
  model.CustomerSpawnPoint = spawn;

  // One path for every shop: its walls and sign, the shop with its stations, staff and customers. A locked shop's
  // stations are built under its switched-off object; its walls, floor and barrier stand from the start.
  std::vector<ShopParts> parts;
  for (size_t i = 0; i < layouts.size(); ++i) {
    const ToyShopLayout& L = layouts[i];
    ShopParts p;
    BuildWalls(w, L, i == 0);
    if (L.hasBarrier) p.barrier = BuildBarrier(w, L);
    Shop* shop = BuildShop(w, L);
    p.shop = shop;
    if (L.shopType == ShopType::Toy) model.toyShop = shop;
    if (L.shopType == ShopType::Shoe) model.shoeShop = shop;
    for (const ShelfPlan& s : L.shelves) BuildShelf(w, s, shop, &shop->transform());
    if (L.hasTrash) BuildTrashZone(w, L);
    BuildStands(w, L, shop, &shop->transform());

    // The shop's staff upgrades (hires, workers' speed and capacity, the cashier's speed), with their saved levels.
    try {
      shop->upgradeSystem = WorkerUpgradeSystem::FromAssets(UpgradeAssets::Load(), L.shopType);
    } catch (const std::exception& e) {
      engine::Log::Error("{}: no staff upgrades, the counter pays nothing and nobody can be hired: {}", L.shopName,
                         e.what());
    }
    if (L.hasCashier) {
      // The first shop's counter is the scene model's; another shop's has a template and a factory of its own.
      if (i == 0) {
        RegisterCashierTemplate(L.cashier);
      } else {
        const std::string name = L.cashier.name + std::string(kCashierTemplate);
        RegisterCashierTemplate(L.cashier, name);
        p.cashierFactory = std::make_shared<Tovaro::Factory::CashierFactory>();
        p.cashierFactory->stand = name;
      }
      if (!L.ZoneOfKind(UnlockZonePlan::Kind::Cashier)) BuildCashier(w, L, shop);
    }
    BuildCustomerSpawner(w, L, shop);
    BuildStaff(w, L, shop);
    if (!L.hasBarrier) shop->gameObject().AddComponent<OpenShopOnStart>();
    parts.push_back(std::move(p));
  }
  // The bonus button's cool-down: one clock for every dialog.
  w.CreateObject("AdController")->AddComponent<Tovaro::UI::AdController>();
  BuildNavigation(w, all);

  engine::SceneObject* player = BuildPlayer(w, first);
  engine::SceneObject* camera = BuildCamera(w, first, player);
  model.virtualCamera = camera;
  engine::SceneObject* hud = nullptr;
  engine::Joystick* stick = BuildScreen(w, player, &hud);
  BuildMoneyHud(w, hud);
  if (auto* move = player ? player->GetComponent<PlayerMovementController>() : nullptr) {
    move->variableJoystick = stick;
    model.player = move;
  }
  // After the shops' counter templates and spawners exist: a zone owned at the start makes its thing as it wakes.
  engine::SceneObject* zones = w.CreateObject("UnlockZones");
  for (size_t i = 0; i < layouts.size(); ++i) BuildUnlockZones(w, layouts[i], parts[i], zones, hud);
}

void SummarizeToyShop(engine::World& world, Summary& summary) {
  for (Tovaro::Mechanics::Stand* s : world.FindObjectsOfType<Tovaro::Mechanics::Stand>()) {
    ++summary.standsTotal;
    const Tovaro::Mechanics::ToyHolder* goods = s->_toyHolder.Get();
    const int n = goods ? goods->Count() : 0;
    if (n > 0) ++summary.standsStocked;
    summary.goodsOnDisplay += n;
  }
  for (Tovaro::Mechanics::Cashier* c : world.FindObjectsOfType<Tovaro::Mechanics::Cashier>())
    summary.customersServed += c->customersServed;
}

}  // namespace level
