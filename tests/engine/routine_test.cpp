// Routine semantics: eager start, waits and their frames, nesting, stop by handle, end on deactivate/destroy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/routine/routine.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"

using engine::Component;
using engine::NextFrame;
using engine::Routine;
using engine::RoutineHandle;
using engine::WaitEnded;
using engine::WaitRoutine;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

struct Host : Component {
  std::vector<std::string>* log = nullptr;
  void Update() override {
    if (log) log->push_back("Update");
  }
};

struct RoutineTest : testing_support::WorldTest {
  std::vector<std::string> log;
  Host* host = nullptr;
  RoutineTest() {
    host = world.CreateObject("host")->AddComponent<Host>();
    host->log = &log;
  }
  void Mark(std::string s) { log.push_back(std::move(s)); }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};
using Calls = std::vector<std::string>;

Routine Steps(std::vector<std::string>* log) {
  log->push_back("a");
  co_await NextFrame();
  log->push_back("b");
  co_await NextFrame();
  log->push_back("c");
}

TEST_F(RoutineTest, RunsAtOnceUpToFirstSuspensionThenOneStepPerFrameAfterUpdate) {
  RoutineHandle h = host->StartRoutine(Steps(&log));
  EXPECT_TRUE(h);
  EXPECT_EQ(Take(), (Calls{"a"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"Update", "b"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"Update", "c"}));
  EXPECT_FALSE(world.routines().IsRunning(h));
}

Routine Timed(std::vector<std::string>* log, float secs) {
  co_await WaitSeconds(secs);
  log->push_back("done");
}

TEST_F(RoutineTest, WaitSecondsResumesInFirstFrameAtOrPastTarget) {
  // 0.1 s at 0.05 s a frame: the clock is 0.05, 0.10 -> resumes in frame 2 (clock == target).
  host->StartRoutine(Timed(&log, 0.1f));
  Frame(0.05f);
  EXPECT_EQ(Take(), (Calls{"Update"}));
  Frame(0.05f);
  EXPECT_EQ(Take(), (Calls{"Update", "done"}));
  // A zero wait still waits for the next frame.
  host->StartRoutine(Timed(&log, 0.0f));
  EXPECT_TRUE(Take().empty());
  Frame();
  EXPECT_EQ(Take(), (Calls{"Update", "done"}));
}

TEST_F(RoutineTest, WaitSecondsIsNotThrownOffByFloatSteps) {
  // 50 steps of 0.02f sum to a hair under 1 s; the wait still ends in frame 50, like a 1 s tween.
  host->StartRoutine(Timed(&log, 1.0f));
  Frames(49, 0.02f);
  Take();
  Frame(0.02f);
  EXPECT_EQ(Take(), (Calls{"Update", "done"}));
}

Routine Until(std::vector<std::string>* log, bool* flag) {
  auto ready = [flag] { return *flag; };
  co_await WaitUntil(ready);
  log->push_back("go");
}

TEST_F(RoutineTest, WaitUntilPollsEachFrame) {
  bool flag = false;
  host->StartRoutine(Until(&log, &flag));
  Frames(3);
  EXPECT_EQ(Take(), (Calls{"Update", "Update", "Update"}));
  flag = true;
  Frame();
  EXPECT_EQ(Take(), (Calls{"Update", "go"}));
}

Routine Child(std::vector<std::string>* log, int frames) {
  log->push_back("child-begin");
  for (int i = 0; i < frames; ++i) co_await NextFrame();
  log->push_back("child-end");
}
Routine Parent(std::vector<std::string>* log, int frames) {
  log->push_back("parent-begin");
  co_await Child(log, frames);
  log->push_back("parent-after");
  co_await NextFrame();
  log->push_back("parent-end");
}

TEST_F(RoutineTest, NestedRoutineContinuesParentInTheSameFrame) {
  host->StartRoutine(Parent(&log, 1));
  EXPECT_EQ(Take(), (Calls{"parent-begin", "child-begin"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"Update", "child-end", "parent-after"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"Update", "parent-end"}));
}

TEST_F(RoutineTest, NestedRoutineThatFinishesAtOnceDoesNotSuspend) {
  host->StartRoutine(Parent(&log, 0));
  EXPECT_EQ(Take(), (Calls{"parent-begin", "child-begin", "child-end", "parent-after"}));
}

Routine Nothing() { co_return; }
Routine LongChain(int* count, int n) {
  // A long run of children that end at once must not deepen the stack.
  for (int i = 0; i < n; ++i) {
    co_await Nothing();
    ++*count;
  }
}

