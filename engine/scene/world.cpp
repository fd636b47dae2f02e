#include "engine/scene/world.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>

#include "engine/core/diagnostics.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"

namespace engine {

namespace {
World* g_current = nullptr;

std::map<std::string, TemplateBuilder, std::less<>>& TemplateMap() {
  static std::map<std::string, TemplateBuilder, std::less<>> m;
  return m;
}
std::map<std::string, SceneBuilder, std::less<>>& SceneMap() {
  static std::map<std::string, SceneBuilder, std::less<>> m;
  return m;
}

// A game bug in one component's call must not take the frame (or a half-built scene) down with it: the error is
// logged with the object's name and the call, and the frame goes on, as players' builds of engines do.
template <class F>
void GuardedCall(Component* c, const char* call, F&& f) {
  Guarded(call, [c] { return c->name(); }, std::forward<F>(f));
}

// A test of membership by address in what Compact gathered, so that the lists it sweeps are walked as arrays of
// pointers and what they point to stays unread (most frames lose a handful of thousands). Many at once (a scene
// switch) are sorted for a binary search. The test refers to `set`, which must outlive it unchanged.
template <class T>
auto MemberOf(std::vector<T*>& set) {
  constexpr size_t kLinearSearchUpTo = 16;  // entries searched one by one, at most (>= 1)
  const bool sorted = set.size() > kLinearSearchUpTo;
  if (sorted) std::sort(set.begin(), set.end(), std::less<T*>());
  return [&set, sorted](const T* p) {
    return sorted ? std::binary_search(set.begin(), set.end(), p, std::less<const T*>())
                  : std::find(set.begin(), set.end(), p) != set.end();
  };
}

// Hosts routines for code that is not a component; has no behaviour of its own.
class HiddenRoutineHost final : public Component {};
}  // namespace

// ---- registries ----
void Templates::Register(std::string name, TemplateBuilder builder) { TemplateMap()[std::move(name)] = std::move(builder); }
bool Templates::Has(std::string_view name) { return TemplateMap().count(name) != 0; }
const TemplateBuilder* Templates::Find(std::string_view name) {
  auto it = TemplateMap().find(name);
  return it == TemplateMap().end() ? nullptr : &it->second;
}
void Templates::Reset() { TemplateMap().clear(); }

void Scenes::Register(std::string name, SceneBuilder builder) { SceneMap()[std::move(name)] = std::move(builder); }
bool Scenes::Has(std::string_view name) { return SceneMap().count(name) != 0; }
const SceneBuilder* Scenes::Find(std::string_view name) {
  auto it = SceneMap().find(name);
  return it == SceneMap().end() ? nullptr : &it->second;
}
void Scenes::Reset() { SceneMap().clear(); }

// ---- Time ----
float Time::time() { return float(World::Current().clock().time); }
double Time::timeAsDouble() { return World::Current().clock().time; }
float Time::deltaTime() { return World::Current().clock().deltaTime; }
float Time::fixedDeltaTime() { return World::Current().clock().fixedDeltaTime; }
uint64_t Time::frameCount() { return World::Current().clock().frameCount; }
int Time::targetFrameRate() { return World::Current().clock().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { World::Current().clock().targetFrameRate = fps; }

// ---- World ----
World::World() : tweens_(std::make_unique<Tweens>(clock_)) {
  if (!g_current) g_current = this;
}

World::~World() {
  // Tear down like a scene switch that keeps nothing: every object gets its OnDisable/OnDestroy calls.
  inFrame_ = false;
  while (!objects_.empty()) {
    std::vector<SceneObject*> roots = RootObjects();
    if (roots.empty()) {
      for (auto& o : objects_) roots.push_back(o.get());  // hidden ones too
    }
    for (SceneObject* r : roots) DestroyNow(r);
    Compact();
  }
  routines_.StopEverything();
  tweens_.reset();
  // Last, once no component can reach them any more. A module's state holds no other module's state, so the order
  // among them does not matter.
  locals_.clear();
  if (g_current == this) g_current = nullptr;
}

size_t World::NextLocalSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

World& World::Current() {
  if (!g_current) {
    Log::Error("No World is current");
    std::abort();
  }
  return *g_current;
}
World* World::CurrentOrNull() { return g_current; }
void World::MakeCurrent() { g_current = this; }

SceneObject* World::CreateObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject* raw = obj.get();
  raw->serial_ = ++objectsMade_;
  objects_.push_back(std::move(obj));
  if (parent) {
    raw->transform_.parent_ = &parent->gameObject().transform_;
    parent->children_.push_back(&raw->transform_);
    raw->activeInHierarchy_ = parent->gameObject().activeInHierarchy();
    raw->surviveSceneLoad_ = parent->gameObject().surviveSceneLoad_;
  }
  StructureChanged(*raw);
  return raw;
}

SceneObject* World::Instantiate(std::string_view templateName) {
  const TemplateBuilder* b = Templates::Find(templateName);
  if (!b) {
    Log::Error("No template named \"{}\"", templateName);
    return nullptr;
  }
  BuildScope scope(*this);
  return (*b)(*this);
}

SceneObject* World::Instantiate(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation,
                                Transform* parent) {
  const TemplateBuilder* b = Templates::Find(templateName);
  if (!b) {
    Log::Error("No template named \"{}\"", templateName);
    return nullptr;
  }
  BuildScope scope(*this);
  SceneObject* root = (*b)(*this);
  if (root) {
    if (parent) root->transform().SetParent(parent, false);
    root->transform().SetPositionAndRotation(position, rotation);
  }
  return root;
}

void World::OnComponentAdded(Component* c) {
  StructureChanged(*c->owner_);
  ++componentCount_;
  c->serial_ = ++componentsMade_;
  unstarted_.push_back(c);
  StartMayBeDue();
  for (auto& list : callers_) list.push_back(c);  // nobody has found its calls empty yet
  c->listed_ = kListedUnstarted | ListedCalling(kFixedUpdate) | ListedCalling(kUpdate) | ListedCalling(kLateUpdate);
  if (buildDepth_ > 0) {
    c->pendingAwake_ = true;
    pendingAwake_.push_back(c);
    return;
  }
  if (c->owner_->activeInHierarchy()) {
    Awaken(c);
    if (c->enabled_ && c->owner_->activeInHierarchy() && !c->onEnableCalled_) CallEnable(c);
  }
}

void World::EndBuild() {
  if (--buildDepth_ > 0) return;
  // Wake in creation order; a component made by one of these calls (outside any build) wakes at once as usual.
  std::vector<Component*> pending;
  pending.swap(pendingAwake_);
  std::vector<Ref<Component>> refs(pending.begin(), pending.end());
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c) continue;
    c->pendingAwake_ = false;
  }
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c || c->destroyed_ || !c->owner_->activeInHierarchy()) continue;
    if (!c->awoken_) Awaken(c);
    if (c->enabled_ && c->owner_->activeInHierarchy() && !c->onEnableCalled_) CallEnable(c);
  }
}

