#pragma once
// Audio components: a source on an object, and the listener whose placement positioned sounds are heard from.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/component.h"

namespace engine {

// Plays its clip (Play, looping when `loop`) and any number of overlapping one-shots. Sources on the Music channel
// play through the mixer's single music voice. Switching the source off or destroying it stops its sounds.
class AudioSource : public Component {
 public:
  const AudioClip* clip = nullptr;
  float volume = 1.0f;  // 0..1; changes reach voices already playing
  bool loop = false;
  bool playOnAwake = false;  // Play when enabled
  bool positioned = false;   // heard from the object's position (it follows the object while playing)
  AudioChannel channel = AudioChannel::Effects;

  // Starts `clip` from the beginning on this source's main voice (replacing what it played). No clip: nothing.
  void Play();
  // Stops the main voice and every one-shot of this source.
  void Stop();
  // Plays a clip once over whatever else plays, at volume x volumeScale.
  void PlayOneShot(const AudioClip* oneShot, float volumeScale = 1.0f);
  // The main voice or a one-shot of this source is playing.
  bool isPlaying() const;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  PlayParams Params(float vol, bool looping) const;
  VoiceId main_ = 0;
  std::vector<VoiceId> shots_;
  std::vector<float> shotScales_;
  float lastVolume_ = -1.0f;
};

// Reports its object's placement to the mixer every LateUpdate (put it on the camera or the player).
class AudioListener : public Component {
 public:
  void LateUpdate() override;
  void OnEnable() override { LateUpdate(); }
};

}  // namespace engine
