/*
 * Runs an animation state machine: a controller describes parameters, states and transitions by
 * name, and an Animator keeps its own values, current state and time over that shared, read-only
 * description. SetController turns the names into indices and enters the default state; the
 * setters then write values, and LateUpdate calls Step, which advances the time, calls the state's
 * behaviours and takes at most one transition. Play, Rebind and transitions all change state
 * through Enter. The flag conditionsChanged_ ties these together: while it is false, a step tests
 * just the transitions that time alone can make hold, or none.
 */
#include "engine/anim/animator.h"

#include <atomic>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

namespace {
const char* TypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "integer";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}
}  // namespace

// ---- AnimatorController ----

AnimatorController& AnimatorController::AddFloat(std::string name, float def) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Float, def, 0, false});
  return *this;
}
AnimatorController& AnimatorController::AddInt(std::string name, int def) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Int, 0.0f, def, false});
  return *this;
}
AnimatorController& AnimatorController::AddBool(std::string name, bool def) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Bool, 0.0f, 0, def});
  return *this;
}
AnimatorController& AnimatorController::AddTrigger(std::string name) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Trigger, 0.0f, 0, false});
  return *this;
}

// The first state added becomes the default, unless a default name is already set. The name is
// copied for that before it is moved into the state.
AnimatorState& AnimatorController::AddState(std::string name, float lengthSeconds, bool loop) {
  if (states_.empty() && defaultState_.empty()) defaultState_ = name;
  AnimatorState& s = states_.emplace_back();
  s.name = std::move(name);
  s.length = lengthSeconds;
  s.loop = loop;
  return s;
}

// An empty `from` means from any state. Names are resolved when an Animator takes the controller,
// so a transition may be added before the states it names.
AnimatorTransition& AnimatorController::AddTransition(std::string from, std::string to) {
  AnimatorTransition& t = transitions_.emplace_back();
  t.from = std::move(from);
  t.to = std::move(to);
  return t;
}

