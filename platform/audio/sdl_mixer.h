#pragma once
// The engine's mixer on SDL2_mixer. Effects overlap on a group of channels (the oldest is cut when all are busy);
// music has a reserved channel of its own, looping when asked. Positioned sounds are panned and attenuated from
// the listener. Without a sound device SDL's dummy driver takes the output, so the game runs the same.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

struct Mix_Chunk;

namespace platform {

// Gain (0..1) and left/right balance (each 0..1, both 1 in the middle) of a positioned sound.
struct Spatial {
  float gain = 1.0f;
  float left = 1.0f, right = 1.0f;
};
Spatial SpatialFor(const glm::vec3& listener, const glm::quat& listenerRotation, const glm::vec3& source,
                   float minDistance, float maxDistance);

class SdlMixer final : public engine::IMixer {
 public:
  // Null with `error` when no audio can be opened, not even through the dummy driver.
  static std::unique_ptr<SdlMixer> Open(std::string& error);
  ~SdlMixer() override;

  engine::VoiceId PlayEffect(const engine::AudioClip& clip, const engine::PlayParams& params) override;
  engine::VoiceId PlayMusic(const engine::AudioClip& clip, float volume, bool loop) override;
  void StopMusic() override;
  void Stop(engine::VoiceId voice) override;
  bool IsPlaying(engine::VoiceId voice) const override;
  bool IsMusicPlaying() const override { return IsPlaying(musicVoice_); }
  void SetVolume(engine::VoiceId voice, float volume) override;
  void SetPosition(engine::VoiceId voice, const glm::vec3& position) override;
  void SetMasterVolume(float volume) override;
  void SetChannelVolume(engine::AudioChannel channel, float volume) override;
  void SetListener(const glm::vec3& position, const glm::quat& rotation) override;

  // Holds every voice where it is (the app went to the background or lost focus) or lets them go on. Voices
  // started while paused start paused.
  void Pause(bool paused) override;
  bool paused() const override { return paused_; }

  const std::string& driver() const { return driver_; }
  static constexpr int kChannels = 32;  // mixing channels: 1 for music, the rest for effects

 private:
  SdlMixer() = default;
  struct Voice {
    engine::VoiceId id = 0;
    float volume = 1.0f;
    engine::PlayParams params;
    bool music = false;
  };
  Mix_Chunk* ChunkFor(const engine::AudioClip& clip);
  engine::VoiceId StartMusic(const engine::AudioClip& clip, float volume, bool loop, engine::VoiceId id);
  void StartPendingMusic();
  int ChannelOf(engine::VoiceId voice) const;
  void Apply(int channel);

  std::string driver_;
  bool paused_ = false;
  struct ClipKey {
    const engine::AudioClip* clip;
    size_t frames;
    int rate;
    auto operator<=>(const ClipKey&) const = default;
  };
  std::map<ClipKey, Mix_Chunk*> chunks_;
  std::vector<Voice> voices_ = std::vector<Voice>(kChannels);
  engine::VoiceId next_ = 0;
  engine::VoiceId musicVoice_ = 0;
  // Music asked for while its clip is still being made (the game starts it before the first frame, and the frame
  // never waits for it): its voice counts as playing and starts at the first mixer call after the clip is done.
  struct PendingMusic {
    const engine::AudioClip* clip = nullptr;
    float volume = 1.0f;
    bool loop = false;
    engine::VoiceId id = 0;
  } pendingMusic_;
  float master_ = 1.0f;
  float channelVolume_[2] = {1.0f, 1.0f};
  glm::vec3 listener_{0.0f};
  glm::quat listenerRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace platform
