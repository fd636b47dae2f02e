#pragma once
// The object templates of the toy shop: boxes, goods, the player character and the stands. Each template's builder
// makes one object tree (the look and the wired components) whose root carries the component its factory returns.
// Copies are made through the factories of the scene model (MarketModel), or through World::Instantiate.
//
// Sizes (scene units): a toy box is 0.5 x 0.4 x 0.5 with its bottom at y 0; a teddy about 0.55 tall; the player
// 1.6 tall with a body radius of 0.35; stand tops are 0.8 above the floor.
#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/scene/component.h"
#include "game/mechanics/types.h"

namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace Tovaro::Utility {
class BoxOrganizer;
}

namespace level {

// Template names (engine::Templates).
inline constexpr std::string_view kToyBoxTemplate = "ToyBox";
// The shoe shelves' boxes: the toy box's size and mesh with a label of their kind's colour.
inline constexpr std::string_view kGirlShoeBoxTemplate = "GirlShoeBox";
inline constexpr std::string_view kBoyShoeBoxTemplate = "BoyShoeBox";
inline constexpr std::string_view kToyTemplate = "Toy";
inline constexpr std::string_view kGirlShoeTemplate = "GirlShoe";
inline constexpr std::string_view kBoyShoeTemplate = "BoyShoe";
inline constexpr std::string_view kPlayerTemplate = "Player";
inline constexpr std::string_view kCircleStandTemplate = "CircleStand";
inline constexpr std::string_view kCrossStandTemplate = "CrossStand";
inline constexpr std::string_view kStraightStandTemplate = "StraightStand";

// Stand geometry (scene units), shared with the placement code and the bot's view of the tables.
inline constexpr float kStandTopY = 0.8f;         // height of every stand's top
inline constexpr float kCircleTableRadius = 1.0f;
inline constexpr float kCrossArmLength = 2.8f;    // each arm, end to end
inline constexpr float kCrossArmWidth = 0.7f;
inline constexpr float kStraightLength = 3.2f;    // along its own x
inline constexpr float kStraightWidth = 0.9f;
inline constexpr float kPlayerRadius = 0.35f;     // the body's footprint

// Registers every template above (idempotent; re-registering replaces the builders).
void RegisterToyShopTemplates();

// What a placed stand is set up for.
struct StandSetup {
  Tovaro::Mechanics::StandType shape = Tovaro::Mechanics::StandType::Circle;
  int capacity = 8;                // goods on display (and boxes waiting plus goods), >= 2
  float receiveZoneRadius = 2.0f;  // scene units: where standing carriers drop boxes
  float sendZoneRadius = 2.0f;     // scene units: where customers take goods
};

// Placement code calls this once it has moved and turned a copy of a stand template: it sizes both holders and
// both zones, lays the goods anchors along the world axes (organizers count along world +x and +z whatever the
// table's turn) and sets the organizers for the shape. The templates come configured with the defaults below, so
// a copy that is only moved (not turned) works as it is; a straight stand for Z mode must be turned a quarter
// (its table runs along its own x) and configured again.
void ConfigureStand(engine::SceneObject& standRoot, const StandSetup& setup);

// On every stand template: configures the copy when it starts, where its maker left it (an unlock zone only moves
// and turns the copies it makes). The shape is the stand's own (_standType, set by whoever made it); the goods take
// the stand's box kind, so that a customer who takes them knows what it wanted. Placement code that knows the
// place's values sets `setup` before the first frame.
class StandSetupOnStart : public engine::Component {
 public:
  StandSetup setup;  // capacity and zone radii; its shape is ignored
  void Start() override;
};

// The organizer of the player's carried stack: one column, going up.
std::shared_ptr<Tovaro::Utility::BoxOrganizer> CarriedStackOrganizer();

}  // namespace level
