/*
 * Spawns a shop's workers, sets their speed and capacity, and sends them round between shelves and
 * stands. The shop must be set on a worker before SetData reads the upgrade record and before
 * WorkerStateMachine::Start copies shop and box kind into the station lists. The machine leaves
 * idle once and then circles: walk to a shelf, fill up, walk to a stand, empty. A walk ends when
 * OnTriggerEnter meets the zone the walking state selected, a stop when the holder is full or
 * empty. The kind in the worker's holder picks the stand.
 */
#include "game/actors/worker.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/routine/routines.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"

using Tovaro::Core::Simulation;
using Tovaro::Mechanics::BoxHolder;
using Tovaro::Mechanics::BoxHolderReceiveZone;
using Tovaro::Mechanics::BoxType;
using Tovaro::Mechanics::Stand;
using Tovaro::Mechanics::Worker;
using Tovaro::Mechanics::Zone;
using AnimationType = AnimationController::AnimationType;

// Null for a missing shop, and also for a shop whose upgrade system has no staff side (the cast
// fails), so callers test the result once for both cases.
IWorkerUpgrades* WorkerUpgradesOf(const Shop* shop) {
  return shop ? dynamic_cast<IWorkerUpgrades*>(shop->upgradeSystem.get()) : nullptr;
}

