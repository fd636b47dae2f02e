// The state machine framework: the order of calls in a transition, one pass per frame, links (Link, EventLink and
// its raise rules), Skip/Stop, errors, and the routine host it runs on.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/routine/routines.h"
#include "engine/scene/scene_object.h"
#include "fixtures/world_fixture.h"
#include "game/core/routine_host.h"
#include "game/core/simulation.h"
#include "game/core/state_machine.h"

namespace {

using Tovaro::Core::AbstractState;
using Tovaro::Core::EventLink;
using Tovaro::Core::Link;
using Tovaro::Core::RoutineHost;
using Tovaro::Core::Simulation;
using Tovaro::Core::State;
using Tovaro::Core::StateMachine;
using Tovaro::Mechanics::StateMachinEvent;

// A state that writes what happens to it; its body lasts `frames` frames (0: it finishes at once).
class Rec : public AbstractState {
 public:
  Rec(std::string name, std::vector<std::string>& journal, int frames)
      : name_(std::move(name)), journal_(journal), frames_(frames) {}
  void Enter() override { Note("enter"); }
  void Exit() override { Note("exit"); }
  engine::Routine Execute() override { return Body(this); }
  void EnableLinks() override {
    Note("links on");
    AbstractState::EnableLinks();
  }
  void DisableLinks() override {
    Note("links off");
    AbstractState::DisableLinks();
  }

 private:
  static engine::Routine Body(Rec* self) {
    self->Note("body");
    for (int i = 0; i < self->frames_; ++i) co_await engine::NextFrame();
    self->Note("done");
  }
  void Note(const char* what) { journal_.push_back(name_ + "." + what); }
  std::string name_;
  std::vector<std::string>& journal_;
  int frames_;
};

class StateMachineTest : public testing_support::WorldTest {
 protected:
  StateMachineTest() { Simulation::ResetForTests(); }
  ~StateMachineTest() override { Simulation::ResetForTests(); }

  // The journal since the last call, joined.
  std::string Take() {
    std::string out;
    for (const auto& s : journal) out += (out.empty() ? "" : ",") + s;
    journal.clear();
    return out;
  }
  static std::unique_ptr<StateMachinEvent> NewEvent() {
    return std::unique_ptr<StateMachinEvent>(Simulation::New<StateMachinEvent>());
  }

  std::vector<std::string> journal;
};

TEST_F(StateMachineTest, ATransitionRunsExitDisableEnterBodyEnableInOrder) {
  Rec a("A", journal, 1), b("B", journal, 2);
  Link toB(&b);
  a.AddLink(&toB);
  a.AddLink(&toB);  // added once only
  StateMachine m;
  m.Run(&a);
  EXPECT_EQ(Take(), "A.enter,A.body");  // Enter and the first part of the body run inside Run
  EXPECT_TRUE(m.IsRunning());
  Frame();  // the body ends; the first loop pass after it leaves through the link
  EXPECT_EQ(Take(), "A.done,A.exit,A.links off,B.enter,B.body,B.links on");
  EXPECT_EQ(m.CurrentState(), &b);
  Frame();
  Frame();
  EXPECT_EQ(Take(), "B.done");  // no links: B stays current for good
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(m.CurrentState(), &b);
}

// With no body running, the loop is not resumed each frame to ask the links: the scheduler asks for it. It must
// still follow, in the first frame's pass, a raise and a link added while it waited, and stay put otherwise.
TEST_F(StateMachineTest, AMachineWaitingOnItsLinksFollowsARaiseOrANewLinkAtTheNextPass) {
  Rec a("A", journal, 0), b("B", journal, 0), d("D", journal, 0);
  auto ev = NewEvent();
  EventLink toB(ev.get(), &b);
  a.AddLink(&toB);
  ev->eventLink = &toB;  // the first state's links are not enabled for it
  StateMachine m;
  m.Run(&a);
  EXPECT_EQ(Take(), "A.enter,A.body,A.done");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(m.CurrentState(), &a);
  ev->Execute();
  EXPECT_EQ(m.CurrentState(), &a) << "taken by the loop's pass, not by the raise";
  Frame();
  EXPECT_EQ(Take(), "A.exit,A.links off,B.enter,B.body,B.done,B.links on");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Take(), "") << "B has no links: it stays";
  Link toD(&d);
  b.AddLink(&toD);
  Frame();
  EXPECT_EQ(Take(), "B.exit,B.links off,D.enter,D.body,D.done,D.links on");
  EXPECT_EQ(m.CurrentState(), &d);
  EXPECT_TRUE(m.IsRunning());
  m.Stop();
  EXPECT_FALSE(m.IsRunning());
  d.AddLink(&toB);
  Frame();
  EXPECT_EQ(m.CurrentState(), &d) << "a stopped machine follows no link";
}

