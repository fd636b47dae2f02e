/*
 * Carries out the events that do more than play a clip: a spawn schedules the return of player
 * input, and an unlock gives sound, confetti and a spending report, in that order. PlayClip is the
 * shared helper for the events in the header that carry a clip.
 */
#include "game/core/gameplay_events.h"

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/analytics/analytics_controller.h"
#include "game/core/strings.h"
#include "game/economy/model.h"
#include "game/presentation/audio_manager.h"

namespace Tovaro::Gameplay {

void PlayClip(const engine::AudioClip* clip) {
  if (!clip) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySoundEffect(clip);
}

void PlayerSpawn::Execute() { Simulation::Schedule<EnablePlayerInput>(kEnableInputDelay); }

void UnlockNewItem::Execute() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySoundEffect(AudioType::Unlock);

  engine::World& world = engine::World::Current();
  if (engine::Templates::Has(kConfettiTemplate)) {
    if (engine::SceneObject* confetti = world.Instantiate(kConfettiTemplate)) {
      // Instantiate leaves the copy at the template's own position, so it is moved to the unlock
      // spot here.
      confetti->transform().SetPosition(position);
      world.Destroy(confetti, kConfettiSeconds);
    }
  } else {
    if (!confettiReported_) {
      confettiReported_ = true;
      engine::Log::Warning("UnlockNewItem: no \"{}\" template; unlocks show no confetti", kConfettiTemplate);
    }
  }

  // Checked after the effects, so an incomplete item costs only the report: the player still hears
  // the sound and sees the confetti.
  if (!item || !item->Price || !item->Price->CurrenncyItem) {
    engine::Log::Error("UnlockNewItem: the unlocked item or its price is missing; the spending is not reported");
    return;
  }
  Nubra::Analytics::AnalyticsController::ItemSpent(std::string(STRINGS::INVENTORY_GA_RESOURCE), item->Id,
                                                   item->Price->CurrenncyItem->Id,
                                                   static_cast<float>(item->Price->Amount));
}

}  // namespace Tovaro::Gameplay
