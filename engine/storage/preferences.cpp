#include "engine/storage/preferences.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "engine/core/log.h"
#include "engine/storage/storage.h"
#include "engine/storage/storage_thread.h"

namespace engine {
namespace {

// Pending writes are committed when at least this much real time has passed since the last commit (seconds, > 0).
// About once a second keeps a crash from losing more than a second of progress without a commit every frame.
constexpr double kCommitInterval = 1.0;

// How long a commit waits for another connection (a tool, a second process) to let go of the file (milliseconds).
constexpr int kBusyTimeoutMs = 2000;

// The first backup of the store is taken this long after the first Tick (real seconds, >= 0): by then the start
// went through (the save loaded, the scene built), so the copy is of a store that a start accepted.
constexpr double kBackupFirstDelay = 10.0;
// Later backups at most this often (real seconds, > 0). Money and unlocks earned since the last backup are what a
// lost or damaged store can still cost; each backup copies the whole (small) store on a thread of its own.
constexpr double kBackupInterval = 180.0;

// A store that SQLite cannot read as a database, or that fails its check: kept aside and replaced, unlike a store
// that is merely busy, read-only or hand-edited (those are refused as they are).
class DamagedStore : public StorageError {
 public:
  using StorageError::StorageError;
};

namespace fs = std::filesystem;

bool SyncPath(const fs::path& p, bool directory) {
  const int fd = ::open(p.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok;
  while (!(ok = ::fsync(fd) == 0) && errno == EINTR) {
  }
  ::close(fd);
  return ok;
}

fs::path DirOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Copies the committed content of `file` to `bak` through SQLite's online backup, from a connection of its own:
// the game's connection keeps writing meanwhile (WAL readers do not block the writer). The copy is checked, synced
// and renamed into place, so `bak` is always a whole store. Empty on success, else why not.
std::string CopyStore(const fs::path& file, const fs::path& bak) {
  const fs::path tmp = fs::path(bak.string() + ".tmp");
  ::unlink(tmp.c_str());
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  std::string error;
  auto fail = [&](sqlite3* db, std::string_view what) {
    if (error.empty()) error = fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "out of memory");
  };
  if (sqlite3_open_v2(file.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail(src, "cannot open");
  if (error.empty() && sqlite3_open_v2(tmp.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    fail(dst, fmt::format("cannot create {}", tmp.string()));
  if (error.empty()) {
    sqlite3_busy_timeout(src, kBusyTimeoutMs);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
      fail(dst, "cannot start the backup");
    } else {
      const int rc = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      if (rc != SQLITE_DONE) fail(dst, "cannot copy");
    }
  }
  if (error.empty()) {
    sqlite3_stmt* st = nullptr;
    std::string check;
    if (sqlite3_prepare_v2(dst, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      check = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    if (check != "ok") error = fmt::format("the copy fails its check: {}", check.empty() ? "no answer" : check);
  }
  sqlite3_close_v2(src);
  if (dst && sqlite3_close_v2(dst) != SQLITE_OK && error.empty()) error = "cannot close the copy";
  if (error.empty() && !SyncPath(tmp, false)) error = fmt::format("cannot sync {}: {}", tmp.string(), std::strerror(errno));
  if (error.empty() && ::rename(tmp.c_str(), bak.c_str()) != 0)
    error = fmt::format("cannot rename {} over it: {}", tmp.string(), std::strerror(errno));
  if (!error.empty()) {
    ::unlink(tmp.c_str());
    return error;
  }
  SyncPath(DirOf(bak), true);  // the rename is durable with the next sync of the folder at the latest
  return {};
}

// Empty when `bak` is a store that opens and passes its check; else why not.
std::string CheckStore(const fs::path& bak) {
  sqlite3* db = nullptr;
  std::string why;
  if (sqlite3_open_v2(bak.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "out of memory";
  } else {
    sqlite3_stmt* st = nullptr;
    std::string check;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      check = t ? reinterpret_cast<const char*>(t) : "";
    } else {
      check = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    if (check != "ok") why = check;
  }
  sqlite3_close_v2(db);
  return why;
}

// Renames `file` (and the write-ahead log and index beside it, which belong to it) to the first free
// "<file>.corrupt", "<file>.corrupt.2", ... Returns the new name of the main file, or empty when it could not move.
fs::path MoveStoreAside(const fs::path& file) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    const std::string suffix = n == 1 ? ".corrupt" : fmt::format(".corrupt.{}", n);
    const fs::path target = fs::path(file.string() + suffix);
    if (fs::exists(target, ec)) continue;
    if (fs::exists(file, ec)) {
      fs::rename(file, target, ec);
      if (ec) {
        Log::Error("{}: cannot keep the damaged store aside as {}: {}", file.string(), target.string(), ec.message());
        return {};
      }
    }
    for (const char* side : {"-wal", "-shm"}) {
      const fs::path from = fs::path(file.string() + side);
      if (fs::exists(from, ec)) fs::rename(from, fs::path(target.string() + side), ec);
    }
    return target;
  }
  Log::Error("{}: cannot keep the damaged store aside: too many earlier copies", file.string());
  return {};
}

}  // namespace

fs::path Preferences::BackupFile(const fs::path& dbFile) { return fs::path(dbFile.string() + ".bak"); }

namespace {

std::unique_ptr<Preferences>& Current() {
  static std::unique_ptr<Preferences> current;
  return current;
}

}  // namespace

namespace {

// The open database and its statements, used only by whoever runs the commits (the storage thread, or the main
// thread without one); closed, with its last checkpoint, by whoever lets go of it last.
struct Connection {
  fs::path file;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;

  ~Connection() {
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    sqlite3_close_v2(db);
  }

  // Writes the snapshot in one transaction; empty on success, else the error naming the store. On failure nothing
  // is committed.
  std::string Commit(const PreferenceValues& values) {
    if (values.empty()) return {};
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      return fmt::format("{}: cannot begin a preference commit: {}", file.string(), sqlite3_errmsg(db));
    for (const auto& [key, value] : values) {
      sqlite3_stmt* st = value ? upsert : remove;
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (value) sqlite3_bind_int64(st, 2, *value);
      if (sqlite3_step(st) != SQLITE_DONE) {
        std::string message = fmt::format("{}: cannot write preference '{}': {}", file.string(), key, sqlite3_errmsg(db));
        sqlite3_reset(st);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return message;
      }
      sqlite3_reset(st);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::string message = fmt::format("{}: cannot commit preferences: {}", file.string(), sqlite3_errmsg(db));
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return message;
    }
    return {};
  }
};

}  // namespace

struct Preferences::Impl {
  std::filesystem::path file;
  // Only while opening; then handed to `conn`.
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  std::shared_ptr<Connection> conn;
  std::map<std::string, int64_t, std::less<>> cache;  // the truth for reads
  std::set<std::string, std::less<>> dirty;           // keys whose cache state (value or absence) is not handed over
  std::optional<double> lastCommit;                   // on the Tick clock
  std::optional<double> lastTick;
  // The storage thread's failure reports reach this store only while it lives (they run on the main thread).
  std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);
  StorageThread::Ticket lastHandOver = 0;  // the ticket of the last commit handed over
  bool flushing = false;                   // a failure is then thrown by Flush instead of logged
  std::string lastCommitError;

  // The backup: one copy at a time, on its own thread; the frame only looks at `backupDone`.
  bool backups = false;                 // stores opened by Instance() back themselves up
  std::thread backupThread;
  std::atomic<bool> backupDone{true};
  std::string backupError;              // written by the thread before backupDone, read after the join
  std::optional<double> firstTick;
  std::optional<double> lastBackup;     // on the Tick clock, when the last copy started

  void JoinBackup() {
    if (!backupThread.joinable()) return;
    backupThread.join();
    if (!backupError.empty())
      Log::Warning("{}: the backup {} was not taken: {}", file.string(), BackupFile(file).string(), backupError);
    backupError.clear();
  }

  void StartBackup() {
    backupDone = false;
    const fs::path from = file;
    auto copy = [this, from] {
      backupError = CopyStore(from, BackupFile(from));
      backupDone = true;
    };
#if defined(__EMSCRIPTEN__)
    copy();  // a browser page has one thread; its files are in memory, so the copy is quick
#else
    backupThread = std::thread(copy);
#endif
  }

  ~Impl() {
    self.reset();
    JoinBackup();
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    sqlite3_close_v2(db);
    if (conn && StorageThread::Running()) {
      // Closed after the commits queued before it, on the thread that ran them: the close's checkpoint syncs too.
      StorageJob close;
      close.kind = StorageJob::Kind::Task;
      close.target = file;
      close.run = [c = std::move(conn)](const PreferenceValues&) mutable {
        c.reset();
        return std::string();
      };
      StorageThread::Submit(std::move(close));
      if (!StorageThread::Wait(kStorageFlushLimit))
        Log::Error("{}: the store is still being closed by the storage thread", file.string());
    }
  }

  [[noreturn]] void Throw(std::string_view what) const {
    std::string message = fmt::format("{}: {}: {}", file.string(), what, db ? sqlite3_errmsg(db) : "out of memory");
    const int code = db ? (sqlite3_errcode(db) & 0xFF) : SQLITE_NOMEM;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) throw DamagedStore(message);
    throw StorageError(message);
  }

  void Exec(const char* sql, std::string_view what) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Throw(what);
  }

  // The first column of the first row of a statement that returns one text row (pragmas).
  std::string QueryText(const char* sql, std::string_view what) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) Throw(what);
    int rc = sqlite3_step(st);
    std::string out;
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
      rc = sqlite3_step(st);
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      sqlite3_finalize(st);
      Throw(what);
    }
    sqlite3_finalize(st);
    return out;
  }

  void Open() {
    // READWRITE|CREATE: a missing store is made empty; an existing one is never truncated or replaced.
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) Throw("cannot open preferences");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // Read before anything writes: a file that is not a database fails here, untouched.
    QueryText("SELECT count(*) FROM sqlite_schema", "cannot read preferences");
    const std::string check = QueryText("PRAGMA quick_check", "cannot check preferences");
    if (check != "ok")
      throw DamagedStore(fmt::format("{}: preferences database is damaged: {}", file.string(), check));
    if (sqlite3_db_readonly(db, "main") == 1)
      throw StorageError(fmt::format("{}: preferences database is read-only", file.string()));

    const std::string mode = QueryText("PRAGMA journal_mode=WAL", "cannot set the journal mode");
    if (mode != "wal")
      Log::Warning("{}: write-ahead log not available, using journal mode '{}'", file.string(), mode);
    // FULL, not NORMAL: with NORMAL a WAL commit is not synced until a checkpoint, so after a power cut the
    // preferences could roll back behind a save file that AtomicWrite already synced. One sync per commit is
    // cheap at about one commit a second.
    Exec("PRAGMA synchronous=FULL", "cannot set the sync mode");
    Exec("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
         "cannot create the preferences table");

    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value, typeof(value) FROM preferences", -1, &st, nullptr) != SQLITE_OK)
      Throw("cannot read the preferences table");
    int step;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* k = sqlite3_column_text(st, 0);
      std::string key = k ? std::string(reinterpret_cast<const char*>(k), sqlite3_column_bytes(st, 0)) : "";
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      if (type != "integer") {
        sqlite3_finalize(st);
        // Someone edited the store by hand; reading it as a default would quietly reset that value.
        throw StorageError(fmt::format("{}: preference '{}' holds a {} value, not an integer", file.string(), key,
                                       type));
      }
      cache.insert_or_assign(std::move(key), sqlite3_column_int64(st, 1));
    }
    sqlite3_finalize(st);
    if (step != SQLITE_DONE) Throw("cannot read the preferences table");

    if (sqlite3_prepare_v2(db,
                           "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &upsert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "DELETE FROM preferences WHERE key = ?1", -1, &remove, nullptr) != SQLITE_OK)
      Throw("cannot prepare the preference statements");
    conn = std::make_shared<Connection>();
    conn->file = file;
    std::swap(conn->db, db);
    std::swap(conn->upsert, upsert);
    std::swap(conn->remove, remove);
  }

  void MarkDirty(std::string_view key) {
    if (dirty.find(key) == dirty.end()) dirty.emplace(key);
  }

  // Hands every dirty key's value (or absence) to the storage thread as one commit, or commits it now without
  // one. A failure comes back through CommitFailed.
  void HandOver() {
    StorageJob job;
    if (TakeCommit(job)) lastHandOver = StorageThread::Submit(std::move(job));
  }

  // The pending writes as a commit job (false when there are none); they count as handed over from now on.
  bool TakeCommit(StorageJob& job) {
    if (dirty.empty()) return false;
    job.kind = StorageJob::Kind::Commit;
    job.target = file;
    for (const std::string& key : dirty) {
      auto it = cache.find(key);
      job.values.emplace(key, it != cache.end() ? std::optional<int64_t>(it->second) : std::nullopt);
    }
    dirty.clear();
    job.run = [c = conn](const PreferenceValues& values) { return c->Commit(values); };
    job.failed = [w = std::weak_ptr<Impl*>(self)](const std::string& error, const PreferenceValues& values) {
      if (auto me = w.lock()) (*me)->CommitFailed(error, values);
    };
    if (lastTick) lastCommit = lastTick;
    return true;
  }

  // On the main thread: the values were not written. The cache is still the truth, so the keys are dirty again
  // and go with the next commit (a second later, or the next flush).
  void CommitFailed(const std::string& error, const PreferenceValues& values) {
    for (const auto& entry : values) MarkDirty(entry.first);
    lastCommitError = error;
    if (!flushing) Log::Error("{}", error);
  }
};