namespace Tovaro::Mechanics {

using namespace Gameplay;

// ---- Worker ----

void Worker::Initialized(Shop* shop) {
  _shop = shop;
  SetData();
}

// Needs _shop. Without a record nothing is changed, and on a worker that never had one _data stays
// null, which makes the upgrade handlers below do nothing.
void Worker::SetData() {
  IWorkerUpgrades* upgrades = WorkerUpgradesOf(_shop.Get());
  std::shared_ptr<WorkerData> data = upgrades ? upgrades->WorkerDataRecord() : nullptr;
  if (!data) {
    engine::Log::Error("Worker \"{}\": its shop has no worker data; speed and capacity stay as they are",
                       gameObject().name());
    return;
  }
  _data = std::move(data);
  if (engine::NavAgent* agent = _agent.Get()) agent->speed = _data->moveSpeed;
  if (BoxHolder* own = boxHolder.Get()) own->capacity = _data->capacity;
}

// The new speed is read from the shared record, not from the event, so the record must already be
// raised when the event executes.
void Worker::UpgradeSpeed(WorkerUpgradeSpeed&) {
  if (!_data) return;
  if (engine::NavAgent* agent = _agent.Get()) agent->speed = _data->moveSpeed;
}

void Worker::UpgradeCapacity(WorkerUpgradeCapacity&) {
  if (!_data) return;
  if (BoxHolder* own = boxHolder.Get()) own->capacity = _data->capacity;
}

// Hands over at most one box per call; a full target, an empty holder or a worker outside its
// loading and unloading states makes it a no-op.
void Worker::Transport(BoxHolder* newBoxHolder) {
  BoxHolder* own = boxHolder.Get();
  if (!own || !newBoxHolder || !own->HasBox() || newBoxHolder->ReachMaxBox() || !_canTransport) return;
  // Pooled: the clip stays whatever the last hand-over set (workers set none).
  auto* ev = Simulation::Schedule<BoxTransportToHolderStart>(0.0f);
  // The event's fields are filled only after it is scheduled, so this counts on the event running
  // later than this call. Both actions are invoked before Push: a pushAction listener sees the
  // target without the new box.
  BoxInstance* box = own->Pop();
  ev->paper = box;
  ev->FromBoxHolder = own;
  ev->ToBoxHolder = newBoxHolder;
  if (box) box->gameObject().SetActive(false);
  own->popAction.Invoke();
  newBoxHolder->pushAction.Invoke();
  newBoxHolder->Push(box);
}

void Worker::MoveToDestination(const glm::vec3& position) {
  engine::NavAgent* agent = _agent.Get();
  if (!agent) return;
  // Undoes an earlier StopMoving; the states stop the agent on arrival and every later walk comes
  // through here.
  agent->Resume();
  if (!agent->SetDestination(position))
    engine::Log::Warning("Worker \"{}\" finds no path to ({}, {}, {})", gameObject().name(), position.x, position.y,
                         position.z);
}

void Worker::StopMoving() {
  if (engine::NavAgent* agent = _agent.Get()) agent->Stop();
}

// Runs when the holder reports the end of popping. With the kind back at None the holder is no
// longer tied to the last load, and Choose reads that kind afresh on each trip.
void Worker::MakeHoldeNone() {
  if (BoxHolder* own = boxHolder.Get()) own->boxType = BoxType::None;
}

void Worker::SetAnimation(AnimationType type) {
  if (AnimationController* anim = _animationController.Get()) anim->SetAnimation(type);
}

// The handlers capture this, so OnDisable must drop them. The end-of-pop handler is tied to the
// holder present now: boxHolder has to be set before the worker is enabled.
void Worker::OnEnable() {
  speed_ = WorkerUpgradeSpeed::OnExecute.Subscribe([this](WorkerUpgradeSpeed& e) { UpgradeSpeed(e); });
  capacity_ = WorkerUpgradeCapacity::OnExecute.Subscribe([this](WorkerUpgradeCapacity& e) { UpgradeCapacity(e); });
  if (BoxHolder* own = boxHolder.Get()) endPop_ = own->OnEndPop.Subscribe([this] { MakeHoldeNone(); });
}

void Worker::OnDisable() {
  speed_.Reset();
  capacity_.Reset();
  endPop_.Reset();
}

// ---- WorkerHire ----

void WorkerHire::Initialized(Shop* shop) {
  _shop = shop;
  SpawnHiredHelpers();
}

// Makes the full hired count on each call without looking for workers already there, so it belongs
// to the shop's set-up only; later hires arrive one by one through the event.
void WorkerHire::SpawnHiredHelpers() {
  IWorkerUpgrades* upgrades = WorkerUpgradesOf(_shop.Get());
  if (!upgrades) {
    engine::Log::Error("WorkerHire on \"{}\": its shop has no staff upgrades; no worker is made", gameObject().name());
    return;
  }
  const int32_t hired = upgrades->HiredWorkerCount();
  for (int32_t i = 0; i < hired; ++i) SpawnHelper();
}

Worker* WorkerHire::SpawnHelper() {
  Shop* shop = _shop.Get();
  const Model::MarketModel* market = Simulation::GetModel<Model::MarketModel>();
  engine::SceneObject* spawnPoint = shop ? shop->workerSpawnPoint.Get() : nullptr;
  if (!shop || !spawnPoint || !market || !market->workerFactory) {
    engine::Log::Error("WorkerHire on \"{}\" has no shop, spawn point or MarketModel.workerFactory: no worker is made",
                       gameObject().name());
    return nullptr;
  }
  Worker* worker = market->workerFactory->Create();
  if (!worker) return nullptr;  // the factory said why
  worker->transform().SetPosition(spawnPoint->transform().position());
  // The shop goes in before SetData, which finds the upgrade record through it, and before the
  // worker's state machine starts, whose station lists would otherwise stay empty.
  worker->_shop = shop;
  worker->SetData();
  return worker;
}

// The event reaches every enabled WorkerHire, so the index picks out the one whose shop did the
// hiring; one event adds one worker.
void WorkerHire::SpawnHelper(WorkerUpgradeHire& workerUpgradeHire) {
  IWorkerUpgrades* upgrades = WorkerUpgradesOf(_shop.Get());
  if (upgrades && workerUpgradeHire.shopIndex == upgrades->GetShopIndex()) SpawnHelper();
}

void WorkerHire::OnEnable() {
  hire_ = WorkerUpgradeHire::OnExecute.Subscribe([this](WorkerUpgradeHire& e) { SpawnHelper(e); });
}

void WorkerHire::OnDisable() { hire_.Reset(); }

}  // namespace Tovaro::Mechanics

