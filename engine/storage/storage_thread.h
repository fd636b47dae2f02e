#pragma once
// The storage thread: the frame hands whole-file writes and preference commits over as snapshots (the bytes, the
// values) and returns at once; one thread writes them in the order they were handed over, with the durability of
// writing them in place (the file synced before and after its rename, SQLite's synchronous=FULL). Until Start, and
// after Stop, every job runs at once on the caller's thread, as tests and tools expect.
//
// What callers may rely on:
// - Order: jobs finish in the order given. A file write is preceded by a commit of the open preferences' pending
//   writes, and is refused (reported as failed, the old file kept) when that commit failed: the save file never
//   gets ahead of the preferences.
// - Coalescing: a file write still waiting in the queue takes the bytes of a newer write of the same file and keeps
//   its place (it then stands for both; a stream of saves cannot starve the file), with the newer write's commit
//   merged into a waiting commit before it, or put just before it; a waiting preference commit takes in a newer
//   commit of the same store (later values win). Commits only ever move earlier, never behind a file write they
//   preceded. Nothing handed over is otherwise dropped.
// - Done(): every job with a ticket up to it has finished (written, or failed and reported); a superseded write is
//   done only once the write that replaced it is.
// - Failures: each job's failure callback runs on the main thread, in Poll (once a frame, from Preferences::Tick,
//   and at the end of Wait), never on the storage thread. LastFileError tells the outcome of a file's last write.
// - Main thread only, except that jobs run on the storage thread: Start, Stop, Submit, Wait, Poll and the queries.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {

// A preference commit's snapshot: each key's value, or nullopt for a deleted key.
using PreferenceValues = std::map<std::string, std::optional<int64_t>, std::less<>>;

struct StorageJob {
  enum class Kind { File, Commit, Task };
  Kind kind = Kind::Task;
  // File: the file written; Commit: the store's file. Jobs of the same kind and target coalesce.
  std::filesystem::path target;
  std::string bytes;        // File: the whole new content
  PreferenceValues values;  // Commit: the snapshot (merged with later ones while the job waits)
  // Commit: writes the values on the storage thread; empty on success, else the error (naming the store).
  // Task: any work that must follow what is queued (closing a connection); its result is the error.
  std::function<std::string(const PreferenceValues&)> run;
  // On the main thread, in Poll, when the job failed: the error and (for a commit) the values it did not write.
  std::function<void(const std::string& error, const PreferenceValues& values)> failed;
  // File: written only when the preference commit run last succeeded (set by WriteFile with a store open).
  bool afterPreferences = false;
};

class StorageThread {
 public:
  using Ticket = uint64_t;

  // Starts the thread (nothing when it runs already).
  static void Start();
  // Waits at most `limit` for every queued job, then ends the thread and runs the last failure reports. False
  // when jobs were still queued at the limit: the thread is then left to finish them alone (detached), and what
  // it still held is logged.
  static bool Stop(std::chrono::milliseconds limit);
  static bool Running();

  // Queues `job` (or, with no thread, runs it now and reports a failure at once). Returns its ticket.
  static Ticket Submit(StorageJob job);
  // Queues a whole-file write of `bytes` to `file` (engine::AtomicWrite's way), after a commit of the open
  // preferences' pending writes. `failed` runs on the main thread if it fails (after the error is recorded).
  static Ticket WriteFile(const std::filesystem::path& file, std::string bytes,
                          std::function<void(const std::string& error)> failed = {});

  // Waits until every job queued before the call has finished, at most `limit`, then runs Poll. True when they
  // had all finished.
  static bool Wait(std::chrono::milliseconds limit);
  // Runs the failure callbacks of the jobs that finished since the last call.
  static void Poll();
  // The highest ticket up to which every job has finished.
  static Ticket Done();
  // The error of the last finished write of `file`; empty when it succeeded or none has run.
  static std::string LastFileError(const std::filesystem::path& file);
  // Jobs queued or running now.
  static size_t Queued();
};

// How long the app waits for the storage thread when it may be killed next (going to the background, terminating,
// quitting): milliseconds, > 0. Long enough for a slow phone's flash to sync a few files; short enough that a
// hanging disk cannot keep the app from answering the system (which kills an app that does not yield in ~5 s).
inline constexpr std::chrono::milliseconds kStorageFlushLimit{3000};

}  // namespace engine