Preferences::Preferences(const std::filesystem::path& dbFile) : impl_(std::make_unique<Impl>()) {
  impl_->file = dbFile;
  impl_->Open();  // on a throw, impl_ closes the connection; the file is left as it was
}

Preferences::~Preferences() {
  if (!impl_ || impl_->dirty.empty()) return;
  const size_t writes = impl_->dirty.size();
  impl_->flushing = true;
  impl_->lastCommitError.clear();
  impl_->HandOver();
  if (StorageThread::Running()) StorageThread::Wait(kStorageFlushLimit);
  if (!impl_->lastCommitError.empty())
    Log::Error("{} ({} preference writes lost)", impl_->lastCommitError, writes);
}

Preferences& Preferences::Instance() {
  auto& current = Current();
  if (!current) {
    OpenOrRecover(DataDir::Get() / "prefs.db");
    current->impl_->backups = true;
  }
  return *current;
}

void Preferences::OpenOrRecover(const fs::path& dbFile) {
  Close();
  const fs::path bak = BackupFile(dbFile);
  std::error_code ec;
  const bool exists = fs::exists(dbFile, ec);
  // SQLite reads a file shorter than its header as an empty database; the smallest real store is one page.
  constexpr uintmax_t kSmallestStore = 512;  // bytes
  const uintmax_t size = exists ? fs::file_size(dbFile, ec) : 0;
  const bool empty = exists && !ec && size == 0;
  const bool truncated = exists && !ec && size > 0 && size < kSmallestStore;
  const bool haveBackup = fs::exists(bak, ec);
  std::string problem;  // why the store in place cannot be used, when it cannot
  if (truncated) {
    Log::Error("{}: the preference store is cut short ({} bytes)", dbFile.string(), size);
    problem = "damaged";
  } else if (!exists || empty) {
    // Gone or emptied (a player deleting the file, a filesystem repair): with a backup there is something to bring
    // back; without one this is a first start. A log and index left beside a missing file belong to no store.
    if (!haveBackup) {
      for (const char* side : {"-wal", "-shm"}) fs::remove(fs::path(dbFile.string() + side), ec);
      Open(dbFile);
      return;
    }
    problem = exists ? "empty" : "missing";
  } else {
    try {
      Open(dbFile);
      return;
    } catch (const DamagedStore& e) {
      Log::Error("{}", e.what());
      problem = "damaged";
    }
  }

  const fs::path aside = MoveStoreAside(dbFile);
  if (exists && aside.empty())
    throw StorageError(fmt::format("{}: the preference store is {} and cannot be moved aside", dbFile.string(), problem));
  if (exists && problem == "damaged" && !aside.empty()) Log::Warning("{}: the damaged store is kept as {}", dbFile.string(), aside.string());

  std::string bakProblem = haveBackup ? CheckStore(bak) : "there is none";
  if (bakProblem.empty()) {
    try {
      std::optional<std::string> bytes = ReadFile(bak);
      if (!bytes) throw StorageError(fmt::format("{}: vanished while being read", bak.string()));
      AtomicWrite(dbFile, *bytes);  // no store is open, and the file is aside: nothing else is touched
      Open(dbFile);
      Log::Warning("{}: the preference store was {}; restored it from the backup {} (changes since that copy are lost)",
                   dbFile.string(), problem, bak.string());
      return;
    } catch (const StorageError& e) {
      bakProblem = e.what();
      MoveStoreAside(dbFile);  // a half-restored file must not pass for the store
    }
  }
  Open(dbFile);
  Log::Error("{}: the preference store was {} and no backup could be used ({}); started an empty store (the saved "
             "game is kept; money and unlocks start again)",
             dbFile.string(), problem, bakProblem);
}