void World::Awaken(Component* c) {
  c->awoken_ = true;
  StartMayBeDue();
  Unpark(c);
  GuardedCall(c, "Awake", [c] { c->Awake(); });
}

void World::CallEnable(Component* c) {
  c->onEnableCalled_ = true;
  GuardedCall(c, "OnEnable", [c] { c->OnEnable(); });
}

void World::CallDisable(Component* c) {
  c->onEnableCalled_ = false;
  GuardedCall(c, "OnDisable", [c] { c->OnDisable(); });
}

void World::Destroy(SceneObject* object, float delaySeconds) {
  if (!object || object->destroyRequested_) return;
  if (delaySeconds > 0.0f) {
    delayedDestroys_.push_back({Ref<SceneObject>(object), clock_.time + delaySeconds});
    earliestDelayed_ = std::min(earliestDelayed_, delayedDestroys_.back().at);
    return;
  }
  object->destroyRequested_ = true;
  StructureChanged(*object);
  destroyQueue_.emplace_back(object);
}

void World::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  component->destroyed_ = true;
  StructureChanged(component->gameObject());
  componentDestroyQueue_.emplace_back(component);
}

void World::DestroyImmediate(SceneObject* object) {
  if (!object) return;
  DestroyNow(object);
  // Inside a frame the memory is freed at its end: the frame's loops walk the component list by index, and callers
  // up the stack may still hold raw pointers into the object (handles read as empty already).
  if (!inFrame_) Compact();
}

