#include "engine/storage/storage_thread.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <sched.h>
#endif

#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Ticket = StorageThread::Ticket;

struct Pending {
  StorageJob job;
  Ticket first = 0;   // the lowest ticket this job stands for (a write it superseded, a commit merged into it)
  Ticket ticket = 0;
};

struct Finished {
  StorageJob job;  // only its callback and values are left
  std::string error;
};

struct State {
  std::mutex mutex;
  std::condition_variable wake;      // the thread: work, or stop
  std::condition_variable finished;  // waiters: a job finished
  std::deque<Pending> queue;          // not started yet
  std::optional<Ticket> runningFirst;
  Ticket issued = 0;
  std::vector<Finished> reports;     // failures not yet reported on the main thread
  std::map<fs::path, std::string> fileErrors;
  bool commitFailed = false;         // the commit run last failed; touched only by whoever runs jobs
  std::string commitError;
  std::thread thread;
  bool running = false;
  bool stopping = false;
  int alive = 0;  // threads in Loop: one, or a detached one still finishing after Stop's limit
};

// Never destroyed: a thread left to finish alone (Stop's limit passed) may still use it while the program exits.
State& S() {
  static State* state = new State;
  return *state;
}

// Runs one job; the error, or empty. On the storage thread (or the caller's, without one), never under the mutex.
std::string Execute(State& s, StorageJob& job) {
  std::string error;
  switch (job.kind) {
    case StorageJob::Kind::File:
      if (job.afterPreferences && s.commitFailed) {
        error = fmt::format("{}: not written, so that it does not get ahead of the preferences, which could not be "
                            "committed ({})", job.target.string(), s.commitError);
        break;
      }
      try {
        WriteWholeFile(job.target, job.bytes);
      } catch (const StorageError& e) {
        error = e.what();
      } catch (const std::exception& e) {
        error = fmt::format("{}: {}", job.target.string(), e.what());
      }
      break;
    case StorageJob::Kind::Commit:
      error = job.run ? job.run(job.values) : std::string();
      s.commitFailed = !error.empty();
      s.commitError = error;
      break;
    case StorageJob::Kind::Task:
      error = job.run ? job.run(job.values) : std::string();
      break;
  }
  // What the job captured (a store's connection) is let go here, on the thread that used it.
  job.run = nullptr;
  job.bytes.clear();
  job.bytes.shrink_to_fit();
  return error;
}

void Record(State& s, StorageJob&& job, std::string error) {
  if (job.kind == StorageJob::Kind::File) s.fileErrors[job.target] = error;
  if (!error.empty()) s.reports.push_back(Finished{std::move(job), std::move(error)});
}

// The frame hands a job over and wakes this thread; on a busy machine the kernel would often let the woken thread
// take the frame's core there and then (measured: 0.3-0.5 ms off a purchase frame while it encoded and wrote the
// save). As a batch thread it is never put ahead of the one that woke it, and it still gets its share of the CPU,
// so nothing waits on it longer than a few milliseconds more (Wait and Stop keep the durability as it was).
void LeaveTheWakerItsCore() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  sched_param p{};
  p.sched_priority = 0;
  if (int e = pthread_setschedparam(pthread_self(), SCHED_BATCH, &p); e != 0)
    Log::Warning("storage: the storage thread keeps the normal scheduling (error {})", e);
#endif
}

void Loop() {
  LeaveTheWakerItsCore();
  State& s = S();
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
    if (s.queue.empty()) break;  // stopping, and nothing left
    Pending q = std::move(s.queue.front());
    s.queue.pop_front();
    s.runningFirst = q.first;
    lock.unlock();
    std::string error = Execute(s, q.job);
    lock.lock();
    s.runningFirst.reset();
    Record(s, std::move(q.job), std::move(error));
    s.finished.notify_all();
  }
  --s.alive;
}

