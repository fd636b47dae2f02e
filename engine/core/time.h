#pragma once
// The game clock. `time` is seconds since start; it is the same all frame and advances once per frame by the
// frame's dt (real elapsed time, or exactly DT in fixed-dt mode). Fixed steps are 0.02 s of game time.
#include <cstdint>

namespace engine {

struct Clock {
  double time = 0.0;             // seconds since start (read as a float by game code)
  float deltaTime = 0.0f;        // seconds, this frame
  float fixedDeltaTime = 0.02f;  // seconds per fixed step
  double fixedTime = 0.0;        // game time of the last fixed step
  uint64_t frameCount = 0;       // frames begun; 0 before the first
  int targetFrameRate = -1;      // frames per second asked for by the game; -1: as fast as vsync allows
  // The game's own pause (its paused card): frames still run (input, the UI, drawing) but carry no game time, so
  // nothing moves, no wait ends and no tween advances until it is cleared.
  bool paused = false;
  float unscaledDeltaTime = 0.0f;  // seconds, this frame, as asked for even while paused (frame-rate read-outs)
};

// Static view of the current World's clock, for code that is not a component.
class Time {
 public:
  static float time();
  static double timeAsDouble();
  static float deltaTime();
  static float fixedDeltaTime();
  static uint64_t frameCount();
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
};

}  // namespace engine