void World::DontDestroyOnLoad(SceneObject* object) {
  if (!object) return;
  // Only roots can survive on their own; a child goes with its root.
  if (object->transform().parent()) object->transform().SetParent(nullptr, true);
  std::vector<SceneObject*> stack{object};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->surviveSceneLoad_ = true;
    for (Transform* c : o->transform().children()) stack.push_back(&c->gameObject());
  }
}

void World::DestroyComponentNow(Component* c) {
  if (c->dead_) return;
  if (c->onEnableCalled_) CallDisable(c);
  routines_.StopAll(c);
  if (c->awoken_) GuardedCall(c, "OnDestroy", [c] { c->OnDestroy(); });
  c->dead_ = true;
  c->destroyed_ = true;
  c->Kill();
  SceneObject* owner = &c->gameObject();
  StructureChanged(*owner);
  needsCompact_ = true;
  dying_.push_back(c);
  if (compactObjects_.empty() || compactObjects_.back() != owner) compactObjects_.push_back(owner);
}

void World::DestroyNow(SceneObject* object) {
  // Collect the subtree (pre-order) so that calls made below cannot change what is torn down.
  std::vector<Ref<SceneObject>> subtree;
  std::vector<SceneObject*> stack{object};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    subtree.emplace_back(o);
    auto& kids = o->transform().children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  for (auto& r : subtree) {
    SceneObject* o = r.Get();
    if (!o) continue;
    o->destroyRequested_ = true;
    StructureChanged(*o);
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->onEnableCalled_) CallDisable(c);
      routines_.StopAll(c);
    }
  }
  for (auto& r : subtree) {
    SceneObject* o = r.Get();
    if (!o) continue;
    for (size_t i = 0; i < o->components_.size(); ++i) DestroyComponentNow(o->components_[i].get());
  }
  for (auto& r : subtree) {
    if (SceneObject* o = r.Get()) {
      o->Kill();
      deadObjects_.push_back(o);
    }
  }
  needsCompact_ = true;
}

void World::Compact() {
  if (!needsCompact_) return;
  needsCompact_ = false;
  if (!dying_.empty()) {
    componentCount_ -= dying_.size();
    // Each list is swept for the dying it holds, and not at all when it holds none.
    const auto sweep = [this](std::vector<Component*>& list, uint8_t bit) {
      sweep_.clear();
      for (Component* c : dying_)
        if (c->listed_ & bit) sweep_.push_back(c);
      if (!sweep_.empty()) std::erase_if(list, MemberOf(sweep_));
    };
    sweep(unstarted_, kListedUnstarted);
    // Listed, but not in the list yet (sweep_ still holds the list's dying).
    if (!sweep_.empty() && !returning_[kStartPass].empty()) std::erase_if(returning_[kStartPass], MemberOf(sweep_));
    for (Phase p : {kFixedUpdate, kUpdate, kLateUpdate}) {
      sweep(callers_[p], ListedCalling(p));
      if (!sweep_.empty() && !returning_[p].empty()) std::erase_if(returning_[p], MemberOf(sweep_));
    }
    if (!pendingAwake_.empty()) std::erase_if(pendingAwake_, MemberOf(dying_));
    dying_.clear();
  }
  for (SceneObject* o : compactObjects_) {
    if (!o->Life()->alive) continue;  // freed below, components and all
    std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->dead_; });
  }
  compactObjects_.clear();
  if (deadObjects_.empty()) return;
  // Dead objects: unlink everything first, then free, since parent and child may both be dead.
  for (SceneObject* o : deadObjects_) {
    o->transform_.DetachFromParent();
    for (Transform* c : o->transform_.children_) {
      c->parent_ = nullptr;
      c->MarkDirty();
    }
    o->transform_.children_.clear();
  }
  // Each dead one is found by its serial (the list is in their order), and the sweep starts at the oldest: the list
  // holds every object of the level, and most of those that die were made lately (money, effects, customers). The
  // sweep then tells the dead by their places, reading no object.
  deadAt_.clear();
  for (const SceneObject* o : deadObjects_) {
    const auto at = std::lower_bound(objects_.begin(), objects_.end(), o->serial_,
                                     [](const std::unique_ptr<SceneObject>& x, uint64_t s) { return x->serial_ < s; });
    deadAt_.push_back(&*at);
  }
  std::sort(deadAt_.begin(), deadAt_.end(), std::less<>());
  // As remove_if does it (so the dead are freed in the same order): each one kept moves down over the place of a
  // dead one or of one moved before it.
  auto out = objects_.begin() + (deadAt_.front() - objects_.data());
  size_t next = 0;
  for (auto it = out; it != objects_.end(); ++it) {
    if (next < deadAt_.size() && &*it == deadAt_[next]) {
      ++next;
      continue;
    }
    *out++ = std::move(*it);
  }
  objects_.erase(out, objects_.end());
  deadObjects_.clear();
}

