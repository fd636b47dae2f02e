#pragma once
// The customer's behaviour: eight states on the state-machine framework (game/core/state_machine.h), carried by
// CustomerStateMachine on the customer's object. One shopping trip:
//
//   Idle --(shop has a stand and a pay zone)--> MoveToReciveToyZone --(entered the chosen stand's zone)-->
//   RecieveToy --(bag holder full)--> MoveToSendToyZone (joins the line) --> Queue (moves up) --> SendToy (at the
//   head; the pay zone takes the bags) --> WaitToPay (until the cashier's tray is empty; happy face) --> Exit.
//   RecieveToy --(10 s without a bag; sad face)--> Exit.
//
// Every state but Idle logs its class name when entered. Distances (0.1, 0.2 scene units) are measured in three
// dimensions with the target's height replaced by the customer's.
//
// The machine's routines run on the routine host; the component owns the machine, the states, the links and the
// events, and destroying it stops every routine first, so no state outlives its customer.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/state_machine.h"
#include "game/mechanics/stations.h"

namespace Tovaro::Mechanics {
class Customer;
class Cashier;
class CustomerStateMachine;
}  // namespace Tovaro::Mechanics

namespace Tovaro::Core {

class CustomerState : public AbstractState {
 public:
  explicit CustomerState(Mechanics::Customer* customer) : _customer(customer) {}

 protected:
  Mechanics::Customer* _customer;
};

class CustomerIdleState : public CustomerState {
 public:
  explicit CustomerIdleState(Mechanics::Customer* customer);
  std::vector<engine::Ref<Mechanics::Stand>>* _sendZoneList = nullptr;  // the shop's customerSendZoneList
  std::vector<engine::Ref<Mechanics::Zone>>* _ResiveZoneList = nullptr;  // the shop's customerRecivedZoneList
  bool HasZoneToSelect() const;
  engine::Routine Execute() override;
};

class CustomerMoveToReciveToyZoneState : public CustomerState {
 public:
  explicit CustomerMoveToReciveToyZoneState(Mechanics::Customer* customer);
  engine::Ref<Mechanics::Stand> SelectedStand;
  engine::Ref<Mechanics::Zone> selectedZone;
  glm::vec3 _target{0.0f};
  std::vector<engine::Ref<Mechanics::Stand>>* _reciveZoneList = nullptr;  // the shop's customerSendZoneList
  // A stand uniformly at random, and the first zone on the object of its box receive zone (null without stands).
  Mechanics::Zone* GetZone();
  void Enter() override;
  engine::Routine Execute() override;
};

class CustomerRecieveToyState : public CustomerState {
 public:
  static constexpr int kPatienceSeconds = 10;  // whole seconds without a bag before giving up
  CustomerRecieveToyState(Mechanics::Customer* customer, Mechanics::CustomerStateMachine* machine)
      : CustomerState(customer), machine_(machine) {}
  int timer = 0;  // seconds of patience left
  void Enter() override;
  engine::Routine Execute() override;
  void Exit() override;

 private:
  Mechanics::CustomerStateMachine* machine_;
};

class CustomerMoveToSendToyZoneState : public CustomerState {
 public:
  static constexpr float kArriveDistance = 0.2f;  // scene units
  CustomerMoveToSendToyZoneState(Mechanics::Customer* customer, Mechanics::Cashier* cashier);
  engine::Ref<Mechanics::Cashier> _cashier;
  glm::vec3 destination{0.0f};
  glm::vec3 GetDestinationPos();
  void Enter() override;
  engine::Routine Execute() override;
  void Exit() override;
};

class CustomerQueueState : public CustomerState {
 public:
  static constexpr float kArriveDistance = 0.1f;  // scene units
  CustomerQueueState(Mechanics::Customer* customer, Mechanics::Cashier* cashier);
  engine::Ref<Mechanics::Cashier> _cashier;
  int indexinQueue = -1;
  glm::vec3 firstPos{0.0f};
  void moveToDestination();
  void Enter() override;
  engine::Routine Execute() override;
  void Exit() override;
};

class CustomerSendToyState : public CustomerState {
 public:
  explicit CustomerSendToyState(Mechanics::Customer* customer);
  void Enter() override;
  engine::Routine Execute() override;
  void Exit() override;
};

class CustomerWaitToPayState : public CustomerState {
 public:
  CustomerWaitToPayState(Mechanics::Customer* customer, Mechanics::Cashier* cashier);
  engine::Ref<Mechanics::Cashier> _cashier;
  void Enter() override;
  engine::Routine Execute() override;
  void Exit() override;
};

class CustomerExitFromShopState : public CustomerState {
 public:
  static constexpr float kArriveDistance = 0.1f;  // scene units
  // Scene units: everyone leaving heads for the one spawn point in the street, where they crowd round it and few
  // could ever reach the point itself; this near it a customer is off the floor and is gone.
  static constexpr float kLeaveDistance = 1.5f;
  explicit CustomerExitFromShopState(Mechanics::Customer* customer);
  glm::vec3 destination{0.0f};
  void Enter() override;
  engine::Routine Execute() override;
};

}  // namespace Tovaro::Core

namespace Tovaro::Mechanics {

class CustomerStateMachine : public engine::Component {
 public:
  engine::Ref<Customer> customer;
  std::unique_ptr<Core::StateMachine> _stateMachine;
  std::unique_ptr<Core::CustomerIdleState> _customerIdleState;
  std::unique_ptr<Core::CustomerSendToyState> _customerSendToyState;
  std::unique_ptr<Core::CustomerRecieveToyState> _customerRecieveToyState;
  std::unique_ptr<Core::CustomerMoveToReciveToyZoneState> _customerMoveToReciveToyZoneState;
  std::unique_ptr<Core::CustomerMoveToSendToyZoneState> _customerMoveToSendToyZoneState;
  std::unique_ptr<Core::CustomerWaitToPayState> _customerWaitToPayState;
  std::unique_ptr<Core::CustomerExitFromShopState> _customerExitFromShopState;
  std::unique_ptr<Core::CustomerQueueState> _customerQueueState;
  StateMachinEvent* _enterToPaperReciveZoneMachinEvent = Core::Simulation::New<StateMachinEvent>();
  StateMachinEvent* _shopping = Core::Simulation::New<StateMachinEvent>();
  StateMachinEvent* _exitFromShop = Core::Simulation::New<StateMachinEvent>();
  std::string currentState;  // the current state's class name, refreshed in Update when the state or its name changed

  ~CustomerStateMachine() override;

  void ConfigureStateMachine();
  void Shopping();
  void ExitFromShop();

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  std::vector<std::unique_ptr<ILink>> links_;
  // The state currentState was last read from, its named view and that view's rename count then: the view is
  // looked up (a cast) only when the state changes, and the name copied only when it changed, not every frame.
  // Cleared when the states are made again.
  bool seen_ = false;
  const IState* seenState_ = nullptr;
  const Core::AbstractState* seenNamed_ = nullptr;
  uint64_t seenRenames_ = 0;
};

}  // namespace Tovaro::Mechanics
