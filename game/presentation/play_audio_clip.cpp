#include "game/presentation/play_audio_clip.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/scene/transform.h"

void PlayAudioClip::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&) { last_t = -1.0f; }

void PlayAudioClip::OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info) {
  float value = info.normalizedTime;
  // Modulo 1 (once a pass, the usual) the value is its fraction, which taking off the whole part gives exactly
  // (fmod's value, at a fraction of its cost; it differs only in the sign of a zero, which compares equal).
  if (modulus == 1.0f) value -= std::trunc(value);
  else if (modulus > 0.0f) value = std::fmod(value, modulus);
  if (value >= t && last_t < t) engine::Audio::PlayClipAtPoint(clip, animator.transform().position());
  last_t = value;
}
