#pragma once
// The game's sounds, made in code rather than loaded: short effects and a cheerful music loop, all mono at
// kSampleRate. Every call renders the same samples (fixed seeds), so runs, tests and screenshots agree.
#include <string_view>
#include <vector>

#include "engine/audio/audio.h"

namespace engine {

class Synth {
 public:
  static constexpr int kSampleRate = 44100;  // Hz

  // Each renders a new clip; the name is given in brackets.
  static AudioClip PickupBlip();     // "pickup": a box lands on the carried stack, ~0.15 s
  static AudioClip PutDownThud();    // "putdown": a box is put on a stand, ~0.2 s
  static AudioClip Coin();           // "coin": money collected, ~0.35 s
  static AudioClip UnlockFanfare();  // "unlock": something is unlocked, ~1.1 s
  static AudioClip NextOffice();     // "next_office": a whole shop opens, ~1.8 s
  static AudioClip Upgrade();        // "upgrade": an upgrade is bought, ~0.65 s
  static AudioClip ButtonClick();    // "click": a UI button, ~0.04 s
  static AudioClip DoorOpen();       // "door_open", ~0.4 s
  static AudioClip DoorClose();      // "door_close", ~0.3 s
  static AudioClip MusicLoop();      // "music": 16 s at 120 beats per minute, seamless when looped

  // The set above by name, kept for the run (stable pointers); null for an unknown name. The first call (or
  // Start) sets one worker thread rendering the whole set and returns at once: a clip's samples are read only when
  // it is complete (AudioClip waits; ready() tells without waiting). Call from the main thread. A process forked
  // while the set is in the making must not read its clips (the worker does not exist in the child).
  static const AudioClip* Get(std::string_view name);
  static void Start();
  static const std::vector<std::string_view>& Names();
};

}  // namespace engine
