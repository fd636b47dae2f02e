// Animator: typed parameters by name (and what a wrong name does), triggers that wait for their transition, the
// length of the current state, integer-driven character states and the pose the renderer reads, exit times, state
// behaviours, restarting on re-enable, and controllers that name missing states or parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"

using namespace engine;

namespace {

// A dialog's graph: hidden until "show", a 0.5 s show animation, then shown until "hide", a 0.25 s hide.
std::shared_ptr<AnimatorController> DialogController() {
  auto c = std::make_shared<AnimatorController>("Dialog");
  c->AddTrigger("show").AddTrigger("hide").AddFloat("Blend", 0.5f);
  c->AddState("Hidden", 1.0f);
  c->AddState("Show", 0.5f, false);
  c->AddState("Shown", 2.0f);
  c->AddState("Hide", 0.25f, false);
  c->AddTransition("Hidden", "Show").When("show", ConditionMode::If);
  c->AddTransition("Show", "Shown").ExitTime(1.0f);
  c->AddTransition("Shown", "Hide").When("hide", ConditionMode::If);
  return c;
}

// A character's graph: an integer "State" picks the pose from any state; "Speed" scales the walk cycles.
std::shared_ptr<AnimatorController> CharacterController() {
  auto c = std::make_shared<AnimatorController>("Character");
  c->AddInt("State").AddFloat("Speed", 1.0f);
  const char* names[] = {"Idle", "Walk", "Collect", "WalkWithBag"};
  for (int i = 0; i < 4; ++i) {
    AnimatorState& s = c->AddState(names[i], i % 2 ? 0.8f : 2.0f);
    if (i % 2) s.speedParameter = "Speed";
    c->AddAnyStateTransition(names[i]).When("State", ConditionMode::Equals, float(i));
  }
  return c;
}

struct AnimTest : testing_support::WorldTest {
  Animator* Make(std::shared_ptr<AnimatorController> c, const std::string& name = "anim") {
    auto* a = world.CreateObject(name)->AddComponent<Animator>();
    a->SetController(std::move(c));
    return a;
  }
};

TEST_F(AnimTest, ParametersByNameKeepTheirTypesAndBadNamesAreLoggedOnce) {
  LogCapture log;
  Animator* a = Make(DialogController());
  EXPECT_FLOAT_EQ(a->GetFloat("Blend"), 0.5f) << "starts at its default";
  a->SetFloat("Blend", 2.0f);
  EXPECT_FLOAT_EQ(a->GetFloat("Blend"), 2.0f);

  EXPECT_TRUE(a->HasTrigger("show"));
  EXPECT_FALSE(a->HasTrigger("Blend")) << "a float parameter is not a trigger";
  EXPECT_FALSE(a->HasTrigger("missing"));
  EXPECT_TRUE(a->HasParameter("Blend"));

  for (int i = 0; i < 3; ++i) a->SetInteger("State", 1);  // every frame, as a character driver would
  EXPECT_EQ(a->GetInteger("State"), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << "one line per unknown name, not one per call";
  EXPECT_TRUE(log.Contains("no parameter named 'State'"));

  a->SetTrigger("Blend");  // wrong type: ignored
  EXPECT_FLOAT_EQ(a->GetFloat("Blend"), 2.0f);
  EXPECT_TRUE(log.Contains("SetTrigger used on the float parameter 'Blend'"));

  Animator bare;  // no controller: everything reads as zero, nothing crashes
  EXPECT_FALSE(bare.HasTrigger("show"));
  EXPECT_FLOAT_EQ(bare.GetCurrentStateLength(), 0.0f);
}

TEST_F(AnimTest, ATriggerWaitsForItsTransitionAndTheStateLengthFollows) {
  Animator* a = Make(DialogController());
  Frame();
  EXPECT_TRUE(a->IsInState("Hidden"));
  EXPECT_FLOAT_EQ(a->GetCurrentStateLength(), 1.0f);

  a->SetTrigger("hide");  // no transition out of Hidden uses it: it stays set
  a->SetTrigger("show");
  EXPECT_TRUE(a->IsInState("Hidden")) << "transitions are taken in the animator's step, not at once";
  Frame();
  EXPECT_TRUE(a->IsInState("Show"));
  EXPECT_FALSE(a->IsTriggerSet("show")) << "used up by its transition";
  EXPECT_TRUE(a->IsTriggerSet("hide"));
  EXPECT_FLOAT_EQ(a->GetCurrentStateLength(), 0.5f);

  RunFor(0.45f);
  EXPECT_TRUE(a->IsInState("Show"));
  RunFor(0.05f);  // the show animation plays out, then Shown takes the pending hide in its first step
  Frames(2);
  EXPECT_TRUE(a->IsInState("Hide"));
  a->speed = 2.0f;
  EXPECT_FLOAT_EQ(a->GetCurrentStateLength(), 0.125f) << "length in seconds at the current rate";

  // A reset trigger never fires.
  a->Play("Hidden");
  a->SetTrigger("show");
  a->ResetTrigger("show");
  Frames(3);
  EXPECT_TRUE(a->IsInState("Hidden"));
}

TEST_F(AnimTest, AnIntegerPicksTheCharacterPoseAndSpeedScalesTheCycle) {
  Animator* a = Make(CharacterController());
  const IPoseSource* pose = a->gameObject().GetComponent<IPoseSource>();
  ASSERT_NE(pose, nullptr);
  EXPECT_EQ(pose->Pose().state, "Idle");

  const char* expect[] = {"Walk", "WalkWithBag", "Collect", "Idle"};
  const int states[] = {1, 3, 2, 0};
  for (int i = 0; i < 4; ++i) {
    a->SetInteger("State", states[i]);
    Frame();
    EXPECT_EQ(pose->Pose().state, expect[i]);
  }
  a->SetInteger("State", 0);
  Frames(5);
  EXPECT_EQ(pose->Pose().state, "Idle") << "an any-state transition does not restart the state it is in";
  EXPECT_GT(pose->Pose().timeInState, 4.5f / 60.0f);

  a->SetInteger("State", 1);
  a->SetFloat("Speed", 2.0f);
  Frame();  // entered Walk
  RunFor(0.4f);
  EXPECT_NEAR(pose->Pose().normalizedTime, 1.0f, 0.03f) << "0.8 s cycle at double speed: one pass in 0.4 s";
  EXPECT_FLOAT_EQ(pose->Pose().speed, 2.0f);
  RunFor(0.4f);
  EXPECT_NEAR(pose->Pose().normalizedTime, 2.0f, 0.05f) << "normalized time keeps growing while it loops";
}

// A driver that sets the same parameter every frame keeps its place in an AnimatorParameterId. The place must not
// outlive the controller it was found in (another controller may keep that parameter elsewhere, or not at all),
// nor be taken for a place in another animator, and a change set through it moves the state like one by name.
TEST_F(AnimTest, AParameterIdKeepsItsPlaceOnlyForTheControllerItWasFoundIn) {
  LogCapture log;
  Animator* a = Make(CharacterController(), "a");
  Frames(3);  // at rest in Idle: only a change can move it now
  AnimatorParameterId state, speed;
  a->SetInteger(state, "State", 1);
  a->SetFloat(speed, "Speed", 2.0f);
  EXPECT_EQ(a->GetInteger("State"), 1);
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 2.0f);
  Frame();
  EXPECT_TRUE(a->IsInState("Walk")) << "a change through an id is seen by the next step";
  a->SetInteger(state, "State", 2);
  Frame();
  EXPECT_TRUE(a->IsInState("Collect"));

  // The same names at other places: the ids look them up again instead of writing where they used to be.
  auto swapped = std::make_shared<AnimatorController>("Swapped");
  swapped->AddFloat("Speed", 1.0f).AddFloat("Blend", 0.25f).AddInt("State");
  swapped->AddState("Idle", 1.0f);
  swapped->AddState("Walk", 1.0f);
  swapped->AddAnyStateTransition("Walk").When("State", ConditionMode::Equals, 1.0f);
  a->SetController(swapped);
  a->SetInteger(state, "State", 1);
  a->SetFloat(speed, "Speed", 3.0f);
  EXPECT_EQ(a->GetInteger("State"), 1);
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 3.0f);
  EXPECT_FLOAT_EQ(a->GetFloat("Blend"), 0.25f) << "untouched";
  Frame();
  EXPECT_TRUE(a->IsInState("Walk"));

