#pragma once
// What a renderer reads to pose a character: the state now playing and how far into it. Implemented by Animator;
// find it with GetComponentInChildren<IPoseSource>() on the character.
#include <string_view>

namespace engine {

struct PoseInfo {
  std::string_view state;      // name of the state now playing ("" when nothing plays)
  float normalizedTime = 0.0f; // passes through the state: 1.0 per completed pass, keeps growing while it loops
  float timeInState = 0.0f;    // seconds since the state was entered, in state time (speed applied)
  float speed = 1.0f;          // current playback rate: state speed x its speed parameter x animator speed
  bool loop = true;
};

class IPoseSource {
 public:
  virtual ~IPoseSource() = default;
  virtual PoseInfo Pose() const = 0;
};

}  // namespace engine