Ticket DoneLocked(const State& s) {
  Ticket low = s.issued + 1;
  if (s.runningFirst) low = std::min(low, *s.runningFirst);
  for (const Pending& q : s.queue) low = std::min(low, q.first);
  return low - 1;
}

}  // namespace

void StorageThread::Start() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.running) return;
#if defined(__EMSCRIPTEN__)
  // A browser page has one thread: jobs run on the caller's (the page's saves are copied into IndexedDB at their
  // own times, so nothing here waits on a disk).
  return;
#endif
  if (s.alive > 0) {
    // A thread left behind by Stop still drains the old queue; a second one would break the order. Jobs run on
    // the caller's thread until it is done.
    Log::Warning("storage: the previous storage thread is still busy; writing on the main thread");
    return;
  }
  s.stopping = false;
  s.running = true;
  ++s.alive;
  s.thread = std::thread(Loop);
}

bool StorageThread::Running() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.running;
}

bool StorageThread::Stop(std::chrono::milliseconds limit) {
  State& s = S();
  if (!Running()) return true;
  const bool drained = Wait(limit);
  size_t left = 0;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    s.running = false;
    left = s.queue.size() + (s.runningFirst ? 1 : 0);
  }
  s.wake.notify_all();
  if (drained) {
    s.thread.join();
  } else {
    Log::Error("storage: {} writes were still waiting for the disk after {} ms; they go on while the game ends, "
               "and what a kill cuts short is lost", left, limit.count());
    s.thread.detach();
  }
  Poll();
  return drained;
}

namespace {

// Runs a job on the caller's thread (no storage thread): the failure is reported at once.
Ticket RunNow(State& s, std::unique_lock<std::mutex>& lock, StorageJob job) {
  const Ticket ticket = ++s.issued;
  lock.unlock();
  std::string error = Execute(s, job);
  lock.lock();
  Record(s, std::move(job), std::move(error));
  return ticket;
}

// Queues a commit: a waiting commit of the same store before `before` (the end of the queue by default) takes the
// values, else the job goes in at `before`. Committing values earlier than asked only brings the store further
// ahead of the files, which is the safe side. Returns the ticket.
Ticket QueueCommit(State& s, StorageJob job, std::deque<Pending>::iterator before) {
  const Ticket ticket = ++s.issued;
  for (auto it = s.queue.begin(); it != before; ++it) {
    if (it->job.kind == StorageJob::Kind::Commit && it->job.target == job.target) {
      for (auto& [key, value] : job.values) it->job.values.insert_or_assign(key, value);
      return ticket;
    }
  }
  s.queue.insert(before, Pending{std::move(job), ticket, ticket});
  return ticket;
}

// Queues a file write after `commit` (when there is one). The last waiting write of the same file takes the new
// bytes in its place when that keeps the order: no commit of the store is queued after it, and the new commit (if
// any) merges into a waiting one before it. Otherwise the commit and the write go at the end. A waiting write is
// never moved back, and nothing is put in front of it, so a stream of saves cannot starve the file.
Ticket QueueWrite(State& s, std::optional<StorageJob> commit, StorageJob job, Ticket* commitTicket) {
  auto last = s.queue.end();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
    if (it->job.kind == StorageJob::Kind::File && it->job.target == job.target) last = it;
  bool inPlace = last != s.queue.end();
  std::deque<Pending>::iterator mergeInto = s.queue.end();
  if (inPlace) {
    for (auto it = std::next(last); it != s.queue.end() && inPlace; ++it)
      if (it->job.kind == StorageJob::Kind::Commit) inPlace = false;
    if (inPlace && commit) {
      for (auto it = s.queue.begin(); it != last && mergeInto == s.queue.end(); ++it)
        if (it->job.kind == StorageJob::Kind::Commit && it->job.target == commit->target) mergeInto = it;
      inPlace = mergeInto != s.queue.end();
    }
  }
  if (inPlace) {
    if (commit) {
      for (auto& [key, value] : commit->values) mergeInto->job.values.insert_or_assign(key, value);
      const Ticket t = ++s.issued;
      if (commitTicket) *commitTicket = t;
    }
    const Ticket ticket = ++s.issued;
    last->job.bytes = std::move(job.bytes);
    last->job.afterPreferences = last->job.afterPreferences || job.afterPreferences;
    if (job.failed) last->job.failed = std::move(job.failed);
    return ticket;  // covered by the waiting write: it stands for every ticket from its first to this one
  }
  if (commit) {
    const Ticket t = QueueCommit(s, std::move(*commit), s.queue.end());
    if (commitTicket) *commitTicket = t;
  }
  const Ticket ticket = ++s.issued;
  s.queue.push_back(Pending{std::move(job), ticket, ticket});
  return ticket;
}

}  // namespace

