#pragma once
// Vibration, as the platform offers it: the device interface a backend implements (SDL's haptics where the
// machine has a rumble device), a recording null device that has no motor, and the static access point. The game
// asks for short pulses; a device that cannot vibrate ignores them.
#include <vector>

namespace engine {

class IHaptics {
 public:
  virtual ~IHaptics() = default;
  // True when a motor is there to run pulses.
  virtual bool Available() const = 0;
  // One pulse: strength 0..1 (clamped), duration in milliseconds (1..2000, clamped). Returns at once; a pulse
  // started while another runs replaces it.
  virtual void Pulse(float strength, int milliseconds) = 0;
};

// No motor: Available() is false unless a test says otherwise; every pulse is recorded, clamped as a device would.
class NullHaptics : public IHaptics {
 public:
  struct Call {
    float strength;
    int milliseconds;
  };
  bool available = false;
  std::vector<Call> calls;

  bool Available() const override { return available; }
  void Pulse(float strength, int milliseconds) override;
};

class Haptics {
 public:
  // The device in use: the one set, or the built-in null device.
  static IHaptics& Device();
  // Not owned; it must outlive its use. Null goes back to the built-in null device.
  static void SetDevice(IHaptics* device);
  static NullHaptics& BuiltInNull();
  // Clamps to the ranges above (strength 0..1, 1..2000 ms).
  static float ClampStrength(float strength);
  static int ClampMilliseconds(int milliseconds);
};

}  // namespace engine
