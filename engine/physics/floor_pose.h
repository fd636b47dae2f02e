#pragma once
// What the physics world last read of a transform for the floor plane, kept by the component that owns the body
// or fixture. Reading a pose is a matrix walk, and the yaw an atan2; most bodies (zones, and everyone who stands)
// keep their transforms for many steps, so the pose is read again only when the transform's version moved, and
// the angle only when the rotation changed.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

struct FloorPose {
  uint64_t version = ~uint64_t(0);  // the transform version read; ~0: never read
  glm::vec2 xz{0.0f};               // world x and z, scene units
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // world rotation the angle was taken from
  float angle = 0.0f;               // Box2D's angle for that rotation, radians
  bool angleRead = false;           // angle belongs to rotation
  uint64_t scaleVersion = ~uint64_t(0);  // the transform version `scale` was read at (colliders need only it)
  glm::vec2 scale{1.0f};            // world scale along x and z
};

}  // namespace engine