  // One id used on two animators running the same controller: each write lands in its own animator.
  Animator* b = Make(swapped, "b");
  b->SetInteger(state, "State", 1);
  a->SetInteger(state, "State", 0);
  EXPECT_EQ(b->GetInteger("State"), 1);
  EXPECT_EQ(a->GetInteger("State"), 0);

  // A controller without the parameter, or with one of another type: ignored, and said once per name.
  auto bare = std::make_shared<AnimatorController>("Bare");
  bare->AddInt("Speed");
  bare->AddState("Idle", 1.0f);
  a->SetController(bare);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
  for (int i = 0; i < 3; ++i) {
    a->SetInteger(state, "State", 5);
    a->SetFloat(speed, "Speed", 5.0f);
  }
  EXPECT_EQ(a->GetInteger("Speed"), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
  EXPECT_TRUE(log.Contains("no parameter named 'State'"));
  EXPECT_TRUE(log.Contains("SetFloat used on the integer parameter 'Speed'"));

  Animator* none = world.CreateObject("none")->AddComponent<Animator>();  // no controller: nothing to write to
  AnimatorParameterId id;
  none->SetInteger(id, "State", 1);
  EXPECT_EQ(none->GetInteger("State"), 0);
}

// Notes each pass of the middle of a looping state, as a footstep sound behaviour does; keeps its own last time.
struct MidpointRecorder : AnimatorStateBehaviour {
  std::vector<std::string>* log = nullptr;
  float last = -1.0f;
  void Note(Animator& a, const std::string& what) { log->push_back(a.gameObject().name() + " " + what); }
  void OnStateEnter(Animator& a, const AnimatorStateInfo& s) override { Note(a, "enter " + std::string(s.name)); }
  void OnStateUpdate(Animator& a, const AnimatorStateInfo& s) override {
    const float t = std::fmod(s.normalizedTime, 1.0f);
    if (t >= 0.5f && last < 0.5f) Note(a, "step");
    last = t;
  }
  void OnStateExit(Animator& a, const AnimatorStateInfo& s) override { Note(a, "exit " + std::string(s.name)); }
};

TEST_F(AnimTest, StateBehavioursRunPerAnimatorOnEnterEveryStepAndExit) {
  std::vector<std::string> log;
  auto c = std::make_shared<AnimatorController>("Walker");
  c->AddTrigger("stop");
  c->AddState("Walk", 0.5f).AddBehaviour<MidpointRecorder>([&log](MidpointRecorder& r) { r.log = &log; });
  c->AddState("Stand", 1.0f);
  c->AddTransition("Walk", "Stand").When("stop", ConditionMode::If);
  Animator* a = Make(c, "a");
  Animator* b = Make(c, "b");
  RunFor(1.0f);  // two passes of the walk
  a->SetTrigger("stop");
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a enter Walk", "b enter Walk", "a step", "b step", "a step", "b step",
                                           "a exit Walk"}));
  EXPECT_TRUE(b->IsInState("Walk"));
}

