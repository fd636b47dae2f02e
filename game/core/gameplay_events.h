#pragma once
// The game's scheduled events. Each is scheduled with Simulation::Schedule<T>(delay) (delay 0, except the 2 s of
// EnablePlayerInput after PlayerSpawn) and its fields are filled right after on the returned object; a field the
// scheduler leaves alone keeps the value of the pooled object's previous use. When it runs, its own Execute comes
// first, then the subscribers of T::OnExecute.
//
// "Plays its clip": when `clip` is set and an AudioManager exists, the clip plays once on its effect channel.
// Fields named `model` point at the registry's MarketModel from the moment the object is made; no event reads it.
//
// Scene objects and components are held by handles (empty once destroyed); clips and catalogue items are shared
// assets.
#include <glm/glm.hpp>

#include <memory>

#include "engine/scene/object.h"
#include "game/core/forward.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"

namespace Tovaro::Gameplay {

using Core::Simulation;
using Model::MarketModel;

// Plays `clip` on the audio manager's effect channel, when both exist.
void PlayClip(const engine::AudioClip* clip);

// The MarketModel that new event objects point at.
inline MarketModel* BoundModel() { return Simulation::GetModel<MarketModel>(); }

class BagTransportToHolderFinish : public Simulation::Event<BagTransportToHolderFinish> {
 public:
  engine::Ref<Mechanics::BagInstance> bag;
  engine::Ref<Mechanics::BagHolder> FromBagHolder;
  engine::Ref<Mechanics::BagHolder> ToBagHolder;
  void Execute() override {}
};

// One hand-over of a customer's bags to the cashier; `bag` is the last bag moved.
class BagTransportToHolderStart : public Simulation::Event<BagTransportToHolderStart> {
 public:
  engine::Ref<Mechanics::BagInstance> bag;
  engine::Ref<Mechanics::BagHolder> FromBagHolder;
  engine::Ref<Mechanics::BagHolder> ToBagHolder;
  void Execute() override {}
};

// A box handed from a generator to a carrier.
class BoxTransportToHolderFinish : public Simulation::Event<BoxTransportToHolderFinish> {
 public:
  engine::Ref<Mechanics::BoxInstance> paper;
  engine::Ref<Mechanics::BoxHolder> FromBoxHolder;
  engine::Ref<Mechanics::BoxHolder> ToBoxHolder;
  void Execute() override {}
};

// A box handed by a carrier to a stand. The player sets `clip` (the put-down sound); workers leave it as it was.
class BoxTransportToHolderStart : public Simulation::Event<BoxTransportToHolderStart> {
 public:
  engine::Ref<Mechanics::BoxInstance> paper;
  engine::Ref<Mechanics::BoxHolder> FromBoxHolder;
  engine::Ref<Mechanics::BoxHolder> ToBoxHolder;
  const engine::AudioClip* clip = nullptr;
  void Execute() override { PlayClip(clip); }
};

class CashierUpgradeSpeed : public Simulation::Event<CashierUpgradeSpeed> {
 public:
  MarketModel* model = BoundModel();
  const engine::AudioClip* clip = nullptr;
  int32_t shopIndex = 0;
  void Execute() override { PlayClip(clip); }
};

class DisablePlayerInput : public Simulation::Event<DisablePlayerInput> {
 public:
  MarketModel* model = BoundModel();
  void Execute() override {}
};

class EnablePlayerInput : public Simulation::Event<EnablePlayerInput> {
 public:
  MarketModel* model = BoundModel();
  void Execute() override {}
};

// Scheduled once per installation, at the very first start.
class FirstInteractionOfTheGame : public Simulation::Event<FirstInteractionOfTheGame> {
 public:
  void Execute() override {}
};

class InventoryItemUnlocked : public Simulation::Event<InventoryItemUnlocked> {
 public:
  MarketModel* model = BoundModel();
  engine::Ref<engine::SceneObject> itemUnlocked;
  engine::Ref<engine::SceneObject> pushPlayerToPosition;  // its transform
  engine::Ref<Mechanics::Unlockzone> unlockZone;
  void Execute() override {}
};

class ManagerUpgradeCapacity : public Simulation::Event<ManagerUpgradeCapacity> {
 public:
  MarketModel* model = BoundModel();
  const engine::AudioClip* clip = nullptr;
  void Execute() override { PlayClip(clip); }
};

class ManagerUpgradeSpeed : public Simulation::Event<ManagerUpgradeSpeed> {
 public:
  MarketModel* model = BoundModel();
  const engine::AudioClip* clip = nullptr;
  void Execute() override { PlayClip(clip); }
};

class PaperToBoxUnlocked : public Simulation::Event<PaperToBoxUnlocked> {
 public:
  void Execute() override {}
};

class PlayerHolderFull : public Simulation::Event<PlayerHolderFull> {
 public:
  void Execute() override {}
};

// Scheduled twice at every start; each gives the player input back 2 seconds later.
class PlayerSpawn : public Simulation::Event<PlayerSpawn> {
 public:
  static constexpr float kEnableInputDelay = 2.0f;  // seconds from the spawn to EnablePlayerInput
  MarketModel* model = BoundModel();
  void Execute() override;
};

class PlayerTokenCollision : public Simulation::Event<PlayerTokenCollision> {
 public:
  engine::Ref<PlayerMovementController> player;
  engine::Ref<Mechanics::TokenInstance> token;
  MarketModel* model = BoundModel();
  void Execute() override {}
};

class PlayerTransportingPaper : public Simulation::Event<PlayerTransportingPaper> {
 public:
  void Execute() override {}
};

// A box taken from a shelf.
class PrinterInteraction : public Simulation::Event<PrinterInteraction> {
 public:
  engine::Ref<Mechanics::BoxShelf> printer;
  void Execute() override {}
};

// A good handed from a stand to a customer.
class ToyTransportToHolderFinish : public Simulation::Event<ToyTransportToHolderFinish> {
 public:
  engine::Ref<Mechanics::ShopItemInstance> ShopItem;
  engine::Ref<Mechanics::ToyHolder> FromToyHolder;
  engine::Ref<Mechanics::ToyHolder> ToToyHolder;
  void Execute() override {}
};

class ToyTransportToHolderStart : public Simulation::Event<ToyTransportToHolderStart> {
 public:
  engine::Ref<Mechanics::BagInstance> bag;
  engine::Ref<Mechanics::BagHolder> FromToyHolder;
  engine::Ref<Mechanics::BagHolder> ToToyHolder;
  void Execute() override {}
};

class TutorialFinish : public Simulation::Event<TutorialFinish> {
 public:
  const Nubra::Tutorial::TutorialModel* tutorialData = nullptr;
  void Execute() override {}
};

class TutorialStart : public Simulation::Event<TutorialStart> {
 public:
  const Nubra::Tutorial::TutorialModel* tutorialData = nullptr;
  void Execute() override {}
};

// An unlock zone's purchase went through: the unlock sound, confetti at `position` for 2 seconds, and the spending
// reported to analytics.
class UnlockNewItem : public Simulation::Event<UnlockNewItem> {
 public:
  static constexpr const char* kConfettiTemplate = "ConfettiParticle";
  static constexpr float kConfettiSeconds = 2.0f;  // how long the confetti object lives