void Preferences::Open(const std::filesystem::path& dbFile) {
  Close();
  Current().reset(new Preferences(dbFile));
}

void Preferences::Close() {
  std::unique_ptr<Preferences> store = std::move(Current());  // closed however the flush goes
  if (!store) return;
  store->Flush();
}

bool Preferences::IsOpen() { return Current() != nullptr; }

int Preferences::GetInt(std::string_view key, int defaultValue) {
  auto it = impl_->cache.find(key);
  if (it == impl_->cache.end()) return defaultValue;
  const int64_t v = it->second;
  constexpr int64_t lo = std::numeric_limits<int>::min();
  constexpr int64_t hi = std::numeric_limits<int>::max();
  if (v < lo || v > hi) {
    // A 64-bit value read through the 32-bit call. Cutting it to its low bits could turn a large balance negative
    // and the default could read as "never saved" and reset it: the nearest int is the least wrong answer.
    const int clamped = static_cast<int>(v < lo ? lo : hi);
    Log::Error("Preferences: '{}' holds {}, which does not fit in 32 bits; read as {}", key, v, clamped);
    return clamped;
  }
  return static_cast<int>(v);
}

void Preferences::SetInt(std::string_view key, int value) { SetInt64(key, value); }

int64_t Preferences::GetInt64(std::string_view key, int64_t defaultValue) {
  auto it = impl_->cache.find(key);
  return it == impl_->cache.end() ? defaultValue : it->second;
}

