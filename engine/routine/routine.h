#pragma once
// Routines: C++20 coroutines that run over several frames, hosted by a component.
//
//   Routine Blink(Light* l) { while (true) { l->Toggle(); co_await WaitSeconds(0.5f); } }
//   handle = StartRoutine(Blink(light));
//
// Semantics that game code relies on:
// - A started routine runs at once, inside the starting call, up to its first suspension.
// - Every wait resumes no earlier than the next frame, in the routine phase (after Update): WaitSeconds(t) in the
//   first frame whose clock is at or past start + t (within 1 microsecond), NextFrame() in the next frame, WaitUntil(p) in the first frame
//   after the suspension where p() holds.
// - `co_await OtherRoutine(...)` runs the other routine as a part of this one (same host; stopping this one stops
//   it); when it finishes, this one goes on in the same frame. `co_await WaitRoutine(handle)` waits for a routine
//   started separately; if that one is stopped instead of finishing, the waiter is abandoned (stopped too).
// - `co_await WaitEnded(handle)` polls instead: it resumes in the routine phase of the first frame after the
//   suspension in which, when the scan reaches the waiter, the routine is no longer running on this scheduler
//   (finished, stopped or failed; an empty handle or one of another scheduler counts as ended). It is a
//   `while (IsRunning(handle)) co_await NextFrame();` that costs no resumption while it waits.
// - Stopping takes effect between two steps: a routine that stops itself runs on to its next suspension (or to its
//   end). Either way it was stopped, not finished: its waiters are abandoned, even if that step was its last.
// - An exception escaping a routine is logged as an error and ends it.
//
// g++ 12: never build a capturing lambda or braced aggregate inside the co_await expression; make it a named local
// (auto ready = [&] { ... }; co_await WaitUntil(ready);). Coroutine lambdas must not capture: pass parameters.
#include "engine/core/coroutine.h"
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Routines;
class Component;

// Names a started routine. Empty (id 0) when nothing was started.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(RoutineHandle a, RoutineHandle b) { return a.id == b.id; }
};

class Routine {
 public:
  enum class Wait : uint8_t { None, Seconds, Frame, Until, Child, Handle, Ended };

  struct promise_type {
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Owned by the scheduler once started.
    Routines* scheduler = nullptr;
    uint64_t id = 0;
    Component* host = nullptr;
    uint64_t parentId = 0;   // set on a child run through co_await
    uint64_t childId = 0;    // the child this one waits for (Wait::Child)
    uint64_t awaitedId = 0;  // the routine this one waits for (Wait::Handle, Wait::Ended)
    // Wait::Ended without a look every frame: a routine tells the one routine noted as waiting for its end
    // (endedWaiter) when it ends, by setting that one's endTold. A waiter the target could not take (another one
    // waits already) asks each frame instead (endAsked).
    uint64_t endedWaiter = 0;
    bool endTold = false;
    bool endAsked = false;
    Wait wait = Wait::None;
    uint64_t suspendFrame = 0;
    size_t slot = 0;  // index in the scheduler's scan order
    double resumeAt = 0;
    std::function<bool()> until;
    std::exception_ptr error;
    bool running = false;
    bool stopRequested = false;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();  // never started
  }

  explicit operator bool() const { return bool(h_); }
  Handle Release() { return std::exchange(h_, {}); }

  // co_await SubRoutine(...): runs it as part of this routine.
  bool await_ready() const noexcept { return !h_; }
  bool await_suspend(Handle parent);
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

// Awaitables.
struct WaitSeconds {
  float seconds;
  explicit WaitSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

struct WaitEnded {
  RoutineHandle target;
  explicit WaitEnded(RoutineHandle t) : target(t) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitRoutine {
  RoutineHandle target;
  explicit WaitRoutine(RoutineHandle t) : target(t) {}
  bool await_ready() const noexcept { return target.id == 0; }
  bool await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace engine
