#pragma once
// Persistent storage: the per-user data directory, atomic whole-file writes, and reading files back.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Any storage failure. The message names the file and what went wrong.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataDir {
 public:
  // The directory in use: the one given to Set, else Default(). Created (with parents) on first use.
  static const std::filesystem::path& Get();
  // Overrides the directory (the --data-dir flag, tests). Creates it. An open Preferences store stays where it
  // is: set the directory before the first Instance(), or Close() first.
  static void Set(const std::filesystem::path& dir);
  // The per-user folder where the platform keeps it: what SetPlatformDefault installed (the platform's own
  // per-user folder, e.g. SDL_GetPrefPath on phones, Windows and macOS); without one, $XDG_DATA_HOME/shopgame,
  // else $HOME/.local/share/shopgame, else ./shopgame-data (the desktop Linux convention).
  static std::filesystem::path Default();
  // Installs the platform's per-user folder for Default(); an empty function (or one returning an empty path)
  // leaves the Linux convention in force.
  static void SetPlatformDefault(std::function<std::filesystem::path()> provider);
  // Forgets the override (tests).
  static void Reset();
};

// Stages at which a test can make AtomicWrite fail, to show that the old file survives.
enum class WriteFault { None, OpenTemp, WriteTemp, SyncTemp, Rename };

// Writes `bytes` as the whole new content of `file`: a temp file beside it, fsync, keep the current good copy as
// BackupPath(file), rename over, fsync the directory. On any failure the old file is left as it was and
// StorageError is thrown. Open preferences are committed first, so that the file never gets ahead of them.
// A failed sync of the directory after the rename is logged, not thrown: the new content is then already in place.
// With the storage thread running, what it has queued is written first (bounded by kStorageFlushLimit), so that
// this write is the newest.
void AtomicWrite(const std::filesystem::path& file, std::string_view bytes);
// AtomicWrite without committing the preferences first: for the storage thread, which orders the commit itself.
void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);
std::filesystem::path BackupPath(const std::filesystem::path& file);  // file + ".bak"

// The next AtomicWrite fails at this stage (once), for tests. Safe to set while the storage thread writes.
void InjectWriteFault(WriteFault fault);

// The whole file, or nullopt when it does not exist. Throws StorageError when it exists but cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

// One running copy of the game per data folder: two copies writing the same save and store would each overwrite
// the other's progress. The lock is an flock on "shopgame.lock" in the folder, so it goes with the process however
// the process ends (a kill -9 leaves no stale lock); the file holds the holder's pid for the message.
class DataDirLock {
 public:
  // The lock of `dir`, or null with `error` saying who holds it (or why the file cannot be made).
  static std::unique_ptr<DataDirLock> Acquire(const std::filesystem::path& dir, std::string& error);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace engine
