#pragma once
// The gameplay event scheduler and the per-type model registry.
//
// Events: gameplay code never calls the components that care about something directly; it schedules an event
// object (Schedule<T>(delay)) and fills its fields on the returned object. Once a frame the game controller calls
// Tick(), which runs every due event in time order (its own Execute, then the subscribers of its type's
// OnExecute) and gives the spent object back to the pool of its concrete type. Pooled objects keep their field
// values: whoever schedules an event sets every field that Execute and the subscribers read.
//
// Ownership: an idle event belongs to its pool, a pending one to the queue; from New until it is queued it belongs
// to the caller (the state machines keep StateMachinEvent objects taken with New for good and delete them
// themselves). Pools never shrink; nothing in the game clears them.
//
// Models: GetModel<T>() is the one shared instance of T. For a plain class the slot is filled with a
// default-constructed T on first use (and owned by the registry); for a scene component the slot is empty until a
// live component is stored with SetModel, and reads empty again once that component is destroyed. After
// DestroyModel<T>() the slot stays empty until SetModel.
//
// Everything here is static and lives for the whole process; ResetForTests() forgets the queue, the pools (their
// events are deleted) and every slot.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/heap_queue.h"

namespace Tovaro::Core {

class Simulation {
 public:
  // Event<> (that is, Event<void>) is the base of every event; Event<T> is the base of the concrete event T.
  template <class T = void>
  class Event;
  using EventBase = Event<void>;

  template <class T>
  struct InstanceRegister;

  // An idle T from T's pool, or a new one. Does not queue it. The first call for a type creates its pool.
  template <class T>
  static T* New();
  // New<T>() due at now + tick seconds, queued; the caller fills its fields on the returned object.
  template <class T>
  static T* Schedule(float tick);
  // Moves an event (pending or handed out by New) to now + tick seconds. An event moved from inside its own
  // execution always lands after the moment it ran at, so it runs again no earlier than the next frame and is not
  // pooled meanwhile.
  template <class T>
  static T* Reschedule(T* ev, float tick);
  // Empties the queue (the dropped events are deleted); the pools keep their objects.
  static void Clear();
  // Runs every event due now, in time order; events scheduled meanwhile with delay 0 run in the same call.
  // Returns the number still pending. An error raised by an event or a subscriber ends the call (that event is
  // dropped); the rest stay queued for the next call.
  static int Tick();

  template <class T>
  static T* GetModel();
  // For a scene component type: stores a non-owning handle (reads empty once the component is destroyed).
  template <class T>
    requires std::is_base_of_v<engine::Component, T>
  static void SetModel(T* instance);
  // For a plain class: the registry shares ownership of the instance.
  template <class T>
    requires(!std::is_base_of_v<engine::Component, T>)
  static void SetModel(std::shared_ptr<T> instance);
  template <class T>
  static void DestroyModel();

  // An idle-event stack of one concrete type.
  struct Pool {
    const std::type_info* type;
    std::vector<EventBase*> items;
    uint64_t generation;  // pools of an earlier generation were forgotten by ResetForTests
  };

  // For tests and benchmarks.
  static int PendingCount();
  template <class T>
  static int PoolSize();
  static bool HasPool(const std::type_info& type);
  static void ResetForTests();

 private:
  struct State;
  static State& S();
  static HeapQueue<EventBase*>& Queue();
  // The pool of a concrete type, or null.
  static Pool* FindPool(const std::type_info& type);
  static Pool& MakePool(const std::type_info& type);
  static uint64_t Generation();
  // T's pool, made on first use; remembered per type so that the hot path needs no lookup.
  template <class T>
  static Pool& PoolOf();
  static float Now();
  static const EventBase* Executing();
  static void RegisterSlotReset(void (*reset)());
};

// ---- the event bases ----

template <>
class Simulation::Event<void> {
 public:
  virtual ~Event() = default;
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Clock time in seconds at which the event is due; set by Schedule.
  float tick = 0.0f;

  // Negative if this is due earlier than other, 0 if at the same time, positive if later.
  virtual int CompareTo(const Event& other) const { return tick < other.tick ? -1 : (tick > other.tick ? 1 : 0); }
  virtual void Execute() = 0;
  virtual bool Precondition() { return true; }
  virtual void ExecuteEvent() {
    if (Precondition()) Execute();
  }
  virtual void Cleanup() {}