void Preferences::SetInt64(std::string_view key, int64_t value) {
  auto it = impl_->cache.find(key);
  if (it != impl_->cache.end()) {
    if (it->second == value) return;  // nothing to commit
    it->second = value;
  } else {
    impl_->cache.emplace(std::string(key), value);
  }
  impl_->MarkDirty(key);
}

bool Preferences::HasKey(std::string_view key) { return impl_->cache.find(key) != impl_->cache.end(); }

void Preferences::DeleteKey(std::string_view key) {
  auto it = impl_->cache.find(key);
  if (it == impl_->cache.end()) return;
  impl_->cache.erase(it);
  impl_->MarkDirty(key);
}

void Preferences::Flush() {
  Impl& im = *impl_;
  im.flushing = true;
  im.lastCommitError.clear();
  im.HandOver();
  const bool done = !StorageThread::Running() || StorageThread::Wait(kStorageFlushLimit);
  im.flushing = false;
  if (!im.lastCommitError.empty()) throw StorageError(im.lastCommitError);
  if (!done)
    throw StorageError(fmt::format("{}: the preference commit is still waiting for the disk after {} ms",
                                   im.file.string(), kStorageFlushLimit.count()));
}

void Preferences::HandOver() { impl_->HandOver(); }

bool Preferences::TakeCommit(StorageJob& job) { return impl_->TakeCommit(job); }

