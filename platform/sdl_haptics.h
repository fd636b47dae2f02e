#pragma once
// Vibration through SDL's haptics: the first device that can rumble (a phone's motor on Android, a rumble pad on
// desktop). Open returns null, with the reason, when there is none; the game then runs on the null device.
#include <memory>
#include <string>

#include "engine/input/haptics.h"

struct _SDL_Haptic;

namespace platform {

class SdlHaptics final : public engine::IHaptics {
 public:
  static std::unique_ptr<SdlHaptics> Open(std::string& why);
  ~SdlHaptics() override;
  SdlHaptics(const SdlHaptics&) = delete;
  SdlHaptics& operator=(const SdlHaptics&) = delete;

  bool Available() const override { return true; }
  void Pulse(float strength, int milliseconds) override;

 private:
  explicit SdlHaptics(_SDL_Haptic* h) : haptic_(h) {}
  _SDL_Haptic* haptic_;
};

}  // namespace platform
