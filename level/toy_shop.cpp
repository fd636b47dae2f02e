#include "level/toy_shop.h"

#include <cmath>

#include "engine/core/log.h"
#include "game/progression/level_tables.h"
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
#include "game/core/factories.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/organizers.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/zones.h"
#include "game/presentation/progress.h"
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
  m.boxStackOrganizer = CarriedStackOrganizer();
  m.boxGridOrganizer = GridOrganizer(4, 1, 3, {0.15f, 0.01f, 0.1f});
  m.shopSp = {"icon_toy", "icon_girl_shoe", "icon_boy_shoe"};
}

// ---- floor, walls, lamps ----

void BuildFloor(engine::World& w, const ToyShopLayout& L) {
  engine::SceneObject* floor = w.CreateObject("Floor");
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
  // The pavement, with pale joints across it every 3 units.
  const glm::vec2 smin = L.street.min, smax = L.street.max;
  Piece(w, "Street", MeshId::Box, {(smin.x + smax.x) * 0.5f, -0.06f, (smin.y + smax.y) * 0.5f},
        {smax.x - smin.x, 0.1f, smax.y - smin.y}, kStreet, &floor->transform());
  for (float x = smin.x + 3.0f; x < smax.x; x += 3.0f)
    Piece(w, "Joint", MeshId::Box, {x, -0.005f, (smin.y + smax.y) * 0.5f}, {0.06f, 0.01f, smax.y - smin.y},
          kStreetLine, &floor->transform());

  // A lawn with a row of trees around the building, so that the camera sees a garden over the walls, not the void.
  constexpr float kMargin = 30.0f;  // scene units of lawn beyond the floor and the street
  const glm::vec2 lo = glm::min(L.shopFloor.min, smin) - glm::vec2(kMargin);
  const glm::vec2 hi = glm::max(L.shopFloor.max, smax) + glm::vec2(kMargin);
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
  for (int i = 0; i * 3.5f < L.shopFloor.max.x - L.shopFloor.min.x + 6.0f; ++i)
    tree(L.shopFloor.min.x - 2.0f + float(i) * 3.5f, L.shopFloor.max.y + 3.0f + float(i % 2) * 1.6f,
         1.0f + 0.15f * float(i % 3));
  for (int i = 0; i * 3.5f < L.shopFloor.max.y - L.shopFloor.min.y; ++i)
    tree(L.shopFloor.min.x - 3.0f - float(i % 2) * 1.4f, L.shopFloor.min.y + 1.5f + float(i) * 3.5f,
         0.9f + 0.15f * float((i + 1) % 3));
}

void BuildWalls(engine::World& w, const ToyShopLayout& L) {
  engine::SceneObject* walls = w.CreateObject("Walls");
  for (const WallSpec& s : L.walls) {
    const bool fence = s.size.y < 1.5f;  // low ones are the street's hedges
    engine::SceneObject* o = SolidBox(w, s.name.c_str(), fence ? MeshId::RoundedBox : MeshId::Box, s.center, s.size,
                                      fence ? kFence : kWall, &walls->transform());
    Lift(o);
    if (!fence)  // a white band along the top
      Piece(w, "Band", MeshId::Box, {0.0f, 0.5f - 0.1f / s.size.y, 0.0f}, {1.02f, 0.2f / s.size.y, 1.02f}, kWallBand,
            &o->transform());
  }
  engine::SceneObject* lamps = w.CreateObject("Lamps");
  for (const glm::vec3& p : L.lamps) {
    engine::SceneObject* lamp =
        Piece(w, "Lamp", MeshId::Sphere, p, glm::vec3(0.42f), kLamp, &lamps->transform());
    lamp->GetComponent<engine::MeshRenderer>()->material.emissive = kLampGlow;
  }
  // The shop's name on the back wall, above the shelves, where the camera looks.
  engine::SceneObject* sign = w.CreateObject("ShopSign", &walls->transform());
  sign->transform().SetPosition({(L.shopFloor.min.x + L.shopFloor.max.x) * 0.5f, 3.6f, L.shopFloor.max.y - 0.4f});
  auto* text = sign->AddComponent<engine::WorldLabel>();
  text->text = "TOY SHOP";
  text->fontSize = 0.9f;
  text->color = {1.0f, 0.45f, 0.35f, 1.0f};
}

// ---- stations ----

