/*
 * Turns a source's public fields into mixer calls and keeps the returned voice ids, so that later
 * changes and stops reach only its own sounds. Starting a sound hands over volume and position
 * once; LateUpdate then forwards changes to whatever ids are still held. One-shot ids and their
 * volume scales sit in two vectors that must stay the same length and order.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/scene/scene_object.h"

namespace engine {

PlayParams AudioSource::Params(float vol, bool looping) const {
  PlayParams p;
  p.volume = std::clamp(vol, 0.0f, 1.0f);
  p.loop = looping;
  p.positioned = positioned;
  p.position = transform().position();
  return p;
}

void AudioSource::Play() {
  IMixer& m = Audio::Mixer();
  if (main_) m.Stop(main_);
  // Cleared before the clip check, so Play with a null clip still silences the old sound and
  // leaves no stale id.
  main_ = 0;
  if (!clip) return;
  if (channel == AudioChannel::Music) main_ = m.PlayMusic(*clip, std::clamp(volume, 0.0f, 1.0f), loop);
  else main_ = m.PlayEffect(*clip, Params(volume, loop));
  lastVolume_ = volume;
}

void AudioSource::Stop() {
  IMixer& m = Audio::Mixer();
  if (main_) m.Stop(main_);
  main_ = 0;
  for (VoiceId v : shots_) m.Stop(v);
  shots_.clear();
  shotScales_.clear();
}

void AudioSource::PlayOneShot(const AudioClip* oneShot, float volumeScale) {
  if (!oneShot) return;
  IMixer& m = Audio::Mixer();
  // Forget finished one-shots so the list stays as long as what is audible.
  for (size_t i = shots_.size(); i-- > 0;) {
    if (!m.IsPlaying(shots_[i])) {
      shots_.erase(shots_.begin() + long(i));
      shotScales_.erase(shotScales_.begin() + long(i));
    }
  }
  // Stored without an upper limit: at volume 0.5 a scale of 3 plays at 1.0 (clamped from 1.5), and
  // lowering volume to 0.2 then gives 0.6.
  const float scale = std::max(volumeScale, 0.0f);
  if (VoiceId v = m.PlayEffect(*oneShot, Params(volume * scale, false))) {
    shots_.push_back(v);
    shotScales_.push_back(scale);
  }
  lastVolume_ = volume;
}

bool AudioSource::isPlaying() const {
  const IMixer& m = Audio::Mixer();
  if (main_ && m.IsPlaying(main_)) return true;
  return std::any_of(shots_.begin(), shots_.end(), [&](VoiceId v) { return m.IsPlaying(v); });
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

void AudioSource::LateUpdate() {
  if (!main_ && shots_.empty()) return;
  IMixer& m = Audio::Mixer();
  if (volume != lastVolume_) {
    if (main_) m.SetVolume(main_, std::clamp(volume, 0.0f, 1.0f));
    for (size_t i = 0; i < shots_.size(); ++i) m.SetVolume(shots_[i], std::clamp(volume * shotScales_[i], 0.0f, 1.0f));
    lastVolume_ = volume;
  }
  // Music is left out because PlayMusic takes no position.
  if (positioned && channel == AudioChannel::Effects) {
    const glm::vec3 p = transform().position();
    if (main_) m.SetPosition(main_, p);
    for (VoiceId v : shots_) m.SetPosition(v, p);
  }
}

void AudioListener::LateUpdate() {
  Audio::Mixer().SetListener(transform().position(), transform().rotation());
}

}  // namespace engine
