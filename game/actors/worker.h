#pragma once
// Hired workers: characters that restock the stands on their own. A worker walks to a box shelf of its shop, fills
// its arms there, walks to the stand of the carried kind with the fewest goods on display, unloads and starts over.
//
//   Worker              the character; a box carrier (ITransporter) so that a stand's box zone can take its boxes.
//   WorkerHire          one per shop: makes the hired workers (the saved hires when the shop is set up, one more
//                       for each hire event of its own shop).
//   WorkerStateMachine  the worker's behaviour: five timed states on the state machine framework.
//
// A worker's speed and capacity are its shop's WorkerData (the record the shop's staff upgrades rewrite); every
// worker re-reads it on the worker speed and capacity upgrade events, whichever shop they name, since each shop's
// record is only rewritten by that shop's upgrades.
//
// The cycle (links are tested once per frame after the state's body has finished, in this order):
//   Idle --shelf and stand exist--> MoveToRecivePaperZone --entered the chosen shelf zone--> RecievePaper
//   RecievePaper --arms full--> MoveToSendPapaerZone --entered the chosen stand zone--> SendPaper
//   SendPaper --arms empty--> MoveToRecivePaperZone
// The stand is chosen once, when the worker sets off with its boxes; a trigger entry into any other zone is ignored.
// A stand that is full, or a shelf that is empty, keeps the worker waiting where it is.
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/gameplay_events.h"
#include "game/core/state_machine.h"
#include "game/progression/upgrade_system.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/types.h"
#include "game/presentation/animation_controller.h"
#include "game/progression/level_tables.h"

namespace engine {
class NavAgent;
class Collider;
}  // namespace engine



// The staff upgrades of a shop as workers see them; null when the shop has none (or they do not serve workers).
IWorkerUpgrades* WorkerUpgradesOf(const Shop* shop);

namespace Tovaro::Mechanics {

class Worker : public engine::Component, public ITransporter<BoxInstance, BoxHolder> {
 public:
  engine::Ref<Shop> _shop;
  engine::Ref<BoxHolder> boxHolder;  // the carried boxes; the worker's Holder
  engine::Ref<engine::NavAgent> _agent;
  std::shared_ptr<WorkerData> _data;  // the shop's worker record, shared with its staff upgrades
  bool _canTransport = false;         // while false, Transport hands nothing over (the states set it)
  engine::Ref<AnimationController> _animationController;

  BoxHolder* Holder() override { return boxHolder.Get(); }

  // Sets the shop and takes its data.
  void Initialized(Shop* shop);
  // _data = the shop's worker record; its speed goes to the agent and its capacity to the carried stack. Without
  // a record (no shop or no staff upgrades) the values stay as they are, with an error in the log.
  void SetData();
  void UpgradeSpeed(Gameplay::WorkerUpgradeSpeed& obj);
  void UpgradeCapacity(Gameplay::WorkerUpgradeCapacity& obj);
  // One box to a stand's holder, only while transporting is enabled, the worker carries a box and the stand has
  // room (the stand's box zone calls it every 0.2 s). Schedules BoxTransportToHolderStart, with no clip of its own.
  void Transport(BoxHolder* newBoxHolder) override;
  // Lets the agent walk again and sends it to `position`.
  void MoveToDestination(const glm::vec3& position);
  void StopMoving();
  void EnableTransporting(bool canTransport) { _canTransport = canTransport; }
  // The carried kind goes back to None (when the last box has left), so that the next shelf of any kind serves it.
  void MakeHoldeNone();
  void SetAnimation(AnimationController::AnimationType type);

  // Subscribes to the two upgrade events and to its stack's OnEndPop; OnDisable withdraws exactly those.
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription speed_, capacity_, endPop_;
};

class WorkerHire : public engine::Component, public IWorkerHire {
 public:
  engine::Ref<Shop> _shop;

  // Sets the shop and makes the workers already hired. The shop calls it when it is set up.
  void Initialized(Shop* shop) override;
  // One worker for each hire of the shop's staff upgrades (restored from the saved game).
  void SpawnHiredHelpers();
  // A worker from the scene model's workerFactory at the shop's workerSpawnPoint, given the shop and its data.
  // Null (with an error) when the factory, the shop or the spawn point is missing.
  Worker* SpawnHelper();
  // The hire event: a worker only when the event names this shop's office index.
  void SpawnHelper(Gameplay::WorkerUpgradeHire& workerUpgradeHire);

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription hire_;
};

}  // namespace Tovaro::Mechanics