Shop* BuildShop(engine::World& w, const ToyShopLayout& L) {
  engine::SceneObject* o = w.CreateObject("ToyShop");
  auto* shop = o->AddComponent<Shop>();
  shop->type = ShopType::Toy;
  shop->workerZoneList.resize(2);
  shop->workerZoneList[0].boxType = BoxType::Toy;
  shop->workerZoneList[1].boxType = BoxType::None;

  engine::SceneObject* zone = Placed(w, "ShopZone", L.shopZoneCenter, 0.0f, &o->transform());
  auto* box = zone->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = {L.shopZoneSize.x, 3.0f, L.shopZoneSize.y};
  zone->AddComponent<Tovaro::Mechanics::ShopZone>()->_shop = shop;
  return shop;
}

void BuildShelf(engine::World& w, const ToyShopLayout& L, Shop* shop) {
  const ShelfSpec& s = L.shelf;
  engine::SceneObject* root = Placed(w, s.name.c_str(), s.position, s.rotationY);
  auto* shelf = root->AddComponent<Tovaro::Mechanics::BoxShelf>();

  // The body: a low wooden counter the boxes sit on, with a back board.
  Lift(SolidBox(w, "Body", MeshId::RoundedBox, {0.0f, s.size.y * 0.5f, 0.0f}, s.size, kShelfWood,
                &root->transform(), true));
  Lift(Piece(w, "Back", MeshId::Box, {0.0f, s.size.y + 0.6f, -s.size.z * 0.5f + 0.05f}, {s.size.x, 1.2f, 0.1f},
             kShelfWood, &root->transform()));

  // The boxes: columns along world x, rows along world z, layers up, from the corner slot's centre.
  engine::SceneObject* boxesObj = w.CreateObject("Boxes", &root->transform());
  auto* boxes = boxesObj->AddComponent<BoxHolder>();
  boxes->boxType = BoxType::Toy;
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

void BuildStands(engine::World& w, const ToyShopLayout& L, Shop* shop) {
  for (const StandSpec& s : L.stands) {
    std::string_view tmpl = s.shape == StandType::Circle  ? kCircleStandTemplate
                            : s.shape == StandType::Cross ? kCrossStandTemplate
                                                          : kStraightStandTemplate;
    // The straight table runs along its own x; in Z mode it is turned a quarter so that it runs along world z.
    const float turn = s.shape == StandType::StraightZMode ? 90.0f : 0.0f;
    engine::SceneObject* root = w.Instantiate(tmpl, OnFloor(s.position),
                                              engine::EulerToQuat({0.0f, s.rotationY + turn, 0.0f}));
    if (!root) continue;
    root->SetName(s.name);
    ConfigureStand(*root, {s.shape, s.capacity, s.receiveZoneRadius, s.sendZoneRadius});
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

}  // namespace

void BuildToyShop(engine::World& world) { BuildToyShop(world, LoadToyShopLayout()); }

void BuildToyShop(engine::World& w, const ToyShopLayout& L) {
  engine::BuildScope build(w);
  RegisterToyShopTemplates();
  RegisterShopActorTemplates();
  w.CreateObject("LevelSystems")->AddComponent<LevelSystems>()->EnsureNavigation();

  Tovaro::Model::MarketModel& model = *Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  FillFactories(model);
  FillActorFactories();

  BuildFloor(w, L);
  BuildWalls(w, L);
  Shop* shop = BuildShop(w, L);
  model.toyShop = shop;
  BuildShelf(w, L, shop);
  BuildTrashZone(w, L);
  BuildStands(w, L, shop);

  engine::SceneObject* spawn = w.CreateObject("CustomerSpawnPoint");
  spawn->transform().SetPosition(OnFloor(L.customerSpawnPoint));
  model.CustomerSpawnPoint = spawn;

  // The staff values of the shop (the cashier's speed and tokens per checkout), until its upgrade system exists.
  auto staff = std::make_shared<ShopStaffData>();
  try {
    staff->cashierData = UpgradeAssets::Load().Get<CashierData>("ToyCashierData");
  } catch (const std::exception& e) {
    engine::Log::Error("toy shop: no cashier data, the counter pays nothing: {}", e.what());
  }
  shop->upgradeSystem = staff;
  if (L.hasCashier) BuildCashier(w, L, shop);
  BuildCustomerSpawner(w, L, shop);
  shop->gameObject().AddComponent<OpenShopOnStart>();
  BuildNavigation(w, L);

  engine::SceneObject* player = BuildPlayer(w, L);
  engine::SceneObject* camera = BuildCamera(w, L, player);
  model.virtualCamera = camera;
  engine::SceneObject* hud = nullptr;
  engine::Joystick* stick = BuildScreen(w, player, &hud);
  BuildMoneyHud(w, hud);
  if (auto* move = player ? player->GetComponent<PlayerMovementController>() : nullptr) {
    move->variableJoystick = stick;
    model.player = move;
  }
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
