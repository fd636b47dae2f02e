/*
 * Builds a small shop out of simple meshes, with a HUD, a player the user can walk around and a
 * camera that follows it. RegisterDemoScene hands BuildDemoScene to the scene registry, and the
 * builder fills the world it is given through the helpers in the unnamed namespace. At run time
 * DemoWalker::Update reads the joystick made by BuildUi, turns its direction into floor movement
 * relative to the main camera, and moves and turns the player. The walker looks up the joystick
 * and the camera in the world, so neither has to be wired to it.
 */
#include "level/demo_scene.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/render/camera.h"
#include "engine/render/camera_follow.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_burst.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace level {

using engine::MeshId;

namespace {

// The demo's pointer routing (to its UI and joystick), one per world that builds the demo, owned by that world.
struct DemoInput {
  engine::InputSystem input;
};

// Makes one coloured mesh object. Position and scale are local, so they are world values when
// parent is null. The object is returned so that callers can turn it, add components or change its
// material.
engine::SceneObject* Piece(engine::World& w, const char* name, MeshId mesh, glm::vec3 pos, glm::vec3 scale,
                           glm::vec4 color, engine::Transform* parent = nullptr, bool shadow = false) {
  engine::SceneObject* o = w.CreateObject(name, parent);
  o->transform().SetLocalPosition(pos);
  o->transform().SetLocalScale(scale);
  auto* r = o->AddComponent<engine::MeshRenderer>(mesh, color);
  r->castsBlobShadow = shadow;
  return o;
}

// Friendly saturated colours of the shop.
constexpr glm::vec4 kFloorA{0.96f, 0.84f, 0.66f, 1};
// Alternates with kFloorA by the parity of x + z; the bit test also works for the negative tile
// indices.
constexpr glm::vec4 kFloorB{0.90f, 0.76f, 0.58f, 1};
constexpr glm::vec4 kWall{0.62f, 0.82f, 0.98f, 1};
constexpr glm::vec4 kShelf{0.55f, 0.38f, 0.26f, 1};
constexpr glm::vec4 kStand{0.36f, 0.72f, 0.95f, 1};
constexpr glm::vec4 kPlayerShirt{0.20f, 0.55f, 1.0f, 1};

void BuildShelf(engine::World& w, glm::vec3 at, glm::vec4 labelColor) {
  // The parent carries only the position. The board's uneven scale sits on the board itself, so
  // the boxes, which are its siblings, are not stretched by it.
  engine::SceneObject* shelf = w.CreateObject("Shelf");
  shelf->transform().SetPosition(at);
  Piece(w, "Board", MeshId::RoundedBox, {0, 0.35f, 0}, {2.6f, 0.7f, 1.2f}, kShelf, &shelf->transform(), true);
  // Four columns at x = -0.9, -0.3, 0.3 and 0.9, three layers at y = 0.7, 1.1 and 1.5. The first
  // layer starts at 0.7, the board's height.
  for (int i = 0; i < 4; ++i)
    for (int layer = 0; layer < 3; ++layer)
      Piece(w, "Box", MeshId::CardboardBox, {-0.9f + 0.6f * float(i), 0.7f + 0.4f * float(layer), 0}, glm::vec3(1),
            labelColor, &shelf->transform());
}

void BuildStand(engine::World& w, glm::vec3 at, MeshId goods, glm::vec4 goodsColor) {
  engine::SceneObject* stand = w.CreateObject("Stand");
  stand->transform().SetPosition(at);
  Piece(w, "Table", MeshId::Cylinder, {0, 0.4f, 0}, {2.2f, 0.8f, 2.2f}, kStand, &stand->transform(), true);
  Piece(w, "Top", MeshId::Cylinder, {0, 0.82f, 0}, {2.3f, 0.05f, 2.3f}, {1, 1, 1, 1}, &stand->transform());
  for (int i = 0; i < 6; ++i) {
    // Six goods spread evenly around a circle of radius 0.7, 60 degrees apart; a is in radians.
    const float a = float(i) * 6.2831853f / 6.0f;
    engine::SceneObject* g = Piece(w, "Goods", goods, {0.7f * std::cos(a), 0.85f, 0.7f * std::sin(a)}, glm::vec3(1.4f),
                                   goodsColor, &stand->transform());
    // Yaw 90 - a turns the goods to face outwards, since a yaw faces (sin yaw, cos yaw) in x and
    // z. For i = 1, a is 60 degrees and the yaw 30: (0.5, 0.87), the same direction as the offset
    // (cos 60, sin 60).
    g->transform().SetLocalEulerAngles({0, -glm::degrees(a) + 90.0f, 0});
  }
}

// The yaw is in degrees: 0 faces +z, the convention DemoWalker turns by.
engine::SceneObject* BuildCharacter(engine::World& w, const char* name, glm::vec3 at, glm::vec4 shirt, float yaw) {
  engine::SceneObject* c = Piece(w, name, MeshId::Character, at, glm::vec3(1), shirt, nullptr, true);
  c->transform().SetEulerAngles({0, yaw, 0});
  return c;
}

void BuildUi(engine::World& w) {
  engine::SceneObject* canvasObj = w.CreateObject("Canvas");
  canvasObj->AddComponent<engine::Canvas>();
  auto* root = canvasObj->AddComponent<engine::RectTransform>();
  root->Stretch();

  // The money panel at the top.
  engine::SceneObject* panel = w.CreateObject("MoneyPanel", &canvasObj->transform());
  auto* prt = panel->AddComponent<engine::RectTransform>();
  // Anchor and pivot are both at the top centre, so the offset of -40 is the gap between the
  // screen's top edge and the panel's, whatever the screen size.
  prt->anchorMin = prt->anchorMax = {0.5f, 1.0f};
  prt->pivot = {0.5f, 1.0f};
  prt->anchoredPosition = {0, -40};
  prt->sizeDelta = {420, 120};
  auto* pimg = panel->AddComponent<engine::Image>();
  pimg->color = {0.12f, 0.14f, 0.22f, 0.75f};
  // Half of the height of 120, which gives the panel fully round ends. The coin, ring and bar
  // below use half their height in the same way.
  pimg->cornerRadius = 60;
  // The HUD images take no presses, so a touch on them still reaches the joystick.
  pimg->raycastTarget = false;

  engine::SceneObject* coin = w.CreateObject("Coin", &panel->transform());
  auto* crt = coin->AddComponent<engine::RectTransform>();
  crt->anchorMin = crt->anchorMax = {0.0f, 0.5f};
  crt->anchoredPosition = {70, 0};
  crt->sizeDelta = {84, 84};
  auto* cimg = coin->AddComponent<engine::Image>();
  cimg->color = {1.0f, 0.80f, 0.2f, 1};
  cimg->cornerRadius = 42;
  cimg->raycastTarget = false;

  engine::SceneObject* money = w.CreateObject("MoneyLabel", &panel->transform());
  auto* mrt = money->AddComponent<engine::RectTransform>();
  mrt->Stretch();
  // Set after Stretch so that it is not overwritten. The label starts at 30% of the panel's width,
  // 0.3 * 420 = 126, which leaves the left end to the coin.
  mrt->anchorMin = {0.3f, 0.0f};
  auto* label = money->AddComponent<engine::Label>();
  label->text = "1,250";
  label->fontSize = 72;
  label->alignment = engine::TextAlignment::Left;

  // A progress ring (radial fill) and a bar (horizontal fill), as the HUD uses them.
  engine::SceneObject* ring = w.CreateObject("Progress", &canvasObj->transform());
  auto* rrt = ring->AddComponent<engine::RectTransform>();
  rrt->anchorMin = rrt->anchorMax = {1.0f, 1.0f};
  rrt->anchoredPosition = {-110, -100};
  rrt->sizeDelta = {120, 120};
  auto* rimg = ring->AddComponent<engine::Image>();
  rimg->color = {0.3f, 0.9f, 0.45f, 1};
  rimg->cornerRadius = 60;
  rimg->type = engine::ImageType::Filled;
  rimg->fillMethod = engine::FillMethod::Radial360;
  rimg->fillOrigin = int(engine::FillOrigin::Top);
  // 0.7 of a full turn, so 252 degrees of the ring are drawn, starting at the top.
  rimg->fillAmount = 0.7f;
  rimg->raycastTarget = false;

  engine::SceneObject* bar = w.CreateObject("Bar", &canvasObj->transform());
  auto* brt = bar->AddComponent<engine::RectTransform>();
  brt->anchorMin = brt->anchorMax = {0.5f, 1.0f};
  brt->anchoredPosition = {0, -210};
  brt->sizeDelta = {500, 36};
  auto* bimg = bar->AddComponent<engine::Image>();
  bimg->color = {1.0f, 0.55f, 0.25f, 1};
  bimg->cornerRadius = 18;
  bimg->type = engine::ImageType::Filled;
  bimg->fillMethod = engine::FillMethod::Horizontal;
  bimg->fillAmount = 0.45f;
  bimg->raycastTarget = false;

  // The joystick takes presses anywhere on the screen that no button takes.
  engine::SceneObject* stick = w.CreateObject("Joystick", &canvasObj->transform());
  auto* srt = stick->AddComponent<engine::RectTransform>();
  srt->Stretch();
  stick->AddComponent<engine::Joystick>();
}

}  // namespace

