#pragma once
// The game's tutorial: the chain of hints walks a new player through the first steps, one hint at a time. The
// number of finished hints is the saved TutorialStep, so a restart resumes where the player stopped.
//
// TutorialCreator owns the chain and shows and hides hints; TutorialManager is the one decision maker:
//  - a decision at step S < hints: a money-gated hint ("unlock_cashier_worker", "upgrade", "unlock_shoe_shop")
//    starts once the balance covers what it points at (checked again on every balance change, and again when
//    its delay ends: a gate that closed meanwhile keeps the hint waiting); any other hint starts after its delay.
//    A hint without a point counts as done without showing, and the next one waits for the next decision.
//    Balance changes and ends before the start-up decision (Initialized) are ignored.
//  - EndTutorial (called by the unlock zones and the money stack marked for the tutorial, and the TutorialAreas)
//    ends the hint at TutorialStep, whether it shows, still waits its delay or waits for money: it is hidden, the
//    step is raised by one and saved, and the next hint is decided. A player who does a step before its hint
//    appeared has done it all the same.
// What must hold: TutorialStep only grows and grows by exactly one per ended hint; at most one showing routine is
// pending at a time, so a hint is shown (and its start logged) once; a step at or past the number of hints stops
// every decision.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/economy/model.h"
#include "game/progression/unlock_zones.h"
#include "game/tutorial/tutorial_chain.h"

class WorkerHrModelSO;

namespace Tovaro::Tutorial {

using Nubra::Tutorial::TutorialModel;

// The hint ids and the item id the flow recognises.
inline constexpr std::string_view kUnlockCashierWorkerHint = "unlock_cashier_worker";
inline constexpr std::string_view kUpgradeHint = "upgrade";
inline constexpr std::string_view kUnlockShoeShopHint = "unlock_shoe_shop";
inline constexpr std::string_view kShoeShopItem = "shoeshopzone";
// The hint the money stack marked for the tutorial ends (the first collection at the counter).
inline constexpr std::string_view kCollectMoneyHint = "collect_money";
bool IsMoneyGated(std::string_view id);
// Only physics layer 7 (the player) ends a hint in a TutorialArea.
inline constexpr int kPlayerLayer = 7;

class TutorialCreator : public engine::Component, public Nubra::Tutorial::ITutorialStarter {
 public:
  std::vector<TutorialModel> tutorialModels;  // the hints in order
  engine::Ref<Nubra::Tutorial::TutorialChain> tutorialChain;
  // The hint made current last; it keeps pointing at that hint after the hint is hidden.
  engine::Ref<Nubra::Tutorial::Tutorial> currentTutorial;
  std::string tutorialID;  // preference key read by tutorialComplete and TutorialCheck; nothing writes it
  int step = 0;            // not used

  // Builds the chain through the scene model's chain factory, then InitModelList.
  void Initialized();
  // Hint objects as the saved step has them: every "just in this hint" object off, every "after this hint"
  // object on exactly for the hints already finished.
  void InitModelList();
  // Makes the hint at TutorialStep current: its objects on, and the off-screen target on its object while it shows.
  void SetCurrentTutorial();
  // Waits the hint's delay, then makes it current and shows it (or counts it done when it has no point).
  engine::Routine waitbeforeTutorial();
  // Starts waitbeforeTutorial unless one is already pending; false when one was.
  bool StartWaitBeforeTutorial();
  bool IsWaiting() const;
  // Ends the hint at TutorialStep: stops its pending wait, hides it if it shows, saves TutorialStep + 1.
  void HideTutorial();
  // Hides the current hint if any, forgets it and switches this object off (for scene wiring).
  void Hide();
  void ShowNextTutorialIfHas() { StartWaitBeforeTutorial(); }
  void SetJustTutorialModelList(bool isActive, int index);
  void SetAfetrTutorialModelList(bool isActive, int index);
  // The preference named tutorialID (default 0) is above 1.
  bool tutorialComplete() const;