TEST_F(RoutineTest, LongChainOfInstantChildren) {
  int count = 0;
  host->StartRoutine(LongChain(&count, 200000));
  EXPECT_EQ(count, 200000);
}

TEST_F(RoutineTest, WaitRoutineWaitsForAnotherAndIsAbandonedWhenItStops) {
  RoutineHandle body = host->StartRoutine(Child(&log, 2));
  auto waiter = [](std::vector<std::string>* log, RoutineHandle target) -> Routine {
    co_await WaitRoutine(target);
    log->push_back("waiter-go");
  };
  RoutineHandle w = host->StartRoutine(waiter(&log, body));
  Take();
  Frames(2);
  EXPECT_EQ(Take(), (Calls{"Update", "Update", "child-end", "waiter-go"}));
  EXPECT_FALSE(world.routines().IsRunning(w));

  body = host->StartRoutine(Child(&log, 2));
  w = host->StartRoutine(waiter(&log, body));
  host->StopRoutine(body);
  EXPECT_FALSE(body);  // the caller's handle is cleared
  EXPECT_FALSE(world.routines().IsRunning(w));
  Frames(3);
  EXPECT_EQ(Take(), (Calls{"child-begin", "Update", "Update", "Update"}));
}

// WaitEnded must resume in exactly the frame a routine that asks IsRunning once a frame at the same place in the
// scan would go on in, however the target ends, and whether the target is stepped before or after the waiter. Two
// more wait for the same target, one before it in the scan and one after (the target tells one of its waiters
// when it ends; every other one must go on all the same).
TEST_F(RoutineTest, WaitEndedGoesOnInTheFrameAPollingLoopWould) {
  enum class End { Finishes, StoppedBetweenFrames, StopsItselfMidStep, Throws, NoTarget };
  struct Case {
    const char* name;
    End end;
    bool targetFirst;  // started before the waiters, so stepped before them in each frame
    uint64_t expectedFrame;  // the frame the waiters go on in
  };
  const Case cases[] = {
      {"finishes, stepped first", End::Finishes, true, 3},
      {"finishes, stepped last", End::Finishes, false, 4},
      {"stopped between frames", End::StoppedBetweenFrames, true, 3},
      {"stops itself mid-step, stepped first", End::StopsItselfMidStep, true, 2},
      {"stops itself mid-step, stepped last", End::StopsItselfMidStep, false, 3},
      {"throws", End::Throws, false, 3},
      {"no target", End::NoTarget, true, 2},
  };
  // Frames are counted from 1 (the first Step). Finishes in frame 3; throws or stops itself in frame 2; or is
  // stopped between frames 2 and 3.
  auto target = [](End end, Component* host, RoutineHandle* self) -> Routine {
    for (int i = 0; i < 2; ++i) co_await NextFrame();
    if (end == End::Throws) throw std::runtime_error("target fails");
    if (end == End::StopsItselfMidStep) host->StopRoutine(*self);
    if (end == End::StoppedBetweenFrames || end == End::StopsItselfMidStep)
      for (;;) co_await NextFrame();
    co_await NextFrame();
  };
  // The handle is read after a first frame, when the target has been started in either order.
  auto waiter = [](bool viaEnded, engine::World* w, const RoutineHandle* h, uint64_t* wentOnIn) -> Routine {
    co_await NextFrame();
    if (viaEnded) {
      co_await WaitEnded(*h);
    } else {
      do co_await NextFrame();
      while (w->routines().IsRunning(*h));
    }
    *wentOnIn = w->clock().frameCount;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WorldRig rig;
    Host* h = rig.world.CreateObject("host")->AddComponent<Host>();
    RoutineHandle t, kept;
    uint64_t ended = 0, polled = 0, endedToo = 0, endedLast = 0;
    auto startTarget = [&] {
      if (c.end == End::NoTarget) return;
      t = h->StartRoutine(target(c.end, h, &t));
      kept = t;  // StopRoutine clears the handle it is given
    };
    if (c.targetFirst) startTarget();
    h->StartRoutine(waiter(true, &rig.world, &kept, &ended));
    h->StartRoutine(waiter(false, &rig.world, &kept, &polled));
    h->StartRoutine(waiter(true, &rig.world, &kept, &endedToo));
    if (!c.targetFirst) startTarget();
    h->StartRoutine(waiter(true, &rig.world, &kept, &endedLast));
    engine::LogCapture cap;
    for (int frame = 1; frame <= 6; ++frame) {
      rig.Frame();
      if (frame == 2 && c.end == End::StoppedBetweenFrames) h->StopRoutine(t);
    }
    EXPECT_EQ(ended, c.expectedFrame);
    EXPECT_EQ(polled, c.expectedFrame);
    EXPECT_EQ(endedToo, c.expectedFrame);
    // Stepped after the target, it sees an end in the target's own step within the same frame.
    EXPECT_EQ(endedLast, c.expectedFrame - (c.targetFirst ? 0 : 1));
    EXPECT_EQ(rig.world.routines().Count(), 0u);
  }
}

