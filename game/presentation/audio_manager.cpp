/*
 * Turns a sound type into a clip and hands it to one of two audio sources, one for effects and one
 * for the music loop. Awake publishes the component as the current manager and OnDestroy withdraws
 * it, so callers find it only between the two. An effect without a clip, or a call whose source is
 * unset, is silently skipped.
 */
#include "game/presentation/audio_manager.h"

#include "engine/core/log.h"
#include "engine/scene/object.h"
#include "game/presentation/player_settings.h"

namespace {
engine::Ref<AudioManager>& Current() {
  // Built on first use, so it does not depend on the initialisation order of other statics.
  static engine::Ref<AudioManager> current;
  return current;
}
}  // namespace

std::string_view ToString(AudioType type) {
  switch (type) {
    case AudioType::Ambient: return "Ambient";
    case AudioType::PutPaper: return "PutPaper";
    case AudioType::CollectPaper: return "CollectPaper";
    case AudioType::Unlock: return "Unlock";
    case AudioType::Upgrade: return "Upgrade";
    case AudioType::CollectMoney: return "CollectMoney";
    case AudioType::UnlockNextOffice: return "UnlockNextOffice";
    case AudioType::OpenDoor: return "OpenDoor";
    case AudioType::CloseDoor: return "CloseDoor";
  }
  return "?";
}

AudioManager* AudioManager::Instance() { return Current().Get(); }

void AudioManager::Awake() { Current() = engine::Ref<AudioManager>(this); }

void AudioManager::OnDestroy() {
  // A newer manager may already have taken the place; the check keeps an older one's destruction
  // from clearing its successor.
  if (Current().Get() == this) Current().Reset();
}

const engine::AudioClip* AudioManager::GetClip(AudioType type) {
  for (const SoundsInfo& s : sounds)
    if (s.type == type) return s.soundEffect;
  // CloseDoor, 8, gives 1 << 8 = 256. The mask keeps the shift count below 32, since a larger
  // shift is undefined.
  const uint32_t bit = 1u << (static_cast<uint32_t>(type) & 31u);
  if (!(missingReported_ & bit)) {
    missingReported_ |= bit;
    engine::Log::Error("AudioManager: no sound for {}", ToString(type));
  }
  return nullptr;
}

void AudioManager::PlaySoundEffect(AudioType type) {
  PlaySoundEffect(GetClip(type));
  // The moments worth feeling in the hand: something bought. Short, so that a run of purchases stays pleasant.
  if (type == AudioType::Unlock || type == AudioType::Upgrade) Tovaro::Presentation::PlayerSettings::Vibrate(0.6f, 60);
}

void AudioManager::PlaySoundEffect(const engine::AudioClip* clip) {
  if (!clip) return;
  if (engine::AudioSource* source = soundEffectAudioSource.Get()) source->PlayOneShot(clip);
}

void AudioManager::StopSoundEffect() {
  if (engine::AudioSource* source = soundEffectAudioSource.Get()) source->Stop();
}

void AudioManager::PlayMusic() {
  engine::AudioSource* source = musicAudioSource.Get();
  if (!source) return;
  source->loop = true;
  source->clip = GetClip(AudioType::Ambient);
  source->Play();
}