  glm::vec3 position{0.0f};
  engine::Ref<engine::SceneObject> itemUnlocked;
  engine::Ref<engine::SceneObject> pushPlayerToPosition;  // its transform
  engine::Ref<Mechanics::Unlockzone> unlockZone;
  std::shared_ptr<Nubra::Economy::Model::PlayerInventoryItem> item;
  void Execute() override;

  // The missing confetti template is reported once per process; tests start over.
  static void ResetForTests() { confettiReported_ = false; }

 private:
  static inline bool confettiReported_ = false;
};

class UpdateCashierQueueEvent : public Simulation::Event<UpdateCashierQueueEvent> {
 public:
  void Execute() override {}
};

class VendingMachineUpgradeCapacity : public Simulation::Event<VendingMachineUpgradeCapacity> {
 public:
  MarketModel* model = BoundModel();
  const engine::AudioClip* clip = nullptr;
  void Execute() override { PlayClip(clip); }
};

class WorkerUpgradeCapacity : public Simulation::Event<WorkerUpgradeCapacity> {
 public:
  MarketModel* model = BoundModel();
  const engine::AudioClip* clip = nullptr;
  int32_t shopIndex = 0;
  void Execute() override { PlayClip(clip); }
};

class WorkerUpgradeHire : public Simulation::Event<WorkerUpgradeHire> {
 public:
  MarketModel* model = BoundModel();
  const engine::AudioClip* clip = nullptr;
  int32_t shopIndex = 0;
  void Execute() override { PlayClip(clip); }
};

class WorkerUpgradeSpeed : public Simulation::Event<WorkerUpgradeSpeed> {
 public:
  MarketModel* model = BoundModel();
  const engine::AudioClip* clip = nullptr;
  int32_t shopIndex = 0;
  void Execute() override { PlayClip(clip); }
};

}  // namespace Tovaro::Gameplay