void DemoWalker::Update() {
  const engine::Joystick* stick = world().FindObjectOfType<engine::Joystick>();
  // The move axes are read only when the world has no joystick; an idle joystick does not fall
  // back to them.
  const glm::vec2 dir = stick ? stick->Direction() : engine::Input::GetMoveAxes();
  const engine::Camera* cam = engine::Camera::Main(world());
  // The squared length is compared, so input shorter than 0.01 counts as none and the player keeps
  // its place and facing.
  if (glm::dot(dir, dir) < 1e-4f || !cam) return;
  // Screen up is the camera's forward laid flat on the floor; screen right its right.
  glm::vec3 fwd = cam->transform().forward();
  glm::vec3 right = cam->transform().right();
  fwd.y = right.y = 0.0f;
  // A camera looking straight down has no forward left once it is flattened, and normalizing a
  // zero vector would give NaN positions.
  if (glm::dot(fwd, fwd) < 1e-6f || glm::dot(right, right) < 1e-6f) return;
  // Normalizing after flattening keeps the camera's tilt from slowing the walk. The length of dir
  // is kept, so a stick pushed halfway moves at half speed.
  const glm::vec3 move = glm::normalize(right) * dir.x + glm::normalize(fwd) * dir.y;
  const float dt = world().clock().deltaTime;
  glm::vec3 p = transform().position() + move * speed * dt;
  p.x = std::clamp(p.x, areaMin.x, areaMax.x);
  // areaMin and areaMax are floor coordinates: their y is the world's z.
  p.z = std::clamp(p.z, areaMin.y, areaMax.y);
  transform().SetPosition(p);
  // Taken from the wanted move, not the clamped one, so the player still turns towards an edge it
  // is held at.
  const float want = glm::degrees(std::atan2(move.x, move.z));
  const float have = transform().eulerAngles().y;
  // The shortest signed turn, from -180 up to 180. Adding 540 (360 + 180) keeps the dividend from
  // going negative for yaws up to 360, as fmod keeps its sign. For want = -170 and have = 170:
  // -340 + 540 = 200, less 180 is 20, not -340.
  float delta = std::fmod(want - have + 540.0f, 360.0f) - 180.0f;
  const float step = turnSpeed * dt;
  // Limits the turn to turnSpeed degrees per second; the position does not wait for it, so the
  // player can briefly move sideways.
  delta = std::clamp(delta, -step, step);
  transform().SetEulerAngles({0, have + delta, 0});
}

