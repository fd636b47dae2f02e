#include "game/actors/customer_states.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/core/market_model.h"
#include "game/presentation/animation_controller.h"

namespace Tovaro::Core {

using Mechanics::Customer;
using Anim = AnimationController::AnimationType;

namespace {

glm::vec3 At(const Customer& c) { return c.transform().position(); }

// The target at the height of `at`.
glm::vec3 Level(const glm::vec3& at, glm::vec3 target) {
  target.y = at.y;
  return target;
}

// The target at the customer's own height.
glm::vec3 Level(const Customer& c, glm::vec3 target) { return Level(At(c), target); }

// The loops below read the customer's place once a pass (a world position walks the transform's parents) and
// measure every target from it: nothing between those reads moves the customer.
bool Within(const glm::vec3& at, const glm::vec3& target, float distance) {
  return glm::length(at - Level(at, target)) < distance;
}

// There, or as near as the floor lets it get: a place of a long line may lie past a wall, and a customer sent
// there stops at the nearest point it can reach. Waiting to be within reach of the place itself would hold it (and
// everyone behind it) forever. `at` is where the customer is now.
bool Arrived(const Customer& c, const glm::vec3& at, const glm::vec3& target, float distance) {
  if (Within(at, target, distance)) return true;
  const engine::NavAgent* a = c._agent.Get();
  return a && a->hasPath() && a->pathStatus() != engine::NavPathStatus::Complete && a->remainingWithin(distance);
}

void Animate(Customer& c, Anim a) { c.Play(int32_t(a)); }

Mechanics::CustomerQueue* QueueOf(Mechanics::Cashier* cashier) {
  return cashier ? cashier->customerQueue.Get() : nullptr;
}

// The counter a customer pays at: the one its state was made with, or, when the shop had none yet (a customer
// who came in before the counter was bought), the shop's counter now.
Mechanics::Cashier* CashierOf(const Customer& c, engine::Ref<Mechanics::Cashier>& kept) {
  if (!kept.Get())
    if (Shop* shop = c._shop.Get()) kept = shop->cashier.Get();
  return kept.Get();
}

}  // namespace

// ---- Idle ----

CustomerIdleState::CustomerIdleState(Customer* customer) : CustomerState(customer) {
  SetName("CustomerIdleState");
  if (Shop* shop = customer->_shop.Get()) {
    _sendZoneList = &shop->customerSendZoneList;
    _ResiveZoneList = &shop->customerRecivedZoneList;
  }
}

bool CustomerIdleState::HasZoneToSelect() const {
  return _sendZoneList && _ResiveZoneList && !_sendZoneList->empty() && !_ResiveZoneList->empty();
}

engine::Routine CustomerIdleState::Execute() {
  while (!HasZoneToSelect()) co_await engine::NextFrame();
}

// ---- MoveToReciveToyZone ----

CustomerMoveToReciveToyZoneState::CustomerMoveToReciveToyZoneState(Customer* customer) : CustomerState(customer) {
  SetName("CustomerMoveToReciveToyZoneState");
  if (Shop* shop = customer->_shop.Get()) _reciveZoneList = &shop->customerSendZoneList;
}

Mechanics::Zone* CustomerMoveToReciveToyZoneState::GetZone() {
  SelectedStand = nullptr;
  if (!_reciveZoneList || _reciveZoneList->empty()) return nullptr;
  const auto& pick = (*_reciveZoneList)[size_t(engine::Random::Range(0, int(_reciveZoneList->size())))];
  SelectedStand = pick;
  Mechanics::Stand* stand = pick.Get();
  Mechanics::BoxHolderReceiveZone* receive = stand ? stand->boxHolderReceiveZone.Get() : nullptr;
  return receive ? receive->gameObject().GetComponent<Mechanics::Zone>() : nullptr;
}

void CustomerMoveToReciveToyZoneState::Enter() {
  if (auto* t = _customer->toyHolder.Get()) t->SetCanPush(false);
  selectedZone = GetZone();
  if (Mechanics::Stand* stand = SelectedStand.Get()) {
    _target = stand->GetToyPos();
    _customer->MoveToDestination(_target);
  }
  Animate(*_customer, Anim::Walk);
  engine::Log::Info("CustomerMoveToReciveToyZoneState");
}

engine::Routine CustomerMoveToReciveToyZoneState::Execute() { co_await engine::NextFrame(); }

// ---- RecieveToy ----

void CustomerRecieveToyState::Enter() {
  if (auto* t = _customer->toyHolder.Get()) t->SetCanPush(true);
  _customer->EnableTransporting(true);
  _customer->StopMoving();
  Animate(*_customer, Anim::Collect);
  engine::Log::Info("CustomerRecieveToyState");
  timer = kPatienceSeconds;
}

engine::Routine CustomerRecieveToyState::Execute() {
  while (true) {
    Mechanics::BagHolder* bags = _customer->bagHolder.Get();
    if (bags && bags->HasBag()) {
      if (bags->ReachMaxToy()) {
        machine_->Shopping();
        _customer->HideItem();
        co_return;
      }
      // The patience no longer runs once the first bag exists.
      co_await engine::NextFrame();
      continue;
    }
    _customer->ShowItem();
    --timer;
    co_await engine::WaitSeconds(1.0f);
    // Tested before the bags: a bag that came during the last second does not save the sale.
    if (timer <= 0) {
      Mechanics::Customer::onLostToPatience.Invoke(*_customer);
      machine_->ExitFromShop();
      _customer->HideItem();
      co_return;
    }
  }
}

void CustomerRecieveToyState::Exit() {
  if (auto* t = _customer->toyHolder.Get()) t->SetCanPush(false);
  _customer->EnableTransporting(false);
}

// ---- MoveToSendToyZone ----

CustomerMoveToSendToyZoneState::CustomerMoveToSendToyZoneState(Customer* customer, Mechanics::Cashier* cashier)
    : CustomerState(customer), _cashier(cashier) {
  SetName("CustomerMoveToSendToyZoneState");
}

glm::vec3 CustomerMoveToSendToyZoneState::GetDestinationPos() {
  Mechanics::CustomerQueue* q = QueueOf(_cashier.Get());
  return q ? q->GetQueuePos() : At(*_customer);
}

void CustomerMoveToSendToyZoneState::Enter() {
  if (Mechanics::CustomerQueue* q = QueueOf(CashierOf(*_customer, _cashier)))
    q->Push(_customer);
  else
    engine::Log::Error("Customer \"{}\" has no cashier line to join", _customer->gameObject().name());
  destination = Level(*_customer, GetDestinationPos());
  _customer->MoveToDestination(destination);
  Animate(*_customer, Anim::WalkWithBag);
  engine::Log::Info("CustomerMoveToSendToyZoneState");
}

engine::Routine CustomerMoveToSendToyZoneState::Execute() {
  int32_t place = -1;
  for (glm::vec3 at = At(*_customer); !Arrived(*_customer, at, destination, kArriveDistance); at = At(*_customer)) {
    // The line moves up while the customer walks to its end: head for the place it now has, not the end it was
    // given (that place may be far behind, or past a wall, by the time the ones ahead have paid).
    if (Mechanics::CustomerQueue* q = QueueOf(_cashier.Get())) {
      place = q->GetCustomerIndex(_customer, place);
      if (place >= 0) {
        const glm::vec3 now = Level(at, q->GetQueuePos(place));
        if (glm::length(now - destination) > 0.05f) {
          destination = now;
          _customer->MoveToDestination(destination);
        }
      }
    }
    co_await engine::NextFrame();
  }
}

void CustomerMoveToSendToyZoneState::Exit() {
  Mechanics::Cashier* cashier = _cashier.Get();
  if (!cashier) return;
  const glm::vec3 look = Level(*_customer, cashier->transform().position()) - At(*_customer);
  if (glm::dot(look, look) > 1e-8f) _customer->transform().SetRotation(engine::LookRotation(glm::normalize(look)));
}

// ---- Queue ----

CustomerQueueState::CustomerQueueState(Customer* customer, Mechanics::Cashier* cashier)
    : CustomerState(customer), _cashier(cashier) {
  SetName("CustomerQueueState");
}

void CustomerQueueState::moveToDestination() {
  Mechanics::CustomerQueue* q = QueueOf(_cashier.Get());
  if (!q) return;
  _customer->MoveToDestination(Level(*_customer, q->GetQueuePos(indexinQueue)));
  Animate(*_customer, Anim::WalkWithBag);
}

void CustomerQueueState::Enter() {
  _customer->EnableTransporting(false);
  _customer->StopMoving();
  Animate(*_customer, Anim::Collect);
  engine::Log::Info("CustomerQueueState");
  Mechanics::CustomerQueue* q = QueueOf(CashierOf(*_customer, _cashier));
  firstPos = Level(*_customer, q ? q->GetFirstPos() : At(*_customer));
  indexinQueue = q ? q->GetCustomerIndex(_customer) : 0;
  moveToDestination();
}

engine::Routine CustomerQueueState::Execute() {
  while (true) {
    const glm::vec3 at = At(*_customer);
    if (Within(at, firstPos, kArriveDistance)) co_return;
    Mechanics::CustomerQueue* q = QueueOf(_cashier.Get());
    if (!q) co_return;
    const int32_t place = q->GetCustomerIndex(_customer, indexinQueue);
    if (place == indexinQueue) {
      // Standing at its place it shows Collect already, and showing it again would change nothing: the place
      // need not be measured then (the line asks every frame).
      if (!_customer->Plays(int32_t(Anim::Collect)) && Within(at, q->GetQueuePos(indexinQueue), kArriveDistance))
        Animate(*_customer, Anim::Collect);
    } else {
      indexinQueue = place;
      moveToDestination();
    }
    co_await engine::NextFrame();
  }
}

void CustomerQueueState::Exit() { _customer->EnableTransporting(false); }

// ---- SendToy ----

CustomerSendToyState::CustomerSendToyState(Customer* customer) : CustomerState(customer) {
  SetName("CustomerSendToyState");
}

void CustomerSendToyState::Enter() {
  _customer->EnableTransporting(true);
  _customer->StopMoving();
  Animate(*_customer, Anim::Collect);
  engine::Log::Info("CustomerSendToyState");
}

engine::Routine CustomerSendToyState::Execute() {
  while (_customer->bagHolder && _customer->bagHolder->HasBag()) co_await engine::NextFrame();
}

void CustomerSendToyState::Exit() { _customer->EnableTransporting(false); }

// ---- WaitToPay ----

CustomerWaitToPayState::CustomerWaitToPayState(Customer* customer, Mechanics::Cashier* cashier)
    : CustomerState(customer), _cashier(cashier) {
  SetName("CustomerWaitToPayState");
}

void CustomerWaitToPayState::Enter() {
  CashierOf(*_customer, _cashier);
  _customer->StopMoving();
  Animate(*_customer, Anim::Collect);
  engine::Log::Info("CustomerWaitToPayState");
}

engine::Routine CustomerWaitToPayState::Execute() {
  while (!_customer->isCompletedPayment()) co_await engine::NextFrame();
}

void CustomerWaitToPayState::Exit() {
  _customer->EnableTransporting(false);
  if (Mechanics::CustomerQueue* q = QueueOf(_cashier.Get())) q->Pop();
  if (Mechanics::Cashier* cashier = _cashier.Get()) ++cashier->customersServed;
  _customer->ShowExitEmoji(true);
}

// ---- ExitFromShop ----

CustomerExitFromShopState::CustomerExitFromShopState(Customer* customer) : CustomerState(customer) {
  SetName("CustomerExitFromShopState");
}

void CustomerExitFromShopState::Enter() {
  Shop* shop = _customer->_shop.Get();
  auto* spawner = shop ? dynamic_cast<Mechanics::CustomerSpawner*>(shop->customerSpawner.Get()) : nullptr;
  if (spawner) spawner->RemoveFromList(_customer);
  _customer->EnableTransporting(false);
  const Model::MarketModel* m = _customer->model;
  const glm::vec3 exit = (m && m->CustomerSpawnPoint) ? m->CustomerSpawnPoint->transform().position() : At(*_customer);
  destination = Level(*_customer, exit);
  _customer->MoveToDestination(destination);
  const bool withBag = _customer->bagHolder && _customer->bagHolder->HasBag();
  Animate(*_customer, withBag ? Anim::WalkWithBag : Anim::ExitWitoutBag);
  engine::Log::Info("CustomerExitFromShopState");
}

engine::Routine CustomerExitFromShopState::Execute() {
  while (!Arrived(*_customer, At(*_customer), destination, kLeaveDistance)) co_await engine::NextFrame();
  _customer->EnableTransporting(false);
  Shop* shop = _customer->_shop.Get();
  if (auto* spawner = shop ? dynamic_cast<Mechanics::CustomerSpawner*>(shop->customerSpawner.Get()) : nullptr)
    spawner->Destroy(_customer);
  else
    _customer->world().Destroy(&_customer->gameObject());
}

}  // namespace Tovaro::Core

