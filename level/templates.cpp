#include "level/templates.h"

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/items.h"
#include "game/mechanics/organizers.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/zones.h"
#include "game/presentation/animation_controller.h"
#include "game/presentation/progress.h"
#include "game/tutorial/tutorial_flow.h"
#include "level/effects_wiring.h"
#include "level/look.h"

namespace level {

using engine::MeshId;
using Tovaro::Mechanics::BoxHolder;
using Tovaro::Mechanics::StandType;
using Tovaro::Mechanics::ToyHolder;
using Tovaro::Utility::BoxOrganizer;
using namespace look;

namespace {

// Spacing of goods on the long stands and the cross arms (scene units, centre to centre).
constexpr float kGoodsStep = 0.62f;
// Where the goods ring of a circle stand runs, from the centre (scene units; inside the 1.0 table radius).
constexpr float kCircleGoodsRadius = 0.66f;
// Carried stack: the first box sits at the small of the back, and each further box 0.4 (its height) + this higher.
constexpr glm::vec3 kStackAnchor{0.0f, 0.62f, -0.48f};  // in the player's own frame (behind is -z)
constexpr float kStackGap = 0.01f;

engine::SceneObject* Child(engine::World& w, const char* name, engine::Transform& parent, glm::vec3 local = {}) {
  engine::SceneObject* o = w.CreateObject(name, &parent);
  o->transform().SetLocalPosition(local);
  return o;
}

// ---- items ----

engine::SceneObject* BuildBox(engine::World& w, std::string_view name, glm::vec4 label) {
  engine::SceneObject* root = w.CreateObject(std::string(name));
  root->AddComponent<engine::MeshRenderer>(MeshId::CardboardBox, label);
  root->AddComponent<Tovaro::Mechanics::BoxInstance>();
  return root;
}

engine::SceneObject* BuildToyBox(engine::World& w) { return BuildBox(w, kToyBoxTemplate, kToyBoxLabel); }

// Goods face the street (-z) when they keep the template's turn, so that the camera sees their fronts.
engine::SceneObject* BuildGoods(engine::World& w, std::string_view name, MeshId mesh, glm::vec4 color, float scale) {
  engine::SceneObject* root = w.CreateObject(std::string(name));
  root->transform().SetLocalScale(glm::vec3(scale));
  root->transform().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
  root->AddComponent<engine::MeshRenderer>(mesh, color);
  root->AddComponent<Tovaro::Mechanics::ShopItemInstance>();
  return root;
}

// ---- the player ----

engine::SceneObject* BuildPlayer(engine::World& w) {
  engine::SceneObject* root = w.CreateObject(std::string(kPlayerTemplate));
  auto* body = root->AddComponent<engine::MeshRenderer>(MeshId::Character, kPlayerShirt);
  body->castsBlobShadow = true;
  auto* rb = root->AddComponent<engine::Rigidbody>(engine::BodyKind::Dynamic);
  rb->freezeRotation = true;
  auto* shape = root->AddComponent<engine::CircleCollider>();
  shape->radius = kPlayerRadius;
  shape->height = 1.6f;

  // The carried stack on the back: a column of boxes from the anchor up.
  engine::SceneObject* stack = Child(w, "BoxStack", root->transform());
  auto* holder = stack->AddComponent<BoxHolder>();
  engine::SceneObject* anchor = Child(w, "StackAnchor", stack->transform(), kStackAnchor);
  holder->boxHolderModel.firstItemPosition = anchor;
  holder->boxHolderModel.organizer = CarriedStackOrganizer();

  auto* move = root->AddComponent<PlayerMovementController>();
  move->rb = rb;
  root->SetLayer(Tovaro::Tutorial::kPlayerLayer);  // the tutorial's areas answer the player's layer only
  root->AddComponent<engine::Animator>()->SetController(CharacterAnimator());  // before the controller that finds it
  auto* animation = root->AddComponent<AnimationController>();
  auto* player = root->AddComponent<Tovaro::Mechanics::Player>();
  player->boxHolder = holder;
  player->_playerMovementController = move;
  player->_animationController = animation;

  // The "MAX" label over a full stack: a world label that follows the player.
  engine::SceneObject* maxObj = Child(w, "MaxLabel", root->transform());
  auto* maxText = maxObj->AddComponent<engine::WorldLabel>();
  maxText->text = "MAX";
  maxText->fontSize = 0.55f;
  maxText->color = {1.0f, 0.25f, 0.2f, 1.0f};
  auto* maxLabel = maxObj->AddComponent<PlayerMaxLabel>();
  maxLabel->_follow = root;
  maxLabel->offset = {0.0f, 2.45f, 0.0f};
  maxLabel->_renderer = maxText;
  player->_maxLabel = maxLabel;
  return root;
}

// ---- stands ----

struct StandParts {
  engine::SceneObject* root;
  Tovaro::Mechanics::Stand* stand;
};

// What every stand has: the hidden boxes waiting to be unpacked, the goods on display with their two anchors, the
// drop-off zone for carriers and the pick-up zone for customers.
StandParts BuildStandCommon(engine::World& w, std::string_view name, StandType shape) {
  engine::SceneObject* root = w.CreateObject(std::string(name));
  auto* stand = root->AddComponent<Tovaro::Mechanics::Stand>();

  engine::SceneObject* boxes = Child(w, "Boxes", root->transform(), {0.0f, kStandTopY, 0.0f});
  auto* boxHolder = boxes->AddComponent<BoxHolder>();
  boxHolder->boxHolderModel.firstItemPosition = boxes;
  boxHolder->boxHolderModel.organizer = CarriedStackOrganizer();

  engine::SceneObject* goods = Child(w, "Goods", root->transform());
  auto* toyHolder = goods->AddComponent<ToyHolder>();
  toyHolder->_toyHolderModel.firstItemPosition = Child(w, "FirstItem", goods->transform());
  toyHolder->_toyHolderModel.secendItemPosition = Child(w, "SecondItem", goods->transform());
  toyHolder->_toyHolderModel.organizerXMode = std::make_shared<BoxOrganizer>();
  toyHolder->_toyHolderModel.organizerZMode = std::make_shared<BoxOrganizer>();
  toyHolder->standType = shape;

  engine::SceneObject* drop = Child(w, "DropZone", root->transform());
  drop->AddComponent<engine::CircleCollider>()->isTrigger = true;
  auto* receive = drop->AddComponent<Tovaro::Mechanics::BoxHolderReceiveZone>();
  engine::SceneObject* mark = Child(w, "Marking", drop->transform());
  RoundPatch(w, mark->transform(), 1.0f, kZoneFill);  // unit radius; scaled with the zone by ConfigureStand

  engine::SceneObject* send = Child(w, "CustomerZone", root->transform());
  send->AddComponent<engine::CircleCollider>()->isTrigger = true;
  auto* toSend = send->AddComponent<Tovaro::Mechanics::ToyHolderZoneSend>();

  stand->boxHolder = boxHolder;
  stand->_toyHolder = toyHolder;
  stand->boxHolderReceiveZone = receive;
  stand->toySendHolderZone = toSend;
  stand->_standType = shape;
  return {root, stand};
}

// A solid part of a table: its look and a footprint that blocks walkers.
void TablePart(engine::World& w, const char* name, engine::Transform& parent, MeshId mesh, glm::vec3 size,
               bool round) {
  engine::SceneObject* part = Piece(w, name, mesh, {0.0f, kStandTopY * 0.5f, 0.0f}, size, kStandBody, &parent, true);
  Lift(part);
  if (round) {
    part->AddComponent<engine::CircleCollider>()->radius = 0.5f;  // scaled by the part's x/z scale
  } else {
    part->AddComponent<engine::BoxCollider>()->size = glm::vec3(1.0f);
  }
  // A white top a little wider than the body.
  engine::SceneObject* top = Piece(w, "Top", mesh, {0.0f, 0.5f, 0.0f}, {1.04f, 0.06f / size.y, 1.04f}, kStandTop,
                                   &part->transform());
  (void)top;
}

engine::SceneObject* BuildCircleStand(engine::World& w) {
  StandParts s = BuildStandCommon(w, kCircleStandTemplate, StandType::Circle);
  TablePart(w, "Table", s.root->transform(), MeshId::Cylinder,
            {kCircleTableRadius * 2.0f, kStandTopY, kCircleTableRadius * 2.0f}, true);
  ConfigureStand(*s.root, {StandType::Circle});
  s.root->AddComponent<StandSetupOnStart>()->setup = {StandType::Circle, 8, 2.1f, 2.1f};
  return s.root;
}

engine::SceneObject* BuildCrossStand(engine::World& w) {
  StandParts s = BuildStandCommon(w, kCrossStandTemplate, StandType::Cross);
  TablePart(w, "ArmX", s.root->transform(), MeshId::RoundedBox, {kCrossArmLength, kStandTopY, kCrossArmWidth}, false);
  TablePart(w, "ArmZ", s.root->transform(), MeshId::RoundedBox, {kCrossArmWidth, kStandTopY, kCrossArmLength}, false);
  ConfigureStand(*s.root, {StandType::Cross});
  s.root->AddComponent<StandSetupOnStart>()->setup = {StandType::Cross, 8, 2.1f, 2.1f};
  return s.root;
}

engine::SceneObject* BuildStraightStand(engine::World& w) {
  StandParts s = BuildStandCommon(w, kStraightStandTemplate, StandType::StraightXMode);
  TablePart(w, "Table", s.root->transform(), MeshId::RoundedBox, {kStraightLength, kStandTopY, kStraightWidth},
            false);
  ConfigureStand(*s.root, {StandType::StraightXMode});
  s.root->AddComponent<StandSetupOnStart>()->setup = {StandType::StraightXMode, 8, 2.1f, 2.1f};
  return s.root;
}

}  // namespace

std::shared_ptr<BoxOrganizer> CarriedStackOrganizer() {
  auto o = std::make_shared<BoxOrganizer>();
  o->_row = 1;
  o->_col = 1;
  o->_page = 99;  // more layers than any capacity the upgrades reach
  o->_offset = {0.0f, kStackGap, 0.0f};
  return o;
}

void StandSetupOnStart::Start() {
  auto* stand = gameObject().GetComponent<Tovaro::Mechanics::Stand>();
  if (!stand) return;
  StandSetup s = setup;
  s.shape = stand->_standType;
  ConfigureStand(gameObject(), s);
  if (ToyHolder* goods = stand->_toyHolder.Get()) goods->boxType = stand->_boxType;
}

void ConfigureStand(engine::SceneObject& root, const StandSetup& setup) {
  auto* stand = root.GetComponent<Tovaro::Mechanics::Stand>();
  if (!stand) return;
  const StandType shape = setup.shape;
  const int capacity = setup.capacity;
  if (auto* drop = stand->boxHolderReceiveZone.Get()) {
    drop->gameObject().GetComponent<engine::CircleCollider>()->radius = setup.receiveZoneRadius;
    if (engine::Transform* mark = drop->transform().Find("Marking"))
      mark->SetLocalScale({setup.receiveZoneRadius, 1.0f, setup.receiveZoneRadius});
  }
  if (auto* send = stand->toySendHolderZone.Get())
    send->gameObject().GetComponent<engine::CircleCollider>()->radius = setup.sendZoneRadius;
  BoxHolder* boxes = stand->boxHolder.Get();
  ToyHolder* goods = stand->_toyHolder.Get();
  if (!boxes || !goods) return;
  boxes->capacity = capacity;
  goods->capacity = capacity;
  goods->standType = shape;
  stand->_standType = shape;

  auto& m = goods->_toyHolderModel;
  BoxOrganizer& x = *m.organizerXMode;
  BoxOrganizer& z = *m.organizerZMode;
  const glm::vec3 c = root.transform().position();
  const float top = c.y + kStandTopY;
  // Organizers measure the goods (or, on long stands, the boxes) and add the offset; spacing is set by the offset.
  const glm::vec3 toy = Tovaro::Utility::MeasureTemplate(kToyTemplate).bounds.size();
  const glm::vec3 box = Tovaro::Utility::MeasureTemplate(kToyBoxTemplate).bounds.size();

  switch (shape) {
    case StandType::Circle:
      // One ring of `capacity` goods (N = capacity / page, so page 1 keeps them on one ring).
      x._row = x._col = 1;
      x._page = 1;
      x._offset = glm::vec3(0.0f);
      m.firstItemPosition->transform().SetPosition({c.x, top, c.z - kCircleGoodsRadius});
      m.secendItemPosition->transform().SetPosition({c.x, top, c.z + kCircleGoodsRadius});
      break;
    case StandType::Cross: {
      // Odd-numbered goods on the x arm, even-numbered on the z arm: capacity / 2 on each, centred on the table.
      const int perArm = std::max(1, capacity / 2);
      const float half = float(perArm - 1) * 0.5f * kGoodsStep;
      x._col = perArm;
      x._row = 1;
      x._page = 0;
      x._offset = {kGoodsStep - toy.x, 0.0f, 0.0f};
      z._col = 1;
      z._row = perArm;
      z._page = 0;
      z._offset = {0.0f, 0.0f, kGoodsStep - toy.z};
      m.firstItemPosition->transform().SetPosition({c.x - half, top, c.z});
      m.secendItemPosition->transform().SetPosition({c.x, top, c.z - half});
      break;
    }
    case StandType::StraightXMode:
    case StandType::StraightZMode: {
      // Two rows along the table's length, spaced by the box size plus the gap.
      const int perRow = std::max(1, (capacity + 1) / 2);
      const float step = std::min(kGoodsStep, (kStraightLength - 0.4f) / float(perRow));
      const float halfLen = float(perRow - 1) * 0.5f * step;
      const float halfRow = 0.2f;
      if (shape == StandType::StraightXMode) {
        x._col = perRow;
        x._row = 2;
        x._page = 0;
        x._offset = {step - box.x, 0.0f, 2.0f * halfRow - box.z};
        m.firstItemPosition->transform().SetPosition({c.x - halfLen, top, c.z - halfRow});
      } else {
        z._col = 2;
        z._row = perRow;
        z._page = 0;
        z._offset = {2.0f * halfRow - box.x, 0.0f, step - box.z};
        m.firstItemPosition->transform().SetPosition({c.x - halfRow, top, c.z - halfLen});
      }
      m.secendItemPosition->transform().SetPosition(m.firstItemPosition->transform().position());
      break;
    }
  }
}

void RegisterToyShopTemplates() {
  engine::Templates::Register(std::string(kToyBoxTemplate), BuildToyBox);
  engine::Templates::Register(std::string(kGirlShoeBoxTemplate), [](engine::World& w) {
    return BuildBox(w, kGirlShoeBoxTemplate, kGirlShoeBoxLabel);
  });
  engine::Templates::Register(std::string(kBoyShoeBoxTemplate), [](engine::World& w) {
    return BuildBox(w, kBoyShoeBoxTemplate, kBoyShoeBoxLabel);
  });
  engine::Templates::Register(std::string(kToyTemplate), [](engine::World& w) {
    return BuildGoods(w, kToyTemplate, MeshId::Toy, kToyFur, 1.25f);
  });
  engine::Templates::Register(std::string(kGirlShoeTemplate), [](engine::World& w) {
    return BuildGoods(w, kGirlShoeTemplate, MeshId::Shoe, kGirlShoe, 1.3f);
  });
  engine::Templates::Register(std::string(kBoyShoeTemplate), [](engine::World& w) {
    return BuildGoods(w, kBoyShoeTemplate, MeshId::Shoe, kBoyShoe, 1.3f);
  });
  engine::Templates::Register(std::string(kPlayerTemplate), BuildPlayer);
  engine::Templates::Register(std::string(kCircleStandTemplate), BuildCircleStand);
  engine::Templates::Register(std::string(kCrossStandTemplate), BuildCrossStand);
  engine::Templates::Register(std::string(kStraightStandTemplate), BuildStraightStand);
}

}  // namespace level
