#include "game/core/simulation.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"

namespace Tovaro::Core {

struct Simulation::State {
  HeapQueue<EventBase*> eventQueue;
  std::unordered_map<std::type_index, std::vector<EventBase*>> eventPools;
  std::vector<void (*)()> slotResets;
  const EventBase* executing = nullptr;
};

namespace {

// The readable name of a type ("Tovaro::Gameplay::PlayerSpawn"), for the log.
std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && name) ? name : type.name();
  std::free(name);
  return out;
}

}  // namespace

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

std::vector<Simulation::EventBase*>* Simulation::FindPool(const std::type_info& type) {
  auto& pools = S().eventPools;
  auto it = pools.find(std::type_index(type));
  return it == pools.end() ? nullptr : &it->second;
}

std::vector<Simulation::EventBase*>& Simulation::MakePool(const std::type_info& type) {
  auto& pool = S().eventPools[std::type_index(type)];
  pool.reserve(4);
  return pool;
}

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
    std::vector<EventBase*>* pool = FindPool(typeid(*ev));
    if (!pool) {
      engine::Log::Error("No Pool for: {}", TypeName(typeid(*ev)));
      delete ev;
      continue;
    }
    pool->push_back(ev);
  }
  return queue.Count();
}

void Simulation::ResetForTests() {
  State& s = S();
  Clear();
  for (auto& [type, pool] : s.eventPools)
    for (EventBase* ev : pool) delete ev;
  s.eventPools.clear();
  s.executing = nullptr;
  for (auto reset : s.slotResets) reset();
}

}  // namespace Tovaro::Core