void World::LoadScene(std::string_view name) {
  if (!Scenes::Has(name)) {
    Log::Error("No scene named \"{}\"", name);
    return;
  }
  if (inFrame_) {
    pendingScene_ = std::string(name);
    hasPendingScene_ = true;
    return;
  }
  RunSceneLoad(std::string(name));
}

void World::RunSceneLoad(const std::string& name) {
  for (SceneObject* r : RootObjects())
    if (!r->surviveSceneLoad_) DestroyNow(r);
  Compact();
  sceneName_ = name;
  const SceneBuilder* b = Scenes::Find(name);
  if (!b) return;
  BuildScope scope(*this);
  (*b)(*this);
}

std::vector<SceneObject*> World::RootObjects() const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (!o->transform().parent() && o->Life()->alive) out.push_back(o.get());
  return out;
}

SceneObject* World::Find(std::string_view name) const {
  for (auto& o : objects_)
    if (!o->destroyRequested_ && !o->hidden_ && o->activeInHierarchy() && o->name() == name) return o.get();
  return nullptr;
}

void World::AddStructureObserver(StructureObserver* observer) {
  if (observer && std::find(structureObservers_.begin(), structureObservers_.end(), observer) == structureObservers_.end())
    structureObservers_.push_back(observer);
}

void World::RemoveStructureObserver(StructureObserver* observer) { std::erase(structureObservers_, observer); }

void World::AddSubsystem(Subsystem* s) {
  if (std::find(subsystems_.begin(), subsystems_.end(), s) == subsystems_.end()) subsystems_.push_back(s);
}
void World::RemoveSubsystem(Subsystem* s) {
  // Inside a frame the slot is only blanked: a system's call may remove systems (itself included) while the
  // frame's loop walks the list. Blanks are dropped when the frame ends.
  if (!inFrame_) {
    std::erase(subsystems_, s);
    return;
  }
  std::replace(subsystems_.begin(), subsystems_.end(), s, static_cast<Subsystem*>(nullptr));
}

template <class F>
void World::ForEachSubsystem(F&& call) {
  // By index: a call may add systems (they take part from this phase on) or remove them (blanked, skipped).
  for (size_t i = 0; i < subsystems_.size(); ++i)
    if (Subsystem* s = subsystems_[i]) call(*s);
}

Component& World::HiddenHost() {
  if (Component* c = hiddenHost_.Get()) return *c;
  SceneObject* o = CreateObject("RoutineHost");
  o->SetHidden(true);
  DontDestroyOnLoad(o);
  auto* c = o->AddComponent<HiddenRoutineHost>();
  hiddenHost_ = Ref<Component>(c);
  return *c;
}

// Component::isActiveAndEnabled, here where the frame's loops over every component can inline it.
bool World::ActiveAndEnabled(const Component* c) {
  return c->awoken_ && c->enabled_ && !c->dead_ && c->owner_ && c->owner_->activeInHierarchy();
}

void World::Unpark(Component* c) {
  if (!c->parked_ || !c->enabled_ || c->destroyed_ || !c->owner_->activeInHierarchy()) return;
  if (!c->started_) {
    // A started one is never parked for starting; one not started yet waits in the phases' lists parked too, and
    // comes back to them when it starts.
    if (c->awoken_ && (c->parked_ & kListedUnstarted)) ParkOrReturn(c, kStartPass);
    return;
  }
  for (int p = kFixedUpdate; p <= kLateUpdate; ++p)
    if (c->parked_ & ListedCalling(Phase(p))) ParkOrReturn(c, p);
}

