/*
 * Starts, changes and stops voices by id, and adds the active ones together into an interleaved
 * stereo buffer. The play calls fill a Voice slot and hand back its id; the setters look that id
 * up again and do nothing once the voice has ended. Mix clears the buffer, then MixVoice adds each
 * voice on top and moves its position forward. A voice keeps only a pointer to its clip, so the
 * clip must outlive the playback.
 */
#include "platform/web/soft_mixer.h"

#include <algorithm>
#include <cmath>

namespace platform::web {

// Id 0 marks a free slot, so it is turned away first; otherwise it would match an idle voice and
// count as playing.
SoftMixer::Voice* SoftMixer::Find(engine::VoiceId id) {
  if (id == 0) return nullptr;
  if (music_.id == id) return &music_;
  for (Voice& v : effects_)
    if (v.id == id) return &v;
  return nullptr;
}

const SoftMixer::Voice* SoftMixer::Find(engine::VoiceId id) const {
  return const_cast<SoftMixer*>(this)->Find(id);
}

engine::VoiceId SoftMixer::PlayEffect(const engine::AudioClip& clip, const engine::PlayParams& params) {
  // A clip still being made would block the frame: it is skipped rather than waited for.
  if (!clip.ready()) return 0;
  // The first free slot wins; with none free, the scan ends on the lowest start number, and that
  // voice is overwritten.
  Voice* slot = &effects_[0];
  for (Voice& v : effects_) {
    if (v.id == 0) {
      slot = &v;
      break;
    }
    if (v.started < slot->started) slot = &v;
  }
  *slot = Voice{nextId_++, &clip, params, 0.0, ++starts_};
  return slot->id;
}

engine::VoiceId SoftMixer::PlayMusic(const engine::AudioClip& clip, float volume, bool loop) {
  // A clip that is not ready leaves the current music playing.
  if (!clip.ready()) return 0;
  engine::PlayParams p;
  p.volume = volume;
  p.loop = loop;
  music_ = Voice{nextId_++, &clip, p, 0.0, ++starts_};
  return music_.id;
}

void SoftMixer::StopMusic() { music_ = Voice{}; }

void SoftMixer::Stop(engine::VoiceId voice) {
  if (Voice* v = Find(voice)) *v = Voice{};
}

bool SoftMixer::IsPlaying(engine::VoiceId voice) const { return Find(voice) != nullptr; }

void SoftMixer::SetVolume(engine::VoiceId voice, float volume) {
  if (Voice* v = Find(voice)) v->params.volume = volume;
}

void SoftMixer::SetPosition(engine::VoiceId voice, const glm::vec3& position) {
  if (Voice* v = Find(voice)) v->params.position = position;
}

void SoftMixer::SetMasterVolume(float volume) { master_ = std::clamp(volume, 0.0f, 1.0f); }

void SoftMixer::SetChannelVolume(engine::AudioChannel channel, float volume) {
  channelVolume_[channel == engine::AudioChannel::Music ? 1 : 0] = std::clamp(volume, 0.0f, 1.0f);
}

void SoftMixer::SetListener(const glm::vec3& position, const glm::quat& rotation) {
  listener_ = position;
  listenerRotation_ = rotation;
}

void SoftMixer::Pause(bool paused) { paused_ = paused; }

void SoftMixer::MixVoice(Voice& v, float* out, int frames, bool music) {
  const engine::AudioClip& clip = *v.clip;
  const std::vector<float>& s = clip.samples();
  const int ch = clip.channels();
  const size_t n = clip.frames();
  if (n == 0) {
    v = Voice{};
    return;
  }
  float gain = std::clamp(v.params.volume, 0.0f, 1.0f) * master_ * channelVolume_[music ? 1 : 0];
  float left = 1.0f, right = 1.0f;
  if (v.params.positioned && !music) {
    const glm::vec3 d = v.params.position - listener_;
    const float dist = glm::length(d);
    // Keeping hi above lo avoids a division by zero. With distances 2 and 10, a sound at 4 gets 1
    // - 2/8 = 0.75 of its gain.
    const float lo = std::max(v.params.minDistance, 0.0f), hi = std::max(v.params.maxDistance, lo + 1e-3f);
    gain *= dist <= lo ? 1.0f : dist >= hi ? 0.0f : 1.0f - (dist - lo) / (hi - lo);
    if (dist > 1e-4f) {
      // From the side the sound is on, relative to the listener's right; never fully one-sided.
      const float pan = std::clamp(glm::dot(d / dist, listenerRotation_ * glm::vec3(1, 0, 0)), -1.0f, 1.0f) * 0.8f;
      // A sound directly to the right has pan 0.8, giving left 0.2 and right 1.
      left = std::min(1.0f, 1.0f - pan);
      right = std::min(1.0f, 1.0f + pan);
    }
  }
  // Clip frames per output frame: a 22050 Hz clip at 44100 Hz output advances 0.5.
  const double step = double(clip.sampleRate()) / double(rate_);
  for (int i = 0; i < frames; ++i) {
    if (v.position >= double(n)) {
      if (!v.params.loop) {
        v = Voice{};
        return;
      }
      // Keeps the fraction past the end, so the loop stays in time: 100.5 of 100 frames becomes
      // 0.5.
      v.position = std::fmod(v.position, double(n));
    }
    const size_t a = size_t(v.position);
    // The last frame blends into the first when looping, and otherwise into itself, so nothing
    // past the end is read.
    const size_t b = a + 1 < n ? a + 1 : (v.params.loop ? 0 : a);
    const float t = float(v.position - double(a));
    const float l = s[a * ch] + (s[b * ch] - s[a * ch]) * t;
    const float r = ch == 2 ? s[a * 2 + 1] + (s[b * 2 + 1] - s[a * 2 + 1]) * t : l;
    out[2 * i] += l * gain * left;
    out[2 * i + 1] += r * gain * right;
    v.position += step;
  }
}

void SoftMixer::Mix(float* out, int frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  if (paused_) return;
  if (music_.id) MixVoice(music_, out, frames, true);
  for (Voice& v : effects_)
    if (v.id) MixVoice(v, out, frames, false);
  // Clamped only after all voices are summed, since together they can exceed full scale.
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace platform::web
