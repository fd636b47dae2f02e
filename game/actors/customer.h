#pragma once
// Customers: the characters that buy the goods (Customer), the spawner that keeps a shop populated
// (CustomerSpawner), the line in front of a cashier (CustomerQueue) and the extra customers that hired workers bring
// (CustomerHire). The step-by-step behaviour is the state machine of customer_states.h, which drives the
// operations here.
//
// One purchase: the machine walks the customer to a stand; the stand's send zone hands it goods one at a time
// (3 s, then every 0.2 s) and tells everyone with ToyTransportToHolderFinish; the customer whose toy holder it was
// turns the goods into bags, one per frame. It then queues, and at the head of the line the cashier's pay zone
// calls Transport, which moves every bag to the counter's tray at once. The payment counts as done when that tray
// is empty again (the counter has converted every bag on it, this customer's and any that arrived meanwhile).
//
// Ownership: a customer belongs to the scene and is destroyed when it reaches the exit. The spawner's list and the
// line only refer to it, by handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/core/gameplay_events.h"
#include "game/core/holder_models.h"
#include "game/core/market_model.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/stations.h"

namespace engine {
class NavAgent;
class SceneObject;
}  // namespace engine

struct CustomerData;
class AnimationController;
class Progress;

namespace Tovaro::Mechanics {

class CustomerStateMachine;
class Item;

class Customer : public engine::Component, public ITransporter<BagInstance, BagHolder> {
 public:
  engine::Ref<Shop> _shop;
  engine::Ref<CustomerStateMachine> stateMachine;
  engine::Ref<ToyHolder> toyHolder;
  engine::Ref<BagHolder> bagHolder;
  engine::Ref<engine::NavAgent> _agent;
  Model::MarketModel* model = Core::Simulation::GetModel<Model::MarketModel>();
  std::shared_ptr<CustomerData> _data;
  bool _canTransport = false;
  engine::Ref<AnimationController> _animationController;
  engine::Ref<BagHolder> cashierHolder;  // the tray that took this customer's bags
  engine::Ref<Progress> progress;
  // Handed to the wait between two conversions. The wait is one frame whatever it says: one good becomes one bag
  // per frame.
  float convertingDelay = 0.5f;
  std::shared_ptr<Factory::BagFactory> _bagFactory;
  bool _converting = false;  // true exactly while CreateBag runs
  engine::Ref<engine::SceneObject> emojiPos;
  engine::Ref<Item> item;  // the wanted-goods bubble over the head

  // Raised as a customer gives up at a stand because its patience ran out with no bag (it heads for the exit
  // next): a customer lost to the shop, for the run report and tools. Raised once per customer that leaves so,
  // before its exit begins; handlers must not destroy the customer.
  static inline engine::Event<Customer&> onLostToPatience;

  // Sets the shop, takes the bag factory, hides the bar and the bubble, and draws the wanted count (SetData).
  void Initialized(Shop* shop);
  // Speed from the customers' data; wanted count n uniform in 1..capacity, the capacity of both holders.
  void SetData();
  void MoveToDestination(const glm::vec3& position);
  void StopMoving();
  void EnableTransporting(bool canTransport) { _canTransport = canTransport; }
  // Every bag to the cashier's tray at once, with one BagTransportToHolderStart (which names the last bag).
  // Nothing without bags or while transporting is off.
  void Transport(BagHolder* targetHolder) override;
  BagHolder* Holder() override { return bagHolder.Get(); }
  // True once the tray that took the bags holds none (hiding the bar); false while it still holds one.
  bool isCompletedPayment();
  // A happy or a sad face from the scene model's lists, attached over the head.
  void ShowExitEmoji(bool isHappy);
  // The picture of the box kind of the toy holder in the bubble (none for a kind without one).
  void ShowItem();
  void HideItem();

  void OnPaperTransfered(Gameplay::ToyTransportToHolderFinish& obj);
  engine::Routine CreateBag();

