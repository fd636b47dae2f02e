/*
 * Places the camera's object by its target: Start jumps there, then each LateUpdate covers part of
 * the remaining gap. With no target the object stays where it is.
 */
#include "engine/render/camera_follow.h"

#include <cmath>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

glm::vec3 CameraFollow::DesiredPosition() const {
  SceneObject* t = target.Get();
  return t ? t->transform().position() + offset : transform().position();
}

void CameraFollow::SnapToTarget() {
  SceneObject* t = target.Get();
  if (!t) return;
  const glm::vec3 p = DesiredPosition();
  transform().SetPosition(p);
  if (lookAt) {
    const glm::vec3 dir = t->transform().position() + lookAtOffset - p;
    // With no length there is no direction to normalize, so the old rotation stays.
    if (glm::dot(dir, dir) > 1e-10f) transform().SetRotation(LookRotation(glm::normalize(dir)));
  }
}

void CameraFollow::Start() { SnapToTarget(); }

void CameraFollow::LateUpdate() {
  SceneObject* t = target.Get();
  if (!t) return;
  const float dt = world().clock().deltaTime;
  const glm::vec3 desired = DesiredPosition();
  const glm::vec3 now = transform().position();
  // Frame-rate independent exponential easing.
  const float k = damping <= 0.0f ? 1.0f : 1.0f - std::exp(-std::max(dt, 0.0f) / damping);
  // With damping 0.18 and a 0.18 s frame, k is 1 - 1/e, about 0.63; a zero or negative dt gives 0
  // and no movement.
  transform().SetPosition(now + (desired - now) * k);
  if (lookAt) {
    const glm::vec3 dir = t->transform().position() + lookAtOffset - desired;
    if (glm::dot(dir, dir) > 1e-10f) transform().SetRotation(LookRotation(glm::normalize(dir)));
  }
}

}  // namespace engine