namespace Tovaro::Mechanics {

CustomerStateMachine::~CustomerStateMachine() {
  // Routines first (they point at the states), then the links (they point at the events), then the events.
  _stateMachine.reset();
  links_.clear();
  delete _enterToPaperReciveZoneMachinEvent;
  delete _shopping;
  delete _exitFromShop;
}

void CustomerStateMachine::ConfigureStateMachine() {
  Customer* c = customer.Get();
  if (!c) c = gameObject().GetComponent<Customer>();
  customer = c;
  Shop* shop = c ? c->_shop.Get() : nullptr;
  Cashier* cashier = shop ? shop->cashier.Get() : nullptr;
  _stateMachine = std::make_unique<Core::StateMachine>();
  seen_ = false;  // the old states go now; a new one may take an old one's address
  seenState_ = nullptr;
  seenNamed_ = nullptr;
  _customerIdleState = std::make_unique<Core::CustomerIdleState>(c);
  _customerSendToyState = std::make_unique<Core::CustomerSendToyState>(c);
  _customerRecieveToyState = std::make_unique<Core::CustomerRecieveToyState>(c, this);
  _customerRecieveToyState->SetName("CustomerRecieveToyState");
  _customerMoveToReciveToyZoneState = std::make_unique<Core::CustomerMoveToReciveToyZoneState>(c);
  _customerMoveToSendToyZoneState = std::make_unique<Core::CustomerMoveToSendToyZoneState>(c, cashier);
  _customerWaitToPayState = std::make_unique<Core::CustomerWaitToPayState>(c, cashier);
  _customerExitFromShopState = std::make_unique<Core::CustomerExitFromShopState>(c);
  _customerQueueState = std::make_unique<Core::CustomerQueueState>(c, cashier);

  links_.clear();
  auto link = [this](IState* from, IState* to) {
    links_.push_back(std::make_unique<Core::Link>(to));
    from->AddLink(links_.back().get());
  };
  auto eventLink = [this](IState* from, StateMachinEvent* e, IState* to) {
    links_.push_back(std::make_unique<Core::EventLink>(e, to));
    from->AddLink(links_.back().get());
  };
  link(_customerIdleState.get(), _customerMoveToReciveToyZoneState.get());
  eventLink(_customerMoveToReciveToyZoneState.get(), _enterToPaperReciveZoneMachinEvent, _customerRecieveToyState.get());
  link(_customerMoveToSendToyZoneState.get(), _customerQueueState.get());
  link(_customerQueueState.get(), _customerSendToyState.get());
  link(_customerSendToyState.get(), _customerWaitToPayState.get());
  link(_customerWaitToPayState.get(), _customerExitFromShopState.get());
  eventLink(_customerRecieveToyState.get(), _shopping, _customerMoveToSendToyZoneState.get());
  eventLink(_customerRecieveToyState.get(), _exitFromShop, _customerExitFromShopState.get());
}

void CustomerStateMachine::Shopping() { _shopping->Execute(); }

void CustomerStateMachine::ExitFromShop() {
  _exitFromShop->Execute();
  if (Customer* c = customer.Get()) c->ShowExitEmoji(false);
}

void CustomerStateMachine::Start() {
  ConfigureStateMachine();
  _stateMachine->Run(_customerIdleState.get());
}

void CustomerStateMachine::Update() {
  const IState* s = _stateMachine ? _stateMachine->CurrentState() : nullptr;
  if (seen_ && s == seenState_ && (!seenNamed_ || seenNamed_->Renames() == seenRenames_)) return;
  // A new state, or the same one renamed while it runs.
  seen_ = true;
  seenState_ = s;
  seenNamed_ = dynamic_cast<const Core::AbstractState*>(s);
  if (seenNamed_) {
    seenRenames_ = seenNamed_->Renames();
    if (currentState != seenNamed_->Name()) currentState = seenNamed_->Name();
  } else {
    currentState.clear();
  }
}

void CustomerStateMachine::OnTriggerEnter(engine::Collider& other) {
  if (!_customerMoveToReciveToyZoneState) return;
  // Only the first zone on the chosen zone's own object can be it: any other object is passed over without a look
  // through its components (a customer walks into many triggers on its way).
  const Zone* selected = _customerMoveToReciveToyZoneState->selectedZone.Get();
  if (!selected || &selected->gameObject() != &other.gameObject()) return;
  if (other.gameObject().GetComponent<Zone>() == selected) _enterToPaperReciveZoneMachinEvent->Execute();
}

}  // namespace Tovaro::Mechanics
