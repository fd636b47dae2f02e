#include "engine/routine/routines.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {
std::string DescribeError(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace

// The host's list of routine ids lets deactivation stop them; Component is a friend.
struct RoutineHostAccess {
  static std::vector<uint64_t>& Ids(Component& c) { return c.routineIds_; }
};

void Routines::IdTable::Insert(uint64_t id, Routine::Handle h) {
  if (2 * (size_ + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = Home(id);
  while (slots_[i].id != 0) i = (i + 1) & mask;
  slots_[i] = {id, h};
  ++size_;
}

void Routines::IdTable::Erase(uint64_t id) {
  if (size_ == 0 || id == 0) return;
  const size_t mask = slots_.size() - 1;
  size_t i = Home(id);
  while (slots_[i].id != id) {
    if (slots_[i].id == 0) return;
    i = (i + 1) & mask;
  }
  // Shift back the entries after the hole that probed past it, so that every probe still ends at an empty slot.
  for (size_t j = (i + 1) & mask; slots_[j].id != 0; j = (j + 1) & mask) {
    const size_t home = Home(slots_[j].id);
    // j's entry may move into the hole unless its home lies cyclically in (i, j].
    const bool homeInRange = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (homeInRange) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = {};
  --size_;
}

void Routines::IdTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  const size_t n = old.empty() ? 64 : old.size() * 2;  // slots, a power of two
  slots_.assign(n, Slot{});
  shift_ = 64;
  for (size_t k = n; k > 1; k >>= 1) --shift_;
  size_ = 0;
  for (const Slot& s : old)
    if (s.id != 0) Insert(s.id, s.h);
}

Routines::~Routines() { StopEverything(); }

uint64_t Routines::Register(Routine::Handle h, Component* host, uint64_t parent) {
  auto& p = h.promise();
  p.scheduler = this;
  p.id = nextId_++;
  p.host = host;
  p.parentId = parent;
  p.slot = order_.size();
  order_.push_back(h);
  byId_.Insert(p.id, h);
  if (host && parent == 0) RoutineHostAccess::Ids(*host).push_back(p.id);
  return p.id;
}

RoutineHandle Routines::Start(Routine routine, Component* host) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  uint64_t id = Register(h, host, 0);
  Resume(h);
  Drain();
  return IsRunning({id}) ? RoutineHandle{id} : RoutineHandle{};
}

void Routines::Resume(Routine::Handle h) {
  auto& p = h.promise();
  p.wait = Routine::Wait::None;
  p.running = true;
  h.resume();
  p.running = false;
  // A routine stopped during this step is stopped even if the step was its last: its waiters are abandoned and
  // never continue (a state body that hands over to another state and then ends must not wake the old waiter).
  // An error still goes through Finish, which reports it.
  if (h.done() && (!p.stopRequested || p.error)) {
    Finish(h);
  } else if (p.stopRequested) {
    Destroy(p.id);
  }
}

void Routines::Drain() {
  if (draining_) return;
  draining_ = true;
  // Resumed from a loop rather than from inside the finishing routine, so long chains never deepen the stack.
  for (size_t i = 0; i < ready_.size(); ++i) {
    const Routine::Handle h = byId_.Find(ready_[i]);
    if (!h) continue;
    auto& p = h.promise();
    if (p.running || p.stopRequested) continue;
    Resume(h);
  }
  ready_.clear();
  draining_ = false;
}

void Routines::Finish(Routine::Handle h) {
  auto& p = h.promise();
  uint64_t id = p.id;
  if (p.error) {
    Log::Error("Routine ended with an error: {}", DescribeError(p.error));
    // A failed child takes its parent down with it, as if the exception had gone through the parent.
    if (p.parentId) Stop({p.parentId});
    Destroy(id);
    return;
  }
  if (p.parentId) {
    const Routine::Handle parent = byId_.Find(p.parentId);
    if (parent && parent.promise().wait == Routine::Wait::Child && parent.promise().childId == id) {
      parent.promise().wait = Routine::Wait::None;
      parent.promise().childId = 0;
      ready_.push_back(p.parentId);
    }
  }
  auto range = waiters_.equal_range(id);
  for (auto w = range.first; w != range.second; ++w) ready_.push_back(w->second);
  waiters_.erase(id);
  Destroy(id);
}

void Routines::Unlink(Routine::promise_type& p) {
  if (p.host && p.parentId == 0) {
    auto& ids = RoutineHostAccess::Ids(*p.host);
    auto it = std::find(ids.begin(), ids.end(), p.id);
    if (it != ids.end()) {
      *it = ids.back();
      ids.pop_back();
    }
  }
  if (p.slot < order_.size() && order_[p.slot] && order_[p.slot].promise().id == p.id) {
    order_[p.slot] = {};
    ++holes_;
  }
}

void Routines::Destroy(uint64_t id) {
  Routine::Handle h = byId_.Find(id);  // not const: destroy() is not const in every library
  if (!h) return;
  auto& p = h.promise();
  byId_.Erase(id);
  Unlink(p);
  // The waiter noted for this end (if it still waits for it) is due when the step reaches it.
  if (p.endedWaiter)
    if (const Routine::Handle w = byId_.Find(p.endedWaiter);
        w && w.promise().wait == Routine::Wait::Ended && w.promise().awaitedId == id)
      w.promise().endTold = true;
  uint64_t child = p.wait == Routine::Wait::Child ? p.childId : 0;
  // Waiters of a routine that did not finish are abandoned.
  std::vector<uint64_t> abandoned;
  auto range = waiters_.equal_range(id);
  for (auto w = range.first; w != range.second; ++w) abandoned.push_back(w->second);
  waiters_.erase(id);
  if (p.wait == Routine::Wait::Handle) {
    auto r = waiters_.equal_range(p.awaitedId);
    for (auto w = r.first; w != r.second; ++w)
      if (w->second == id) {
        waiters_.erase(w);
        break;
      }
  }
  h.destroy();
  if (child) Stop({child});
  for (uint64_t w : abandoned) Stop({w});
}

void Routines::Stop(RoutineHandle handle) {
  const Routine::Handle h = byId_.Find(handle.id);
  if (!h) return;
  auto& p = h.promise();
  if (p.running) {
    p.stopRequested = true;  // ends at its next suspension
    // Its running child (if any) is stopped with it when it is destroyed.
    return;
  }
  Destroy(handle.id);
}

void Routines::StopAll(Component* host) {
  if (!host) return;
  std::vector<uint64_t> ids = RoutineHostAccess::Ids(*host);
  for (uint64_t id : ids) Stop({id});
  // Those still here are running and end at their next suspension. Their host may be freed before that (a body
  // that destroys its own object at once), so they let go of it now: ending them must not reach back into it.
  std::erase_if(RoutineHostAccess::Ids(*host), [this](uint64_t id) {
    const Routine::Handle h = byId_.Find(id);
    if (!h || !h.promise().stopRequested) return false;
    h.promise().host = nullptr;
    return true;
  });
}

void Routines::StopEverything() {
  // In start order (the scan order holds every live routine, children too).
  std::vector<uint64_t> ids;
  ids.reserve(byId_.size());
  for (const Routine::Handle& h : order_)
    if (h) ids.push_back(h.promise().id);
  for (uint64_t id : ids) {
    const Routine::Handle h = byId_.Find(id);
    if (!h) continue;
    h.promise().running = false;
    Destroy(id);
  }
  order_.clear();
  holes_ = 0;
  ready_.clear();
}

void Routines::Step() {
  const double now = clock_.time;
  const uint64_t frame = clock_.frameCount;
  const size_t n = order_.size();
  for (size_t i = 0; i < n; ++i) {
    Routine::Handle h = order_[i];
    if (!h) continue;
    auto& p = h.promise();
    // Most routines wait for another one (a child, a result, an end not told yet): those are never due at their
    // place in the scan, so they are passed over before anything else is read.
    const Routine::Wait wait = p.wait;
    if (wait == Routine::Wait::Handle || wait == Routine::Wait::Child || wait == Routine::Wait::None) continue;
    if (wait == Routine::Wait::Ended && !p.endTold && !p.endAsked) continue;
    if (p.running || p.stopRequested || p.suspendFrame >= frame) continue;
    bool due = false;
    switch (wait) {
      // The same microsecond of slack as tweens: a frame clock summed from float steps lands a hair short.
      case Routine::Wait::Seconds: due = now + 1e-6 >= p.resumeAt; break;
      case Routine::Wait::Frame: due = true; break;
      // Told: the target has ended (ids are never used again, so it is not running); asked: as IsRunning would.
      case Routine::Wait::Ended: due = p.endTold || !byId_.Find(p.awaitedId); break;
      case Routine::Wait::Until: {
        // Counted as running while its condition is asked: a condition that stops its own routine (or switches
        // its host off) must not free the frame that holds it mid-call. The stop then takes effect here.
        p.running = true;
        try {
          due = !p.until || p.until();
          p.running = false;
        } catch (...) {
          p.running = false;
          Log::Error("Routine wait condition failed: {}", DescribeError(std::current_exception()));
          // Like an exception in the body: a failed child takes its parent down, which would otherwise wait for
          // it forever.
          const uint64_t id = p.id, parent = p.parentId;
          Destroy(id);
          if (parent) Stop({parent});
          continue;
        }
        if (p.stopRequested) {
          Destroy(p.id);
          continue;
        }
        break;
      }
      default: break;
    }
    if (!due) continue;
    if (p.until) p.until = nullptr;
    Resume(h);
    if (!ready_.empty()) Drain();  // most steps end nobody's wait
  }
  // Compact the scan order, keeping start order (most frames start and end nothing).
  if (holes_ == 0) return;
  holes_ = 0;
  size_t out = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    if (!order_[i]) continue;
    order_[i].promise().slot = out;
    order_[out++] = order_[i];
  }
  order_.resize(out);
}

void Routines::SuspendFor(Routine::Handle h, double seconds) {
  auto& p = h.promise();
  p.wait = Routine::Wait::Seconds;
  p.resumeAt = clock_.time + seconds;
  p.suspendFrame = clock_.frameCount;
}

void Routines::SuspendFrame(Routine::Handle h) {
  auto& p = h.promise();
  p.wait = Routine::Wait::Frame;
  p.suspendFrame = clock_.frameCount;
}

void Routines::SuspendUntil(Routine::Handle h, std::function<bool()> condition) {
  auto& p = h.promise();
  p.wait = Routine::Wait::Until;
  p.until = std::move(condition);
  p.suspendFrame = clock_.frameCount;
}

void Routines::SuspendUntilEnded(Routine::Handle h, uint64_t target) {
  auto& p = h.promise();
  p.wait = Routine::Wait::Ended;
  p.awaitedId = target;
  p.suspendFrame = clock_.frameCount;
  // A target that is gone (or of another scheduler, or empty) has ended: told at once. A live one notes us as its
  // waiter unless another routine already waits for its end; then we ask every frame.
  p.endTold = false;
  p.endAsked = false;
  const Routine::Handle t = byId_.Find(target);
  if (!t) {
    p.endTold = true;
    return;
  }
  auto& tp = t.promise();
  if (tp.endedWaiter && tp.endedWaiter != p.id)
    if (const Routine::Handle other = byId_.Find(tp.endedWaiter);
        other && other.promise().wait == Routine::Wait::Ended && other.promise().awaitedId == target) {
      p.endAsked = true;
      return;
    }
  tp.endedWaiter = p.id;
}

bool Routines::StartChild(Routine::Handle parent, Routine::Handle child) {
  auto& pp = parent.promise();
  uint64_t id = Register(child, pp.host, pp.id);
  pp.wait = Routine::Wait::Child;
  pp.childId = id;
  Resume(child);
  // Finished at once (or failed): the parent goes on without suspending.
  if (!byId_.Find(id)) {
    // Finish queued the parent as ready; it continues inline instead.
    ready_.erase(std::remove(ready_.begin(), ready_.end(), pp.id), ready_.end());
    pp.wait = Routine::Wait::None;
    pp.childId = 0;
    return pp.stopRequested ? true : false;
  }
  pp.suspendFrame = clock_.frameCount;
  return true;
}

bool Routines::AwaitRoutine(Routine::Handle waiter, uint64_t target) {
  if (!byId_.Find(target) || target == waiter.promise().id) return false;
  auto& p = waiter.promise();
  p.wait = Routine::Wait::Handle;
  p.awaitedId = target;
  p.suspendFrame = clock_.frameCount;
  waiters_.emplace(target, p.id);
  return true;
}

// Awaitables.
bool Routine::await_suspend(Handle parent) {
  Handle child = Release();
  return parent.promise().scheduler->StartChild(parent, child);
}

void WaitSeconds::await_suspend(Routine::Handle h) const { h.promise().scheduler->SuspendFor(h, seconds); }
void NextFrame::await_suspend(Routine::Handle h) const { h.promise().scheduler->SuspendFrame(h); }
void WaitUntil::await_suspend(Routine::Handle h) { h.promise().scheduler->SuspendUntil(h, std::move(condition)); }
void WaitEnded::await_suspend(Routine::Handle h) const { h.promise().scheduler->SuspendUntilEnded(h, target.id); }
bool WaitRoutine::await_suspend(Routine::Handle h) const {
  return h.promise().scheduler->AwaitRoutine(h, target.id);
}

}  // namespace engine