  // The saved step (0 when never saved) and the number of hints.
  static int Step();
  int Count() const { return int(tutorialModels.size()); }
  // The model of the hint at TutorialStep, or null when the tutorial is over.
  const TutorialModel* StepModel() const;

  void OnEnable() override;
  void OnDestroy() override;

 private:
  engine::RoutineHandle waiting_;
  engine::Subscription startLog_, finishLog_;
  bool currentIsStep_ = false;  // currentTutorial is the hint at TutorialStep (made current, not yet ended)
};

class TutorialManager : public engine::Component {
 public:
  // The manager made last (null when there is none).
  static TutorialManager* Instance();

  engine::Ref<Tovaro::Tutorial::TutorialCreator> TutorialCreator;
  Nubra::Economy::Model::PlayerInventoryItemPtr unlockFirstToyShop;  // referenced only
  engine::Ref<engine::SceneObject> firstCurenct;                     // referenced only
  // Its price gates "unlock_cashier_worker"; its price's currency is the balance every money gate reads.
  Nubra::Economy::Model::PlayerInventoryItemPtr cashierWorker;
  Nubra::Economy::Model::PlayerInventoryItemPtr shoeShop;  // its price gates "unlock_shoe_shop"
  // The toy shop's hire table: its level-1 price gates "upgrade".
  std::shared_ptr<WorkerHrModelSO> toyShopHireTable;
  // Hint id -> the catalogue item it asks the player to buy (the hints' "item"): a hint whose item is owned when it
  // comes up is passed over, as done, and the next one follows.
  std::vector<std::pair<std::string, std::string>> hintItems;

  // Once, by the game controller, after the saved game is initialised: the chain, then the first decision.
  void Initialized();
  void MakeDesision();
  void CheckBalance(const Nubra::Economy::Model::CurrencyBalancePtr& balance);
  void CheckMoneyBaseTut();
  // The player did what the hint at TutorialStep asks (see the header comment).
  void EndTutorial();
  // Ends the hint at TutorialStep only when its id is `hintId`; true when it did. For callers that belong to one
  // hint, so that doing something early never ends another hint.
  bool EndTutorial(std::string_view hintId);
  engine::Routine waitEndTutorial();

  // The world position of the hint showing now (its marker on), for players and bots that follow the hints.
  std::optional<glm::vec3> CurrentHintPoint() const;

  // Whether the player owns the item that the hint `hintId` asks for (false for a hint without one).
  bool ItemOwned(std::string_view hintId) const;

  // Whether the money gate of a hint id is open now (ids without a gate: false).
  bool GateOpen(std::string_view id) const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  engine::Subscription balance_;
  bool started_ = false;  // Initialized ran: balance changes and ends before it are ignored
};

// What the unlock zones marked for the tutorial find and call as they are paid off (next to the manager): it ends
// the showing hint, as TutorialManager::EndTutorial does, unless that hint is one of `ownedHints`, the hints that
// their own place ends (a tutorial area's, the money stack's). A zone bought out of turn, while such a hint asks
// for something else, then leaves it showing instead of skipping it unseen.
class UnlockTutorialSteps : public engine::Component, public ITutorialSteps {
 public:
  std::vector<std::string> ownedHints;  // hint ids
  void EndTutorial() override;
};

// The game controller's start-up step: starts the scene's tutorial manager (an error when there is none).
void StartTutorial();

// Next to a TutorialCreator: at start, switches its own object off when the creator's tutorial counts as complete.
class TutorialCheck : public engine::Component {
 public:
  engine::Ref<Tovaro::Tutorial::TutorialCreator> _creator;
  void Start() override;
};

// A trigger volume placed for a hint: the player entering ends the hint, once per area and scene load.
class TutorialArea : public engine::Component {
 public:
  bool canUse = true;
  int layer = 0;        // not used
  std::string hintId;   // the hint this area belongs to; empty: whichever hint is at TutorialStep

  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace Tovaro::Tutorial