namespace Tovaro::Core {

// ---- station lists ----

std::vector<Zone*> WorkerStationLists::ReciveZones() const {
  // Built anew on each call, so a station added since the last call is seen and a destroyed one is
  // skipped. A missing shop or list gives an empty result, which callers take as "nothing to
  // choose yet".
  std::vector<Zone*> out;
  Shop* shop = shop_.Get();
  if (!shop) return out;
  if (auto* list = shop->GetReciveList(type_))
    for (const auto& ref : *list)
      if (Zone* z = ref.Get()) out.push_back(z);
  return out;
}

std::vector<Stand*> WorkerStationLists::Stands() const {
  std::vector<Stand*> out;
  Shop* shop = shop_.Get();
  if (!shop) return out;
  if (auto* list = shop->GetSendList(type_))
    for (const auto& ref : *list)
      if (Stand* s = ref.Get()) out.push_back(s);
  return out;
}

// ---- the five states ----

bool WorkerIdleState::HasZoneToSelect() const {
  return !_sendZoneList.ReciveZones().empty() && !_ResiveZoneList.Stands().empty();
}

// The routine holds a bare pointer to its state, as do the other Body routines here, so the
// machine must stop before the states are freed. If both lists already have an entry, it finishes
// without waiting a frame.
engine::Routine WorkerIdleState::Body(WorkerIdleState* self) {
  while (!self->HasZoneToSelect()) co_await engine::NextFrame();
}

engine::Routine WorkerIdleState::Execute() { return Body(this); }

namespace {
// Some stand of the shop takes the kind of boxes that the shelf zone hands out.
bool KindHasStand(Shop& shop, const Zone* zone) {
  // A shelf may be listed under several kinds, so an entry without a live stand does not end the
  // search; the next kind may still have one.
  for (const WorkerZone& e : shop.workerZoneList) {
    if (e.boxType == BoxType::None) continue;
    bool listed = false;
    for (const auto& ref : e.RecivedList) listed = listed || ref.Get() == zone;
    if (!listed) continue;
    for (const auto& stand : e.SendList)
      if (stand.Get()) return true;
  }
  return false;
}
}  // namespace

Zone* WorkerMoveToRecivePaperZoneState::GetZone() const {
  std::vector<Zone*> zones = _reciveZoneList.ReciveZones();
  if (zones.empty()) return nullptr;
  // Under None the list holds the shelves of every kind. A shelf of a kind that no stand of the shop takes yet (a
  // shop's stands are bought one by one) would leave the worker waiting with full arms until one is bought, so the
  // choice is among the shelves whose kind has a stand, when there are any. One random draw either way.
  Shop* shop = _reciveZoneList.shop();
  // Example: of shelves A, B and C only B and C have a stand for their kind, so the draw is
  // between those two. If none has one, served stays empty and all three remain in the draw. A
  // list of one fixed kind is not filtered.
  if (shop && _reciveZoneList.type() == BoxType::None) {
    std::vector<Zone*> served;
    for (Zone* z : zones)
      if (KindHasStand(*shop, z)) served.push_back(z);
    if (!served.empty()) zones.swap(served);
  }
  return zones[size_t(engine::Random::Range(0, int(zones.size())))];
}

void WorkerMoveToRecivePaperZoneState::Enter() {
  Zone* zone = GetZone();
  selectedZone = zone;
  _target = zone ? &zone->gameObject() : nullptr;
  Worker* worker = _worker.Get();
  if (!worker) return;
  if (engine::SceneObject* target = _target.Get()) worker->MoveToDestination(target->transform().position());
  worker->SetAnimation(AnimationType::Walk);
}

// Nothing to wait for here: the only link out of this state is the event link, fired by
// OnTriggerEnter at selectedZone.
engine::Routine WorkerMoveToRecivePaperZoneState::Body(WorkerMoveToRecivePaperZoneState*) {
  co_await engine::NextFrame();
}

engine::Routine WorkerMoveToRecivePaperZoneState::Execute() { return Body(this); }

// Called on arrival, after StopMoving, so it relies on the stopped agent still reporting the
// destination it walked to. That point is where Hold sends the worker back.
void ZoneReentry::Begin(Worker& w, const Zone* zone) {
  const engine::NavAgent* agent = w._agent.Get();
  target = agent ? agent->destination() : w.transform().position();
  const BoxHolder* own = w.Holder();
  lastCount = own ? own->Count() : 0;
  since = w.world().clock().time;
  // Negative means no known footprint: Inside then answers false everywhere, and Hold repeats the
  // walk after each idle spell.
  radius = -1.0f;
  const engine::Collider* trigger = zone ? zone->gameObject().GetComponent<engine::Collider>() : nullptr;
  if (!trigger) return;
  // The footprint's inscribed circle: a circle's own radius, half a box's shorter side (whatever its turn about y),
  // scaled as the physics world scales them.
  const engine::Transform& t = trigger->transform();
  // Absolute values, because a mirrored object would otherwise give a negative radius, which reads
  // as no footprint.
  const glm::vec3 scale = glm::abs(t.lossyScale());
  center = t.TransformPoint(trigger->center);
  // Example: a 4 by 2 box scaled by 2 in x measures 8 by 2, so the radius is 1; a circle of radius
  // 1.5 under the same scale gets 3, from the larger factor.
  if (const auto* circle = dynamic_cast<const engine::CircleCollider*>(trigger))
    radius = circle->radius * std::max(scale.x, scale.z);
  else if (const auto* box = dynamic_cast<const engine::BoxCollider*>(trigger))
    radius = 0.5f * std::min(box->size.x * scale.x, box->size.z * scale.z);
}

// Height is ignored and squares are compared. With radius 1, an offset of (0.5, 0.5) gives 0.5 and
// is inside. A spot 1.5 along the long side of a 4 by 2 box gives 2.25 and counts as outside
// although the box covers it; the cost is only a walk back to the target.
bool ZoneReentry::Inside(const glm::vec3& position) const {
  if (radius < 0.0f) return false;
  const glm::vec2 off(position.x - center.x, position.z - center.z);
  return glm::dot(off, off) <= radius * radius;
}

// Called every frame while loading or unloading. Any change in the box count restarts the clock;
// after kIdleSeconds without one, a worker pushed out of the circle walks back to the target. The
// clock restarts in either case, so the order is given at most once per idle spell and not every
// frame.
void ZoneReentry::Hold(Worker& w) {
  const BoxHolder* own = w.Holder();
  const int count = own ? own->Count() : 0;
  const double now = w.world().clock().time;
  if (count != lastCount) {
    lastCount = count;
    since = now;
  } else if (now - since >= kIdleSeconds) {
    if (!Inside(w.transform().position())) w.MoveToDestination(target);
    since = now;
  }
}

void WorkerRecievePaperState::Enter() {
  Worker* worker = _worker.Get();
  if (!worker) return;
  worker->EnableTransporting(true);
  worker->StopMoving();
  worker->SetAnimation(AnimationType::Collect);
  place.Begin(*worker, arrivedFrom_ ? arrivedFrom_->selectedZone.Get() : nullptr);
}

engine::Routine WorkerRecievePaperState::Body(WorkerRecievePaperState* self) {
  while (true) {
    Worker* worker = self->_worker.Get();
    BoxHolder* own = worker ? worker->Holder() : nullptr;
    // Checked before the wait, so a worker that arrives full leaves at once. Worker and holder are
    // fetched again each frame because either may be destroyed meanwhile, which also ends the
    // routine.
    if (!own || own->ReachMaxBox()) co_return;
    self->place.Hold(*worker);
    co_await engine::NextFrame();
  }
}

engine::Routine WorkerRecievePaperState::Execute() { return Body(this); }

void WorkerRecievePaperState::Exit() {
  if (Worker* worker = _worker.Get()) worker->EnableTransporting(false);
}

// Picks the stand by the kind held at this moment, and starts the walk only when one is found. On
// failure selectedZone stays null, so no trigger can match it and Body keeps asking. The flag
// limits the message to one per wait, since this can run every frame.
bool WorkerMoveToSendPapaerZoneState::Choose() {
  Worker* worker = _worker.Get();
  Shop* shop = worker ? worker->_shop.Get() : nullptr;
  BoxHolder* own = worker ? worker->Holder() : nullptr;
  BoxHolderReceiveZone* standZone = (shop && own) ? shop->GetSendZone(own->boxType) : nullptr;
  // The zone a worker walks into is the first Zone on the object of the stand's box zone.
  Zone* zone = standZone ? standZone->gameObject().GetComponent<Zone>() : nullptr;
  selectedZone = zone;
  _target = zone ? &zone->gameObject() : nullptr;
  if (!zone) {
    if (!reportedNoStand_ && worker)
      engine::Log::Info("Worker \"{}\" carries boxes of kind {} and its shop has no stand for them: it waits",
                        worker->gameObject().name(), int(own ? own->boxType : BoxType::None));
    reportedNoStand_ = true;
    return false;
  }
  reportedNoStand_ = false;
  worker->MoveToDestination(zone->transform().position());
  worker->SetAnimation(AnimationType::WalkWithBag);
  return true;
}

void WorkerMoveToSendPapaerZoneState::Enter() { Choose(); }

engine::Routine WorkerMoveToSendPapaerZoneState::Body(WorkerMoveToSendPapaerZoneState* self) {
  co_await engine::NextFrame();
  // Enter has already tried once. A stand that appears later is picked up on the next frame; a
  // destroyed worker ends the loop.
  while (!self->selectedZone && self->_worker) {
    if (self->Choose()) break;
    co_await engine::NextFrame();
  }
}

engine::Routine WorkerMoveToSendPapaerZoneState::Execute() { return Body(this); }

void WorkerSendPaperState::Enter() {
  Worker* worker = _worker.Get();
  if (!worker) return;
  worker->EnableTransporting(true);
  worker->StopMoving();
  worker->SetAnimation(AnimationType::Collect);
  place.Begin(*worker, arrivedFrom_ ? arrivedFrom_->selectedZone.Get() : nullptr);
  engine::Log::Info("WorkerSendPaperState");
}

engine::Routine WorkerSendPaperState::Body(WorkerSendPaperState* self) {
  while (true) {
    Worker* worker = self->_worker.Get();
    BoxHolder* own = worker ? worker->Holder() : nullptr;
    // Unloading ends only with the last box gone. While the stand is full Transport refuses, and
    // the worker stays here with the rest.
    if (!own || !own->HasBox()) co_return;
    self->place.Hold(*worker);
    co_await engine::NextFrame();
  }
}

engine::Routine WorkerSendPaperState::Execute() { return Body(this); }

void WorkerSendPaperState::Exit() {
  if (Worker* worker = _worker.Get()) worker->EnableTransporting(false);
}

}  // namespace Tovaro::Core