// ---- Animator ----

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  static std::atomic<uint64_t> bindings{0};  // worlds may live on several threads
  // A new number on each call makes parameter ids cached under an earlier controller look their
  // index up again.
  binding_ = bindings.fetch_add(1, std::memory_order_relaxed) + 1;
  controller_ = std::move(controller);
  values_.clear();
  states_.clear();
  stateSpeedParam_.clear();
  transitions_.clear();
  anyStateTransitions_.clear();
  transitionsFrom_.clear();
  timedAnyState_.clear();
  timedFrom_.clear();
  behaviours_.clear();
  restful_.clear();
  defaultState_ = current_ = -1;
  timeInState_ = 0.0f;
  // Without a controller the tables stay empty and current_ is -1: Step does nothing, getters
  // return zero or false, and setters log a warning.
  if (!controller_) return;
  const AnimatorController& c = *controller_;
  // The first state of that name wins, or -1 if there is none.
  auto stateIndex = [&](std::string_view name) {
    for (size_t i = 0; i < c.states().size(); ++i)
      if (c.states()[i].name == name) return int(i);
    return -1;
  };
  for (const AnimatorState& s : c.states()) {
    int p = -1;
    if (!s.speedParameter.empty()) {
      p = FindParameter(s.speedParameter);
      // A missing or non-float speed parameter is logged and dropped; the state then plays at its
      // own speed times the animator's.
      if (p < 0 || c.parameters()[p].type != AnimatorParameterType::Float) {
        Log::Error("Animator controller '{}': state '{}' has no float parameter '{}' for its speed", c.name(),
                   s.name, s.speedParameter);
        p = -1;
      }
    }
    // Points into the controller, which controller_ keeps alive. states_, stateSpeedParam_ and
    // behaviours_ get one entry per state, in the same order, so one index serves all three.
    states_.push_back(&s);
    stateSpeedParam_.push_back(p);
    auto& list = behaviours_.emplace_back();
    // The state holds factories, so this animator gets behaviour instances of its own; an empty
    // factory or a null result is skipped.
    for (auto& make : s.behaviours)
      if (auto b = make ? make() : nullptr) list.push_back(std::move(b));
  }
  for (const AnimatorTransition& t : c.transitions()) {
    Transition r{t.from.empty() ? -1 : stateIndex(t.from), stateIndex(t.to), {}, t.hasExitTime, t.exitTime,
                 t.canTransitionToSelf};
    bool ok = r.to >= 0 && (t.from.empty() || r.from >= 0);
    if (!ok) {
      Log::Error("Animator controller '{}': transition '{}' -> '{}' names a missing state", c.name(),
                 t.from.empty() ? "(any state)" : t.from, t.to);
      continue;
    }
    for (const AnimatorCondition& cond : t.conditions) {
      const int p = FindParameter(cond.parameter);
      if (p < 0) {
        Log::Error("Animator controller '{}': transition '{}' -> '{}' tests a missing parameter '{}'", c.name(),
                   t.from.empty() ? "(any state)" : t.from, t.to, cond.parameter);
        // The whole transition is dropped, not just this condition: with one test fewer it would
        // hold when it was not meant to.
        ok = false;
        break;
      }
      const AnimatorParameterType type = c.parameters()[p].type;
      // The threshold is a float, so for an integer parameter a rounded copy is kept for the
      // equality tests. With 2.6, Equals holds at 3, while Greater still compares with 2.6 and so
      // holds from 3 up.
      r.conditions.push_back({p, cond.mode, cond.threshold, type,
                              type == AnimatorParameterType::Int ? int(std::lround(cond.threshold)) : 0});
    }
    if (ok) transitions_.push_back(std::move(r));
  }
  transitionsFrom_.resize(c.states().size());
  timedFrom_.resize(c.states().size());
  // The lists hold indices in the order the transitions were added, which is their priority. One
  // with an exit time goes into both the full list and the timed list.
  for (size_t i = 0; i < transitions_.size(); ++i) {
    const Transition& t = transitions_[i];
    (t.from < 0 ? anyStateTransitions_ : transitionsFrom_[t.from]).push_back(int(i));
    if (t.hasExitTime) (t.from < 0 ? timedAnyState_ : timedFrom_[t.from]).push_back(int(i));
  }
  // A timed transition from any state concerns every state, so a single one leaves no state
  // restful.
  for (size_t i = 0; i < c.states().size(); ++i)
    restful_.push_back(behaviours_[i].empty() && timedAnyState_.empty() && timedFrom_[i].empty());
  defaultState_ = stateIndex(c.defaultState());
  if (defaultState_ < 0 && !c.states().empty()) {
    Log::Error("Animator controller '{}': default state '{}' does not exist; using '{}'", c.name(),
               c.defaultState(), c.states().front().name);
    defaultState_ = 0;
  }
  // Comes last because entering the default state calls its behaviours with this animator, and
  // they may use any of the tables built above.
  Rebind();
}

const std::vector<AnimatorParameter>& Animator::parameters() const {
  static const std::vector<AnimatorParameter> none;
  return controller_ ? controller_->parameters() : none;
}

int Animator::FindParameter(std::string_view name) const {
  const auto& ps = parameters();
  for (size_t i = 0; i < ps.size(); ++i)
    if (ps[i].name == name) return int(i);
  return -1;
}

void Animator::Warn(std::string_view name, std::string_view problem) const {
  // The key is the name alone, so a second, different problem with the same name is not logged.
  if (warned_.count(name)) return;  // once per name: callers set parameters every frame
  warned_.emplace(name);
  Log::Warning("Animator on '{}': {} '{}'", gameObject().name(), problem, name);
}

