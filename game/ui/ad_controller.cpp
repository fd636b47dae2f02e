#include "game/ui/ad_controller.h"

#include <cmath>

#include "engine/scene/world.h"

namespace Tovaro::UI {

double AdController::Now() const { return world().clock().time; }

bool AdController::IsAdReady() const { return Now() > readyTime; }

float AdController::GetReadyPercent() const {
  if (!(readySecondTime > 0.0f)) return 1.0f;  // no cool-down (a bad setting): always full
  // Whole seconds of the remaining time (cut toward zero, so negative once the time has passed). Counted over the
  // whole remainder rather than the 0..59 seconds field of a clock reading, so a cool-down above a minute fills
  // evenly instead of wrapping every 60 seconds.
  const double wholeSecondsLeft = std::trunc(readyTime - Now());
  return 1.0f - static_cast<float>(wholeSecondsLeft) / readySecondTime;
}

void AdController::SetTimer() { readyTime = Now() + readySecondTime; }

void AdController::Awake() { instance_ = this; }

void AdController::Start() { readyTime = Now(); }

void AdController::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

}  // namespace Tovaro::UI
