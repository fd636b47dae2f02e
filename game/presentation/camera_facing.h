#pragma once
// Keeps an indicator over a character turned to the follow camera (the bubble of wanted goods, the progress ring).
// The turn is a function of the point looked at and of where the indicator is, and the indicator's transform
// version moves with every change of it or of an ancestor: when neither moved since the last turn, the turn would
// set the rotation it already has, so it is skipped (an indicator over a waiting customer, with the camera at
// rest). The result is the same as turning every frame, bit for bit.
#include <cstdint>
#include <cstring>

#include <glm/glm.hpp>

#include "engine/scene/transform.h"

namespace Tovaro::Mechanics {

class CameraFacing {
 public:
  void Face(engine::Transform& t, const glm::vec3& to) {
    if (turned_ && t.version() == turnedAt_ && std::memcmp(&to, &turnedTo_, sizeof to) == 0) return;
    t.LookAt(to);
    turned_ = true;
    turnedAt_ = t.version();
    turnedTo_ = to;
  }

 private:
  bool turned_ = false;
  uint64_t turnedAt_ = 0;     // the transform's version after the last turn
  glm::vec3 turnedTo_{0.0f};  // the point it was turned to (compared bit for bit: -0 is not +0)
};

}  // namespace Tovaro::Mechanics
