#pragma once
// The engine's mixer for the page, on SDL's own audio (SDL2_mixer is not built for the web). A small software
// mixer: effects overlap on a fixed set of voices (the oldest is cut when all are busy), one music voice, linear
// resampling from each clip's rate, positioned effects attenuated and panned from the listener. In the browser
// SDL calls the mixing callback on the page's one thread, between frames, so voices need no lock there.
// The browser keeps the output suspended until the player touches the page (shell.html resumes it).
#include <array>
#include <memory>
#include <string>

#include "engine/audio/audio.h"

namespace platform::web {

class WebAudio final : public engine::IMixer {
 public:
  // Null with `error` when SDL opens no audio device.
  static std::unique_ptr<WebAudio> Open(std::string& error);
  ~WebAudio() override;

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

  // Adds `frames` stereo frames of every playing voice into `out` (interleaved, zeroed by the caller) at the
  // device rate; public for the audio callback.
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
  WebAudio() = default;
  Voice* Find(engine::VoiceId id);
  const Voice* Find(engine::VoiceId id) const;
  void MixVoice(Voice& v, float* out, int frames, bool music);

  unsigned device_ = 0;  // SDL_AudioDeviceID
  int rate_ = 44100;     // the device's frames per second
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