StorageThread::Ticket StorageThread::Submit(StorageJob job) {
  State& s = S();
  std::unique_lock lock(s.mutex);
  if (!s.running) {
    const Ticket ticket = RunNow(s, lock, std::move(job));
    lock.unlock();
    Poll();
    return ticket;
  }
  Ticket ticket;
  if (job.kind == StorageJob::Kind::File) {
    ticket = QueueWrite(s, std::nullopt, std::move(job), nullptr);
  } else if (job.kind == StorageJob::Kind::Commit) {
    ticket = QueueCommit(s, std::move(job), s.queue.end());
  } else {
    ticket = ++s.issued;
    s.queue.push_back(Pending{std::move(job), ticket, ticket});
  }
  lock.unlock();
  s.wake.notify_one();
  return ticket;
}

StorageThread::Ticket StorageThread::WriteFile(const fs::path& file, std::string bytes,
                                               std::function<void(const std::string&)> failed) {
  State& s = S();
  StorageJob job;
  job.kind = StorageJob::Kind::File;
  job.target = file;
  job.bytes = std::move(bytes);
  if (failed) job.failed = [f = std::move(failed)](const std::string& error, const PreferenceValues&) { f(error); };
  Preferences* prefs = Preferences::IsOpen() ? &Preferences::Instance() : nullptr;
  job.afterPreferences = prefs != nullptr;
  std::optional<StorageJob> commit;
  if (prefs) {
    StorageJob c;
    if (prefs->TakeCommit(c)) commit = std::move(c);
  }
  std::unique_lock lock(s.mutex);
  Ticket commitTicket = 0, ticket;
  if (!s.running) {
    if (commit) commitTicket = RunNow(s, lock, std::move(*commit));
    ticket = RunNow(s, lock, std::move(job));
  } else {
    ticket = QueueWrite(s, std::move(commit), std::move(job), &commitTicket);
  }
  lock.unlock();
  s.wake.notify_one();
  if (commitTicket) prefs->NoteHandOver(commitTicket);
  Poll();  // without the thread, the failures of both; with it, whatever came back meanwhile
  return ticket;
}

bool StorageThread::Wait(std::chrono::milliseconds limit) {
  State& s = S();
  bool done;
  {
    std::unique_lock lock(s.mutex);
    const Ticket target = s.issued;
    done = s.finished.wait_for(lock, limit, [&] { return DoneLocked(s) >= target; });
  }
  Poll();
  return done;
}

void StorageThread::Poll() {
  State& s = S();
  std::vector<Finished> reports;
  {
    std::lock_guard lock(s.mutex);
    reports.swap(s.reports);
  }
  for (Finished& r : reports)
    if (r.job.failed) r.job.failed(r.error, r.job.values);
}

StorageThread::Ticket StorageThread::Done() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return DoneLocked(s);
}

std::string StorageThread::LastFileError(const fs::path& file) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.fileErrors.find(file);
  return it == s.fileErrors.end() ? std::string() : it->second;
}

size_t StorageThread::Queued() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.queue.size() + (s.runningFirst ? 1 : 0);
}

}  // namespace engine