TEST_F(AnimTest, ANonLoopingStateMovesOnAtItsExitTime) {
  auto c = std::make_shared<AnimatorController>("Pop");
  c->AddState("Pop", 0.3f, false);
  c->AddState("Rest", 1.0f);
  c->AddTransition("Pop", "Rest").ExitTime(1.0f);
  Animator* a = Make(c);
  RunFor(0.25f);
  EXPECT_TRUE(a->IsInState("Pop"));
  RunFor(0.06f);
  EXPECT_TRUE(a->IsInState("Rest"));
}

TEST_F(AnimTest, SwitchingTheObjectOffAndOnStartsOverUnlessAskedToKeepTheState) {
  Animator* a = Make(DialogController());
  a->SetTrigger("show");
  a->SetFloat("Blend", 3.0f);
  Frame();
  ASSERT_TRUE(a->IsInState("Show"));
  a->gameObject().SetActive(false);
  a->gameObject().SetActive(true);
  EXPECT_TRUE(a->IsInState("Hidden"));
  EXPECT_FLOAT_EQ(a->GetFloat("Blend"), 0.5f);

  a->keepStateOnDisable = true;
  a->SetTrigger("show");
  Frame();
  a->gameObject().SetActive(false);
  a->gameObject().SetActive(true);
  EXPECT_TRUE(a->IsInState("Show"));
}

