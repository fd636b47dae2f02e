/*
 * Plays the engine's sounds through SDL_mixer: a clip is encoded as a WAV image, loaded as a
 * chunk, cached, and started on a mixer channel. Each channel has a voice record, and callers hold
 * only a voice id, which is looked up again on each call, so an id whose sound has ended is
 * ignored. Volume, position and listener changes are stored first and then reach the mixer through
 * Apply. Music whose clip is not ready waits in one pending slot until a later PlayEffect or
 * SetListener call starts it.
 */
#include "platform/audio/sdl_mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/log.h"

namespace platform {

namespace {
constexpr int kMusicChannel = 0;  // reserved: never picked for effects
constexpr int kEffectsGroup = 1;
}  // namespace

// Gain falls linearly between the two distances: with 2 and 10, a source 4 away gets 1 - 2/8 =
// 0.75. Direction affects only the balance: a source straight to the right gives pan 0.8, so left
// drops to 0.2 and right stays capped at 1.
Spatial SpatialFor(const glm::vec3& listener, const glm::quat& listenerRotation, const glm::vec3& source,
                   float minDistance, float maxDistance) {
  Spatial s;
  const glm::vec3 d = source - listener;
  const float dist = glm::length(d);
  // Keeping hi above lo avoids a division by zero below when both distances are equal or swapped.
  const float lo = std::max(minDistance, 0.0f), hi = std::max(maxDistance, lo + 1e-3f);
  s.gain = dist <= lo ? 1.0f : dist >= hi ? 0.0f : 1.0f - (dist - lo) / (hi - lo);
  // At the listener's own position there is no direction to normalise, so the balance is left as
  // it was.
  if (dist > 1e-4f) {
    // Balance from the side the sound is on, relative to the listener's right (+x of its rotation).
    const glm::vec3 right = listenerRotation * glm::vec3(1, 0, 0);
    const float pan = std::clamp(glm::dot(d / dist, right), -1.0f, 1.0f) * 0.8f;  // never fully one-sided
    s.left = std::min(1.0f, 1.0f - pan);
    s.right = std::min(1.0f, 1.0f + pan);
  }
  return s;
}

std::unique_ptr<SdlMixer> SdlMixer::Open(std::string& error) {
  std::unique_ptr<SdlMixer> m(new SdlMixer());
  auto tryOpen = [&]() -> bool {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
      // Undoes the successful init, so that a second attempt initialises audio afresh and picks up
      // the driver hint.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  };
  if (!tryOpen()) {
    // Copied now because the second attempt can overwrite SDL's error text.
    const std::string why = SDL_GetError();
    // No sound device (a server, CI): the dummy driver consumes the output in real time.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (!tryOpen()) {
      error = fmt::format("cannot open audio ({}), not even the dummy driver ({})", why, SDL_GetError());
      return nullptr;
    }
    engine::Log::Info("no sound device ({}); sound goes to SDL's dummy driver", why);
  }
  const char* drv = SDL_GetCurrentAudioDriver();
  m->driver_ = drv ? drv : "?";
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(1);
  Mix_GroupChannels(1, kChannels - 1, kEffectsGroup);
  return m;
}

// The flag is kept as well, so that sounds started during a pause are paused at once.
void SdlMixer::Pause(bool paused) {
  paused_ = paused;
  if (paused) Mix_Pause(-1);
  else Mix_Resume(-1);
}

SdlMixer::~SdlMixer() {
  // Channels stop before their chunks are freed, and the chunks go before the device closes.
  Mix_HaltChannel(-1);
  for (auto& [k, c] : chunks_) Mix_FreeChunk(c);
  chunks_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlMixer::ChunkFor(const engine::AudioClip& clip) {
  if (clip.frames() == 0) return nullptr;
  // A clip whose length or rate has changed misses the cache and is loaded anew; the older chunk
  // stays until the destructor.
  const ClipKey key{&clip, clip.frames(), clip.sampleRate()};
  if (auto it = chunks_.find(key); it != chunks_.end()) return it->second;
  // SDL_mixer converts a WAV image to the device's rate and format on load.
  const std::vector<uint8_t> wav = clip.EncodeWav();
  SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), int(wav.size()));
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk) {
    engine::Log::Error("audio: cannot load clip '{}': {}", clip.name(), Mix_GetError());
    return nullptr;
  }
  chunks_[key] = chunk;
  return chunk;
}

