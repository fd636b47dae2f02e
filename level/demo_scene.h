#pragma once
// A stand-in scene until the game's level exists: a shop floor with shelves of boxes, stands of goods, a money
// stack, an unlock ring with its price, a few customers, and a character that the on-screen joystick (or the
// arrow/WASD keys, or a gamepad stick) moves, followed by the camera. Registered as the scene "demo".
#include <glm/glm.hpp>

#include "engine/scene/component.h"

namespace engine {
class World;
class Joystick;
}

namespace level {

inline constexpr const char* kDemoScene = "demo";

// Registers "demo" with engine::Scenes (idempotent).
void RegisterDemoScene();
// Fills the world with the demo (what the registered scene runs).
void BuildDemoScene(engine::World& world);

// Walks the character with the joystick: speed in scene units per second, turning to face where it walks.
class DemoWalker : public engine::Component {
 public:
  float speed = 5.0f;       // scene units per second at full tilt (0..20)
  float turnSpeed = 720.0f; // degrees per second
  glm::vec2 areaMin{-13.0f, -11.0f}, areaMax{13.0f, 11.0f};  // x/z limits of the floor (scene units)
  void Update() override;
};

}  // namespace level