void Preferences::NoteHandOver(uint64_t ticket) { impl_->lastHandOver = std::max(impl_->lastHandOver, ticket); }

void Preferences::Checkpoint() {
  Impl& im = *impl_;
  im.HandOver();
  StorageJob job;
  job.kind = StorageJob::Kind::Task;
  job.target = im.file;
  job.run = [c = im.conn](const PreferenceValues&) {
    int logFrames = 0, moved = 0;
    if (sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &moved) != SQLITE_OK)
      return fmt::format("{}: cannot checkpoint the write-ahead log: {}", c->file.string(), sqlite3_errmsg(c->db));
    return std::string();
  };
  // Not fatal: the close checkpoints what is left.
  job.failed = [](const std::string& error, const PreferenceValues&) { Log::Warning("{}", error); };
  StorageThread::Submit(std::move(job));
}

void Preferences::Tick(double realSeconds) {
  Impl& im = *impl_;
  StorageThread::Poll();  // the storage thread's failure reports, on this thread
  if (im.backups) {
    if (!im.firstTick || realSeconds < *im.firstTick) im.firstTick = realSeconds;
    if (im.backupDone) {
      im.JoinBackup();  // finished already: returns at once
      const bool due = im.lastBackup ? realSeconds - *im.lastBackup >= kBackupInterval || realSeconds < *im.lastBackup
                                     : realSeconds - *im.firstTick >= kBackupFirstDelay;
      if (due) {
        im.lastBackup = realSeconds;
        im.StartBackup();
      }
    }
  }
  // The first Tick starts the interval; a clock that steps back restarts it rather than stalling commits.
  if (!im.lastCommit || realSeconds < *im.lastCommit) im.lastCommit = realSeconds;
  im.lastTick = realSeconds;
  if (im.dirty.empty() || realSeconds - *im.lastCommit < kCommitInterval) return;
  // A failure is logged when it comes back; the writes are then pending again and go an interval later.
  im.HandOver();
}

void Preferences::BackupNow() {
  impl_->JoinBackup();
  const std::string error = CopyStore(impl_->file, BackupFile(impl_->file));
  if (!error.empty())
    throw StorageError(fmt::format("{}: the backup {} was not taken: {}", impl_->file.string(),
                                   BackupFile(impl_->file).string(), error));
}

bool Preferences::HasPendingWrites() const {
  return !impl_->dirty.empty() || StorageThread::Done() < impl_->lastHandOver;
}

const std::filesystem::path& Preferences::File() const { return impl_->file; }

}  // namespace engine
