/*
 * Hands out the one vibration device in use, falling back to a recording null device whenever none
 * is set.
 */
#include "engine/input/haptics.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
IHaptics* g_device = nullptr;
}  // namespace

void NullHaptics::Pulse(float strength, int milliseconds) {
  calls.push_back({Haptics::ClampStrength(strength), Haptics::ClampMilliseconds(milliseconds)});
}

IHaptics& Haptics::Device() { return g_device ? *g_device : BuiltInNull(); }
void Haptics::SetDevice(IHaptics* device) { g_device = device; }
NullHaptics& Haptics::BuiltInNull() {
  static NullHaptics null;
  return null;
}
// NaN would slip through std::clamp, so it becomes 0; infinity does too, rather than full
// strength.
float Haptics::ClampStrength(float strength) { return std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 0.0f; }
int Haptics::ClampMilliseconds(int milliseconds) { return std::clamp(milliseconds, 1, 2000); }

}  // namespace engine