// The index of a parameter of that type, or -1 (logged once).
int Animator::Param(std::string_view name, AnimatorParameterType type, const char* op) const {
  const int i = FindParameter(name);
  if (i < 0) {
    Warn(name, "no parameter named");
    return -1;
  }
  if (parameters()[i].type != type) {
    Warn(name, fmt::format("{} used on the {} parameter", op, TypeName(parameters()[i].type)));
    return -1;
  }
  return i;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (int i = Param(name, AnimatorParameterType::Float, "SetFloat"); i >= 0)
    Change(values_[i].f, value);
}
void Animator::SetInteger(std::string_view name, int value) {
  if (int i = Param(name, AnimatorParameterType::Int, "SetInteger"); i >= 0)
    Change(values_[i].i, value);
}
// Looks the name up just once per controller, then writes by index. While the id is current,
// neither name nor type is checked again, so keep one id for one float parameter. A failed lookup
// is not cached as final: the next call tries again.
void Animator::SetFloat(AnimatorParameterId& id, std::string_view name, float value) {
  if (id.binding != binding_ || id.index < 0) id = {binding_, Param(name, AnimatorParameterType::Float, "SetFloat")};
  if (id.index >= 0) Change(values_[id.index].f, value);
}
void Animator::SetInteger(AnimatorParameterId& id, std::string_view name, int value) {
  if (id.binding != binding_ || id.index < 0) id = {binding_, Param(name, AnimatorParameterType::Int, "SetInteger")};
  if (id.index >= 0) Change(values_[id.index].i, value);
}
// Fills the id without logging, for parameters a controller may lack. It leaves -1 if the name is
// missing or of another type; check that before using a setter, which would look it up again and
// warn.
void Animator::FindQuietly(AnimatorParameterId& id, std::string_view name, AnimatorParameterType type) const {
  const int i = FindParameter(name);
  id = {binding_, i >= 0 && parameters()[size_t(i)].type == type ? i : -1};
}
void Animator::SetBool(std::string_view name, bool value) {
  if (int i = Param(name, AnimatorParameterType::Bool, "SetBool"); i >= 0)
    Change(values_[i].b, value);
}
// A trigger shares the bool slot. It stays set until a transition that tests it is taken,
// ResetTrigger clears it or Rebind restores the defaults.
void Animator::SetTrigger(std::string_view name) {
  if (int i = Param(name, AnimatorParameterType::Trigger, "SetTrigger"); i >= 0)
    Change(values_[i].b, true);
}
void Animator::ResetTrigger(std::string_view name) {
  if (int i = Param(name, AnimatorParameterType::Trigger, "ResetTrigger");
      i >= 0)
    Change(values_[i].b, false);
}
float Animator::GetFloat(std::string_view name) const {
  const int i = Param(name, AnimatorParameterType::Float, "GetFloat");
  return i >= 0 ? values_[i].f : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
  const int i = Param(name, AnimatorParameterType::Int, "GetInteger");
  return i >= 0 ? values_[i].i : 0;
}
bool Animator::GetBool(std::string_view name) const {
  const int i = Param(name, AnimatorParameterType::Bool, "GetBool");
  return i >= 0 && values_[i].b;
}
// Unlike GetBool, a missing name or another type gives false without a warning.
bool Animator::IsTriggerSet(std::string_view name) const {
  const int i = FindParameter(name);
  return i >= 0 && parameters()[i].type == AnimatorParameterType::Trigger && values_[i].b;
}
bool Animator::HasTrigger(std::string_view name) const {
  const int i = FindParameter(name);
  return i >= 0 && parameters()[i].type == AnimatorParameterType::Trigger;
}
bool Animator::HasParameter(std::string_view name) const { return FindParameter(name) >= 0; }

// State seconds per game second. The two speeds are clamped at zero but the parameter is not, so
// it can run time backwards: 1.5 * 2 * -1 gives -3.
float Animator::Rate(int state) const {
  if (!controller_ || state < 0) return 0.0f;
  const AnimatorState& s = *states_[state];
  float r = std::max(s.speed, 0.0f) * std::max(speed, 0.0f);
  if (const int p = stateSpeedParam_[state]; p >= 0) r *= values_[p].f;
  return r;
}