void BuildDemoScene(engine::World& w) {
  engine::BuildScope build(w);
  // The world owns the DemoInput, so the pointer registered here does not depend on this
  // function's scope.
  w.AddSubsystem(&w.Local<DemoInput>().input);

  // The floor: a checker of tiles (one instanced draw), walls at the back and sides.
  for (int x = -7; x < 7; ++x)
    for (int z = -6; z < 6; ++z)
      Piece(w, "Tile", MeshId::Box, {float(x) * 2 + 1, -0.05f, float(z) * 2 + 1}, {2, 0.1f, 2},
            ((x + z) & 1) ? kFloorA : kFloorB);
  // The tiles cover x from -14 to 14 and z from -12 to 12. Walls 0.5 thick are centred 0.25
  // outside those edges, so their inner faces meet the floor's edge.
  Piece(w, "BackWall", MeshId::Box, {0, 1.5f, -12.25f}, {28.5f, 3, 0.5f}, kWall);
  Piece(w, "LeftWall", MeshId::Box, {-14.25f, 1.5f, 0}, {0.5f, 3, 24}, kWall);
  Piece(w, "RightWall", MeshId::Box, {14.25f, 1.5f, 0}, {0.5f, 3, 24}, kWall);

  BuildShelf(w, {-6, 0, -9.5f}, {1.0f, 0.35f, 0.4f, 1});
  BuildShelf(w, {0, 0, -9.5f}, {0.35f, 0.6f, 1.0f, 1});
  BuildShelf(w, {6, 0, -9.5f}, {1.0f, 0.6f, 0.85f, 1});
  BuildStand(w, {-5, 0, -3}, MeshId::Toy, {0.95f, 0.62f, 0.35f, 1});
  BuildStand(w, {5, 0, -3}, MeshId::Shoe, {1.0f, 0.4f, 0.6f, 1});

  // A cashier counter with its money stack.
  Piece(w, "Counter", MeshId::RoundedBox, {4.5f, 0.55f, 5.5f}, {3.2f, 1.1f, 1.3f}, {0.95f, 0.45f, 0.4f, 1}, nullptr, true);
  // Two columns of four: i % 2 picks the column and the integer division i / 2 the layer. For i =
  // 5, x is 2.55 and y is 0.2.
  for (int i = 0; i < 8; ++i)
    Piece(w, "Money", MeshId::Money, {2.0f + 0.55f * float(i % 2), 0.1f * float(i / 2), 7.0f}, glm::vec3(1),
          glm::vec4(1));
  for (int i = 0; i < 3; ++i) Piece(w, "Coin", MeshId::Coin, {1.2f, 0.06f * float(i), 7.4f}, glm::vec3(1), glm::vec4(1));

  // An unlock zone: a glowing ring with its price.
  engine::SceneObject* zone = Piece(w, "UnlockZone", MeshId::Ring, {-3.5f, 0.02f, 6.5f}, {3, 1, 3}, {1, 1, 1, 1});
  zone->GetComponent<engine::MeshRenderer>()->material.emissive = {0.25f, 0.25f, 0.25f};
  // Lies at 0.01, just under the ring at 0.02. Its colour has an alpha of 0.45, which is why the
  // material is marked transparent.
  Piece(w, "ZoneFill", MeshId::Cylinder, {-3.5f, 0.01f, 6.5f}, {2.5f, 0.01f, 2.5f}, {0.3f, 0.85f, 0.45f, 0.45f})
      ->GetComponent<engine::MeshRenderer>()
      ->material.transparent = true;
  engine::SceneObject* price = w.CreateObject("Price");
  price->transform().SetPosition({-3.5f, 0.6f, 6.5f});
  auto* label = price->AddComponent<engine::WorldLabel>();
  label->text = "100";
  label->fontSize = 0.8f;

  // Customers.
  BuildCharacter(w, "Customer", {-2.5f, 0, 1}, {1.0f, 0.45f, 0.3f, 1}, 200);
  BuildCharacter(w, "Customer", {2.8f, 0, 2.2f}, {0.55f, 0.85f, 0.35f, 1}, 160);
  BuildCharacter(w, "Customer", {4.5f, 0, 4.2f}, {0.85f, 0.45f, 0.95f, 1}, 180);

  // The player, carrying a stack of boxes on the back, and the camera rig following it.
  engine::SceneObject* player = BuildCharacter(w, "Player", {0, 0, 3}, kPlayerShirt, 0);
  player->AddComponent<DemoWalker>();
  // Children of the player, so they move and turn with it; negative z is behind a character that
  // faces +z.
  for (int i = 0; i < 3; ++i)
    Piece(w, "Carried", MeshId::CardboardBox, {0, 0.75f + 0.4f * float(i), -0.45f}, glm::vec3(0.9f),
          {1.0f, 0.35f, 0.4f, 1}, &player->transform());
  engine::SceneObject* burst = w.CreateObject("Confetti", &player->transform());
  burst->transform().SetLocalPosition({0, 1.8f, 0});
  burst->AddComponent<engine::ParticleBurst>();

  engine::SceneObject* camObj = w.CreateObject("Main Camera");
  auto* cam = camObj->AddComponent<engine::Camera>();
  cam->fieldOfView = 50;
  cam->clearColor = {0.55f, 0.80f, 0.95f, 1};
  auto* follow = camObj->AddComponent<engine::CameraFollow>();
  follow->target = player;
  follow->offset = {0, 13, 10};
  // Comes after target and offset, which it needs to place the camera; the view then starts at the
  // player instead of travelling there.
  follow->SnapToTarget();

  BuildUi(w);
}

void RegisterDemoScene() {
  // The check makes repeated calls harmless: a scene already registered under this name is kept.
  if (!engine::Scenes::Has(kDemoScene)) engine::Scenes::Register(kDemoScene, BuildDemoScene);
}

}  // namespace level
