#pragma once
// The World owns every scene object and runs the frame, in this order (written here and nowhere else):
//   input; Start of new components; fixed steps of 0.02 s (FixedUpdate, then the fixed-step systems: physics and
//   trigger calls); Update; routines whose wait is over; tweens; LateUpdate; late systems (navigation crowd);
//   delayed and deferred destroys; a requested scene switch. Rendering happens after Step returns.
#include "engine/core/time.h"
#include "engine/routine/routines.h"
#include "engine/scene/scene_object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Tweens;
class World;

// Told of every change that moves World::structureVersion, with the object it concerns: made, switched on or off
// in the hierarchy (each object whose state flips, children too), given another parent, marked for destroying or
// torn down, given a component or marked to lose one. A reader that keeps what the lookups found can then tell
// whether a change touched what it keeps, instead of looking through the whole scene again whenever the number
// moves. Called in the middle of the change: it may only note the object down (its address, a Ref to it), never
// read its components or touch the scene.
class StructureObserver {
 public:
  virtual ~StructureObserver() = default;
  virtual void OnStructureChanged(const SceneObject& object) = 0;
};

// A service that takes part in the frame (physics, navigation, input). Registered on the World, not owned by it.
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void OnInput(World&) {}
  virtual void OnFixedStep(World&, float /*dt*/) {}
  virtual void OnLateStep(World&, float /*dt*/) {}
};

// Builders by name. A template's builder makes one object tree and returns its root; a scene's builder fills the
// world. Registered once (by the level); copying a template runs its builder.
using TemplateBuilder = std::function<SceneObject*(World&)>;
using SceneBuilder = std::function<void(World&)>;

class Templates {
 public:
  static void Register(std::string name, TemplateBuilder builder);
  static bool Has(std::string_view name);
  static const TemplateBuilder* Find(std::string_view name);
  static void Reset();
};

