#pragma once
// Small state machines for customers and workers. A state has an entry action, a body that runs as a routine over
// several frames, and an exit action, plus an ordered list of outgoing links. Once the body has finished, a loop
// that runs one pass per frame asks the links in order whether to leave; the first that says yes names the next
// state. A Link always says yes; an EventLink says yes once its StateMachinEvent has been raised while the link
// was enabled.
//
// Order of one transition (all within one loop pass): the old state's Exit, the old state's links disabled, the
// new state's Enter, the first part of the new body (up to its first suspension), the new state's links enabled.
// While a body runs, links are not asked. At most one transition per pass. Links only answer: asking one changes
// nothing, so the machine may ask a state's links more than once a frame (it does while it waits for one to say
// yes without resuming its loop).
//
// Every routine runs on the RoutineHost. Ownership: the machine's owner keeps the states, links and events alive
// for the machine's lifetime; the machine only points at them. Destroying the machine stops its routines (without
// calling any state), so its routines never outlive it. A link and the event it is bound to forget each other when
// either is destroyed; an owner that shares one event between links destroys the links first.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/simulation.h"

class ILink;

class IState {
 public:
  virtual ~IState() = default;
  virtual void Enter() = 0;
  // The state's body.
  virtual engine::Routine Execute() = 0;
  virtual void Exit() = 0;
  virtual void AddLink(ILink* link) = 0;
  virtual void RemoveLink(ILink* link) = 0;
  virtual void RemoveAllLinks() = 0;
  virtual bool ValidateLinks(IState*& nextState) = 0;
  virtual void EnableLinks() = 0;
  virtual void DisableLinks() = 0;
};

class ILink {
 public:
  virtual ~ILink() = default;
  virtual bool Validate(IState*& nextState) = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
};

namespace Tovaro::Core {
class EventLink;
}

namespace Tovaro::Mechanics {

// Raised by its owner calling Execute() directly (it is never scheduled and tells no subscribers); it feeds the
// EventLink that last enabled itself with it. Owners take these with Simulation::New<StateMachinEvent>() and keep
// (and finally delete) them themselves.
class StateMachinEvent : public Core::Simulation::Event<StateMachinEvent> {
 public:
  ~StateMachinEvent() override;
  Core::EventLink* eventLink = nullptr;
  void Execute() override;
};

}  // namespace Tovaro::Mechanics

namespace Tovaro::Core {

class AbstractState : public IState {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string name) {
    name_ = std::move(name);
    ++renames_;
  }
  // Moves with every SetName: a reader that copied the name can tell whether its copy still holds.
  uint64_t Renames() const { return renames_; }

  void Enter() override {}
  void Exit() override {}
  // Appends unless already there.
  void AddLink(ILink* link) override;
  void RemoveLink(ILink* link) override;
  void RemoveAllLinks() override;
  // The first link (in order) that validates decides; false with no next state when none does.
  bool ValidateLinks(IState*& nextState) override;
  void EnableLinks() override;
  void DisableLinks() override;

 protected:
  std::vector<ILink*> m_Links;

 private:
  std::string name_;
  uint64_t renames_ = 0;
};

// A state whose body waits one frame, then calls the callback.
class State : public AbstractState {
 public:
  explicit State(std::function<void()> onExecute) : m_OnExecute(std::move(onExecute)) {}
  engine::Routine Execute() override;

 private:
  static engine::Routine Body(State* self);
  std::function<void()> m_OnExecute;
};

// Always leads to its state.
class Link : public ILink {
 public:
  explicit Link(IState* nextState) : m_NextState(nextState) {}
  bool Validate(IState*& nextState) override {
    nextState = m_NextState;
    return true;
  }
  void Enable() override {}
  void Disable() override {}

 private:
  IState* m_NextState;
};

// Leads to its state once its event was raised while the link was enabled. Enable binds the event to this link and
// forgets any earlier raise; Disable forgets it too (the event stays bound); Validate does not.
class EventLink : public ILink {
 public:
  EventLink(Mechanics::StateMachinEvent* stateMachinEvent, IState* nextState)
      : m_NextState(nextState), _stateMachinEvent(stateMachinEvent) {}
  ~EventLink() override;
  bool Validate(IState*& nextState) override;
  // Throws std::logic_error when the link has no event.
  void Enable() override;
  void Disable() override { m_EventRaised = false; }
  void OnEventRaised() { m_EventRaised = true; }
  bool EventRaised() const { return m_EventRaised; }

 private:
  friend class Mechanics::StateMachinEvent;
  IState* m_NextState;
  Mechanics::StateMachinEvent* _stateMachinEvent;
  bool m_EventRaised = false;
};

class StateMachine {
 public:
  StateMachine() = default;
  virtual ~StateMachine();
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  IState* CurrentState() const { return currentState_; }

  // Leaves the current state at once if its body is running (Skip), then enters `state` and starts its body:
  // on return, the new Enter and the first part of its body have run. Throws std::invalid_argument naming
  // "state" when given none.
  virtual void SetCurrentState(IState* state);
  virtual void Run(IState* state);
  // Starts the transition loop unless it runs already; its first pass runs at once.
  virtual void Run();
  // Stops the current body (running the state's Exit) and the loop; nothing when the loop is not running.
  void Stop();
  // Ends the current state at once: stops its body and runs its Exit. Throws std::logic_error
  // ("CurrentState is null!") when there is no state.
  void Skip();
  // True while the transition loop runs (a loop ended by an error no longer counts, and Run starts a new one).
  bool IsRunning() const;

 protected:
  virtual engine::Routine Loop();
  engine::Routine Play();

 private:
  // Stops whatever still runs, without calling into the states (they may be gone already).
  void Halt();
  void NoteHost();

  IState* currentState_ = nullptr;
  engine::RoutineHandle m_CurrentPlayRoutine;
  bool m_PlayLock = false;
  engine::RoutineHandle m_LoopRoutine;
  // The host our routines run on: handles mean nothing on another one.
  engine::Ref<engine::Component> host_;
  // The host the loop was started on (the loop runs on its world's scheduler).
  engine::Ref<engine::Component> loopHost_;
};

}  // namespace Tovaro::Core
