/*
 * Carries out the steps a customer's state machine asks for and keeps each shop supplied with
 * customers. The spawner's routine makes a customer and gives it its shop; goods delivered to the
 * customer come in through an event and start a routine that swaps them for bags, and Transport
 * hands those bags to a counter's tray. Places in front of the counter are answered from a
 * plain-pointer copy of the line, which Push, Pop and Prune keep in step with the handles. Hired
 * helpers are made outside the spawner, so they are not part of its count.
 */
#include "game/actors/customer.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_crowd.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "game/actors/cashier.h"
#include "game/actors/customer_states.h"
#include "game/core/factories.h"
#include "game/mechanics/organizers.h"
#include "game/presentation/animation_controller.h"
#include "game/presentation/feedback.h"
#include "game/presentation/progress.h"
#include "game/progression/level_tables.h"
#include "game/progression/upgrade_system.h"

namespace Tovaro::Mechanics {

using Core::Simulation;
using Gameplay::BagTransportToHolderStart;
using Gameplay::ToyTransportToHolderFinish;

// ---- Customer ----

void Customer::Initialized(Shop* shop) {
  // Start calls this again with the stored shop, so for a spawned customer the wanted count drawn
  // last is the one that holds.
  _shop = shop;
  if (model) _bagFactory = model->bagFactory;
  if (Progress* p = progress.Get()) p->Hide();
  HideItem();
  SetData();
}

void Customer::SetData() {
  _data = (model && model->upgradeSystem) ? model->upgradeSystem->customerData : nullptr;
  if (!_data) {
    engine::Log::Error("Customer \"{}\": the upgrade system has no customerData; it wants one item at walking speed 0",
                       gameObject().name());
  }
  const float speed = _data ? _data->speed : 0.0f;
  if (engine::NavAgent* a = _agent.Get()) a->speed = speed;
  // A capacity below 1 would leave nothing to want and the customer stuck at its stand: it wants one.
  const int32_t most = _data ? std::max(1, _data->capacity) : 1;
  // The upper bound is exclusive: a capacity of 3 calls Range(1, 4) and gives 1, 2 or 3.
  const int32_t n = engine::Random::Range(1, most + 1);
  // Both holders get the same count because one good becomes one bag; the receiving state ends
  // once the bag holder is full.
  if (ToyHolder* t = toyHolder.Get()) t->capacity = n;
  if (BagHolder* b = bagHolder.Get()) b->capacity = n;
}

void Customer::MoveToDestination(const glm::vec3& position) {
  engine::NavAgent* a = _agent.Get();
  if (!a) return;
  // StopMoving may have halted the agent in an earlier state, so it is resumed before it gets a
  // new target.
  a->Resume();
  // Targets may lie on a table (a stand's goods) or above the floor: walk to the nearest walkable point instead.
  glm::vec3 target = position;
  target.y = transform().position().y;
  bool ok = a->SetDestination(target);
  if (!ok)
    if (engine::NavCrowd* crowd = engine::NavCrowd::Of(world())) {
      glm::vec3 nearest;
      // The && keeps `nearest` from being read when the mesh has no point to offer; the warning
      // below then reports the position first asked for.
      ok = crowd->mesh().FindNearest(target, &nearest) && a->SetDestination(nearest);
    }
  if (!ok)
    engine::Log::Warning("Customer \"{}\" finds no way to ({}, {}, {})", gameObject().name(), position.x, position.y,
                         position.z);
}

void Customer::StopMoving() {
  if (engine::NavAgent* a = _agent.Get()) a->Stop();
}

void Customer::Transport(BagHolder* targetHolder) {
  BagHolder* own = bagHolder.Get();
  // The states switch _canTransport on and off, so a customer still waiting in the line keeps its
  // bags even if a pay zone calls this.
  if (!own || !targetHolder || !own->HasBag() || !_canTransport) return;
  // One event for the whole delivery: the counter starts a conversion for each event, so three
  // bags sent with three events would be paid three times. The loop below fills in its fields.
  auto* ev = Simulation::Schedule<BagTransportToHolderStart>(0.0f);
  const engine::Transform* parent = own->transform().parent();
  engine::Log::Info("List :{}", parent ? parent->gameObject().name() : std::string());
  // Remembered for isCompletedPayment, which watches this tray until it is empty.
  cashierHolder = targetHolder;
  if (Progress* p = progress.Get()) {
    CashierData* data = (_shop && _shop->upgradeSystem) ? _shop->upgradeSystem->GetCashierData() : nullptr;
    p->SetProgress(data ? data->speed : 0.0f, {});
  }
  while (own->HasBag()) {
    BagInstance* bag = own->Pop();
    if (!bag) break;  // only dead entries were left
    ev->bag = bag;
    ev->FromBagHolder = own;
    ev->ToBagHolder = targetHolder;
    targetHolder->Push();
  }
}

bool Customer::isCompletedPayment() {
  // With no tray to watch, because none took bags or it is gone, the payment counts as done, so
  // the waiting state is not held up.
  if (BagHolder* tray = cashierHolder.Get(); tray && tray->HasBag()) return false;
  if (Progress* p = progress.Get()) p->Hide();
  return true;
}

void Customer::ShowExitEmoji(bool isHappy) {
  if (!model) return;
  const auto& list = isHappy ? model->happyEmojiFactory : model->sadEmojiFactory;
  if (list.empty()) {
    engine::Log::Error("MarketModel.{} is empty: no face is shown", isHappy ? "happyEmojiFactory" : "sadEmojiFactory");
    return;
  }
  const auto& factory = list[size_t(engine::Random::Range(0, int(list.size())))];
  engine::SceneObject* face = factory ? factory->Create() : nullptr;
  if (!face) return;
  engine::SceneObject* anchor = emojiPos.Get();
  face->transform().SetParent(anchor ? &anchor->transform() : &transform(), false);
  // Set after the parenting, so the face sits exactly on the anchor, or on the customer's own
  // origin when there is no anchor.
  face->transform().SetLocalPosition(glm::vec3(0.0f));
}

void Customer::ShowItem() {
  Item* bubble = item.Get();
  ToyHolder* t = toyHolder.Get();
  if (!bubble || !t || !_shop) return;
  const std::string sp = _shop->GetShopSp(t->boxType);
  if (!sp.empty()) bubble->ShowItem(sp);
}

void Customer::HideItem() {
  if (Item* bubble = item.Get()) bubble->HideItem();
}

void Customer::OnPaperTransfered(ToyTransportToHolderFinish& obj) {
  // Every enabled customer hears every delivery and picks out its own. The null test matters
  // because an event without a holder would equal a missing toyHolder. Goods that arrive during a
  // conversion need no second routine: the running loop goes on while the holder has any.
  if (obj.ToToyHolder.Get() != toyHolder.Get() || !toyHolder || _converting) return;
  StartRoutine(CreateBag());
}

engine::Routine Customer::CreateBag() {
  _converting = true;
  while (toyHolder && toyHolder->HasToy()) {
    // One frame, whatever convertingDelay says: one good becomes one bag per frame.
    co_await engine::NextFrame();
    // Looked up again after the wait, since either holder may have been destroyed during that
    // frame.
    ToyHolder* goods = toyHolder.Get();
    BagHolder* bags = bagHolder.Get();
    if (!goods || !bags) break;
    // The wait at the top of the loop keeps this from spinning: with full bags it looks again each
    // frame until a bag leaves or the goods are gone.
    if (bags->ReachMaxToy()) continue;
    if (!_bagFactory) {
      engine::Log::Error("Customer \"{}\" has no bag factory: its goods stay goods", gameObject().name());
      break;
    }
    goods->PopDestroy();
    bags->Push(_bagFactory->Create());
  }
  // The early exits above use break, not return, so that this line is reached; left true, the flag
  // would make OnPaperTransfered ignore each later delivery.
  _converting = false;
}

void Customer::Play(int32_t animationType) {
  if (AnimationController* a = _animationController.Get())
    a->SetAnimation(static_cast<AnimationController::AnimationType>(animationType));
}

bool Customer::Plays(int32_t animationType) {
  AnimationController* a = _animationController.Get();
  return !a || a->Shows(static_cast<AnimationController::AnimationType>(animationType));
}

void Customer::Start() { Initialized(_shop.Get()); }

void Customer::OnEnable() {
  delivered_ =
      ToyTransportToHolderFinish::OnExecute.Subscribe([this](ToyTransportToHolderFinish& e) { OnPaperTransfered(e); });
}

// The handler captures `this`, so the subscription lasts only while the customer is enabled.
void Customer::OnDisable() { delivered_.Reset(); }

// ---- CustomerSpawner ----

void CustomerSpawner::Initialized(Shop* shop) {
  engine::Log::Info("Initialized customer spawner");
  _shop = shop;
  w = createTime;
  const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>();
  if (m && m->CustomerSpawnPoint)
    respawnPos = m->CustomerSpawnPoint->transform().position();
  else
    engine::Log::Error("MarketModel.CustomerSpawnPoint is not set: customers appear at the origin");
  // Starts a spawn loop on each call, so call it once per spawner; a second loop would fill the
  // same list at its own pace.
  StartRoutine(Create());
}

int32_t CustomerSpawner::AliveCount() const {
  return int32_t(std::count_if(_customersList.begin(), _customersList.end(),
                               [](const engine::Ref<Customer>& c) { return bool(c); }));
}

engine::Routine CustomerSpawner::Create() {
  Shop* shop = _shop.Get();
  engine::Log::Info("Create: {}- customerRecivedZoneList{}", total, shop ? shop->customerRecivedZoneList.size() : 0);
  // A customer destroyed behind the list's back (scene switch, tests) frees its place too.
  std::erase_if(_customersList, [](const engine::Ref<Customer>& c) { return !c; });
  // The first attempt comes before any wait, and each pass makes at most one customer: with a wait
  // of 4 s and a total of 3, they appear at about 0, 4 and 8 s if none leaves.
  while (true) {
    shop = _shop.Get();
    std::erase_if(_customersList, [](const engine::Ref<Customer>& c) { return !c; });
    if (shop && int32_t(_customersList.size()) < total && !shop->customerRecivedZoneList.empty()) Instantiate();
    // Never a wait of zero: that would spawn one customer per frame.
    co_await engine::WaitSeconds(std::max(w, 0.01f));
  }
}

Customer* CustomerSpawner::Instantiate() {
  engine::Log::Info("Instantiate ");
  const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>();
  if (!m || m->customerFactory.empty()) {
    engine::Log::Error("MarketModel.customerFactory is empty: no customer is made");
    return nullptr;
  }
  const auto& factory = m->customerFactory[size_t(engine::Random::Range(0, int(m->customerFactory.size())))];
  Customer* c = factory ? factory->Create() : nullptr;
  if (!c) return nullptr;
  _customersList.emplace_back(c);
  respawnPos.x = xpos;
  c->transform().SetPosition(respawnPos);
  // The agent is moved as well as the transform, so that its first path begins at the spawn place.
  if (engine::NavAgent* a = c->_agent.Get()) a->Warp(respawnPos);
  // Must come before the customer's state machine starts: its states take their zone lists from
  // the shop when they are built, and without those lists the idle state never ends.
  c->Initialized(_shop.Get());
  return c;
}

void CustomerSpawner::RemoveFromList(Customer* c) {
  auto it = std::find_if(_customersList.begin(), _customersList.end(),
                         [c](const engine::Ref<Customer>& r) { return r.Get() == c; });
  // Customers call this as they begin to walk out, so a replacement may appear while the old one
  // is still in the scene. One that is not listed, such as a hired helper, is passed over.
  if (it != _customersList.end()) _customersList.erase(it);
}

void CustomerSpawner::Destroy(Customer* c) {
  if (c) c->world().Destroy(&c->gameObject());
}

// ---- CustomerQueue ----

void CustomerQueue::Prune() {
  if (Mirrored()) return;
  auto& line = _customerHolderModel.customer;
  const uint64_t version = world().structureVersion();
  // Dropping entries makes no one appear twice; a line changed behind our back is looked at anew.
  const bool changedElsewhere = !pruned_ || line.size() != line_.size();
  std::erase_if(line, [](const engine::Ref<Customer>& c) { return !c; });
  line_.clear();
  for (const auto& c : line) line_.push_back(c.Get());
  if (changedElsewhere) {
    unique_ = true;
    // The search covers only the places before i and returns place i when it finds nothing. With
    // A, B, A, i = 2 finds A at 0, so unique_ becomes false and the loop ends.
    for (size_t i = 0; unique_ && i < line_.size(); ++i)
      unique_ = std::find(line_.begin(), line_.begin() + ptrdiff_t(i), line_[i]) == line_.begin() + ptrdiff_t(i);
  }
  if (line_.empty()) unique_ = true;
  // Stored with the mirror just made; once the world's structure version moves on, Mirrored fails
  // and the next question prunes again.
  prunedAt_ = version;
  pruned_ = true;
}

void CustomerQueue::Push(Customer* customer) {
  Prune();
  if (!customer) return;
  // Tested before the customer is added, or it would find itself. Once false, the flag stays so
  // until the line runs empty or is checked anew, which costs only the quick answer by hint.
  if (unique_ && std::find(line_.begin(), line_.end(), customer) != line_.end()) unique_ = false;
  _customerHolderModel.customer.emplace_back(customer);
  line_.push_back(customer);
}

void CustomerQueue::Pop() {
  Prune();
  auto& line = _customerHolderModel.customer;
  if (line.empty()) return;
  line.erase(line.begin());
  // Both lists lose their head together; unequal lengths would be taken for a change made
  // elsewhere.
  line_.erase(line_.begin());
  if (line_.empty()) unique_ = true;
}

int32_t CustomerQueue::Count() {
  Prune();
  return int32_t(_customerHolderModel.customer.size());
}

// The place of the last in line, so a customer asks after its Push: with three queued this is
// index 2. An empty line gives -1, which the indexed version raises to 0.
glm::vec3 CustomerQueue::GetQueuePos() { return GetQueuePos(Count() - 1); }

glm::vec3 CustomerQueue::GetQueuePos(int32_t index) {
  engine::SceneObject* first = _customerHolderModel.firstItemPosition.Get();
  const glm::vec3 head = first ? first->transform().position() : transform().position();
  const auto& organizer = _customerHolderModel.organizer;
  if (!organizer) {
    engine::Log::Error("CustomerQueue on \"{}\" has no organizer: everyone queues at the head", gameObject().name());
    return head;
  }
  // The line is measured against the first customer template's figure.
  engine::Bounds figure;
  const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>();
  if (m && !m->customerFactory.empty() && m->customerFactory.front()) {
    const std::string& name = m->customerFactory.front()->customer;
    if (figureTemplate_.empty() || name != figureTemplate_) {
      const Utility::TemplateMeasure measure = Utility::MeasureTemplate(name);
      // Kept only once found, as the measures are: an unknown template is looked up again next time.
      figureTemplate_ = measure.found ? name : std::string();
      figure_ = measure.bounds;
    }
    figure = figure_;
  }
  // An index of -1, the answer for a customer not in the line, is measured as the head.
  return organizer->Get3DGridPositionAtIndex(figure, head, std::max(index, 0));
}

glm::vec3 CustomerQueue::GetFirstPos() {
  engine::SceneObject* first = _customerHolderModel.firstItemPosition.Get();
  return first ? first->transform().position() : transform().position();
}

int32_t CustomerQueue::GetCustomerIndex(const Customer* customer) {
  Prune();
  // Entries are live, so a null customer is never found (as with the handles).
  for (size_t i = 0; i < line_.size(); ++i)
    if (line_[i] == customer) return int32_t(i);
  return -1;
}

int32_t CustomerQueue::FindCustomer(const Customer* customer, int32_t hint) {
  if (!Mirrored()) Prune();
  // A hint counts only while nobody is listed twice: in A, B, A a hint of 2 matches A, yet the
  // answer must be 0. When someone ahead leaves, the hint no longer matches and the search below
  // finds the new place.
  if (unique_ && hint >= 0 && size_t(hint) < line_.size() && line_[size_t(hint)] == customer) return hint;
  return GetCustomerIndex(customer);
}

Customer* CustomerQueue::GetFirstCustomer() {
  Prune();
  return _customerHolderModel.customer.empty() ? nullptr : _customerHolderModel.customer.front().Get();
}

// ---- CustomerHire ----

void CustomerHire::SpawnHiredHelpers() {
  Shop* s = shop.Get();
  const int32_t n = (s && s->upgradeSystem) ? s->upgradeSystem->GetHiredCount() : 0;
  for (int32_t i = 0; i < n; ++i) SpawnHelper();
}

void CustomerHire::SpawnHelper() {
  const glm::vec3 at = spawnPoint ? spawnPoint->transform().position() : glm::vec3(0.0f);
  engine::SceneObject* copy = world().Instantiate(customer, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  Customer* c = copy ? copy->GetComponent<Customer>() : nullptr;
  if (!c) {
    engine::Log::Error("CustomerHire on \"{}\": template \"{}\" gives no customer", gameObject().name(), customer);
    // A copy without a Customer would otherwise stay in the scene with nothing to drive it.
    if (copy) world().Destroy(copy);
    return;
  }
  // Not entered in a spawner's list, so helpers come on top of the spawner's total.
  c->Initialized(shop.Get());
}

void CustomerHire::SpawnHelper(Gameplay::WorkerUpgradeHire& workerUpgradeHire) {
  // A hire in the other shop brings that shop its customer, not this one.
  const Shop* s = shop.Get();
  const auto* staff = s ? dynamic_cast<const IWorkerUpgrades*>(s->upgradeSystem.get()) : nullptr;
  // When the upgrade system does not tell its shop index, or there is no shop, every hire is
  // accepted.
  if (staff && staff->GetShopIndex() != workerUpgradeHire.shopIndex) return;
  SpawnHelper();
}

void CustomerHire::OnEnable() {
  hire_ = Gameplay::WorkerUpgradeHire::OnExecute.Subscribe([this](Gameplay::WorkerUpgradeHire& e) { SpawnHelper(e); });
  // Needed here as well as in Start, because a hire can be announced as soon as the subscription
  // exists.
  if (const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>()) spawnPoint = m->CustomerSpawnPoint;
}

void CustomerHire::OnDisable() { hire_.Reset(); }

void CustomerHire::Start() {
  if (const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>()) spawnPoint = m->CustomerSpawnPoint;
  // Covers the workers already counted as hired at the start; later hires come through the event.
  SpawnHiredHelpers();
}

}  // namespace Tovaro::Mechanics
