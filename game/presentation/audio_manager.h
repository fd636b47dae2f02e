#pragma once
// The one component through which game code plays sound: each AudioType maps to a clip set by the level, short
// effects play once on the effect source (overlapping one another), the ambient loop on the music source. Reached
// only through AudioManager::Instance(), the manager most recently made (null when there is none).
//
// Clips are engine assets that outlive their playback; the manager only points at them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"

enum class AudioType : int32_t {
  Ambient = 0,
  PutPaper = 1,
  CollectPaper = 2,
  Unlock = 3,
  Upgrade = 4,
  CollectMoney = 5,
  UnlockNextOffice = 6,
  OpenDoor = 7,
  CloseDoor = 8,
};
std::string_view ToString(AudioType type);

struct SoundsInfo {
  AudioType type = AudioType::Ambient;
  const engine::AudioClip* soundEffect = nullptr;
};

class AudioManager : public engine::Component {
 public:
  static AudioManager* Instance();

  engine::Ref<engine::AudioSource> soundEffectAudioSource;
  engine::Ref<engine::AudioSource> musicAudioSource;
  std::vector<SoundsInfo> sounds;  // one entry per type is expected

  // The clip of the first entry of that type; null (with one error in the log per type) when there is none.
  const engine::AudioClip* GetClip(AudioType type);
  void PlaySoundEffect(AudioType type);
  // Once, over whatever plays on the effect source; nothing for a null clip.
  void PlaySoundEffect(const engine::AudioClip* clip);
  // Silences everything playing on the effect source.
  void StopSoundEffect();
  // Loops the Ambient clip on the music source.
  void PlayMusic();
  void Initialized() {}

  void Awake() override;
  void OnDestroy() override;

 private:
  uint32_t missingReported_ = 0;  // one bit per AudioType already reported missing
};