namespace Tovaro::Core {

// The shop's station lists for one box kind, looked up live, so that shelves and stands registered later count.
// A shop without an entry for the kind has none.
class WorkerStationLists {
 public:
  WorkerStationLists() = default;
  WorkerStationLists(Shop* shop, Mechanics::BoxType type) : shop_(shop), type_(type) {}
  // The live zones and stands of the kind, in registration order.
  std::vector<Mechanics::Zone*> ReciveZones() const;
  std::vector<Mechanics::Stand*> Stands() const;
  Shop* shop() const { return shop_.Get(); }
  Mechanics::BoxType type() const { return type_; }

 private:
  engine::Ref<Shop> shop_;
  Mechanics::BoxType type_ = Mechanics::BoxType::None;
};

class WorkerIdleState : public AbstractState {
 public:
  WorkerIdleState(Mechanics::Worker* worker, WorkerStationLists lists)
      : _worker(worker), _sendZoneList(lists), _ResiveZoneList(lists) {}
  // Both a shelf zone and a stand exist for the worker's kind.
  bool HasZoneToSelect() const;
  // Ends in the first frame where HasZoneToSelect holds.
  engine::Routine Execute() override;

  engine::Ref<Mechanics::Worker> _worker;
  WorkerStationLists _sendZoneList;    // the shelf (receive) zones of the kind
  WorkerStationLists _ResiveZoneList;  // the stands of the kind

 private:
  static engine::Routine Body(WorkerIdleState* self);
};

class WorkerMoveToRecivePaperZoneState : public AbstractState {
 public:
  WorkerMoveToRecivePaperZoneState(Mechanics::Worker* worker, WorkerStationLists lists)
      : _worker(worker), _reciveZoneList(lists) {}
  // One shelf zone of the kind, uniformly at random; null when there is none.
  Mechanics::Zone* GetZone() const;
  // Chooses the shelf and walks there.
  void Enter() override;
  // One frame; the machine then waits for the zone event.
  engine::Routine Execute() override;

  engine::Ref<Mechanics::Worker> _worker;
  engine::Ref<Mechanics::Zone> selectedZone;
  engine::Ref<engine::SceneObject> _target;  // the chosen zone's object
  WorkerStationLists _reciveZoneList;

 private:
  static engine::Routine Body(WorkerMoveToRecivePaperZoneState* self);
};

// Standing in a zone to load or unload, a worker can end up outside it while it waits: shoved out by others
// squeezing past (its agent stands, and the crowd's collision step moves it), or stopped on the zone's rim as it
// came in, where the trigger went out again. The zone then no longer serves it, and it would wait there, arms full
// or empty, for good. So when no box has come or gone for kIdleSeconds and it stands outside the zone's inner
// circle, it walks on to the middle of the zone it was heading for. Inside that circle it has arrived: a stand that
// is full, or a shelf that is empty, keeps it waiting where it is, with no new path asked for (a path query per
// waiting worker every kIdleSeconds is the frame's cost, for nothing). Hold() runs every frame of the standing
// state.
struct ZoneReentry {
  static constexpr double kIdleSeconds = 2.0;  // seconds with no box moved before it walks into the zone, > 0
  glm::vec3 target{0.0f};  // the middle of the zone: where it was walking when it came in
  // The zone's trigger it came in by, if any: its footprint's centre and inscribed radius (scene units, >= 0) say
  // where the worker counts as inside. Without one (no zone, or a zone with no collider) it is never inside and
  // walks on to `target` after every idle spell.
  glm::vec3 center{0.0f};
  float radius = -1.0f;  // < 0: no footprint known
  int lastCount = 0;
  double since = 0.0;
  // Where it stands to load or unload: `zone` is the zone it walked into (null when unknown).
  void Begin(Mechanics::Worker& w, const Mechanics::Zone* zone);
  void Hold(Mechanics::Worker& w);
  // Within the zone's inscribed circle on the floor plane (x, z).
  bool Inside(const glm::vec3& position) const;
};

class WorkerRecievePaperState : public AbstractState {
 public:
  // `arrivedFrom` is the state that walked it here: the zone it chose is the one the worker stands in.
  WorkerRecievePaperState(Mechanics::Worker* worker, const WorkerMoveToRecivePaperZoneState* arrivedFrom)
      : _worker(worker), arrivedFrom_(arrivedFrom) {}
  void Enter() override;
  // Ends when the arms are full; the shelf's send zone fills them, one box every 0.2 s.
  engine::Routine Execute() override;
  void Exit() override;

