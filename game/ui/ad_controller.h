#pragma once
// The cool-down clock of the free bonus buttons of the upgrade dialog. There is no advertising network: a bonus is
// simply free once the cool-down has run out, and using one starts the cool-down anew. One per scene, reached
// through Instance(); the cool-down lasts only for the run (nothing is saved).
//
// Time is the game clock (seconds since the start of the run, the same all frame), so a fixed-step run sees the
// same cool-downs every time. The first bonus is ready at once: Start sets readyTime to the clock.
//
// GetReadyPercent() = 1 - (whole seconds left) / readySecondTime, the seconds left cut toward zero: right after
// SetTimer with the 30 s default it is 1 - 29/30 (29.9 s left count as 29), it grows by one thirtieth each second,
// reaches exactly 1 in the last second (so a button filled with it becomes usable then), and passes 1 once the
// cool-down is over (the seconds left are then negative).
#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace Tovaro::UI {

class AdController : public engine::Component {
 public:
  static constexpr float kDefaultCooldownSeconds = 30.0f;

  // The controller created last that still exists; null when there is none.
  static AdController* Instance() { return instance_.Get(); }

  double readyTime = 0.0;                          // game-clock seconds at which the next bonus is ready
  float readySecondTime = kDefaultCooldownSeconds;  // the cool-down, seconds, > 0

  // The clock is past readyTime.
  bool IsAdReady() const;
  float GetReadyPercent() const;
  // readyTime = now + readySecondTime.
  void SetTimer();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  double Now() const;
  static inline engine::Ref<AdController> instance_;
};

}  // namespace Tovaro::UI
