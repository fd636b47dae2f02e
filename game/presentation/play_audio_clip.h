#pragma once
// A behaviour on an animation state that plays a clip once at a chosen point of the state (footsteps and the
// like), as a one-shot placed at the animated object, independent of the AudioManager.
//   modulus 1: once per pass of a looping state, when its normalized time passes t within the pass;
//   modulus 0: once per entry into the state, at the first update that passes t.
#include "engine/anim/animator.h"

namespace engine {
class AudioClip;
}

class PlayAudioClip : public engine::AnimatorStateBehaviour {
 public:
  float t = 0.5f;        // normalized time at which to play (0..1 within a pass when modulus is 1)
  float modulus = 0.0f;  // > 0: the normalized time is taken modulo this; 0: not
  const engine::AudioClip* clip = nullptr;
  float last_t = -1.0f;  // the value seen at the previous update; -1 again on every entry

  // A new entry starts below t again, so that it plays once more (a state left and re-entered is a new entry).
  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info) override;
  void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info) override;
};
