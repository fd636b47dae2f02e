#pragma once
// A small animation state machine authored in code, and the Animator component that runs one per object.
//
// An AnimatorController holds typed parameters (float, int, bool, trigger) with defaults, states (a name, a length
// in seconds, looping or not, a speed and an optional float parameter that multiplies it) and transitions (from a
// state or from any state, to a state, on conditions over parameters, optionally only once the source state's
// normalized time has reached an exit time). Controllers are shared: many animators may run one.
//
// Each LateUpdate the Animator advances the current state by the frame time and then takes the first transition
// whose conditions hold (any-state transitions first, then the current state's, each in the order added); a trigger
// stays set until a transition uses it or it is reset. At most one transition is taken per step. Switching the
// object off and on again starts over from the default state and the default parameter values, unless
// keepStateOnDisable is set.
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/pose.h"
#include "engine/scene/component.h"

namespace engine {

class Animator;

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0.0f;
  int defaultInt = 0;
  bool defaultBool = false;
};

// Where a parameter sits in the animator it was looked up on, for a caller that sets the same parameter every
// frame (see the setters that take one): it stays good until that animator takes a controller again. Start with
// a default one; the setter fills it in.
struct AnimatorParameterId {
  uint64_t binding = 0;  // the animator's controller binding it was found under (0: none yet)
  int index = -1;        // into the animator's parameters; -1: not looked up, missing or of another type
};

enum class ConditionMode : uint8_t {
  If,        // bool or trigger is set
  IfNot,     // bool is clear
  Greater,   // float or int > threshold
  Less,      // float or int < threshold
  Equals,    // int == threshold
  NotEqual,  // int != threshold
};

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0.0f;
};

struct AnimatorStateInfo {
  std::string_view name;
  float length = 0.0f;          // seconds one pass takes at the current playback rate
  float normalizedTime = 0.0f;  // 1.0 per completed pass, growing past 1
  float speed = 1.0f;           // current playback rate
  bool loop = true;
};

// Code run by the animator on the state it is attached to (one instance per animator, made when the controller is
// set): entering, every step while in it (after the time advanced), and leaving.
class AnimatorStateBehaviour {
 public:
  virtual ~AnimatorStateBehaviour() = default;
  virtual void OnStateEnter(Animator&, const AnimatorStateInfo&) {}
  virtual void OnStateUpdate(Animator&, const AnimatorStateInfo&) {}
  virtual void OnStateExit(Animator&, const AnimatorStateInfo&) {}
};
using AnimatorStateBehaviourFactory = std::function<std::unique_ptr<AnimatorStateBehaviour>()>;

struct AnimatorState {
  std::string name;
  float length = 1.0f;  // seconds per pass at speed 1, >= 0 (0: done at once)
  bool loop = true;
  float speed = 1.0f;   // rate multiplier, >= 0
  std::string speedParameter;  // a float parameter that multiplies speed ("" = none)
  std::vector<AnimatorStateBehaviourFactory> behaviours;

  template <class B>
  AnimatorState& AddBehaviour(std::function<void(B&)> setup = {}) {
    behaviours.push_back([setup] {
      auto b = std::make_unique<B>();
      if (setup) setup(*b);
      return b;
    });
    return *this;
  }
};

struct AnimatorTransition {
  std::string from;  // source state; "" = any state
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.0f;  // normalized time of the source state, >= 0
  bool canTransitionToSelf = false;  // any-state transitions: may re-enter the state already playing

  AnimatorTransition& When(std::string parameter, ConditionMode mode, float threshold = 0.0f) {
    conditions.push_back({std::move(parameter), mode, threshold});
    return *this;
  }
  AnimatorTransition& ExitTime(float normalized) {
    hasExitTime = true;
    exitTime = normalized;
    return *this;
  }
};

class AnimatorController {
 public:
  explicit AnimatorController(std::string name = "Animator") : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  AnimatorController& AddFloat(std::string name, float def = 0.0f);
  AnimatorController& AddInt(std::string name, int def = 0);
  AnimatorController& AddBool(std::string name, bool def = false);
  AnimatorController& AddTrigger(std::string name);
  // The first state added is the default one unless SetDefaultState names another. References stay valid.
  AnimatorState& AddState(std::string name, float lengthSeconds, bool loop = true);
  AnimatorTransition& AddTransition(std::string from, std::string to);
  AnimatorTransition& AddAnyStateTransition(std::string to) { return AddTransition("", std::move(to)); }
  void SetDefaultState(std::string name) { defaultState_ = std::move(name); }

  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  const std::deque<AnimatorState>& states() const { return states_; }
  const std::deque<AnimatorTransition>& transitions() const { return transitions_; }
  const std::string& defaultState() const { return defaultState_; }

 private:
  std::string name_;
  std::vector<AnimatorParameter> parameters_;
  std::deque<AnimatorState> states_;
  std::deque<AnimatorTransition> transitions_;
  std::string defaultState_;
};

class Animator : public Component, public IPoseSource {
 public:
  float speed = 1.0f;  // playback multiplier for every state, >= 0
  bool keepStateOnDisable = false;

