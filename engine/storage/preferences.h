#pragma once
// The preference store: integer values by text key, kept in SQLite (WAL) in the data directory and cached in
// memory. Reads come from the cache. Writes reach the database in one transaction at most about once a second
// (Tick), on Flush, before every file write, and on Close. With the storage thread running (storage_thread.h) a
// commit is a snapshot of the changed values handed to it: the frame never waits for SQLite's sync, and a failure
// comes back to the main thread (logged at the next Tick, the writes pending again). A database that cannot be
// opened or read is reported with StorageError naming the file; it is never silently reset.
//
// The store opened by Instance() backs itself up to "prefs.db.bak" (SQLite's online backup, from a thread of its
// own so that the frame never waits): first about ten seconds after the first Tick, then at most every three
// minutes. When that store is found missing, empty or damaged at the start, the damaged file is kept aside as
// "prefs.db.corrupt" (with its -wal and -shm), the backup is restored, and a log line says so; with no usable
// backup an empty store is started and an error line says that too.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

struct StorageJob;

class Preferences {
 public:
  // The open store; opens "prefs.db" in DataDir::Get() on first use.
  static Preferences& Instance();
  // Opens a store at this path (closing the current one first). Throws StorageError; a damaged file is left as
  // it is.
  static void Open(const std::filesystem::path& dbFile);
  // As the game opens its store: like Open, but a missing or empty file with a backup beside it, or a damaged
  // file, is replaced by the backup (or by an empty store), with the old file kept aside and a log line naming
  // both. Throws StorageError for what no copy mends (a busy, read-only or hand-edited store).
  static void OpenOrRecover(const std::filesystem::path& dbFile);
  // The backup beside a store: dbFile + ".bak".
  static std::filesystem::path BackupFile(const std::filesystem::path& dbFile);
  // Flushes and closes the current store, if any. The next Instance() opens again. The store is closed even
  // when the flush throws (the error is rethrown).
  static void Close();
  static bool IsOpen();

  // Main thread only. A stored value outside the int range (written by SetInt64) reads as the nearest int, with
  // an error logged: never its low bits (a sign flip) and never the default (which could read as "never saved").
  int GetInt(std::string_view key, int defaultValue = 0);
  void SetInt(std::string_view key, int value);
  // Same keys as the int calls, for values that need 64 bits (balances).
  int64_t GetInt64(std::string_view key, int64_t defaultValue = 0);
  void SetInt64(std::string_view key, int64_t value);
  bool HasKey(std::string_view key);
  void DeleteKey(std::string_view key);

  // Commits pending writes now, all in one transaction, and waits for it (and for whatever the storage thread had
  // queued before, at most kStorageFlushLimit). Throws StorageError; the writes then stay pending.
  void Flush();
  // Hands the pending writes to the storage thread as one commit and returns at once (without the thread,
  // commits them now; a failure is logged, and the writes stay pending).
  void HandOver();
  // For StorageThread::WriteFile, which queues the commit together with the file write it must precede: the
  // pending writes as a commit job (false when there are none), and the ticket it got.
  bool TakeCommit(StorageJob& job);
  void NoteHandOver(uint64_t ticket);
  // Called once a frame with the real (wall) clock in seconds; commits when writes are pending and at least a
  // second has passed since the last commit (the first Tick after opening starts that second). A failed commit
  // is logged, not thrown, and retried a second later. Also runs the storage thread's failure reports.
  void Tick(double realSeconds);
  // Writes not yet committed: changed since the last hand-over, or handed over and not yet written.
  bool HasPendingWrites() const;
  // Moves the committed write-ahead log into the database file, after the commits handed over before it (on the
  // storage thread when it runs, without waiting), so that closing the store later has nothing left to sync.
  void Checkpoint();
  // Copies the committed store to BackupFile() now, on this thread (tests, tools). Throws StorageError.
  void BackupNow();
  const std::filesystem::path& File() const;

  ~Preferences();

 private:
  explicit Preferences(const std::filesystem::path& dbFile);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