AnimatorStateInfo Animator::GetCurrentStateInfo() const {
  if (!controller_ || current_ < 0) return {};
  return InfoAt(Rate(current_));
}

// Needs a current state. The rate is passed in so that Step can reuse the one it has computed.
AnimatorStateInfo Animator::InfoAt(float rate) const {
  AnimatorStateInfo info;
  const AnimatorState& s = *states_[current_];
  const float magnitude = std::abs(rate);
  info.name = s.name;
  info.speed = rate;
  info.loop = s.loop;
  // The length in game seconds at this rate: 1.2 s at rate 2 or -2 gives 0.6. Near rate zero the
  // unscaled length is reported, which avoids dividing by zero.
  info.length = magnitude > 1e-6f ? std::max(s.length, 0.0f) / magnitude : std::max(s.length, 0.0f);
  info.normalizedTime = NormalizedTime();
  return info;
}

// Not wrapped for loops: 2.5 is halfway through the third pass. timeInState_ already includes the
// rate, so it is divided by the unscaled length. A state without length counts as finished, at 1.
float Animator::NormalizedTime() const {
  const float length = states_[current_]->length;
  return length > 0.0f ? timeInState_ / length : 1.0f;
}

bool Animator::IsInState(std::string_view name) const {
  return controller_ && current_ >= 0 && states_[current_]->name == name;
}

// Exit calls run while current_ is still the old state, enter calls once the new state and its
// time are set. Entering the current state again makes both calls and restarts its time.
void Animator::Enter(int state, float normalizedTime) {
  if (current_ >= 0) {
    const AnimatorStateInfo old = GetCurrentStateInfo();
    for (auto& b : behaviours_[current_]) b->OnStateExit(*this, old);
  }
  current_ = state;
  // The new state's transitions have not been tested yet, so the next step must test them in full.
  conditionsChanged_ = true;
  timeInState_ = std::max(normalizedTime, 0.0f) * std::max(states_[state]->length, 0.0f);
  const AnimatorStateInfo now = GetCurrentStateInfo();
  for (auto& b : behaviours_[state]) b->OnStateEnter(*this, now);
}

// Jumps at once, inside the call, testing no conditions and leaving parameters and set triggers as
// they are.
void Animator::Play(std::string_view state, float normalizedTime) {
  if (!controller_) {
    Warn(state, "Play without a controller:");
    return;
  }
  const auto& ss = controller_->states();
  for (size_t i = 0; i < ss.size(); ++i) {
    if (ss[i].name == state) {
      Enter(int(i), normalizedTime);
      return;
    }
  }
  Warn(state, "no state named");
}

void Animator::Rebind() {
  if (!controller_) return;
  values_.clear();
  // Only a bool takes its default into the shared slot, so triggers start unset.
  for (const AnimatorParameter& p : controller_->parameters())
    values_.push_back({p.defaultFloat, p.defaultInt, p.type == AnimatorParameterType::Bool && p.defaultBool});
  // With no current state, Enter makes no OnStateExit call for the state being dropped.
  current_ = -1;
  timeInState_ = 0.0f;
  conditionsChanged_ = true;
  if (defaultState_ >= 0) Enter(defaultState_, 0.0f);
}