TEST_F(AnimTest, AControllerNamingMissingStatesOrParametersIsReportedAndTheRestWorks) {
  LogCapture log;
  auto c = std::make_shared<AnimatorController>("Broken");
  c->AddTrigger("go");
  c->AddState("A", 1.0f).speedParameter = "Tempo";
  c->AddState("B", 1.0f);
  c->AddTransition("A", "Nowhere").When("go", ConditionMode::If);
  c->AddTransition("A", "B").When("missing", ConditionMode::If);
  c->AddTransition("A", "B").When("go", ConditionMode::If);
  c->SetDefaultState("Start");
  Animator* a = Make(c);
  EXPECT_TRUE(log.Contains("'Broken': transition 'A' -> 'Nowhere' names a missing state", LogLevel::Error));
  EXPECT_TRUE(log.Contains("'Broken': transition 'A' -> 'B' tests a missing parameter 'missing'", LogLevel::Error));
  EXPECT_TRUE(log.Contains("'Broken': state 'A' has no float parameter 'Tempo'", LogLevel::Error));
  EXPECT_TRUE(log.Contains("default state 'Start' does not exist", LogLevel::Error));
  EXPECT_TRUE(a->IsInState("A"));
  a->SetTrigger("go");
  Frame();
  EXPECT_TRUE(a->IsInState("B"));
}

}  // namespace