// ---- WorkerStateMachine ----

using namespace Tovaro::Core;

WorkerStateMachine::WorkerStateMachine()
    : _enterToPaperSendZoneMachinEvent(Simulation::New<Tovaro::Mechanics::StateMachinEvent>()),
      _enterToPaperReciveZoneMachinEvent(Simulation::New<Tovaro::Mechanics::StateMachinEvent>()) {}

WorkerStateMachine::~WorkerStateMachine() { Teardown(); }

// Also clears the way for a second ConfigureStateMachine. The two events stay, as they belong to
// the component, and new links are made on them. With the states gone OnTriggerEnter returns
// early.
void WorkerStateMachine::Teardown() {
  // The machine first (it stops its routines), then the links, which the events point back at.
  _stateMachine.reset();
  links_.clear();
  _workerIdleState.reset();
  _workerSendPaperState.reset();
  _workerRecievePaperState.reset();
  _workerMoveToRecivePaperZoneState.reset();
  _workerMoveToSendPapaerZoneState.reset();
}

void WorkerStateMachine::ConfigureStateMachine() {
  Teardown();
  if (!worker) worker = gameObject().GetComponent<Worker>();
  Worker* w = worker.Get();
  if (!w) engine::Log::Error("WorkerStateMachine on \"{}\" has no worker", gameObject().name());
  const BoxHolder* own = w ? w->Holder() : nullptr;
  // Shop and kind are fixed here for the life of the states. A holder still at None draws from
  // shelves of every kind on each trip, whatever it carried before. Without a worker or shop the
  // lists stay empty and the machine remains in idle.
  WorkerStationLists lists(w ? w->_shop.Get() : nullptr, own ? own->boxType : BoxType::None);

  _stateMachine = std::make_unique<StateMachine>();
  _workerIdleState = std::make_unique<WorkerIdleState>(w, lists);
  _workerMoveToRecivePaperZoneState = std::make_unique<WorkerMoveToRecivePaperZoneState>(w, lists);
  // Takes the walking state's pointer to learn which zone was reached, so that state has to be
  // made first; the same goes for the sending pair below.
  _workerRecievePaperState = std::make_unique<WorkerRecievePaperState>(w, _workerMoveToRecivePaperZoneState.get());
  _workerMoveToSendPapaerZoneState = std::make_unique<WorkerMoveToSendPapaerZoneState>(w);
  _workerSendPaperState = std::make_unique<WorkerSendPaperState>(w, _workerMoveToSendPapaerZoneState.get());
  _workerIdleState->SetName("WorkerIdleState");
  _workerMoveToRecivePaperZoneState->SetName("WorkerMoveToRecivePaperZoneState");
  _workerRecievePaperState->SetName("WorkerRecievePaperState");
  _workerMoveToSendPapaerZoneState->SetName("WorkerMoveToSendPapaerZoneState");
  _workerSendPaperState->SetName("WorkerSendPaperState");

  // The state gets a bare pointer and links_ keeps ownership. AddLink comes first because link is
  // null after the move.
  auto add = [this](IState& from, std::unique_ptr<ILink> link) {
    from.AddLink(link.get());
    links_.push_back(std::move(link));
  };
  add(*_workerIdleState, std::make_unique<Link>(_workerMoveToRecivePaperZoneState.get()));
  add(*_workerMoveToRecivePaperZoneState,
      std::make_unique<EventLink>(_enterToPaperReciveZoneMachinEvent.get(), _workerRecievePaperState.get()));
  add(*_workerMoveToSendPapaerZoneState,
      std::make_unique<EventLink>(_enterToPaperSendZoneMachinEvent.get(), _workerSendPaperState.get()));
  add(*_workerSendPaperState, std::make_unique<Link>(_workerMoveToRecivePaperZoneState.get()));
  add(*_workerRecievePaperState, std::make_unique<Link>(_workerMoveToSendPapaerZoneState.get()));
}

void WorkerStateMachine::Start() {
  ConfigureStateMachine();
  _stateMachine->Run(_workerIdleState.get());
}

// Zones crossed on the way are ignored; only the selected one counts. The states are made and
// freed together, so the null test on one covers the other. Each event feeds one link, the one
// leaving its own walking state.
void WorkerStateMachine::OnTriggerEnter(engine::Collider& other) {
  Zone* zone = other.gameObject().GetComponent<Zone>();
  if (!zone || !_workerMoveToRecivePaperZoneState) return;
  if (_workerMoveToRecivePaperZoneState->selectedZone == zone)
    _enterToPaperReciveZoneMachinEvent->Execute();
  else if (_workerMoveToSendPapaerZoneState->selectedZone == zone)
    _enterToPaperSendZoneMachinEvent->Execute();
}