TEST_F(StateMachineTest, OneTransitionPerFrameAndTheFirstYesWins) {
  Rec a("A", journal, 0), b("B", journal, 0), c("C", journal, 0);
  auto ev = NewEvent();
  Link toB(&b), toA(&a);
  EventLink toC(ev.get(), &c);
  a.AddLink(&toB);
  a.AddLink(&toC);
  b.AddLink(&toA);
  ev->eventLink = &toC;
  ev->Execute();  // would lead to C, but the Link before it decides
  StateMachine m;
  m.Run(&a);  // the first pass runs at once: A's body is already over
  EXPECT_EQ(Take(), "A.enter,A.body,A.done,A.exit,A.links off,B.enter,B.body,B.done,B.links on");
  Frame();
  EXPECT_EQ(Take(), "B.exit,B.links off,A.enter,A.body,A.done,A.links on");
  Frame();
  EXPECT_EQ(m.CurrentState(), &b);
  EXPECT_EQ(Take(), "A.exit,A.links off,B.enter,B.body,B.done,B.links on");
}

TEST_F(StateMachineTest, EventLinkRaiseRules) {
  Rec a("A", journal, 0), b("B", journal, 3), c("C", journal, 0);
  auto ev = NewEvent();
  Link toB(&b);
  EventLink toC(ev.get(), &c);
  a.AddLink(&toB);
  b.AddLink(&toC);
  // Raised before B is entered: entering B enables the link, which forgets the raise.
  toC.Enable();
  toC.Disable();
  ev->Execute();
  EXPECT_TRUE(toC.EventRaised());
  StateMachine m;
  m.Run(&a);
  EXPECT_EQ(m.CurrentState(), &b);
  EXPECT_FALSE(toC.EventRaised());
  Take();
  Frame();
  // Raised while B's body still runs: remembered, and taken once the body is over.
  ev->Execute();
  Frame();
  EXPECT_EQ(m.CurrentState(), &b);
  Frame();  // B's body ends (after this frame's loop pass)
  EXPECT_EQ(Take(), "B.done");
  EXPECT_EQ(m.CurrentState(), &b);
  Frame();
  EXPECT_EQ(m.CurrentState(), &c);
  EXPECT_EQ(Take(), "B.exit,B.links off,C.enter,C.body,C.done,C.links on");
  EXPECT_FALSE(toC.EventRaised());  // Disable forgot it
  // An event that feeds no link does nothing.
  auto loose = NewEvent();
  loose->Execute();
}

TEST_F(StateMachineTest, TheFirstStatesLinksAreNotEnabledForIt) {
  Rec a("A", journal, 0), c("C", journal, 0);
  auto ev = NewEvent();
  EventLink toC(ev.get(), &c);
  a.AddLink(&toC);
  StateMachine m;
  m.Run(&a);
  ev->Execute();  // the event was never bound to the link
  Frames(3);
  EXPECT_EQ(m.CurrentState(), &a);
}

TEST_F(StateMachineTest, SwitchingDuringABodyStopsItAndExitsFirst) {
  Rec a("A", journal, 5), b("B", journal, 1);
  StateMachine m;
  m.Run(&a);
  Frame();
  Take();
  m.SetCurrentState(&b);
  EXPECT_EQ(Take(), "A.exit,B.enter,B.body");
  Frames(6);
  EXPECT_EQ(Take(), "B.done");  // A's body never finished
}

TEST_F(StateMachineTest, RunAgainSwitchesButStartsNoSecondLoop) {
  Rec a("A", journal, 0), b("B", journal, 0);
  Link toA(&a), toB(&b);
  a.AddLink(&toB);
  b.AddLink(&toA);
  StateMachine m;
  m.Run(&a);
  const size_t routines = world.routines().Count();
  m.Run(&b);  // B is current and not exited yet: nothing is entered, and the loop runs already
  EXPECT_EQ(world.routines().Count(), routines);
  Take();
  Frame();
  EXPECT_EQ(Take(), "B.exit,B.links off,A.enter,A.body,A.done,A.links on");  // one transition, not two
}

TEST_F(StateMachineTest, StopAndSkip) {
  StateMachine idle;
  idle.Stop();  // never run: nothing
  EXPECT_THROW(idle.Skip(), std::logic_error);
  try {
    idle.Skip();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "CurrentState is null!");
  }
  EXPECT_THROW(idle.SetCurrentState(nullptr), std::invalid_argument);

  Rec a("A", journal, 4), b("B", journal, 0);
  Link toB(&b);
  a.AddLink(&toB);
  StateMachine m;
  m.Run(&a);
  Take();
  m.Stop();
  EXPECT_EQ(Take(), "A.exit");
  EXPECT_FALSE(m.IsRunning());
  Frames(8);
  EXPECT_EQ(Take(), "");  // neither the body nor the loop goes on
  m.Skip();               // no body running: nothing
  EXPECT_EQ(Take(), "");
}

