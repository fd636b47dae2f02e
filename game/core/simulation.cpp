#include "game/core/simulation.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/core/diagnostics.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"

namespace Tovaro::Core {

struct Simulation::State {
  HeapQueue<EventBase*> eventQueue;
  std::unordered_map<std::type_index, Pool*> eventPools;
  // Every pool ever made. Pools forgotten by ResetForTests stay allocated (empty), so that an event still held
  // by its caller never points at freed memory.
  std::vector<std::unique_ptr<Pool>> allPools;
  uint64_t generation = 1;
  std::vector<void (*)()> slotResets;
  const EventBase* executing = nullptr;
};

Simulation::State& Simulation::S() {
  // Never destroyed: events may still be pending or pooled when the process ends, and the statics of other
  // translation units (event subscribers) may go first.
  static State* state = [] {
    auto* s = new State();
    s->eventQueue.Reserve(64);
    return s;
  }();
  return *state;
}

HeapQueue<Simulation::EventBase*>& Simulation::Queue() { return S().eventQueue; }

Simulation::Pool* Simulation::FindPool(const std::type_info& type) {
  auto& pools = S().eventPools;
  auto it = pools.find(std::type_index(type));
  return it == pools.end() ? nullptr : it->second;
}

Simulation::Pool& Simulation::MakePool(const std::type_info& type) {
  State& s = S();
  s.allPools.push_back(std::make_unique<Pool>(Pool{&type, {}, s.generation}));
  Pool* pool = s.allPools.back().get();
  pool->items.reserve(4);
  s.eventPools[std::type_index(type)] = pool;
  return *pool;
}

uint64_t Simulation::Generation() { return S().generation; }

bool Simulation::HasPool(const std::type_info& type) { return FindPool(type) != nullptr; }

float Simulation::Now() { return engine::Time::time(); }

const Simulation::EventBase* Simulation::Executing() { return S().executing; }

void Simulation::RegisterSlotReset(void (*reset)()) { S().slotResets.push_back(reset); }

int Simulation::PendingCount() { return Queue().Count(); }

void Simulation::Clear() {
  for (EventBase* ev : Queue().items) delete ev;
  Queue().Clear();
}

int Simulation::Tick() {
  State& s = S();
  HeapQueue<EventBase*>& queue = s.eventQueue;
  const float now = Now();
  while (queue.Count() > 0 && queue.Peek()->tick <= now) {
    EventBase* ev = queue.Pop();
    const float t0 = ev->tick;
    s.executing = ev;
    try {
      ev->ExecuteEvent();
    } catch (...) {
      s.executing = nullptr;
      // Not pooled: it may be half-way through its work. Unless it queued itself again, it is dropped.
      if (!(ev->tick > t0)) delete ev;
      throw;
    }
    s.executing = nullptr;
    // Put back into the queue during its own execution: it stays there.
    if (ev->tick > t0) continue;
    ev->Cleanup();
    // The pool of its run-time type: usually the one that made it.
    Pool* pool = ev->pool_;
    if (!pool || pool->generation != s.generation || *pool->type != typeid(*ev)) {
      pool = FindPool(typeid(*ev));
      if (!pool) {
        engine::Log::Error("No Pool for: {}", engine::TypeName(typeid(*ev)));
        delete ev;
        continue;
      }
      ev->pool_ = pool;
    }
    pool->items.push_back(ev);
  }
  return queue.Count();
}

void Simulation::ResetForTests() {
  State& s = S();
  Clear();
  for (auto& [type, pool] : s.eventPools) {
    for (EventBase* ev : pool->items) delete ev;
    pool->items = {};
  }
  s.eventPools.clear();
  ++s.generation;
  s.executing = nullptr;
  for (auto reset : s.slotResets) reset();
}

}  // namespace Tovaro::Core