void World::ParkOrReturn(Component* c, int list) {
  const uint8_t bit = list == kStartPass ? kListedUnstarted : ListedCalling(Phase(list));
  c->parked_ &= uint8_t(~bit);
  c->listed_ |= bit;
  if (list == runningPhase_ && c->serial_ > turnSerial_) {
    // Its turn is still to come in the walk that is running.
    const auto at = std::upper_bound(ahead_.begin(), ahead_.end(), c->serial_,
                                     [](uint64_t s, const Component* a) { return s > a->serial_; });
    ahead_.insert(at, c);
  } else {
    returning_[list].push_back(c);
  }
}

void World::MergeReturning(Phase p) {
  std::vector<Component*>& back = returning_[p];
  if (back.empty()) return;
  const auto bySerial = [](const Component* a, const Component* b) { return a->serial_ < b->serial_; };
  std::sort(back.begin(), back.end(), bySerial);
  // A merge from the end, in place (the list's capacity stays with it: no allocation once it has grown).
  std::vector<Component*>& list = callers_[p];
  size_t i = list.size(), k = back.size();
  list.resize(i + k);
  for (size_t out = list.size(); k > 0;) {
    if (i > 0 && bySerial(back[k - 1], list[i - 1]))
      list[--out] = list[--i];
    else
      list[--out] = back[--k];
  }
  back.clear();
}

// Inlined: the phases make millions of these a run, and most are calls (those that cannot be called are parked).
template <World::Phase P, void (Component::*Call)(), bool Component::*Lacks>
[[gnu::always_inline]] inline bool World::Turn(Component* c, const char* name) {
  constexpr uint8_t bit = ListedCalling(P);
  turnSerial_ = c->serial_;
  if (c->destroyed_ || c->*Lacks) {
    c->listed_ &= uint8_t(~bit);
    return false;
  }
  // ActiveAndEnabled and started (a started one has awoken); what can change back is watched by Unpark.
  if (!c->started_ || !c->enabled_ || !c->owner_->activeInHierarchy()) {
    c->listed_ &= uint8_t(~bit);
    c->parked_ |= bit;
    return false;
  }
  GuardedCall(c, name, [c] { (c->*Call)(); });
  if (c->*Lacks) {  // found empty: it leaves this phase's list for good
    c->listed_ &= uint8_t(~bit);
    return false;
  }
  return true;
}

template <World::Phase P, void (Component::*Call)(), bool Component::*Lacks>
void World::RunPhase(const char* name) {
  MergeReturning(P);
  std::vector<Component*>& list = callers_[P];
  const size_t n = list.size();  // those added meanwhile (appended) wait for the next frame
  runningPhase_ = P;
  turnSerial_ = 0;
  // Those that stay are moved down over those that leave, behind the walk (a call may append to the list, so it is
  // read by index every time).
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    while (!ahead_.empty() && ahead_.back()->serial_ < c->serial_) {
      Component* a = ahead_.back();
      ahead_.pop_back();
      if (Turn<P, Call, Lacks>(a, name)) returning_[P].push_back(a);
    }
    if (Turn<P, Call, Lacks>(c, name)) list[kept++] = c;
  }
  while (!ahead_.empty()) {
    Component* a = ahead_.back();
    ahead_.pop_back();
    if (Turn<P, Call, Lacks>(a, name)) returning_[P].push_back(a);
  }
  runningPhase_ = kNoPhase;
  list.erase(list.begin() + std::ptrdiff_t(kept), list.begin() + std::ptrdiff_t(n));
}

void World::RunStarts() {
  std::vector<Component*>& back = returning_[kStartPass];
  if (!back.empty()) {
    unstarted_.insert(unstarted_.end(), back.begin(), back.end());
    back.clear();
    std::sort(unstarted_.begin(), unstarted_.end(),
              [](const Component* a, const Component* b) { return a->serial_ < b->serial_; });
  }
  runningPhase_ = kStartPass;
  turnSerial_ = 0;
  // Each one walked leaves the list: started, destroyed (it never starts), or parked until it can start. Those made
  // meanwhile are appended and walked too (by index: the list may grow), after any put back ahead of them.
  for (size_t i = 0;;) {
    Component* c;
    if (!ahead_.empty() && (i == unstarted_.size() || ahead_.back()->serial_ < unstarted_[i]->serial_)) {
      c = ahead_.back();
      ahead_.pop_back();
    } else if (i < unstarted_.size()) {
      c = unstarted_[i++];
    } else {
      break;
    }
    turnSerial_ = c->serial_;
    // (Every one here is listed; the flags below are those ActiveAndEnabled reads.)
    c->listed_ &= uint8_t(~kListedUnstarted);
    if (c->started_ || c->destroyed_) continue;
    if (!ActiveAndEnabled(c)) {
      c->parked_ |= kListedUnstarted;
      continue;
    }
    c->started_ = true;
    Unpark(c);
    GuardedCall(c, "Start", [c] { c->Start(); });
  }
  runningPhase_ = kNoPhase;
  unstarted_.clear();
}

