#pragma once
// The game's sounds by kind: one synthesised clip for every AudioType, the two that no code plays
// (CollectMoney, UnlockNextOffice) included, so that a level or a test asking for any kind gets a clip.
#include <vector>

#include "game/presentation/audio_manager.h"

// In AudioType order, one entry per member.
std::vector<SoundsInfo> SynthesisedSounds();