  // Checks the controller's references (bad ones are logged with the controller's name and skipped) and starts
  // its default state with default parameters.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* controller() const { return controller_.get(); }

  // Parameters by name. An unknown name or a wrong type is logged once per name and otherwise ignored (getters
  // return 0 / false).
  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);
  void SetTrigger(std::string_view name);
  // The same as the setters above, with `id` keeping the parameter's place between calls: the name is searched
  // only the first time and after the controller changed. Unknown names and wrong types are logged the same way.
  void SetFloat(AnimatorParameterId& id, std::string_view name, float value);
  void SetInteger(AnimatorParameterId& id, std::string_view name, int value);
  // Whether an integer parameter of that name holds `value`: never logs (false for a missing name or type).
  bool IntegerIs(AnimatorParameterId& id, std::string_view name, int value) {
    if (id.binding != binding_ || id.index < 0) FindQuietly(id, name, AnimatorParameterType::Int);
    return id.index >= 0 && values_[size_t(id.index)].i == value;
  }
  void ResetTrigger(std::string_view name);
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  bool IsTriggerSet(std::string_view name) const;
  // The controller has a trigger parameter of that name (set or not).
  bool HasTrigger(std::string_view name) const;
  bool HasParameter(std::string_view name) const;
  const std::vector<AnimatorParameter>& parameters() const;

  AnimatorStateInfo GetCurrentStateInfo() const;
  // Seconds one pass of the current state takes at its current rate (0 without a controller).
  float GetCurrentStateLength() const { return GetCurrentStateInfo().length; }
  bool IsInState(std::string_view name) const;
  // Jumps to a state (unknown names are logged and ignored).
  void Play(std::string_view state, float normalizedTime = 0.0f);
  // Back to the default state and the default parameter values.
  void Rebind();
  // Advances by dt seconds and takes at most one transition. LateUpdate calls it with the frame time.
  void Step(float dt);

  PoseInfo Pose() const override;

  void OnEnable() override;
  void LateUpdate() override;

 private:
  struct Value {
    float f = 0.0f;
    int i = 0;
    bool b = false;
  };
  struct Condition {
    int parameter;
    ConditionMode mode;
    float threshold;
    AnimatorParameterType type;  // the parameter's, looked up once
    int intThreshold;            // the threshold rounded, for Equals and NotEqual on an int
  };
  struct Transition {
    int from;  // -1: any state
    int to;
    std::vector<Condition> conditions;
    bool hasExitTime;
    float exitTime;
    bool toSelf;
  };
  int FindParameter(std::string_view name) const;
  // Fills in `id` for this binding: the parameter's index when it has that type, else -1. Never logs.
  void FindQuietly(AnimatorParameterId& id, std::string_view name, AnimatorParameterType type) const;
  int Param(std::string_view name, AnimatorParameterType type, const char* op) const;
  void Warn(std::string_view name, std::string_view problem) const;
  float Rate(int state) const;
  // The current state's info for a rate already worked out (Rate(current_)).
  AnimatorStateInfo InfoAt(float rate) const;
  float NormalizedTime() const;
  bool Holds(const Transition& t) const;
  // The rest of a step once the time advanced at `rate`: the state's behaviours, then the transitions.
  void CallAndTest(float rate);
  void Enter(int state, float normalizedTime);

  std::shared_ptr<const AnimatorController> controller_;
  // Names the controller binding: taken anew (unique in the process) by every SetController, so that an
  // AnimatorParameterId from an earlier binding or from another animator never matches. 0 until the first.
  uint64_t binding_ = 0;
  std::vector<Value> values_;
  // Per state: the controller's state (a deque indexes slowly for a call made per animator per frame) and the
  // index of its speed parameter or -1.
  std::vector<const AnimatorState*> states_;
  std::vector<int> stateSpeedParam_;
  std::vector<Transition> transitions_;
  // Indices into transitions_, in the order added: the any-state ones, and per state those that leave it (the
  // step tests only these, not every transition of the controller twice).
  std::vector<int> anyStateTransitions_;
  std::vector<std::vector<int>> transitionsFrom_;
  // The same lists cut to the transitions with an exit time: all a step tests when nothing but the time changed.
  std::vector<int> timedAnyState_;
  std::vector<std::vector<int>> timedFrom_;
  std::vector<std::vector<std::unique_ptr<AnimatorStateBehaviour>>> behaviours_;  // per state
  // Per state: it has no behaviours and no transition with an exit time can leave it (timedAnyState_ and its
  // timedFrom_ are empty), so that once its conditions were tested, a step until the next change only adds the time.
  std::vector<char> restful_;
  int defaultState_ = -1;
  int current_ = -1;
  float timeInState_ = 0.0f;  // state seconds (rate applied)
  // A parameter or the state changed since the last step tested the transitions (and found none holding).
  bool conditionsChanged_ = true;
  template <class V>
  void Change(V& slot, V value) {
    // Compared as the conditions compare (callers set the same values every frame); a NaN counts as a change.
    if (!(slot == value)) conditionsChanged_ = true;
    slot = value;
  }
  mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace engine
