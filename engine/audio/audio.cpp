/*
 * Holds sound clips as interleaved float samples, converts them to and from 16-bit PCM and WAV
 * bytes, and routes playback to a mixer. The static Audio calls go to whichever mixer is
 * installed, or to a built-in one that makes no sound. That one logs calls and keeps a table of
 * voices, working out from each voice's start time and length whether it is still playing.
 * Finished voices may stay in the table, so queries test the time as well as the id.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/world.h"

namespace engine {

// ---- AudioClip ----

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
    : name_(std::move(name)),
      sampleRate_(sampleRate > 0 ? sampleRate : 44100),
      channels_(channels == 2 ? 2 : 1),
      samples_(std::move(samples)) {
  // Drops a trailing partial frame: 5 stereo samples become 4.
  samples_.resize(samples_.size() - samples_.size() % size_t(channels_));
  // ToInt16 relies on this range, since a larger or non-finite sample would not fit its 16-bit
  // result.
  for (float& s : samples_) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
}

AudioClip AudioClip::FromInt16(std::string name, int sampleRate, int channels, const std::vector<int16_t>& samples) {
  std::vector<float> f(samples.size());
  // Dividing by 32768 maps -32768 to exactly -1, but ToInt16 scales by 32767, so that sample comes
  // back as -32767.
  for (size_t i = 0; i < samples.size(); ++i) f[i] = float(samples[i]) / 32768.0f;
  return AudioClip(std::move(name), sampleRate, channels, std::move(f));
}

AudioClip::AudioClip(const AudioClip& other) { *this = other; }

AudioClip& AudioClip::operator=(const AudioClip& other) {
  if (this == &other) return *this;
  // The source must be complete before its fields are read, because the copy keeps no way to wait
  // for it.
  other.Await();
  name_ = other.name_;
  sampleRate_ = other.sampleRate_;
  channels_ = other.channels_;
  samples_ = other.samples_;
  ready_ = nullptr;  // a copy is complete
  await_ = nullptr;
  return *this;
}

std::vector<int16_t> AudioClip::ToInt16() const {
  Await();
  std::vector<int16_t> out(samples_.size());
  for (size_t i = 0; i < samples_.size(); ++i) out[i] = int16_t(std::lround(samples_[i] * 32767.0f));
  return out;
}

std::vector<uint8_t> AudioClip::EncodeWav() const {
  Await();
  const std::vector<int16_t> pcm = ToInt16();
  const uint32_t dataBytes = uint32_t(pcm.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  auto put = [&](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(s[i]));
  };
  auto u32 = [&](uint32_t v) {
    // Low byte first, as WAV requires, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  put("RIFF");
  // The RIFF size leaves out its own 8-byte chunk header: 100 stereo frames give 400 data bytes,
  // 436 here and 444 in total.
  u32(36 + dataBytes);
  put("WAVE");
  put("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(uint16_t(channels_));
  u32(uint32_t(sampleRate_));
  u32(uint32_t(sampleRate_ * channels_ * 2));
  u16(uint16_t(channels_ * 2));
  u16(16);
  put("data");
  u32(dataBytes);
  for (int16_t s : pcm) u16(uint16_t(s));
  return out;
}

// ---- NullMixer ----

NullMixer::NullMixer() {
  now_ = [] {
    const World* w = World::CurrentOrNull();
    return w ? w->clock().time : 0.0;
  };
}

void NullMixer::Log(Record r) {
  // Dropping the older half at once keeps the cost per call constant on average.
  if (records.size() >= kRecordLimit) records.erase(records.begin(), records.begin() + kRecordLimit / 2);
  records.push_back(std::move(r));
}

void NullMixer::DropFinished() {
  // A real mixer has a few dozen channels; past that many voices the sweep pays for itself.
  constexpr size_t kSweepAbove = 64;
  if (voices_.size() <= kSweepAbove) return;
  const double now = Now();
  std::erase_if(voices_, [&](const auto& kv) {
    const Voice& v = kv.second;
    // Uses the same end test as IsPlaying, so removing a voice never changes what the queries
    // return for it.
    return kv.first != music_ && !v.loop && now >= v.start + v.length - 1e-9;
  });
}

VoiceId NullMixer::PlayEffect(const AudioClip& clip, const PlayParams& p) {
  DropFinished();
  const VoiceId id = ++next_;
  voices_[id] = {Now(), clip.length(), p.loop, p.volume, p.position};
  Log({Call::PlayEffect, id, clip.name(), p.volume, p.loop, p.positioned, p.position});
  return id;
}

VoiceId NullMixer::PlayMusic(const AudioClip& clip, float volume, bool loop) {
  // Only one music voice exists at a time; the replaced one goes without a Stop record.
  voices_.erase(music_);
  const VoiceId id = ++next_;
  voices_[id] = {Now(), clip.length(), loop, volume, glm::vec3(0.0f)};
  music_ = id;
  Log({Call::PlayMusic, id, clip.name(), volume, loop, false, glm::vec3(0.0f)});
  return id;
}

void NullMixer::StopMusic() {
  // Logged before music_ is cleared so the record carries the id; unlike Stop, it logs even when
  // no music is set.
  Log({Call::StopMusic, music_, {}, 0.0f, false, false, glm::vec3(0.0f)});
  voices_.erase(music_);
  music_ = 0;
}

void NullMixer::Stop(VoiceId voice) {
  if (!voices_.count(voice)) return;
  Log({Call::Stop, voice, {}, 0.0f, false, false, glm::vec3(0.0f)});
  voices_.erase(voice);
  if (voice == music_) music_ = 0;
}

bool NullMixer::IsPlaying(VoiceId voice) const {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return false;
  const Voice& v = it->second;
  // A 0.5 s clip started at 2.0 is over at 2.5; the tolerance ends it even if rounding leaves the
  // clock a hair short.
  return v.loop || Now() < v.start + v.length - 1e-9;
}

void NullMixer::SetVolume(VoiceId voice, float volume) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.volume = volume;
}

void NullMixer::SetPosition(VoiceId voice, const glm::vec3& position) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.position = position;
}

size_t NullMixer::PlayingCount() const {
  size_t n = 0;
  for (auto& [id, v] : voices_)
    if (IsPlaying(id)) ++n;
  return n;
}

float NullMixer::VolumeOf(VoiceId voice) const {
  auto it = voices_.find(voice);
  // A finished voice still in the table reads as 0, just like an unknown id.
  return it == voices_.end() || !IsPlaying(voice) ? 0.0f : it->second.volume;
}

glm::vec3 NullMixer::PositionOf(VoiceId voice) const {
  auto it = voices_.find(voice);
  return it == voices_.end() || !IsPlaying(voice) ? glm::vec3(0.0f) : it->second.position;
}

// The id counter is left alone, so ids handed out earlier cannot match later voices.
void NullMixer::Clear() {
  records.clear();
  voices_.clear();
  music_ = 0;
  masterVolume = 1.0f;
  channelVolume[0] = channelVolume[1] = 1.0f;
}

// ---- Audio ----

namespace {
// Not owned: an installed mixer must outlive its use, and setting null returns to the built-in
// one.
IMixer* g_mixer = nullptr;
}

NullMixer& Audio::BuiltInNullMixer() {
  static NullMixer m;
  return m;
}

IMixer& Audio::Mixer() { return g_mixer ? *g_mixer : BuiltInNullMixer(); }
void Audio::SetMixer(IMixer* mixer) { g_mixer = mixer; }

VoiceId Audio::PlayClipAtPoint(const AudioClip* clip, const glm::vec3& position, float volume) {
  if (!clip) return 0;
  PlayParams p;
  p.volume = std::clamp(volume, 0.0f, 1.0f);
  p.positioned = true;
  p.position = position;
  return Mixer().PlayEffect(*clip, p);
}

}  // namespace engine
