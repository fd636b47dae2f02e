#pragma once
// The player's settings: music, sound effects and vibration, each on or off, kept in the preferences and applied
// to the mixer's channels and the vibration device at once and at start. Vibration pulses of the game go through
// here so that the setting silences them.
#include <string_view>

namespace Tovaro::Presentation {

// Music, SoundEffects and Vibration are on until switched off; ShowFrameRate (the "FPS: " read-out) is off.
enum class Setting { Music, SoundEffects, Vibration, ShowFrameRate };

class PlayerSettings {
 public:
  // Preference keys (ints, 1 on, 0 off; absent reads as the default above).
  static constexpr std::string_view kMusicKey = "settings_music";
  static constexpr std::string_view kSoundKey = "settings_sound";
  static constexpr std::string_view kVibrationKey = "settings_vibration";
  static constexpr std::string_view kFrameRateKey = "settings_fps";

  static bool Get(Setting s);
  // Stores the value and applies it at once.
  static void Set(Setting s, bool on);
  static void Toggle(Setting s) { Set(s, !Get(s)); }
  // Applies every stored value (the game scene calls it when it starts).
  static void ApplyAll();
  // A short pulse on the vibration device when vibration is on and the device has a motor.
  static void Vibrate(float strength = 0.5f, int milliseconds = 40);
};

}  // namespace Tovaro::Presentation
