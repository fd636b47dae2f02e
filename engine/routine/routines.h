#pragma once
// The routine scheduler of a World: owns every started routine's frame and resumes them in the routine phase.
#include "engine/core/time.h"
#include "engine/routine/routine.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Component;

class Routines {
 public:
  explicit Routines(const Clock& clock) : clock_(clock) {}
  ~Routines();
  Routines(const Routines&) = delete;
  Routines& operator=(const Routines&) = delete;

  // Starts on a host (which may be null for tests); runs at once up to the first suspension.
  RoutineHandle Start(Routine routine, Component* host);
  void Stop(RoutineHandle handle);
  void StopAll(Component* host);
  void StopEverything();
  bool IsRunning(RoutineHandle handle) const { return bool(byId_.Find(handle.id)); }
  size_t Count() const { return byId_.size(); }

  // The frame's routine phase: resumes every routine whose wait is over.
  void Step();

  // Used by the awaitables.
  void SuspendFor(Routine::Handle h, double seconds);
  void SuspendFrame(Routine::Handle h);
  void SuspendUntil(Routine::Handle h, std::function<bool()> condition);
  void SuspendUntilEnded(Routine::Handle h, uint64_t target);
  bool StartChild(Routine::Handle parent, Routine::Handle child);  // false: child already done, parent goes on
  bool AwaitRoutine(Routine::Handle waiter, uint64_t target);      // false: target gone, waiter goes on

 private:
  // Live routines by id (ids are never 0). Asked several times per routine per frame (IsRunning from the game's
  // state machines, every wake-up), so it is a flat table: one multiply and a short probe, no node to chase.
  class IdTable {
   public:
    Routine::Handle Find(uint64_t id) const {  // null when not there
      if (size_ == 0 || id == 0) return {};
      const size_t mask = slots_.size() - 1;
      for (size_t i = Home(id);; i = (i + 1) & mask) {
        if (slots_[i].id == id) return slots_[i].h;
        if (slots_[i].id == 0) return {};
      }
    }
    void Insert(uint64_t id, Routine::Handle h);  // id not there yet
    void Erase(uint64_t id);
    size_t size() const { return size_; }

   private:
    struct Slot {
      uint64_t id = 0;  // 0: empty
      Routine::Handle h;
    };
    size_t Home(uint64_t id) const { return size_t((id * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Grow();
    std::vector<Slot> slots_;  // a power of two long, at most half full
    unsigned shift_ = 64;      // 64 - log2(slots_.size())
    size_t size_ = 0;
  };

  uint64_t Register(Routine::Handle h, Component* host, uint64_t parent);
  void Resume(Routine::Handle h);
  void Drain();
  void Finish(Routine::Handle h);
  void Destroy(uint64_t id);
  void Unlink(Routine::promise_type& p);

  const Clock& clock_;
  IdTable byId_;
  std::vector<Routine::Handle> order_;  // scan order; null slots are compacted after each Step
  size_t holes_ = 0;                     // null slots in order_
  std::unordered_multimap<uint64_t, uint64_t> waiters_;  // awaited id -> waiting id
  std::vector<uint64_t> ready_;  // waiters whose target finished: resumed before control returns to the frame
  uint64_t nextId_ = 1;
  bool draining_ = false;
};

}  // namespace engine