class Scenes {
 public:
  static void Register(std::string name, SceneBuilder builder);
  static bool Has(std::string_view name);
  static const SceneBuilder* Find(std::string_view name);
  static void Reset();
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world that static services (Time, the routine host) use: the last one made current (a new World makes
  // itself current if none is).
  static World& Current();
  static World* CurrentOrNull();
  void MakeCurrent();

  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Routines& routines() { return routines_; }
  Tweens& tweens() { return *tweens_; }

  // Runs one frame that advances the clock by dt seconds.
  void Step(float dt);
  bool inFrame() const { return inFrame_; }

  SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
  // A copy of a registered template, placed where its builder put it (no parent). Null, with an error logged, for
  // an unknown name.
  SceneObject* Instantiate(std::string_view templateName);
  SceneObject* Instantiate(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation,
                           Transform* parent = nullptr);

  // Deferred to the end of the frame (or of the next frame, outside one); with a delay, at the end of the first
  // frame whose clock is at or past now + delay. Children go with their parent.
  void Destroy(SceneObject* object, float delaySeconds = 0.0f);
  void Destroy(Component* component);
  // At once, with the usual OnDisable/OnDestroy calls (inside a frame the memory is freed at its end). For teardown
  // and tests; game code uses Destroy.
  void DestroyImmediate(SceneObject* object);
  void DontDestroyOnLoad(SceneObject* object);

  // Switches scene at the end of the frame (at once outside a frame): every object not marked to survive is
  // destroyed, then the scene's builder runs. Unknown names are logged and ignored.
  void LoadScene(std::string_view name);
  const std::string& sceneName() const { return sceneName_; }

  void AddSubsystem(Subsystem* s);
  void RemoveSubsystem(Subsystem* s);

  // Lookups over live objects (not hidden ones, not those being destroyed).
  SceneObject* Find(std::string_view name) const;
  template <class T>
  T* FindObjectOfType() const {
    for (auto& o : objects_)
      if (!o->destroyRequested_ && o->activeInHierarchy())
        if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (auto& o : objects_)
      if (!o->destroyRequested_ && o->activeInHierarchy()) o->GetComponents(out);
    return out;
  }
  size_t objectCount() const { return objects_.size(); }
  size_t componentCount() const { return componentCount_; }
  std::vector<SceneObject*> RootObjects() const;
  // Bumped whenever what the lookups above can return may have changed: an object made, switched on or off,
  // reparented or marked for destroying, a component added or marked for destroying. Equal numbers mean the same
  // objects and components in the same order (their fields and transforms may have changed), so a reader can keep
  // what it found until the number moves. Never decreases while the World lives.
  uint64_t structureVersion() const { return structureVersion_; }
  // Registered, not owned; each is told once per move of the number, in the order they were added. An observer
  // leaves before it goes (during the World's teardown too: the objects go first, then the Local states).
  void AddStructureObserver(StructureObserver* observer);
  void RemoveStructureObserver(StructureObserver* observer);

  // Per-world state of the modules built on the scene: the lists the renderer and the UI read (renderers, cameras,
  // canvases, labels, joysticks), the physics and navigation of the world, caches of the game. One T per World,
  // made on first use (T is default-constructible), so that two worlds in one process never share one. It stays
  // where it is (references hold) until the World's objects are gone: components that leave during teardown still
  // find it. A lookup is an index into a vector.
  template <class T>
  T& Local();
  // The state if it was ever made, else null (a reader that must not make it).
  template <class T>
  const T* FindLocal() const;

  // A hidden component, surviving scene switches, that hosts routines of code that is not a component.
  Component& HiddenHost();

  // While a build is open, new components wait for its end to get Awake/OnEnable (so builders can set fields first).
  void BeginBuild() { ++buildDepth_; }
  void EndBuild();
  bool building() const { return buildDepth_ > 0; }

 private:
  friend class SceneObject;
  friend class Component;
  friend class Transform;
  void OnComponentAdded(Component* c);
  void StartMayBeDue() { startDue_ = true; }
  // Every structure change goes through here: the number moves and the observers hear of it.
  void StructureChanged(const SceneObject& object) {
    ++structureVersion_;
    for (StructureObserver* o : structureObservers_) o->OnStructureChanged(object);
  }
  void Awaken(Component* c);
  void CallEnable(Component* c);
  void CallDisable(Component* c);
  void DestroyNow(SceneObject* object);
  void DestroyComponentNow(Component* c);
  void EndOfFrame();
  static bool ActiveAndEnabled(const Component* c);
  enum Phase { kFixedUpdate, kUpdate, kLateUpdate };
  static constexpr int kNoPhase = -1;
  static constexpr int kStartPass = 3;  // runningPhase_ while the frame's Start pass walks unstarted_
  // Calls `Call` on every started, active and enabled component that was added before the phase began (those added
  // meanwhile wait for the next frame), in the order they were added, each tested at its turn: one switched on by
  // an earlier call is called, one switched off is not. `Lacks` is the flag the empty call sets.
  template <Phase P, void (Component::*Call)(), bool Component::*Lacks>
  void RunPhase(const char* name);
  // One component's turn in the running phase: the call if it can take it. False if it leaves the phase's list
  // (destroyed, found lacking the call, or parked).
  template <Phase P, void (Component::*Call)(), bool Component::*Lacks>
  bool Turn(Component* c, const char* name);
  // Puts a parked component back in the lists it was parked out of, if it can be called now (started, enabled,
  // not destroyed, its object active in the hierarchy), or back in unstarted_ if it can start now (likewise, awake
  // and not started). Called by every change that can make it so: its Awake, its Start, its enabling, its object
  // switched on. Inside a phase (or the Start pass), one whose turn is still to come joins the walk (ahead_).
  void Unpark(Component* c);
  void ParkOrReturn(Component* c, int list);
  // The frame's Start pass: Start of every component of unstarted_ that can start, in the order they were added.
  void RunStarts();
  // Merges the components put back in the phase's list since it last ran into it, in the order of their serials.
  void MergeReturning(Phase p);
  void RunSceneLoad(const std::string& name);
  void Compact();
  template <class F>
  void ForEachSubsystem(F&& call);

  struct LocalBase {
    virtual ~LocalBase() = default;
  };
  template <class T>
  struct LocalOf final : LocalBase {
    T value;
  };
  // Slot numbers are handed out once per type, process-wide (they name a type, they hold nothing).
  static size_t NextLocalSlot();
  template <class T>
  static size_t LocalSlot() {
    static const size_t slot = NextLocalSlot();
    return slot;
  }

  // The stamps handed out to changed transforms (Transform::MarkDirty), the last one: first here, since every
  // transform of the world keeps its address until it is gone.
  uint64_t transformStamps_ = 0;
  Clock clock_;
  Routines routines_{clock_};
  std::unique_ptr<Tweens> tweens_;
  std::vector<std::unique_ptr<SceneObject>> objects_;  // in the order they were made (their serial_ ascending)
  uint64_t objectsMade_ = 0;
  size_t componentCount_ = 0;  // live components (those whose OnDestroy ran leave the count in Compact)
  // The frame's working lists, each in the order the components were added (the order of every per-frame call):
  // those that may start, and for FixedUpdate, Update and LateUpdate those not known to lack the call. All are
  // kept up to date in place, never made again from a list of every component (a frame that makes or destroys one
  // thing must not walk thousands): a new component is appended to each, one found to lack a call leaves that
  // list in the phase that found it, one found unable to be called (or to start) is parked (below), and the dead
  // leave every list in Compact.
  // unstarted_ is left empty by each Start pass: what it walked started, was destroyed, or was parked.
  std::vector<Component*> unstarted_;
  // Some component may have become ready to start (active, enabled and awake) since the frame's Start pass last
  // ran. Set by every change that can make one ready (a component added or woken, a component enabled, an object
  // switched on); the pass runs only then.
  bool startDue_ = true;
  std::vector<Component*> callers_[3];
  // A component found at its turn unable to be called for a while (not started, disabled, its object switched off:
  // a shop's pools and locked areas hold hundreds) is parked: it leaves the list, its bit in Component::parked_ is
  // set, and the phase walks it no more until Unpark puts it back. Nothing else leaves the list but the dead (in
  // Compact) and those found lacking the call, so the list keeps the order of the serials. Likewise one found by
  // the Start pass unable to start yet (with the bit kListedUnstarted; its lists have the index kStartPass below).
  // Put back since the list was last walked, not yet merged into it (any order; each listed: Compact sweeps them).
  std::vector<Component*> returning_[4];
  // Put back during the running walk with their turn still to come: walked in the order of their serials between
  // the list's own, as if they had never left. Sorted by serial, the greatest first (the next one is at the back).
  std::vector<Component*> ahead_;
  int runningPhase_ = kNoPhase;  // the walk running: a Phase, kStartPass or kNoPhase
  uint64_t turnSerial_ = 0;      // the serial of the component whose turn it is in that walk
  uint64_t componentsMade_ = 0;
  // Component::listed_: a bit for unstarted_ and one for each callers_ list, set while the list holds it, so that
  // Compact sweeps a list only for the dying it holds (most die started and lacking most calls).
  static constexpr uint8_t kListedUnstarted = 1;
  static constexpr uint8_t ListedCalling(Phase p) { return uint8_t(2u << p); }
  std::vector<Component*> sweep_;   // Compact's: the dying one list holds (kept: no allocation)
  std::vector<Component*> pendingAwake_;
  // Components whose OnDestroy ran since the last Compact (each once): what Compact removes from the lists above,
  // matched by address, so that it reads no component it does not remove.
  std::vector<Component*> dying_;
  std::vector<Ref<SceneObject>> destroyQueue_;
  std::vector<Ref<Component>> componentDestroyQueue_;
  struct Delayed {
    Ref<SceneObject> object;
    double at;
  };
  std::vector<Delayed> delayedDestroys_;
  // No entry of delayedDestroys_ is due before this clock time (seconds; infinity when there is none).
  double earliestDelayed_ = std::numeric_limits<double>::infinity();
  // EndOfFrame's: what it takes from the queues above at a time (kept for their room: no allocation each frame).
  std::vector<Ref<SceneObject>> dueDestroys_;
  std::vector<Ref<Component>> takenComponents_;
  std::vector<Ref<SceneObject>> takenObjects_;
  std::vector<Subsystem*> subsystems_;
  std::string sceneName_;
  std::string pendingScene_;
  bool hasPendingScene_ = false;
  bool inFrame_ = false;
  bool needsCompact_ = false;
  // What Compact must sweep besides the world's own lists, so that a frame that destroys one thing does not walk
  // every object: the objects whose component list holds a dead component (repeats allowed; each stays allocated
  // until Compact), and the objects that died (each once).
  std::vector<SceneObject*> compactObjects_;
  std::vector<SceneObject*> deadObjects_;
  std::vector<const std::unique_ptr<SceneObject>*> deadAt_;  // Compact's: their places in objects_ (kept for room)
  int buildDepth_ = 0;
  uint64_t structureVersion_ = 0;
  std::vector<StructureObserver*> structureObservers_;
  Ref<Component> hiddenHost_;
  std::vector<std::unique_ptr<LocalBase>> locals_;  // by LocalSlot<T>(); empty slots for types never used here
};

template <class T>
T& World::Local() {
  const size_t slot = LocalSlot<T>();
  if (slot >= locals_.size()) locals_.resize(slot + 1);
  if (!locals_[slot]) locals_[slot] = std::make_unique<LocalOf<T>>();
  return static_cast<LocalOf<T>*>(locals_[slot].get())->value;
}

template <class T>
const T* World::FindLocal() const {
  const size_t slot = LocalSlot<T>();
  if (slot >= locals_.size() || !locals_[slot]) return nullptr;
  return &static_cast<const LocalOf<T>*>(locals_[slot].get())->value;
}

// Opens a build on the world for its lifetime.
class BuildScope {
 public:
  explicit BuildScope(World& w) : w_(w) { w_.BeginBuild(); }
  ~BuildScope() { w_.EndBuild(); }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  World& w_;
};

}  // namespace engine