// A routine that waits for another's end is told by that end, not by a look every frame: whoever waited before it
// (and left, or went on to wait for something else) must not keep it from being told, and an end it no longer
// waits for must not wake it.
TEST_F(RoutineTest, AWaiterIsToldOfTheEndItWaitsForWhoeverWaitedBefore) {
  auto forever = []() -> Routine {
    for (;;) co_await NextFrame();
  };
  auto wait = [](RoutineHandle first, RoutineHandle second, engine::World* w, uint64_t* firstIn,
                 uint64_t* secondIn) -> Routine {
    co_await WaitEnded(first);
    *firstIn = w->clock().frameCount;
    co_await WaitEnded(second);
    *secondIn = w->clock().frameCount;
  };
  RoutineHandle a = host->StartRoutine(forever()), b = host->StartRoutine(forever());
  RoutineHandle aCopy = a, bCopy = b;
  uint64_t leaverIn = 0, unused = 0, movedOnA = 0, movedOnB = 0, laterA = 0, laterB = 0;
  // The first to wait for b leaves before b ends.
  RoutineHandle leaver = host->StartRoutine(wait(b, b, &world, &leaverIn, &unused));
  Frames(1);
  host->StopRoutine(leaver);
  // This one waits for a, then for b; the last one waits for b only, from after a's end.
  host->StartRoutine(wait(a, b, &world, &movedOnA, &movedOnB));
  Frames(1);
  host->StopRoutine(aCopy);  // between frames: both go on in the next one
  host->StartRoutine(wait(b, b, &world, &laterA, &laterB));
  Frames(1);
  EXPECT_EQ(movedOnA, world.clock().frameCount);
  EXPECT_EQ(movedOnB, 0u);
  Frames(2);
  EXPECT_EQ(movedOnB, 0u) << "b still runs";
  EXPECT_EQ(laterA, 0u);
  host->StopRoutine(bCopy);
  Frames(1);
  EXPECT_EQ(movedOnB, world.clock().frameCount);
  EXPECT_EQ(laterA, world.clock().frameCount);
  EXPECT_EQ(laterB, 0u) << "a wait resumes no earlier than the next frame";
  Frames(1);
  EXPECT_EQ(laterB, world.clock().frameCount) << "a target that has ended is gone: the wait is over";
  EXPECT_EQ(leaverIn, 0u);
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(RoutineTest, AWaiterOfABodyStoppedMidStepThatThenEndsIsAbandoned) {
  // A state machine's shape: `current` is the body being waited for, and each waiter clears it when its body is
  // done. The first body hands over to a second one (stopping itself) and then simply ends: its waiter must never
  // continue, or it would clear the second body's handle.
  struct Machine {
    Component* host;
    std::vector<std::string>* log;
    RoutineHandle current;
    static Routine Waiter(Machine* m, RoutineHandle body, std::string name) {
      co_await WaitRoutine(body);
      m->log->push_back(name + " continues");
      m->current = {};
    }
    static Routine LongBody() {
      for (;;) co_await NextFrame();
    }
    static Routine HandingOverBody(Machine* m) {
      co_await NextFrame();
      m->host->StopRoutine(m->current);
      m->current = m->host->StartRoutine(LongBody());
      m->host->StartRoutine(Waiter(m, m->current, "second waiter"));
      m->log->push_back("first body ends");
    }
  };
  Machine m{host, &log, {}};
  m.current = host->StartRoutine(Machine::HandingOverBody(&m));
  RoutineHandle firstWaiter = host->StartRoutine(Machine::Waiter(&m, m.current, "first waiter"));
  Take();
  Frames(3);
  EXPECT_EQ(Take(), (Calls{"Update", "first body ends", "Update", "Update"}));
  EXPECT_FALSE(world.routines().IsRunning(firstWaiter));
  ASSERT_TRUE(m.current);
  EXPECT_TRUE(world.routines().IsRunning(m.current));
  host->StopAllRoutines();
}

TEST_F(RoutineTest, StopByHandleAndStopAll) {
  RoutineHandle h = host->StartRoutine(Steps(&log));
  host->StartRoutine(Timed(&log, 0.01f));
  host->StopRoutine(h);
  RoutineHandle empty;
  host->StopRoutine(empty);  // ignored
  Frame();
  EXPECT_EQ(Take(), (Calls{"a", "Update", "done"}));
  host->StartRoutine(Steps(&log));
  host->StartRoutine(Parent(&log, 5));
  host->StopAllRoutines();
  EXPECT_EQ(world.routines().Count(), 0u);
}

Routine StopsItself(std::vector<std::string>* log, Component* c, RoutineHandle* self) {
  log->push_back("before");
  c->StopRoutine(*self);
  log->push_back("runs on to the next suspension");
  co_await NextFrame();
  log->push_back("never");
}

TEST_F(RoutineTest, StoppingTakesEffectBetweenSteps) {
  RoutineHandle self;
  auto r = [](std::vector<std::string>* l, Component* c, RoutineHandle* s) -> Routine {
    // Wait a frame so that `self` is set before the routine stops itself.
    co_await NextFrame();
    co_await StopsItself(l, c, s);
  };
  self = host->StartRoutine(r(&log, host, &self));
  Frames(3);
  EXPECT_EQ(Take(), (Calls{"Update", "before", "runs on to the next suspension", "Update", "Update"}));
}

TEST_F(RoutineTest, EndsWhenTheObjectIsSwitchedOffButNotWhenOnlyTheComponentIs) {
  host->StartRoutine(Steps(&log));
  host->SetEnabled(false);
  Frame();
  EXPECT_EQ(Take(), (Calls{"a", "b"}));
  host->SetEnabled(true);
  host->gameObject().SetActive(false);
  host->gameObject().SetActive(true);
  Frames(2);
  EXPECT_EQ(Take(), (Calls{"Update", "Update"}));
  engine::LogCapture cap;
  host->gameObject().SetActive(false);
  EXPECT_FALSE(host->StartRoutine(Steps(&log)));  // an inactive host starts nothing
  EXPECT_TRUE(cap.Contains("inactive", engine::LogLevel::Error));
  EXPECT_TRUE(Take().empty());
}

TEST_F(RoutineTest, EndsWhenTheHostIsDestroyedAndFreesTheFrame) {
  struct Tracker {
    int* alive;
    explicit Tracker(int* a) : alive(a) { ++*alive; }
    ~Tracker() { --*alive; }
  };
  int alive = 0;
  auto r = [](int* a) -> Routine {
    Tracker t(a);
    while (true) co_await NextFrame();
  };
  host->StartRoutine(r(&alive));
  EXPECT_EQ(alive, 1);
  world.Destroy(&host->gameObject());
  Frame();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(RoutineTest, AnEscapingExceptionIsLoggedAndEndsTheRoutine) {
  auto r = []() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("boom");
  };
  engine::LogCapture cap;
  host->StartRoutine(r());
  Frame();
  EXPECT_TRUE(cap.Contains("boom", engine::LogLevel::Error));
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(RoutineTest, StartedFromInsideAnotherRoutineRunsAtOnce) {
  auto outer = [](std::vector<std::string>* log, Component* c) -> Routine {
    log->push_back("outer-1");
    c->StartRoutine(Steps(log));
    log->push_back("outer-2");
    co_return;
  };
  host->StartRoutine(outer(&log, host));
  EXPECT_EQ(Take(), (Calls{"outer-1", "a", "outer-2"}));
}

TEST_F(RoutineTest, DelayedCallRunsOnceUnlessCancelledOrSwitchedOff) {
  int calls = 0;
  host->Invoke("Ping", 0.1f, [&] { ++calls; });
  EXPECT_TRUE(host->IsInvoking("Ping"));
  RunFor(0.2f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(host->IsInvoking("Ping"));
  host->Invoke("Ping", 0.1f, [&] { ++calls; });
  host->CancelInvoke("Ping");
  host->Invoke("Other", 0.1f, [&] { ++calls; });
  host->gameObject().SetActive(false);
  host->gameObject().SetActive(true);
  RunFor(0.2f);
  EXPECT_EQ(calls, 1);
}

TEST_F(RoutineTest, HiddenHostSurvivesSceneSwitch) {
  engine::Scenes::Register("s", [](engine::World&) {});
  engine::Component& h = world.HiddenHost();
  h.StartRoutine(Steps(&log));
  world.LoadScene("s");
  Frame();
  EXPECT_EQ(&world.HiddenHost(), &h);
  EXPECT_EQ(Take(), (Calls{"a", "b"}));
}

// A routine whose body tears its own host down at once (teardown code, a scene switch outside a frame) runs on to
// its next suspension and must then end without touching the freed host.
Routine DestroysItsHost(engine::World* w, engine::SceneObject* o, std::vector<std::string>* log) {
  w->DestroyImmediate(o);
  log->push_back("host gone");
  co_await NextFrame();
  log->push_back("never");
}

TEST_F(RoutineTest, EndsCleanlyWhenItsBodyDestroysTheHostAtOnce) {
  host->StartRoutine(DestroysItsHost(&world, &host->gameObject(), &log));
  host = nullptr;
  EXPECT_EQ(Take(), (Calls{"host gone"}));
  EXPECT_EQ(world.routines().Count(), 0u);
  Frame();
  EXPECT_TRUE(Take().empty());
}

Routine ThrowingWait(std::vector<std::string>* log) {
  log->push_back("child");
  auto fails = []() -> bool { throw std::runtime_error("bad condition"); };
  co_await WaitUntil(fails);
  log->push_back("never");
}
Routine WaitsOnThrowingChild(std::vector<std::string>* log) {
  co_await ThrowingWait(log);
  log->push_back("parent never");
}

TEST_F(RoutineTest, AFailingWaitConditionEndsTheChildAndItsParent) {
  engine::LogCapture cap;
  host->StartRoutine(WaitsOnThrowingChild(&log));
  Frame();
  EXPECT_TRUE(cap.Contains("bad condition", engine::LogLevel::Error));
  EXPECT_EQ(Take(), (Calls{"child", "Update"}));
  // The parent is not left waiting forever for a child that is gone.
  EXPECT_EQ(world.routines().Count(), 0u);
}

Routine WaitsOnSwitchOff(engine::SceneObject* o, std::vector<std::string>* log) {
  // The condition switches the routine's own host off: the routine ends, but not while its condition runs.
  auto switchOff = [o, log]() -> bool {
    o->SetActive(false);
    log->push_back("checked");
    return true;
  };
  co_await WaitUntil(switchOff);
  log->push_back("never");
}

TEST_F(RoutineTest, AConditionThatEndsItsOwnRoutineFinishesFirst) {
  host->StartRoutine(WaitsOnSwitchOff(&host->gameObject(), &log));
  Frame();
  EXPECT_EQ(Take(), (Calls{"Update", "checked"}));
  EXPECT_EQ(world.routines().Count(), 0u);
}

}  // namespace

namespace {
Routine WaitsFrames(int frames, int* finished) {
  for (int i = 0; i < frames; ++i) co_await NextFrame();
  ++*finished;
}

// Thousands of routines started, stopped and finishing in a mixed order, so that the scheduler's table of live
// routines grows, wraps and closes gaps many times: every handle reads as running exactly while its routine lives,
// and a handle of one that ended never reads as running again, whatever was started after it.
TEST_F(RoutineTest, EveryHandleReadsAsRunningExactlyWhileItsRoutineLives) {
  struct Started {
    RoutineHandle handle;
    int endsAfter;  // frames from now; -1: stopped
  };
  std::vector<Started> started;
  int finished = 0, expectedFinished = 0;
  uint32_t seed = 7;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int frame = 0; frame < 120; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    for (int i = 0, n = int(rnd(60)); i < n; ++i) {
      const int frames = int(rnd(40));
      const RoutineHandle h = host->StartRoutine(WaitsFrames(frames, &finished));
      if (frames == 0) {
        EXPECT_FALSE(h) << "one that ends at once leaves no handle";
        ++expectedFinished;
        continue;
      }
      started.push_back({h, frames});
    }
    for (int i = 0, n = int(rnd(30)); i < n && !started.empty(); ++i) {
      Started& s = started[rnd(uint32_t(started.size()))];
      if (s.endsAfter <= 0) continue;
      RoutineHandle stop = s.handle;  // StopRoutine clears the handle it is given: ours is kept to ask about
      host->StopRoutine(stop);
      s.endsAfter = -1;
    }
    Frame();
    size_t live = 0;
    for (Started& s : started) {
      if (s.endsAfter > 0 && --s.endsAfter == 0) ++expectedFinished;
      ASSERT_EQ(world.routines().IsRunning(s.handle), s.endsAfter > 0) << "routine " << s.handle.id;
      live += s.endsAfter > 0;
    }
    ASSERT_EQ(world.routines().Count(), live);
    ASSERT_EQ(finished, expectedFinished);
  }
}
}  // namespace