TEST_F(StateMachineTest, ALinkToNothingEndsTheLoopAndRunStartsANewOne) {
  Rec a("A", journal, 1), b("B", journal, 0);
  Link broken(nullptr);
  a.AddLink(&broken);
  StateMachine m;
  engine::LogCapture log;
  m.Run(&a);
  EXPECT_TRUE(m.IsRunning());
  Frame();  // the body ends and the loop's pass fails on the missing state
  EXPECT_TRUE(log.Contains("Parameter 'state'", engine::LogLevel::Error));
  EXPECT_EQ(m.CurrentState(), &a);
  EXPECT_FALSE(m.IsRunning());
  a.RemoveAllLinks();
  Link toB(&b);
  a.AddLink(&toB);
  m.Run();
  EXPECT_TRUE(m.IsRunning());
  Frame();
  EXPECT_EQ(m.CurrentState(), &b);
}

// A body that fails has ended: the machine must go on to its links rather than wait for it forever.
TEST_F(StateMachineTest, ABodyThatFailsEndsItsStateAndTheLinksDecide) {
  State failing([] { throw std::runtime_error("the body broke"); });
  Rec b("B", journal, 0);
  Link toB(&b);
  failing.AddLink(&toB);
  StateMachine m;
  engine::LogCapture log;
  m.Run(&failing);
  Frame();
  Frame();
  EXPECT_TRUE(log.Contains("the body broke", engine::LogLevel::Error));
  EXPECT_EQ(m.CurrentState(), &b);
  EXPECT_EQ(Take(), "B.enter,B.body,B.done,B.links on");
  EXPECT_TRUE(m.IsRunning());
}

TEST_F(StateMachineTest, CallbackStateWaitsAFrame) {
  int calls = 0;
  State s([&calls] { ++calls; });
  StateMachine m;
  m.Run(&s);
  EXPECT_EQ(calls, 0);
  Frame();
  EXPECT_EQ(calls, 1);
  Frames(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(StateMachineTest, EnablingAnEventLinkWithoutAnEventIsAnError) {
  Rec c("C", journal, 0);
  EventLink bad(nullptr, &c);
  EXPECT_THROW(bad.Enable(), std::logic_error);
}

TEST_F(StateMachineTest, DestroyingAMachineEndsItsRoutines) {
  Rec a("A", journal, 3);
  {
    StateMachine m;
    m.Run(&a);
  }
  Take();
  Frames(5);  // nothing resumes into the machine that is gone
  EXPECT_EQ(Take(), "");
}

TEST_F(StateMachineTest, AMachineDestroyedWhileAnotherWorldIsCurrentStillEndsItsRoutines) {
  Rec a("A", journal, 3);
  engine::World other;
  {
    StateMachine m;
    m.Run(&a);
    other.MakeCurrent();
  }  // the machine dies while the other world is current
  world.MakeCurrent();
  Take();
  Frames(5);
  EXPECT_EQ(Take(), "");
}

TEST_F(StateMachineTest, RoutineHostIsHiddenSurvivesScenesAndComesBack) {
  EXPECT_EQ(RoutineHost::Existing(), nullptr);
  engine::RoutineHandle none;
  RoutineHost::StopRoutine(none);  // an unset handle is ignored (and makes no host)
  EXPECT_EQ(RoutineHost::Existing(), nullptr);
  auto& host = RoutineHost::Instance();
  EXPECT_TRUE(host.gameObject().hidden());
  EXPECT_EQ(host.gameObject().name(), "RoutineHost");
  engine::Scenes::Register("empty", [](engine::World&) {});
  world.LoadScene("empty");
  EXPECT_EQ(RoutineHost::Existing(), &host);
  world.DestroyImmediate(&host.gameObject());
  EXPECT_EQ(RoutineHost::Existing(), nullptr);
  EXPECT_NE(&RoutineHost::Instance(), nullptr);
}

// Counts the frames it has seen, one a frame, until stopped.
engine::Routine CountFrames(int* n) {
  for (;;) {
    ++*n;
    co_await engine::NextFrame();
  }
}

TEST_F(StateMachineTest, EachWorldKeepsItsOwnRoutineHostAndRoutines) {
  int here = 0, there = 0;
  RoutineHost::StartRoutine(CountFrames(&here));
  auto* ours = RoutineHost::Existing();
  ASSERT_NE(ours, nullptr);
  {
    engine::World other;
    other.MakeCurrent();
    EXPECT_EQ(RoutineHost::Existing(), nullptr);  // the first world's host is not this world's
    RoutineHost::StartRoutine(CountFrames(&there));
    auto* theirs = RoutineHost::Existing();
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, ours);
    EXPECT_EQ(&theirs->world(), &other);
    for (int i = 0; i < 3; ++i) other.Step(kDt);
    EXPECT_EQ(there, 4);
    EXPECT_EQ(here, 1);  // stepping the other world leaves ours alone

    world.MakeCurrent();
    EXPECT_EQ(RoutineHost::Existing(), ours);
    Frames(2);
    EXPECT_EQ(here, 3);
    EXPECT_EQ(there, 4);
  }  // the other world dies with its host and routines; ours runs on
  Frames(2);
  EXPECT_EQ(here, 5);
  EXPECT_EQ(there, 4);
  EXPECT_EQ(RoutineHost::Existing(), ours);
}

}  // namespace
