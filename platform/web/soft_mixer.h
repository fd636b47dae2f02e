#pragma once
// The engine's mixer for the page (SDL2_mixer is not built for the web): a small software mixer that web_audio.h
// feeds to SDL's audio output. Effects overlap on a fixed set of voices (the oldest is cut when all are busy),
// one music voice, linear resampling from each clip's rate to the output's, positioned effects attenuated and
// panned from the listener. It knows no device, so it is tested natively. In the browser SDL calls Mix on the
// page's one thread, between frames, so the voices need no lock there.
#include <array>
#include <string>

#include "engine/audio/audio.h"

namespace platform::web {

class SoftMixer final : public engine::IMixer {
 public:
  // `rate`: the output's frames per second (> 0).
  explicit SoftMixer(int rate) : rate_(rate > 0 ? rate : 44100) {}

  engine::VoiceId PlayEffect(const engine::AudioClip& clip, const engine::PlayParams& params) override;
  engine::VoiceId PlayMusic(const engine::AudioClip& clip, float volume, bool loop) override;
  void StopMusic() override;
  void Stop(engine::VoiceId voice) override;
  bool IsPlaying(engine::VoiceId voice) const override;
  bool IsMusicPlaying() const override { return IsPlaying(music_.id); }
  void SetVolume(engine::VoiceId voice, float volume) override;
  void SetPosition(engine::VoiceId voice, const glm::vec3& position) override;
  void SetMasterVolume(float volume) override;
  void SetChannelVolume(engine::AudioChannel channel, float volume) override;
  void SetListener(const glm::vec3& position, const glm::quat& rotation) override;
  void Pause(bool paused) override;
  bool paused() const override { return paused_; }

  // Writes `frames` stereo frames (interleaved, each sample clamped to -1..1) of every playing voice at the
  // output rate; silence while paused, and the voices hold where they are.
  void Mix(float* out, int frames);

 private:
  struct Voice {
    engine::VoiceId id = 0;  // 0: free
    const engine::AudioClip* clip = nullptr;
    engine::PlayParams params;
    double position = 0;  // in the clip's frames
    uint64_t started = 0;  // order of starting, for cutting the oldest
  };
  static constexpr int kEffectVoices = 24;  // effects at once (1..); footsteps and coins overlap a lot
  Voice* Find(engine::VoiceId id);
  const Voice* Find(engine::VoiceId id) const;
  void MixVoice(Voice& v, float* out, int frames, bool music);

  int rate_;  // the output's frames per second
  std::array<Voice, kEffectVoices> effects_{};
  Voice music_;
  engine::VoiceId nextId_ = 1;
  uint64_t starts_ = 0;
  float master_ = 1.0f;
  std::array<float, 2> channelVolume_{1.0f, 1.0f};  // effects, music
  glm::vec3 listener_{0.0f};
  glm::quat listenerRotation_{1, 0, 0, 0};
  bool paused_ = false;
};

}  // namespace platform::web