bool Animator::Holds(const Transition& t) const {
  // Blocks re-entry only for transitions from any state; without it, one whose conditions stay
  // true would restart its own target at each full test. A transition written from a state to
  // itself is not blocked.
  if (t.from < 0 && t.to == current_ && !t.toSelf) return false;
  // The small tolerance lets a time that rounding left just under the exit time count as reached.
  // As loops are not wrapped, an exit time of 0.75 still holds at 1.1.
  if (t.hasExitTime && NormalizedTime() + 1e-6f < t.exitTime) return false;
  // All conditions must hold; a transition without conditions passes here.
  for (const Condition& c : t.conditions) {
    const Value& v = values_[c.parameter];
    const AnimatorParameterType type = c.type;
    const float num = type == AnimatorParameterType::Int ? float(v.i) : v.f;
    bool ok = false;
    switch (c.mode) {
      case ConditionMode::If: ok = v.b; break;
      case ConditionMode::IfNot: ok = !v.b; break;
      case ConditionMode::Greater: ok = num > c.threshold; break;
      case ConditionMode::Less: ok = num < c.threshold; break;
      case ConditionMode::Equals: ok = type == AnimatorParameterType::Int ? v.i == c.intThreshold
                                                                           : num == c.threshold; break;
      case ConditionMode::NotEqual: ok = type == AnimatorParameterType::Int ? v.i != c.intThreshold
                                                                             : num != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::Step(float dt) {
  if (!controller_ || current_ < 0) return;
  const float rate = Rate(current_);
  // Time advances before the early return below, so a restful state still moves on for Pose and
  // the state info.
  timeInState_ += std::max(dt, 0.0f) * rate;
  // Nothing a transition tests changed since a step found none holding, and the state has no behaviours to call
  // and no transition that time alone can make hold: the step below would call and take nothing (most animators
  // of a shop, most frames).
  if (!conditionsChanged_ && restful_[size_t(current_)]) return;
  CallAndTest(rate);
}

// Not inlined into Step: many steps end before it (about two in five in a full shop), and those need none of the
// registers this part saves.
[[gnu::noinline]] void Animator::CallAndTest(float rate) {
  if (const int state = current_; !behaviours_[state].empty()) {
    const AnimatorStateInfo info = InfoAt(rate);
    for (auto& b : behaviours_[state]) {
      b->OnStateUpdate(*this, info);
      if (current_ != state) return;  // a behaviour jumped elsewhere
    }
  }
  auto take = [&](const Transition& t) {
    // Triggers are used up before Enter, so a behaviour that sets one again in OnStateEnter keeps
    // it for the next step. Triggers that only other transitions test stay set.
    for (const Condition& c : t.conditions)
      if (c.type == AnimatorParameterType::Trigger) Change(values_[c.parameter].b, false);
    Enter(t.to, 0.0f);
  };
  // Nothing changed since a step that found no transition holding but the time in the state: only those with
  // an exit time can hold now. Tested in the same order, so the first that holds is the one a full test finds.
  const bool timedOnly = !conditionsChanged_;
  // Read after the behaviours ran, so their changes count in this step, and cleared before the
  // tests, so that the Enter of a transition taken below can set it again.
  conditionsChanged_ = false;
  // Transitions from any state come before the current state's own, and the first that holds ends
  // the step. A chain from one state through a second to a third therefore needs two steps.
  for (const int i : timedOnly ? timedAnyState_ : anyStateTransitions_)
    if (Holds(transitions_[i])) return take(transitions_[i]);
  for (const int i : timedOnly ? timedFrom_[current_] : transitionsFrom_[current_])
    if (Holds(transitions_[i])) return take(transitions_[i]);
}

PoseInfo Animator::Pose() const {
  const AnimatorStateInfo info = GetCurrentStateInfo();
  PoseInfo p;
  p.state = info.name;
  p.normalizedTime = info.normalizedTime;
  // In state seconds, already scaled by the rate, not game seconds since entry.
  p.timeInState = timeInState_;
  p.speed = info.speed;
  p.loop = info.loop;
  return p;
}

void Animator::OnEnable() {
  // Enabling normally resets parameters and returns to the default state. With keepStateOnDisable
  // both survive, unless no state has been entered yet.
  if (!keepStateOnDisable || current_ < 0) Rebind();
}

void Animator::LateUpdate() { Step(gameObject().world().clock().deltaTime); }

}  // namespace engine