void World::Step(float dt) {
  inFrame_ = true;
  clock_.unscaledDeltaTime = dt;
  if (clock_.paused) dt = 0.0f;
  clock_.deltaTime = dt;
  clock_.time += double(dt);
  ++clock_.frameCount;

  ForEachSubsystem([this](Subsystem& s) { s.OnInput(*this); });

  // Start of components that have not started. Components made during this pass start in it too. Without a change
  // that can make one ready since the last pass, a pass would start none: it is skipped. One made ready during the
  // pass behind its place waits for the next frame, as it would anyway.
  if (startDue_) {
    startDue_ = false;
    RunStarts();
  }

  // Fixed steps: as many as keep fixed time within one step of the clock (at most 10 a frame, so a long stall
  // cannot freeze the game catching up).
  const double step = clock_.fixedDeltaTime;
  int steps = 0;
  while (clock_.fixedTime + step <= clock_.time + 1e-9) {
    if (++steps > 10) {
      clock_.fixedTime = clock_.time;
      break;
    }
    clock_.fixedTime += step;
    RunPhase<kFixedUpdate, &Component::FixedUpdate, &Component::noFixedUpdate_>("FixedUpdate");
    ForEachSubsystem([this, step](Subsystem& s) { s.OnFixedStep(*this, float(step)); });
  }

  RunPhase<kUpdate, &Component::Update, &Component::noUpdate_>("Update");
  routines_.Step();
  tweens_->Step(dt);
  RunPhase<kLateUpdate, &Component::LateUpdate, &Component::noLateUpdate_>("LateUpdate");

  ForEachSubsystem([this, dt](Subsystem& s) { s.OnLateStep(*this, dt); });

  EndOfFrame();
  inFrame_ = false;
  std::erase(subsystems_, nullptr);
}

void World::EndOfFrame() {
  // Delayed destroys that are due (none before the earliest time in the list: most frames walk none).
  if (!delayedDestroys_.empty() && clock_.time + 1e-9 >= earliestDelayed_) {
    dueDestroys_.clear();
    size_t kept = 0;
    earliestDelayed_ = std::numeric_limits<double>::infinity();
    for (Delayed& d : delayedDestroys_) {
      if (!d.object) continue;
      if (clock_.time + 1e-9 >= d.at) {
        dueDestroys_.push_back(std::move(d.object));
      } else {
        earliestDelayed_ = std::min(earliestDelayed_, d.at);
        if (&delayedDestroys_[kept] != &d) delayedDestroys_[kept] = std::move(d);
        ++kept;
      }
    }
    delayedDestroys_.resize(kept);
    for (const Ref<SceneObject>& r : dueDestroys_)
      if (SceneObject* o = r.Get()) Destroy(o);
    dueDestroys_.clear();
  }
  // Destroys asked for during the frame, including those asked for by OnDisable/OnDestroy calls below. Each queue
  // is taken whole (the calls may add to it) in exchange for an empty one that kept its room.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    takenComponents_.swap(componentDestroyQueue_);
    for (auto& r : takenComponents_)
      if (Component* c = r.Get()) DestroyComponentNow(c);
    takenComponents_.clear();
    takenObjects_.swap(destroyQueue_);
    for (auto& r : takenObjects_)
      if (SceneObject* o = r.Get()) DestroyNow(o);
    takenObjects_.clear();
  }
  Compact();
  if (hasPendingScene_) {
    hasPendingScene_ = false;
    std::string name = std::move(pendingScene_);
    inFrame_ = false;
    RunSceneLoad(name);
  }
}

}  // namespace engine