namespace {
// Which transition a step takes when several hold: any-state ones first, then those of the state playing, each in
// the order added; those of other states never; an integer compared to a fractional threshold meets it rounded.
TEST_F(AnimTest, AStepTakesTheFirstTransitionThatHoldsInAFixedOrder) {
  auto c = std::make_shared<AnimatorController>("Order");
  c->AddBool("go").AddBool("elsewhere").AddInt("n").AddFloat("f").AddTrigger("t");
  for (const char* s : {"A", "B", "C", "D", "E"}) c->AddState(s, 1.0f);
  c->AddTransition("A", "B").When("go", ConditionMode::If);
  c->AddAnyStateTransition("C").When("n", ConditionMode::Equals, 2.6f);  // 3
  c->AddTransition("A", "D").When("go", ConditionMode::If);
  c->AddTransition("B", "E").When("elsewhere", ConditionMode::If);
  c->AddTransition("A", "E").When("t", ConditionMode::If).When("f", ConditionMode::Equals, 0.5f);
  c->AddTransition("C", "A").When("n", ConditionMode::NotEqual, 3.4f);  // 3
  struct Case {
    const char* name;
    std::function<void(Animator&)> set;
    const char* after;
    bool triggerLeft;
  };
  const std::vector<Case> cases = {
      {"the state's own, first added", [](Animator& a) { a.SetBool("go", true); }, "B", false},
      {"any-state before the state's own", [](Animator& a) { a.SetBool("go", true); a.SetInteger("n", 3); }, "C",
       false},
      {"2.6 is 3 for an integer", [](Animator& a) { a.SetInteger("n", 2); }, "A", false},
      {"another state's transition is not this one's", [](Animator& a) { a.SetBool("elsewhere", true); }, "A", false},
      {"a trigger with a condition that fails stays set",
       [](Animator& a) { a.SetTrigger("t"); a.SetFloat("f", 0.25f); }, "A", true},
      {"both hold: taken, the trigger used up", [](Animator& a) { a.SetTrigger("t"); a.SetFloat("f", 0.5f); }, "E",
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Animator* a = Make(c, k.name);
    ASSERT_TRUE(a->IsInState("A"));
    k.set(*a);
    a->Step(0.01f);
    EXPECT_EQ(std::string(a->GetCurrentStateInfo().name), k.after);
    EXPECT_EQ(a->IsTriggerSet("t"), k.triggerLeft);
  }
  // Back from C only once n is no longer 3 (3.4 rounds to 3).
  Animator* a = Make(c, "back");
  a->SetInteger("n", 3);
  a->Step(0.01f);
  ASSERT_TRUE(a->IsInState("C"));
  a->Step(0.01f);
  EXPECT_TRUE(a->IsInState("C"));
  a->SetInteger("n", 4);
  a->Step(0.01f);
  EXPECT_TRUE(a->IsInState("A"));
}
}  // namespace

namespace {
// Sets "b" on its third update of the state it is on (once per animator).
struct SetsOnThird : AnimatorStateBehaviour {
  int updates = 0;
  void OnStateUpdate(Animator& a, const AnimatorStateInfo&) override {
    if (++updates == 3) a.SetBool("b", true);
  }
};

// A state that sat through steps with nothing holding still leaves on the first step after anything it tests
// changes, however it changed (a setter, a trigger, a behaviour of the state, an any-state condition), and at its
// exit time when only the time moved; setting the values it already has every step changes nothing.
TEST_F(AnimTest, AStateAtRestLeavesOnTheFirstStepAfterAnythingItTestsChanges) {
  auto c = std::make_shared<AnimatorController>("Rest");
  c->AddBool("b").AddTrigger("t").AddFloat("f");
  c->AddState("A", 1.0f).AddBehaviour<SetsOnThird>();
  for (const char* s : {"B", "C", "D", "E"}) c->AddState(s, 1.0f);
  c->AddTransition("A", "B").When("b", ConditionMode::If);
  c->AddTransition("A", "C").When("t", ConditionMode::If);
  c->AddTransition("A", "D").ExitTime(2.0f).When("f", ConditionMode::Greater, 1.0f);
  c->AddAnyStateTransition("E").When("f", ConditionMode::Less, -1.0f);
  struct Case {
    const char* name;
    bool behaviourSets;                  // the state's behaviour is left to set b on its third update
    std::function<void(Animator&)> set;  // after two steps at rest
    const char* after;
  };
  const std::vector<Case> cases = {
      {"a bool", false, [](Animator& a) { a.SetBool("b", true); }, "B"},
      {"a trigger", false, [](Animator& a) { a.SetTrigger("t"); }, "C"},
      {"a behaviour of the state", true, [](Animator&) {}, "B"},
      {"a float for an any-state transition", false, [](Animator& a) { a.SetFloat("f", -2.0f); }, "E"},
      {"only the time, the condition set long before", false, [](Animator& a) { a.SetFloat("f", 2.0f); }, "D"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Animator* a = Make(c, k.name);
    if (!k.behaviourSets) {
      for (int i = 0; i < 3; ++i) a->Step(0.0f);  // the behaviour's one set, spent
      ASSERT_TRUE(a->IsInState("B"));
      a->Play("A");
      a->SetBool("b", false);
    }
    for (int i = 0; i < 2; ++i) a->Step(kDt);
    ASSERT_TRUE(a->IsInState("A"));
    k.set(*a);
    int steps = 0;
    float before = 0.0f;
    while (a->IsInState("A") && steps < 400) {
      before = a->GetCurrentStateInfo().normalizedTime;
      a->SetFloat("f", a->GetFloat("f"));  // the same value every step, as callers do
      a->SetBool("b", a->GetBool("b"));
      a->Step(kDt);
      ++steps;
    }
    EXPECT_EQ(std::string(a->GetCurrentStateInfo().name), k.after);
    if (k.after == std::string("D")) {
      EXPECT_LT(before + 1e-6f, 2.0f) << "not before its exit time";
      EXPECT_GE(before + kDt + 1e-6f, 2.0f) << "on the first step at it";
    } else {
      EXPECT_EQ(steps, 1);
    }
  }
}
}  // namespace

namespace {
// At rest only the transitions with an exit time are tested, and still in the order a full test takes: the
// any-state ones first, then the state's own, each in the order added. Whichever holds first in time is taken; at
// the same time the any-state one wins, as it does when a parameter changed.
TEST_F(AnimTest, AtRestTheTimedTransitionsKeepTheirOrder) {
  struct Case {
    const char* name;
    float anyExit, ownExit;  // normalized times; < 0: no such transition
    const char* after;
  };
  const Case cases[] = {
      {"the any-state one first in time", 1.0f, 2.0f, "Any"},
      {"the state's own first in time", 2.0f, 1.0f, "Own"},
      {"both at once: the any-state one", 1.0f, 1.0f, "Any"},
      {"an any-state one, the state having none of its own", 1.5f, -1.0f, "Any"},
      {"the state's own, with no any-state one", -1.0f, 1.5f, "Own"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = std::make_shared<AnimatorController>(k.name);
    c->AddFloat("f");
    c->AddState("A", 0.5f);
    c->AddState("Any", 1.0f);
    c->AddState("Own", 1.0f);
    c->AddTransition("A", "Any").When("f", ConditionMode::Greater, 5.0f);  // never holds: not timed
    if (k.anyExit >= 0) c->AddAnyStateTransition("Any").ExitTime(k.anyExit);
    if (k.ownExit >= 0) c->AddTransition("A", "Own").ExitTime(k.ownExit);
    Animator* a = Make(c, k.name);
    int steps = 0;
    while (a->IsInState("A") && steps < 200) {
      a->Step(kDt);
      ++steps;
    }
    EXPECT_EQ(std::string(a->GetCurrentStateInfo().name), k.after);
    // Not before the earlier exit time (0.5 s per pass), and on the step that reaches it.
    const float at = (k.anyExit < 0 ? k.ownExit : k.ownExit < 0 ? k.anyExit : std::min(k.anyExit, k.ownExit)) * 0.5f;
    EXPECT_GE(float(steps) * kDt, at - 1e-3f);
    EXPECT_LT(float(steps - 1) * kDt, at - 1e-3f);
  }
}
}  // namespace
