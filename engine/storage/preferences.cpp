#include "engine/storage/preferences.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <limits>
#include <map>
#include <optional>
#include <set>

#include "engine/core/log.h"
#include "engine/storage/storage.h"

namespace engine {
namespace {

// Pending writes are committed when at least this much real time has passed since the last commit (seconds, > 0).
// About once a second keeps a crash from losing more than a second of progress without a commit every frame.
constexpr double kCommitInterval = 1.0;

// How long a commit waits for another connection (a tool, a second process) to let go of the file (milliseconds).
constexpr int kBusyTimeoutMs = 2000;

std::unique_ptr<Preferences>& Current() {
  static std::unique_ptr<Preferences> current;
  return current;
}

}  // namespace

struct Preferences::Impl {
  std::filesystem::path file;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  std::map<std::string, int64_t, std::less<>> cache;  // the truth for reads
  std::set<std::string, std::less<>> dirty;           // keys whose cache state (value or absence) is not committed
  std::optional<double> lastCommit;                   // on the Tick clock
  std::optional<double> lastTick;

  ~Impl() {
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    sqlite3_close_v2(db);
  }

  [[noreturn]] void Throw(std::string_view what) const {
    throw StorageError(fmt::format("{}: {}: {}", file.string(), what, db ? sqlite3_errmsg(db) : "out of memory"));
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
      throw StorageError(fmt::format("{}: preferences database is damaged: {}", file.string(), check));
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
  }

  void MarkDirty(std::string_view key) {
    if (dirty.find(key) == dirty.end()) dirty.emplace(key);
  }

  // Commits every dirty key in one transaction. On failure nothing is committed and the keys stay dirty.
  void Commit() {
    if (dirty.empty()) return;
    Exec("BEGIN IMMEDIATE", "cannot begin a preference commit");
    for (const std::string& key : dirty) {
      auto it = cache.find(key);
      sqlite3_stmt* st = it != cache.end() ? upsert : remove;
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (it != cache.end()) sqlite3_bind_int64(st, 2, it->second);
      if (sqlite3_step(st) != SQLITE_DONE) {
        const std::string message =
            fmt::format("{}: cannot write preference '{}': {}", file.string(), key, sqlite3_errmsg(db));
        sqlite3_reset(st);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StorageError(message);
      }
      sqlite3_reset(st);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      const std::string message = fmt::format("{}: cannot commit preferences: {}", file.string(), sqlite3_errmsg(db));
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw StorageError(message);
    }
    dirty.clear();
    if (lastTick) lastCommit = lastTick;
  }
};

Preferences::Preferences(const std::filesystem::path& dbFile) : impl_(std::make_unique<Impl>()) {
  impl_->file = dbFile;
  impl_->Open();  // on a throw, impl_ closes the connection; the file is left as it was
}

Preferences::~Preferences() {
  if (!impl_ || impl_->dirty.empty()) return;
  try {
    impl_->Commit();
  } catch (const StorageError& e) {
    Log::Error("{} ({} preference writes lost)", e.what(), impl_->dirty.size());
  }
}

Preferences& Preferences::Instance() {
  auto& current = Current();
  if (!current) Open(DataDir::Get() / "prefs.db");
  return *current;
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

void Preferences::Flush() { impl_->Commit(); }

void Preferences::Tick(double realSeconds) {
  Impl& im = *impl_;
  // The first Tick starts the interval; a clock that steps back restarts it rather than stalling commits.
  if (!im.lastCommit || realSeconds < *im.lastCommit) im.lastCommit = realSeconds;
  im.lastTick = realSeconds;
  if (im.dirty.empty() || realSeconds - *im.lastCommit < kCommitInterval) return;
  try {
    im.Commit();
  } catch (const StorageError& e) {
    // Called from the frame loop: report, keep the writes pending and try again an interval later.
    Log::Error("{}", e.what());
    im.lastCommit = realSeconds;
  }
}

bool Preferences::HasPendingWrites() const { return !impl_->dirty.empty(); }

const std::filesystem::path& Preferences::File() const { return impl_->file; }

}  // namespace engine
