/*
 * Pairs nine AudioType kinds with a clip fetched from the synthesiser by name, building a fresh
 * vector on each call. The names are plain strings, so the compiler cannot catch a misspelt one.
 */
#include "game/presentation/sound_set.h"

#include "engine/audio/synth.h"

std::vector<SoundsInfo> SynthesisedSounds() {
  return {
      {AudioType::Ambient, engine::Synth::Get("music")},
      {AudioType::PutPaper, engine::Synth::Get("putdown")},
      {AudioType::CollectPaper, engine::Synth::Get("pickup")},
      {AudioType::Unlock, engine::Synth::Get("unlock")},
      {AudioType::Upgrade, engine::Synth::Get("upgrade")},
      {AudioType::CollectMoney, engine::Synth::Get("coin")},
      {AudioType::UnlockNextOffice, engine::Synth::Get("next_office")},
      {AudioType::OpenDoor, engine::Synth::Get("door_open")},
      {AudioType::CloseDoor, engine::Synth::Get("door_close")},
  };
}
