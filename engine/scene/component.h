#pragma once
// A behaviour attached to a scene object. The World calls, in this order: Awake and OnEnable when the object is
// first active (at once when made, unless inside a BuildScope, which delays them to its end); Start before the first
// Update; FixedUpdate, Update, LateUpdate every frame while active and enabled; trigger calls; OnDisable when the
// component or an ancestor is switched off (OnEnable again when back on); OnDestroy last.
#include "engine/routine/routine.h"
#include "engine/scene/object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace engine {

class SceneObject;
class Transform;
class World;
class Collider;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  SceneObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  World& world() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Awake has run, the object is active in the hierarchy and the component is enabled.
  bool isActiveAndEnabled() const;

  // Lifecycle, overridden as needed. Most components of a scene override none of the three per-frame calls: the
  // empty ones below note that they ran, and the World calls them no more (the frame walks thousands of
  // components). So an override must never call Component's own FixedUpdate, Update or LateUpdate.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() { noFixedUpdate_ = true; }
  virtual void Update() { noUpdate_ = true; }
  virtual void LateUpdate() { noLateUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Trigger contacts reported by the physics world (engine/physics), to both objects of a pair. Likewise most
  // components answer none of them (every overlapping pair is told of every step): the empty ones note that they
  // ran, and the physics world skips them from then on. An override must never call Component's own.
  virtual void OnTriggerEnter(Collider&) { noTriggerEnter_ = true; }
  virtual void OnTriggerStay(Collider&) { noTriggerStay_ = true; }
  virtual void OnTriggerExit(Collider&) { noTriggerExit_ = true; }

  // Routines hosted here run until finished, stopped, or until this object is switched off or destroyed
  // (switching off only the component does not end them). The routine runs at once up to its first suspension.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle& handle);  // clears the handle; an empty handle is ignored
  void StopAllRoutines();

  // A delayed call: runs once after `seconds` unless this object is switched off or destroyed first, or it is
  // cancelled by name.
  void Invoke(std::string name, float seconds, std::function<void()> fn);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();
  bool IsInvoking(std::string_view name) const;

 private:
  friend class SceneObject;
  friend class World;
  friend class Routines;
  friend class PhysicsWorld;
  friend struct RoutineHostAccess;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;  // pairs OnEnable with OnDisable
  bool destroyed_ = false;       // Destroy was asked for; the object still answers until the frame ends
  bool dead_ = false;            // OnDestroy ran
  bool pendingAwake_ = false;    // added inside a build; woken at its end
  bool noFixedUpdate_ = false;   // its FixedUpdate is Component's empty one (seen when first called)
  bool noUpdate_ = false;        // likewise Update
  bool noLateUpdate_ = false;    // likewise LateUpdate
  uint8_t listed_ = 0;           // which of the World's per-frame working lists hold it (bits of World's)
  uint8_t parked_ = 0;           // which per-frame lists it was taken out of while it could not be called (likewise)
  bool noTriggerEnter_ = false;  // likewise the trigger calls
  bool noTriggerStay_ = false;
  bool noTriggerExit_ = false;
  bool pendingAwake() const { return pendingAwake_; }
  uint64_t serial_ = 0;  // its place in the World's order of added components (1 for the first)
  std::vector<uint64_t> routineIds_;
  struct Invocation {
    std::string name;
    RoutineHandle handle;
  };
  std::vector<Invocation> invocations_;
};

// dynamic_cast<T*>(c), the same answer for every component, at a fraction of its cost once warm: per-frame code
// looks components up by class many thousand times a frame (most of them misses). What the cast makes of a
// component depends on its class alone: the class fixes where each base sits in the object (no class of ours
// inherits virtually), so the cast either fails for every object of the class or moves the pointer by the same
// amount. That answer is kept per class of the component (keyed by its type_info), per T and per thread (worlds
// run on several threads), in a small table; a class not in it, or pushed out by another, is cast again.
template <class T>
T* ComponentCast(Component* c) {
  if constexpr (std::is_base_of_v<T, Component>) {
    return c;
  } else {
    struct Answer {
      const std::type_info* type = nullptr;  // the class the answer is for (null: none yet)
      std::ptrdiff_t offset = 0;              // from the component to its T, when `found`
      bool found = false;
    };
    // 16 slots: the classes a lookup of one T meets in a frame are a handful to a few dozen.
    static thread_local Answer answers[16];
    const std::type_info* type = &typeid(*c);
    const auto key = reinterpret_cast<std::uintptr_t>(type);
    Answer& a = answers[((key >> 4) ^ (key >> 9)) & 15];
    if (a.type != type) [[unlikely]] {
      T* t = dynamic_cast<T*>(c);
      a.type = type;
      a.found = t != nullptr;
      a.offset = t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : 0;
      return t;
    }
    return a.found ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + a.offset) : nullptr;
  }
}
template <class T>
const T* ComponentCast(const Component* c) {
  return ComponentCast<const T>(const_cast<Component*>(c));
}

}  // namespace engine
