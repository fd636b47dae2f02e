/*
 * Reads and writes the on/off settings in the preferences store and pushes the audio ones to the
 * mixer as channel volumes. Set stores first and then applies, while ApplyAll replays the stored
 * values. Vibration has no state to apply; the setting is looked up at each pulse. With the store
 * closed, Get gives the defaults and Set still reaches the mixer.
 */
#include "game/presentation/player_settings.h"

#include "engine/audio/audio.h"
#include "engine/input/haptics.h"
#include "engine/storage/preferences.h"

namespace Tovaro::Presentation {

namespace {

std::string_view KeyOf(Setting s) {
  switch (s) {
    case Setting::Music:
      return PlayerSettings::kMusicKey;
    case Setting::SoundEffects:
      return PlayerSettings::kSoundKey;
    case Setting::Vibration:
      return PlayerSettings::kVibrationKey;
    case Setting::ShowFrameRate:
      return PlayerSettings::kFrameRateKey;
  }
  return PlayerSettings::kSoundKey;
}

void Apply(Setting s, bool on) {
  switch (s) {
    case Setting::Music:
      // All or nothing: switching on sets full volume, not an earlier level.
      engine::Audio::Mixer().SetChannelVolume(engine::AudioChannel::Music, on ? 1.0f : 0.0f);
      break;
    case Setting::SoundEffects:
      engine::Audio::Mixer().SetChannelVolume(engine::AudioChannel::Effects, on ? 1.0f : 0.0f);
      break;
    case Setting::Vibration:
    case Setting::ShowFrameRate:
      break;  // read where they are used
  }
}

}  // namespace

bool PlayerSettings::Get(Setting s) {
  const int byDefault = s == Setting::ShowFrameRate ? 0 : 1;
  // A store that is not open (tools, some tests) reads as the defaults.
  if (!engine::Preferences::IsOpen()) return byDefault != 0;
  // Any stored value other than 0 reads as on.
  return engine::Preferences::Instance().GetInt(KeyOf(s), byDefault) != 0;
}

void PlayerSettings::Set(Setting s, bool on) {
  if (engine::Preferences::IsOpen()) engine::Preferences::Instance().SetInt(KeyOf(s), on ? 1 : 0);
  Apply(s, on);
  // Has to follow the store write, because Vibrate reads the setting back through Get.
  if (s == Setting::Vibration && on) Vibrate();  // the player feels what was switched on
}

void PlayerSettings::ApplyAll() {
  // ShowFrameRate is left out, as Apply does nothing for it.
  for (Setting s : {Setting::Music, Setting::SoundEffects, Setting::Vibration}) Apply(s, Get(s));
}

void PlayerSettings::Vibrate(float strength, int milliseconds) {
  if (!Get(Setting::Vibration)) return;
  engine::IHaptics& device = engine::Haptics::Device();
  if (device.Available()) device.Pulse(strength, milliseconds);
}

}  // namespace Tovaro::Presentation
