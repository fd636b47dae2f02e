#pragma once
// A perspective camera on a scene object: it looks along its transform's forward (+z), y up, in the left-handed
// world frame. Screen points are pixels with the origin at the bottom-left corner and y going up; z of a screen
// point is the distance in front of the camera (negative: behind it).
#include <glm/glm.hpp>

#include "engine/scene/component.h"

namespace engine {

class World;

class Camera : public Component {
 public:
  float fieldOfView = 50.0f;  // vertical, degrees (1..170)
  float nearClip = 0.3f;      // scene units
  float farClip = 200.0f;     // scene units
  glm::vec4 clearColor{0.53f, 0.75f, 0.92f, 1.0f};

  // The camera a world is seen through: of its enabled cameras, the most recently enabled one. Null when it has none.
  static Camera* Main(const World& world);
  // Main of the current world (null when no world is current).
  static Camera* Main();
  // The size of the screen in pixels; the platform sets it every frame (and tests set it by hand).
  static void SetScreenSize(int width, int height);
  static glm::ivec2 ScreenSize();

  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;  // for the current screen aspect
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  // The world point at distance screen.z in front of the camera under the pixel (screen.x, screen.y).
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  // The ray through a pixel: origin on the near plane and a unit direction.
  void ScreenPointToRay(const glm::vec2& screen, glm::vec3& origin, glm::vec3& direction) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Enabled;
};

}  // namespace engine