  // The animation and walk helpers the states use.
  void Play(int32_t animationType);
  // True when Play(animationType) would change nothing (it shows that already, or has nothing to show it with).
  bool Plays(int32_t animationType);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription delivered_;
};

// One per shop: creates a customer every createTime seconds while fewer than `total` are alive and the shop has a
// pay zone.
class CustomerSpawner : public engine::Component, public ICustomerSpawner {
 public:
  engine::Ref<Shop> _shop;
  std::vector<engine::Ref<Customer>> _customersList;
  float createTime = 4.0f;  // seconds between spawn attempts, > 0
  int32_t total = 0;        // most customers alive at once; grows through AddTotalCustomer
  float w = 0.0f;           // the interval's wait, built once by Initialized (seconds)
  glm::vec3 respawnPos{0.0f};
  float xpos = 0.0f;  // replaces respawnPos.x for every new customer (scene units)

  void Initialized(Shop* shop) override;
  engine::Routine Create();
  // Null when the scene model has no customer template or the copy failed (logged).
  Customer* Instantiate();
  void RemoveFromList(Customer* c);
  void Destroy(Customer* c);
  void AddTotalCustomer(int32_t count) override { total += count; }
  // Customers of this spawner alive now (dead handles are not counted).
  int32_t AliveCount() const;
};

// The line is changed through Push and Pop only (others may read _customerHolderModel.customer).
class CustomerQueue : public engine::Component {
 public:
  Model::CustomerHolderModel _customerHolderModel;

  void Push(Customer* customer);
  void Pop();
  void UpdateQueue() { Pop(); }
  glm::vec3 GetQueuePos();
  glm::vec3 GetQueuePos(int32_t index);
  glm::vec3 GetFirstPos();
  // -1 when not in the line; the first place when listed twice.
  int32_t GetCustomerIndex(const Customer* customer);
  // The same answer, looking at place `hint` first (where the customer was last time, say). Inline: every waiting
  // customer asks it every frame, and it is mostly found there.
  int32_t GetCustomerIndex(const Customer* customer, int32_t hint) {
    if (Mirrored() && unique_ && hint >= 0 && size_t(hint) < line_.size() && line_[size_t(hint)] == customer)
      return hint;
    return FindCustomer(customer, hint);
  }
  Customer* GetFirstCustomer();
  int32_t Count();

 private:
  // Customers destroyed while queueing leave the line, so places stay dense.
  void Prune();
  // Whether line_ still mirrors the line, so that Prune has nothing to do (see below). Tested before the call by
  // the askers of every frame.
  bool Mirrored() const {
    return pruned_ && gameObject().world().structureVersion() == prunedAt_ &&
           _customerHolderModel.customer.size() == line_.size();
  }
  // GetCustomerIndex with a hint, past the first look.
  int32_t FindCustomer(const Customer* customer, int32_t hint);
  // Every waiting customer asks for its place every frame, so the line is not walked through its handles each
  // time: after a prune it is mirrored as plain pointers, which hold for as long as the world's structure version
  // stays where it was then (a component dies only with a move of that number, so no entry can have died; the
  // addresses are those of live customers and so unique to them). A length that no longer matches (the line
  // changed behind Push and Pop) prunes again too.
  std::vector<const Customer*> line_;
  uint64_t prunedAt_ = 0;  // the structure version line_ was made at
  bool pruned_ = false;    // false: line_ was never made
  bool unique_ = true;     // no customer is in line_ twice (a place found at a hint is then the first)
  // The figure the line is measured against, kept for the template it was measured from: every waiting customer
  // asks for its place every frame, and the measure is looked up by name.
  std::string figureTemplate_;
  engine::Bounds figure_;
};

// Extra customers, one per worker the shop has hired; wired to the worker-hired event.
class CustomerHire : public engine::Component {
 public:
  std::string customer;  // the customer template to copy (its registered name)
  engine::Ref<Shop> shop;
  engine::Ref<engine::SceneObject> spawnPoint;

  void SpawnHiredHelpers();
  void SpawnHelper();
  void SpawnHelper(Gameplay::WorkerUpgradeHire& workerUpgradeHire);

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  engine::Subscription hire_;
};

}  // namespace Tovaro::Mechanics