 private:
  friend class Simulation;
  Pool* pool_ = nullptr;  // the pool of the New that made it; saves a lookup by type when it is spent
};

template <class T>
class Simulation::Event : public Simulation::Event<void> {
 public:
  // Told after each T has executed, in the order of subscription. Components add their handler when enabled and
  // remove it (by token) when disabled.
  static inline engine::Event<T&> OnExecute;

  void ExecuteEvent() override {
    if (!Precondition()) return;
    Execute();
    if (!OnExecute.Empty()) OnExecute.Invoke(static_cast<T&>(*this));
  }
};

// ---- the registry slots ----

template <class T>
struct Simulation::InstanceRegister {
  static constexpr bool kComponent = std::is_base_of_v<engine::Component, T>;
  struct ComponentSlot {
    engine::Ref<T> instance;
  };
  struct PlainSlot {
    bool filled = false;  // false until first use; DestroyModel leaves it true with no instance
    std::shared_ptr<T> instance;
  };
  using Slot = std::conditional_t<kComponent, ComponentSlot, PlainSlot>;

  static Slot& Get() {
    static Slot slot;
    static bool registered = false;
    if (!registered) {
      registered = true;
      RegisterSlotReset(&Reset);
    }
    return slot;
  }
  static void Reset() { Get() = Slot{}; }
};

// ---- templates ----

template <class T>
Simulation::Pool& Simulation::PoolOf() {
  static Pool* cached = nullptr;
  static uint64_t cachedGeneration = 0;
  if (!cached || cachedGeneration != Generation()) {
    cached = FindPool(typeid(T));
    if (!cached) {
      cached = &MakePool(typeid(T));
      T* first = new T();
      first->pool_ = cached;
      cached->items.push_back(first);
    }
    cachedGeneration = Generation();
  }
  return *cached;
}

template <class T>
T* Simulation::New() {
  static_assert(std::is_base_of_v<EventBase, T>, "New<T>: T must be a Simulation::Event");
  Pool& pool = PoolOf<T>();
  if (!pool.items.empty()) {
    EventBase* ev = pool.items.back();
    pool.items.pop_back();
    return static_cast<T*>(ev);
  }
  T* ev = new T();
  ev->pool_ = &pool;
  return ev;
}

template <class T>
T* Simulation::Schedule(float tick) {
  T* ev = New<T>();
  ev->tick = Now() + tick;
  Queue().Push(ev);
  return ev;
}

template <class T>
T* Simulation::Reschedule(T* ev, float tick) {
  if (!ev) return nullptr;
  EventBase* base = ev;
  // An event handed back to its pool by mistake must not be in the pool and the queue at once.
  if (Pool* pool = FindPool(typeid(*base))) std::erase(pool->items, base);
  Queue().Remove(base);
  const float now = Now();
  float at = now + tick;
  // Tick tells a self-rescheduled event from a spent one by its tick having grown past the moment it ran at; and
  // it must not be due again in the pass that runs it (a late event's tick is behind the clock).
  if (Executing() == base) {
    const float floor = std::nextafter(std::max(base->tick, now), std::numeric_limits<float>::infinity());
    if (!(at >= floor)) at = floor;
  }
  base->tick = at;
  Queue().Push(base);
  return ev;
}

template <class T>
T* Simulation::GetModel() {
  auto& slot = InstanceRegister<T>::Get();
  if constexpr (InstanceRegister<T>::kComponent) {
    return slot.instance.Get();
  } else {
    if (!slot.filled) {
      slot.filled = true;
      slot.instance = std::make_shared<T>();
    }
    return slot.instance.get();
  }
}

template <class T>
  requires std::is_base_of_v<engine::Component, T>
void Simulation::SetModel(T* instance) {
  InstanceRegister<T>::Get().instance = engine::Ref<T>(instance);
}

template <class T>
  requires(!std::is_base_of_v<engine::Component, T>)
void Simulation::SetModel(std::shared_ptr<T> instance) {
  auto& slot = InstanceRegister<T>::Get();
  slot.filled = true;
  slot.instance = std::move(instance);
}

template <class T>
void Simulation::DestroyModel() {
  auto& slot = InstanceRegister<T>::Get();
  if constexpr (InstanceRegister<T>::kComponent) {
    slot.instance.Reset();
  } else {
    slot.filled = true;
    slot.instance.reset();
  }
}

template <class T>
int Simulation::PoolSize() {
  Pool* pool = FindPool(typeid(T));
  return pool ? static_cast<int>(pool->items.size()) : -1;
}

}  // namespace Tovaro::Core
