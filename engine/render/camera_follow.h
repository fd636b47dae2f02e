#pragma once
// The camera rig: keeps its object (the one with the Camera) at `offset` from the target, easing toward it, and
// looking at the target. It moves in LateUpdate, after the target has moved for the frame.
#include <glm/glm.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace engine {

class CameraFollow : public Component {
 public:
  Ref<SceneObject> target;
  glm::vec3 offset{0.0f, 11.0f, 8.5f};     // world units from the target (above and behind, toward +z)
  glm::vec3 lookAtOffset{0.0f, 0.8f, 0.0f};  // world units from the target to the point looked at
  // Seconds for the camera to close about 63% of the gap to where it should be (0: stays exactly in place;
  // 0..2 is sensible).
  float damping = 0.18f;
  // The view turns toward the target (from the ideal place, so the angle stays steady while the camera eases).
  bool lookAt = true;

  // Jumps to the ideal place at once (used on the first frame and after teleports).
  void SnapToTarget();
  // Where the camera should be for the target's current place.
  glm::vec3 DesiredPosition() const;

  void Start() override;
  void LateUpdate() override;
};

}  // namespace engine