  engine::Ref<Mechanics::Worker> _worker;
  ZoneReentry place;  // where it stands to load

 private:
  static engine::Routine Body(WorkerRecievePaperState* self);
  const WorkerMoveToRecivePaperZoneState* arrivedFrom_;
};

class WorkerMoveToSendPapaerZoneState : public AbstractState {
 public:
  explicit WorkerMoveToSendPapaerZoneState(Mechanics::Worker* worker) : _worker(worker) {}
  // Chooses the stand of the carried kind with the fewest goods (Shop::GetSendZone) and walks to its box zone.
  void Enter() override;
  // One frame, then the machine waits for the zone event. Without a stand of the carried kind the worker waits
  // where it is, asking again every frame, and sets off as soon as one is registered.
  engine::Routine Execute() override;

  engine::Ref<Mechanics::Worker> _worker;
  engine::Ref<Mechanics::Zone> selectedZone;
  engine::Ref<engine::SceneObject> _target;

 private:
  bool Choose();
  static engine::Routine Body(WorkerMoveToSendPapaerZoneState* self);
  bool reportedNoStand_ = false;
};

class WorkerSendPaperState : public AbstractState {
 public:
  // `arrivedFrom` is the state that walked it here: the zone it chose is the one the worker stands in.
  WorkerSendPaperState(Mechanics::Worker* worker, const WorkerMoveToSendPapaerZoneState* arrivedFrom)
      : _worker(worker), arrivedFrom_(arrivedFrom) {}
  void Enter() override;
  // Ends when the arms are empty; the stand's box zone takes one box every 0.2 s through Mechanics::Worker::Transport.
  engine::Routine Execute() override;
  void Exit() override;

  engine::Ref<Mechanics::Worker> _worker;
  ZoneReentry place;  // where it stands to unload

 private:
  static engine::Routine Body(WorkerSendPaperState* self);
  const WorkerMoveToSendPapaerZoneState* arrivedFrom_;
};

}  // namespace Tovaro::Core

// The worker's behaviour. It starts when the component starts (the worker then has its shop), from the idle state.
class WorkerStateMachine : public engine::Component {
 public:
  engine::Ref<Tovaro::Mechanics::Worker> worker;  // on the same object

  WorkerStateMachine();
  ~WorkerStateMachine() override;

  // Builds the machine, the five states (with the station lists of the kind the worker's stack has now) and the
  // links; a second call builds them afresh.
  void ConfigureStateMachine();
  void Start() override;
  // Raises the zone event of the state that chose the entered zone; other zones are ignored.
  void OnTriggerEnter(engine::Collider& other) override;

  // For tools and tests.
  Tovaro::Core::StateMachine* machine() const { return _stateMachine.get(); }
  Tovaro::Core::WorkerIdleState* idleState() const { return _workerIdleState.get(); }
  Tovaro::Core::WorkerMoveToRecivePaperZoneState* moveToShelfState() const {
    return _workerMoveToRecivePaperZoneState.get();
  }
  Tovaro::Core::WorkerRecievePaperState* receiveState() const { return _workerRecievePaperState.get(); }
  Tovaro::Core::WorkerMoveToSendPapaerZoneState* moveToStandState() const {
    return _workerMoveToSendPapaerZoneState.get();
  }
  Tovaro::Core::WorkerSendPaperState* sendState() const { return _workerSendPaperState.get(); }

 private:
  void Teardown();

  std::unique_ptr<Tovaro::Core::StateMachine> _stateMachine;
  std::unique_ptr<Tovaro::Core::WorkerIdleState> _workerIdleState;
  std::unique_ptr<Tovaro::Core::WorkerSendPaperState> _workerSendPaperState;
  std::unique_ptr<Tovaro::Core::WorkerRecievePaperState> _workerRecievePaperState;
  std::unique_ptr<Tovaro::Core::WorkerMoveToRecivePaperZoneState> _workerMoveToRecivePaperZoneState;
  std::unique_ptr<Tovaro::Core::WorkerMoveToSendPapaerZoneState> _workerMoveToSendPapaerZoneState;
  std::vector<std::unique_ptr<ILink>> links_;
  // Made when the component is constructed; owned here (never scheduled).
  std::unique_ptr<Tovaro::Mechanics::StateMachinEvent> _enterToPaperSendZoneMachinEvent;
  std::unique_ptr<Tovaro::Mechanics::StateMachinEvent> _enterToPaperReciveZoneMachinEvent;
};
