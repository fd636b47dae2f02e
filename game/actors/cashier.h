#pragma once
// The cashier counter and the money it makes:
//   Cashier           registers its pay zone with the shop, and turns each delivery of bags into cashierData.Amount
//                     money tokens after cashierData.speed seconds, pushed onto the money stack;
//   CashierZone       the volume behind the counter: someone who can work it (ICashier) stands there;
//   CashierWorker     the hired cashier figure (only the ICashier marker);
//   TokenController   owns the money stack;
//   TokenHohlderZone  the volume on the money stack: the player walking in is credited the whole stack at once
//                     (one IncrementBalance, one "income" report), the tokens fly to the player row by row, and
//                     while the player stays every new token is collected within 0.05 s.
//
// The pay zone takes bags only while someone works the counter: every frame the counter sets the zone's
// canTransport to (a cashier person is present and not IsMaxCashier).
//
// Conversion: every BagTransportToHolderStart for this counter's tray starts its own routine, which counts the bags
// on the tray (N), waits convertingDelay, removes up to N of them and makes Amount tokens. Two deliveries within one
// delay are counted by both routines; the first removes its count, the second whatever is left, and each pays
// Amount tokens. A customer's payment is done when the tray is empty.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/world.h"
#include "game/core/gameplay_events.h"
#include "game/economy/economy.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/zones.h"

namespace engine {
class Collider;
class Transform;
}  // namespace engine

namespace Tovaro::Mechanics {

class CustomerQueue;
class Player;
class TokenController;

class CashierZone : public Zone, public engine::StructureObserver {
 public:
  bool hasCashier = false;
  ~CashierZone() override;
  void OnTriggerEnter(engine::Collider&) override {}
  void OnTriggerStay(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void OnStructureChanged(const engine::SceneObject& object) override;

 private:
  // Whether each collider that stayed in the zone carries a cashier person: the search walks the collider's object
  // tree with a cast per component, and the figures behind the counter stand there frame after frame. The answer
  // holds while the tree it was found in stays as it was: none of the objects the search went through (the
  // switched-off ones where it stopped included) made, switched on or off, given another parent, destroyed, given
  // or marked to lose a component (the world tells us: StructureObserver), and none of the active ones given a
  // child (its child count is compared). Any such change forgets every answer.
  struct Seen {
    const engine::Collider* collider;
    bool cashier;
    size_t firstNode, endNode;  // its tree in nodes_
  };
  struct Node {
    const engine::SceneObject* object;
    size_t children;  // for an active object: its child count when searched; kNotSearched for a switched-off one
  };
  static constexpr size_t kNotSearched = SIZE_MAX;
  bool Cashier(engine::Collider& other);
  void Note(const engine::SceneObject& object);
  std::vector<Seen> seen_;
  std::vector<Node> nodes_;
  engine::World* watched_ = nullptr;  // the world that tells us of changes (the zone's own)
};

class CashierWorker : public engine::Component, public ICashier {};

class Cashier : public Table, public ITransporter<TokenInstance, TokenHolder> {
 public:
  engine::Ref<Shop> _shop;
  engine::Ref<BagHolder> bagHolder;  // the tray
  engine::Ref<TokenHolder> _tokenHolder;  // where new tokens pass on their way to the money stack
  engine::Ref<BagHolderReceiveZone> bagHolderReceiveZone;
  engine::Ref<TokenController> _tokenController;
  float convertingDelay = 0.5f;  // seconds; the cashier speed replaces it at start and on every speed upgrade
  engine::Ref<CashierZone> _cashierZone;
  bool IsMaxCashier = false;  // true: the pay zone accepts no bags
  std::shared_ptr<Factory::TokenFactory> _tokenFactory;
  engine::Ref<CustomerQueue> customerQueue;
  engine::Ref<engine::SceneObject> worker;  // the cashier worker figure, inactive until hired
  int32_t customersServed = 0;  // customers who finished paying here (for the exit summary and tools)

  void Initialized(Shop* shop);
  void Init();
  void Register();
  void SetWorkerData();
  void OnUpgradeWorkerSpeed(Gameplay::CashierUpgradeSpeed& cashierUpgradeSpeed);
  void OnTokenTransported(Gameplay::BagTransportToHolderStart& obj);
  engine::Routine CreateToken(engine::Ref<TokenHolder> newHolder);
  // One token from the counter's own stack to `newHolder`, when there is one.
  void Transport(TokenHolder* newHolder) override;
  void AddCashierWorker();
  TokenHolder* Holder() override { return _tokenHolder.Get(); }

  void Start() override { Init(); }
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The cashier values of the shop in force, or null (logged once).
  CashierData* Data();
  engine::Subscription bag_, speed_;
  bool reportedNoData_ = false;
};

class TokenController : public engine::Component {
 public:
  engine::Ref<TokenHolder> _tokenHolder;  // the money stack
  TokenHolder* Holder() { return _tokenHolder.Get(); }
  // Pushes the token and numbers it (1-based, the stack's count after the push).
  void RegisterToken(TokenInstance* token);
  void Push(TokenInstance* token) { RegisterToken(token); }
};

class TokenHohlderZone : public Zone {
 public:
  static constexpr float kRowSeconds = 0.04f;      // between two flying rows (or single tokens)
  static constexpr float kCollectSeconds = 0.05f;  // between two tokens collected while standing
  static constexpr int32_t kShownPerToken = 50;    // the "+" text shows this much per token collected at once

  bool useTutorial = false;
  engine::Ref<TokenHolder> _tokenHolder;
  engine::RoutineHandle collectRoutine;
  bool isInZone = false;
  std::shared_ptr<Nubra::Economy::Model::CurrencyExchangeItem> currencyExchangeItem;

  // Reports `amount` of the zone's currency as income of the counter's shop (nothing outside a counter, nothing for
  // an amount of 0 or less: a credit that a balance at its Max did not take).
  void ReportIncome(int32_t amount);
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void StartCollecting(Player* player);
  void StopCollecting();
  engine::Routine CollectAnim(engine::Ref<Player> player, std::vector<engine::Ref<TokenInstance>> tokens);
  engine::Routine CollectTokensRoutine(engine::Ref<Player> player);
  void PlayTokenCollectEffect(engine::Transform& target);
  void OnCollectToken(Nubra::Economy::Economy::Result onresult, const std::string& status) {
    (void)onresult;
    (void)status;
  }
};

}  // namespace Tovaro::Mechanics