// A sound that ends by itself leaves its id in the record, hence the Mix_Playing check. Paused
// channels still count as playing.
int SdlMixer::ChannelOf(engine::VoiceId voice) const {
  if (voice == 0) return -1;
  for (int ch = 0; ch < kChannels; ++ch)
    if (voices_[size_t(ch)].id == voice) return Mix_Playing(ch) ? ch : -1;
  return -1;
}

void SdlMixer::Apply(int ch) {
  const Voice& v = voices_[size_t(ch)];
  // Volumes multiply: voice 0.5, master 0.8, channel 1 and distance gain 0.75 give 0.3, which
  // becomes 38 of SDL_mixer's 128.
  float gain = std::clamp(v.volume, 0.0f, 1.0f) * master_ * channelVolume_[v.music ? 1 : 0];
  Uint8 l = 255, r = 255;
  if (v.params.positioned && !v.music) {
    const Spatial s = SpatialFor(listener_, listenerRotation_, v.params.position, v.params.minDistance,
                                 v.params.maxDistance);
    gain *= s.gain;
    l = Uint8(std::clamp(s.left, 0.0f, 1.0f) * 255.0f);
    r = Uint8(std::clamp(s.right, 0.0f, 1.0f) * 255.0f);
  }
  Mix_Volume(ch, int(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
  // 255 on both sides switches panning off, which clears what an earlier positioned sound left on
  // this channel.
  Mix_SetPanning(ch, l, r);
}

engine::VoiceId SdlMixer::PlayEffect(const engine::AudioClip& clip, const engine::PlayParams& params) {
  StartPendingMusic();
  Mix_Chunk* chunk = ChunkFor(clip);
  if (!chunk) return 0;
  int ch = Mix_GroupAvailable(kEffectsGroup);
  if (ch < 0) {
    // All busy: the oldest effect gives way (voice ids grow with every start; SDL's own "oldest" works in
    // milliseconds and cannot tell effects started in the same one apart).
    engine::VoiceId oldest = ~engine::VoiceId(0);
    // Starts at 1 so that music is never displaced; of ids 12, 9 and 15, the sound with 9 stops.
    for (int c = 1; c < kChannels; ++c)
      if (voices_[size_t(c)].id < oldest) oldest = voices_[size_t(c)].id, ch = c;
    if (ch >= 0) Mix_HaltChannel(ch);
  }
  if (ch < 0) return 0;
  Voice& v = voices_[size_t(ch)];
  v = {++next_, params.volume, params, false};
  Apply(ch);  // volume and panning before the first sample
  if (Mix_PlayChannel(ch, chunk, params.loop ? -1 : 0) < 0) {
    v.id = 0;
    return 0;
  }
  // Has to follow the start, since playing on a channel clears its paused state.
  if (paused_) Mix_Pause(ch);
  return v.id;
}

engine::VoiceId SdlMixer::PlayMusic(const engine::AudioClip& clip, float volume, bool loop) {
  if (!clip.ready()) {
    Mix_HaltChannel(kMusicChannel);
    voices_[kMusicChannel].id = 0;
    // The id is handed out before the tune sounds, so the caller can already stop it or change its
    // volume. Only the clip's address is kept, so the clip must outlive the wait.
    pendingMusic_ = {&clip, volume, loop, ++next_};
    return musicVoice_ = pendingMusic_.id;
  }
  return StartMusic(clip, volume, loop, ++next_);
}

void SdlMixer::StartPendingMusic() {
  if (!pendingMusic_.clip || !pendingMusic_.clip->ready()) return;
  const PendingMusic p = pendingMusic_;
  pendingMusic_ = {};
  StartMusic(*p.clip, p.volume, p.loop, p.id);
}

engine::VoiceId SdlMixer::StartMusic(const engine::AudioClip& clip, float volume, bool loop, engine::VoiceId id) {
  pendingMusic_ = {};
  Mix_Chunk* chunk = ChunkFor(clip);
  // The previous tune stops even if the new clip could not be loaded.
  Mix_HaltChannel(kMusicChannel);
  musicVoice_ = 0;
  if (!chunk) return 0;
  Voice& v = voices_[kMusicChannel];
  v = {id, volume, {}, true};
  Apply(kMusicChannel);
  if (Mix_PlayChannel(kMusicChannel, chunk, loop ? -1 : 0) < 0) {
    v.id = 0;
    return 0;
  }
  if (paused_) Mix_Pause(kMusicChannel);
  return musicVoice_ = v.id;
}

void SdlMixer::StopMusic() {
  // Without this, a waiting tune would still start once its clip is ready.
  pendingMusic_ = {};
  Mix_HaltChannel(kMusicChannel);
  voices_[kMusicChannel].id = 0;
  musicVoice_ = 0;
}

void SdlMixer::Stop(engine::VoiceId voice) {
  // A waiting tune has no channel yet, so ChannelOf would not find it.
  if (voice != 0 && voice == pendingMusic_.id) {
    pendingMusic_ = {};
    musicVoice_ = 0;
    return;
  }
  const int ch = ChannelOf(voice);
  if (ch < 0) return;
  Mix_HaltChannel(ch);
  voices_[size_t(ch)].id = 0;
  if (voice == musicVoice_) musicVoice_ = 0;
}

bool SdlMixer::IsPlaying(engine::VoiceId voice) const {
  return (voice != 0 && voice == pendingMusic_.id) || ChannelOf(voice) >= 0;
}

void SdlMixer::SetVolume(engine::VoiceId voice, float volume) {
  if (voice != 0 && voice == pendingMusic_.id) pendingMusic_.volume = volume;
  const int ch = ChannelOf(voice);
  if (ch < 0) return;
  voices_[size_t(ch)].volume = volume;
  Apply(ch);
}

void SdlMixer::SetPosition(engine::VoiceId voice, const glm::vec3& position) {
  const int ch = ChannelOf(voice);
  if (ch < 0) return;
  // Stored for any playing voice, but Apply uses it only for positioned effects.
  voices_[size_t(ch)].params.position = position;
  Apply(ch);
}

void SdlMixer::SetMasterVolume(float volume) {
  master_ = std::clamp(volume, 0.0f, 1.0f);
  for (int ch = 0; ch < kChannels; ++ch)
    if (voices_[size_t(ch)].id && Mix_Playing(ch)) Apply(ch);
}

void SdlMixer::SetChannelVolume(engine::AudioChannel channel, float volume) {
  channelVolume_[channel == engine::AudioChannel::Music ? 1 : 0] = std::clamp(volume, 0.0f, 1.0f);
  for (int ch = 0; ch < kChannels; ++ch)
    if (voices_[size_t(ch)].id && Mix_Playing(ch)) Apply(ch);
}

void SdlMixer::SetListener(const glm::vec3& position, const glm::quat& rotation) {
  StartPendingMusic();  // the listener moves every frame: a pending tune starts within a frame of its clip
  listener_ = position;
  listenerRotation_ = rotation;
  for (int ch = 1; ch < kChannels; ++ch)
    if (voices_[size_t(ch)].id && voices_[size_t(ch)].params.positioned && Mix_Playing(ch)) Apply(ch);
}

}  // namespace platform
