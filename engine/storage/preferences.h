#pragma once
// The preference store: integer values by text key, kept in SQLite (WAL) in the data directory and cached in
// memory. Reads come from the cache. Writes reach the database in one transaction at most about once a second
// (Tick), on Flush, before every AtomicWrite, and on Close. A database that cannot be opened or read is reported
// with StorageError naming the file; it is never silently reset.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Preferences {
 public:
  // The open store; opens "prefs.db" in DataDir::Get() on first use.
  static Preferences& Instance();
  // Opens a store at this path (closing the current one first). Throws StorageError.
  static void Open(const std::filesystem::path& dbFile);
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

  // Commits pending writes now, all in one transaction. Throws StorageError; the writes then stay pending.
  void Flush();
  // Called once a frame with the real (wall) clock in seconds; commits when writes are pending and at least a
  // second has passed since the last commit (the first Tick after opening starts that second). A failed commit
  // is logged, not thrown, and retried a second later.
  void Tick(double realSeconds);
  bool HasPendingWrites() const;
  const std::filesystem::path& File() const;

  ~Preferences();

 private:
  explicit Preferences(const std::filesystem::path& dbFile);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
