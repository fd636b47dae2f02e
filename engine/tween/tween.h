#pragma once
// Tweens: timed changes of a value (placeholder; the tween system fills this in).
namespace engine {

class Tweens {
 public:
  Tweens() = default;
  ~Tweens() = default;
  // The frame's tween phase: advances every live tween by dt seconds.
  void Step(float dt) { (void)dt; }
};

}  // namespace engine
