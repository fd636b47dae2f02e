#include "game/core/state_machine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/routine/routines.h"
#include "engine/scene/world.h"
#include "game/core/routine_host.h"

namespace Tovaro::Mechanics {

StateMachinEvent::~StateMachinEvent() {
  if (eventLink && eventLink->_stateMachinEvent == this) eventLink->_stateMachinEvent = nullptr;
}

void StateMachinEvent::Execute() {
  if (eventLink) eventLink->OnEventRaised();
}

}  // namespace Tovaro::Mechanics

namespace Tovaro::Core {

// ---- states and links ----

void AbstractState::AddLink(ILink* link) {
  if (std::find(m_Links.begin(), m_Links.end(), link) == m_Links.end()) m_Links.push_back(link);
}

void AbstractState::RemoveLink(ILink* link) { std::erase(m_Links, link); }

void AbstractState::RemoveAllLinks() { m_Links.clear(); }

bool AbstractState::ValidateLinks(IState*& nextState) {
  for (ILink* link : m_Links) {
    IState* next = nullptr;
    if (link->Validate(next)) {
      nextState = next;
      return true;
    }
  }
  nextState = nullptr;
  return false;
}

void AbstractState::EnableLinks() {
  for (ILink* link : m_Links) link->Enable();
}

void AbstractState::DisableLinks() {
  for (ILink* link : m_Links) link->Disable();
}

engine::Routine State::Body(State* self) {
  co_await engine::NextFrame();
  if (self->m_OnExecute) self->m_OnExecute();
}

engine::Routine State::Execute() { return Body(this); }

EventLink::~EventLink() {
  if (_stateMachinEvent && _stateMachinEvent->eventLink == this) _stateMachinEvent->eventLink = nullptr;
}

bool EventLink::Validate(IState*& nextState) {
  if (m_EventRaised) {
    nextState = m_NextState;
    return true;
  }
  nextState = nullptr;
  return false;
}

void EventLink::Enable() {
  if (!_stateMachinEvent) throw std::logic_error("EventLink cannot be enabled: it has no StateMachinEvent");
  _stateMachinEvent->eventLink = this;
  m_EventRaised = false;
}

// ---- the machine ----

StateMachine::~StateMachine() { Halt(); }

void StateMachine::NoteHost() { host_ = engine::Ref<engine::Component>(&RoutineHost::Instance()); }

void StateMachine::Halt() {
  // Stopped on the host they run on, whichever world is current: left running, they would resume into a machine
  // that is gone.
  engine::Component* host = host_.Get();
  if (!host) return;  // the host (or its world) is gone, and our routines with it
  host->StopRoutine(m_CurrentPlayRoutine);
  host->StopRoutine(m_LoopRoutine);
}

bool StateMachine::IsRunning() const {
  if (!m_LoopRoutine) return false;
  engine::Component* host = host_.Get();
  return host && host->world().routines().IsRunning(m_LoopRoutine);
}

void StateMachine::SetCurrentState(IState* state) {
  if (!state) throw std::invalid_argument("Value cannot be null. (Parameter 'state')");
  if (currentState_ && m_CurrentPlayRoutine) Skip();
  currentState_ = state;
  NoteHost();
  RoutineHost::StartRoutine(Play());
}

void StateMachine::Run(IState* state) {
  SetCurrentState(state);
  Run();
}

void StateMachine::Run() {
  if (IsRunning()) return;
  NoteHost();
  loopHost_ = host_;
  m_LoopRoutine = RoutineHost::StartRoutine(Loop());
}

void StateMachine::Stop() {
  if (!IsRunning()) return;
  if (currentState_ && m_CurrentPlayRoutine) Skip();
  RoutineHost::StopRoutine(m_LoopRoutine);
}

void StateMachine::Skip() {
  if (!currentState_) throw std::logic_error("CurrentState is null!");
  if (!m_CurrentPlayRoutine) return;
  // Stopping the body abandons the Play routine that waits for it.
  RoutineHost::StopRoutine(m_CurrentPlayRoutine);
  currentState_->Exit();
  m_PlayLock = false;
}

engine::Routine StateMachine::Play() {
  if (m_PlayLock) co_return;
  m_PlayLock = true;
  currentState_->Enter();
  m_CurrentPlayRoutine = RoutineHost::StartRoutine(currentState_->Execute());
  co_await engine::WaitRoutine(m_CurrentPlayRoutine);
  m_CurrentPlayRoutine = {};
}

engine::Routine StateMachine::Loop() {
  for (;;) {
    // A body that ended with an error is gone, and the Play routine that waited for it with it, so nothing
    // cleared the handle: the state has finished all the same.
    if (m_CurrentPlayRoutine) {
      engine::Component* host = host_.Get();
      if (!host || !host->world().routines().IsRunning(m_CurrentPlayRoutine)) m_CurrentPlayRoutine = {};
    }
    if (currentState_ && !m_CurrentPlayRoutine) {
      IState* next = nullptr;
      if (currentState_->ValidateLinks(next)) {
        if (m_PlayLock) {
          currentState_->Exit();
          m_PlayLock = false;
        }
        currentState_->DisableLinks();
        SetCurrentState(next);
        currentState_->EnableLinks();
      }
    }
    // While a body runs the pass above does nothing but see that it runs, so the scheduler asks that for us each
    // frame, at this routine's place in the frame, without resuming it. Only when the body runs on our own
    // scheduler: a handle means nothing on another one.
    if (m_CurrentPlayRoutine && host_.Get() && host_.Get() == loopHost_.Get()) {
      co_await engine::WaitEnded(m_CurrentPlayRoutine);
    } else if (!m_CurrentPlayRoutine) {
      // No body runs: until a link says yes (or a state is set from outside, which starts a body) every pass does
      // nothing, so the scheduler asks that each frame at this routine's place, without resuming it. Links only
      // answer (they change nothing when asked), so asking them once more here is the same as the pass asking.
      auto due = [this] {
        IState* next = nullptr;
        return bool(m_CurrentPlayRoutine) || (currentState_ && currentState_->ValidateLinks(next));
      };
      co_await engine::WaitUntil(due);
    } else {
      co_await engine::NextFrame();
    }
  }
}

}  // namespace Tovaro::Core
