// Atomic file writes, the data directory and the preference store.
#include "engine/storage/storage.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>
#include <climits>
#include <thread>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage_thread.h"
#include "fixtures/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using fixtures::ReadBytes;
using fixtures::TempDir;
using fixtures::WriteBytes;

class StorageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    StorageThread::Stop(std::chrono::seconds(10));
    InjectWriteFault(WriteFault::None);
    Preferences::Close();
    DataDir::Reset();
  }
  TempDir dir_{"storage-test"};
};

// ---- AtomicWrite -------------------------------------------------------------------------------------------------

TEST_F(StorageTest, AtomicWriteCreatesThenReplacesKeepingThePreviousCopy) {
  const fs::path file = dir_ / "Data";
  AtomicWrite(file, "first");
  EXPECT_EQ(ReadBytes(file), "first");
  EXPECT_FALSE(fs::exists(BackupPath(file))) << "nothing to back up on the first write";

  AtomicWrite(file, "second");
  EXPECT_EQ(ReadBytes(file), "second");
  EXPECT_EQ(ReadBytes(BackupPath(file)), "first");

  AtomicWrite(file, "");  // an empty content is a content
  EXPECT_EQ(ReadBytes(file), "");
  EXPECT_EQ(ReadBytes(BackupPath(file)), "second");

  // Only the file and its backup remain: no temp or staging files.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_.Path())) ++entries;
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(BackupPath(file), fs::path(file.string() + ".bak"));
}

struct FaultCase {
  WriteFault fault;
  const char* stage;  // words the message must carry
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << '"' << c.stage << '"'; }

class AtomicWriteFaultTest : public StorageTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AtomicWriteFaultTest, FailureLeavesTheOldFileAndNoTemp) {
  const fs::path file = dir_ / "Data";
  AtomicWrite(file, "old-1");
  AtomicWrite(file, std::string(5000, 'o'));  // the good copy, with a backup beside it
  const std::string before = ReadBytes(file);

  InjectWriteFault(GetParam().fault);
  try {
    AtomicWrite(file, std::string(8000, 'n'));
    FAIL() << "the injected fault did not fail the write";
  } catch (const StorageError& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.rfind(file.string() + ":", 0), 0u) << msg;
    EXPECT_NE(msg.find(GetParam().stage), std::string::npos) << msg;
    EXPECT_NE(msg.find("Input/output error"), std::string::npos) << msg;
  }
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(BackupPath(file).string() + ".tmp"));

  // The fault is spent: the next write goes through.
  AtomicWrite(file, "after");
  EXPECT_EQ(ReadBytes(file), "after");
  EXPECT_EQ(ReadBytes(BackupPath(file)), before);
}

TEST_P(AtomicWriteFaultTest, FailureOnAFirstWriteLeavesNoFile) {
  const fs::path file = dir_ / "Data";
  InjectWriteFault(GetParam().fault);
  EXPECT_THROW(AtomicWrite(file, "new"), StorageError);
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

INSTANTIATE_TEST_SUITE_P(Stages, AtomicWriteFaultTest,
                         ::testing::Values(FaultCase{WriteFault::OpenTemp, "cannot create"},
                                           FaultCase{WriteFault::WriteTemp, "cannot write"},
                                           FaultCase{WriteFault::SyncTemp, "cannot sync"},
                                           FaultCase{WriteFault::Rename, "cannot rename"}),
                         [](const auto& info) {
                           switch (info.param.fault) {
                             case WriteFault::OpenTemp: return std::string("OpenTemp");
                             case WriteFault::WriteTemp: return std::string("WriteTemp");
                             case WriteFault::SyncTemp: return std::string("SyncTemp");
                             case WriteFault::Rename: return std::string("Rename");
                             default: return std::string("None");
                           }
                         });

TEST_F(StorageTest, AtomicWriteIntoAMissingDirectoryNamesFileAndReason) {
  const fs::path file = dir_ / "no-such-dir" / "Data";
  try {
    AtomicWrite(file, "x");
    FAIL() << "expected StorageError";
  } catch (const StorageError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(file.string()), std::string::npos) << msg;
    EXPECT_NE(msg.find("No such file or directory"), std::string::npos) << msg;
  }
}

TEST_F(StorageTest, ReadFileReturnsBytesNothingOrAnError) {
  EXPECT_EQ(ReadFile(dir_ / "missing"), std::nullopt);
  const std::string bytes("a\0b\nc", 5);
  WriteBytes(dir_ / "f", bytes);
  EXPECT_EQ(ReadFile(dir_ / "f"), bytes);
  try {
    ReadFile(dir_.Path());  // a directory exists but cannot be read as a file
    FAIL() << "expected StorageError";
  } catch (const StorageError& e) {
    EXPECT_NE(std::string(e.what()).find(dir_.Path().string()), std::string::npos) << e.what();
  }
}

TEST_F(StorageTest, DataDirIsCreatedAndCanBeOverridden) {
  const fs::path d = dir_ / "a" / "b";
  DataDir::Set(d);
  EXPECT_TRUE(fs::is_directory(d));
  EXPECT_EQ(DataDir::Get(), d);
  DataDir::Reset();
  EXPECT_EQ(DataDir::Get(), DataDir::Default());
}

TEST_F(StorageTest, DataDirDefaultFollowsXdgThenHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(DataDir::Default(), fs::path("/xdg/data/shopgame"));
  if (const char* home = std::getenv("HOME")) {
    setenv("XDG_DATA_HOME", "relative/ignored", 1);  // XDG: a relative path is invalid
    EXPECT_EQ(DataDir::Default(), fs::path(home) / ".local/share/shopgame");
  }
  if (oldXdg) {
    setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// Where the platform has a per-user folder of its own (phones, Windows, macOS) it replaces the Linux convention;
// a provider with nothing to offer leaves the convention in force.
TEST_F(StorageTest, DataDirDefaultIsThePlatformsFolderWhereItHasOne) {
  const fs::path linuxDefault = DataDir::Default();
  DataDir::SetPlatformDefault([] { return fs::path("/pref/shopgame/"); });
  EXPECT_EQ(DataDir::Default(), fs::path("/pref/shopgame/"));
  DataDir::SetPlatformDefault([] { return fs::path(); });
  EXPECT_EQ(DataDir::Default(), linuxDefault);
  DataDir::SetPlatformDefault(nullptr);
  EXPECT_EQ(DataDir::Default(), linuxDefault);
}

// ---- Preferences -------------------------------------------------------------------------------------------------

// What a second, independent connection sees in the file: the committed state only.
std::optional<int64_t> RawValue(const fs::path& db, const std::string& key) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(raw, "SELECT value FROM preferences WHERE key = ?1", -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(raw);
  sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  std::optional<int64_t> out;
  if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  return out;
}

void RawExec(const fs::path& db, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);
}

TEST_F(StorageTest, PreferencesGetSetHasDelete) {
  Preferences::Open(dir_ / "prefs.db");
  Preferences& p = Preferences::Instance();
  EXPECT_EQ(p.GetInt("moneycurrency", -1), -1);
  EXPECT_FALSE(p.HasKey("moneycurrency"));
  EXPECT_FALSE(p.HasPendingWrites());

  p.SetInt("moneycurrency", 250);
  EXPECT_TRUE(p.HasKey("moneycurrency"));
  EXPECT_EQ(p.GetInt("moneycurrency", -1), 250);
  EXPECT_EQ(p.GetInt64("moneycurrency"), 250);
  EXPECT_TRUE(p.HasPendingWrites());

  p.DeleteKey("moneycurrency");
  EXPECT_FALSE(p.HasKey("moneycurrency"));
  EXPECT_EQ(p.GetInt("moneycurrency", 7), 7);
  p.DeleteKey("never-set");  // harmless
  EXPECT_EQ(p.File(), dir_ / "prefs.db");
}

TEST_F(StorageTest, PreferencesSurviveCloseAndReopen) {
  const fs::path db = dir_ / "prefs.db";
  Preferences::Open(db);
  auto& p = Preferences::Instance();
  p.SetInt("Initialized", 1);
  p.SetInt("negative", INT_MIN);
  p.SetInt64("big", int64_t{1} << 40);
  p.SetInt("deleted", 5);
  p.Flush();
  p.DeleteKey("deleted");
  p.SetInt("Initialized", 2);  // last write wins
  Preferences::Close();        // flushes
  EXPECT_FALSE(Preferences::IsOpen());

  Preferences::Open(db);
  auto& q = Preferences::Instance();
  EXPECT_EQ(q.GetInt("Initialized"), 2);
  EXPECT_EQ(q.GetInt("negative"), INT_MIN);
  EXPECT_EQ(q.GetInt64("big"), int64_t{1} << 40);
  EXPECT_FALSE(q.HasKey("deleted"));
}

TEST_F(StorageTest, PreferencesInstanceOpensPrefsDbInTheDataDir) {
  DataDir::Set(dir_ / "data");
  Preferences::Instance().SetInt("k", 3);
  EXPECT_EQ(Preferences::Instance().File(), dir_ / "data" / "prefs.db");
  Preferences::Close();
  EXPECT_EQ(RawValue(dir_ / "data" / "prefs.db", "k"), 3);
}

TEST_F(StorageTest, PreferencesTickCommitsAtMostOnceASecond) {
  const fs::path db = dir_ / "prefs.db";
  Preferences::Open(db);
  auto& p = Preferences::Instance();
  p.Tick(100.0);  // the first frame starts the interval
  p.SetInt("a", 1);
  p.SetInt("b", 2);
  p.Tick(100.5);
  EXPECT_EQ(RawValue(db, "a"), std::nullopt) << "committed before a second had passed";
  EXPECT_TRUE(p.HasPendingWrites());

  p.Tick(101.0);
  EXPECT_EQ(RawValue(db, "a"), 1);
  EXPECT_EQ(RawValue(db, "b"), 2);
  EXPECT_FALSE(p.HasPendingWrites());

  p.SetInt("a", 10);
  p.Tick(101.9);
  EXPECT_EQ(RawValue(db, "a"), 1) << "the interval restarts at each commit";
  p.Tick(102.0);
  EXPECT_EQ(RawValue(db, "a"), 10);

  // Writing a value the store already holds costs no commit.
  p.SetInt("a", 10);
  EXPECT_FALSE(p.HasPendingWrites());
}

TEST_F(StorageTest, PreferencesAreCommittedBeforeEveryAtomicWrite) {
  const fs::path db = dir_ / "prefs.db";
  Preferences::Open(db);
  Preferences::Instance().SetInt("first_interaction_of_the_game", 1);
  AtomicWrite(dir_ / "Data", "{}");
  EXPECT_EQ(RawValue(db, "first_interaction_of_the_game"), 1);
  EXPECT_FALSE(Preferences::Instance().HasPendingWrites());
}

TEST_F(StorageTest, PreferencesFailedCommitKeepsWritesPendingAndTickReportsIt) {
  const fs::path db = dir_ / "prefs.db";
  Preferences::Open(db);
  auto& p = Preferences::Instance();
  p.Tick(0.0);
  p.SetInt("k", 1);

  // Another connection holds the write lock past our busy timeout.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    LogCapture capture;
    Log::SetStderr(false);
    EXPECT_NO_THROW(p.Tick(5.0));  // the frame loop must not see an exception
    Log::SetStderr(true);
    EXPECT_TRUE(capture.Contains(db.string(), LogLevel::Error));
    EXPECT_TRUE(capture.Contains("locked", LogLevel::Error));
  }
  EXPECT_TRUE(p.HasPendingWrites());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  p.Flush();
  EXPECT_EQ(RawValue(db, "k"), 1);
}

TEST_F(StorageTest, GetIntOfA64BitValueClampsAndLogs) {
  Preferences::Open(dir_ / "prefs.db");
  auto& p = Preferences::Instance();
  p.SetInt64("moneycurrency", int64_t{5'000'000'000});
  p.SetInt64("debt", -int64_t{5'000'000'000});
  LogCapture capture;
  Log::SetStderr(false);
  EXPECT_EQ(p.GetInt("moneycurrency"), INT_MAX);
  EXPECT_EQ(p.GetInt("debt"), INT_MIN);
  Log::SetStderr(true);
  EXPECT_EQ(capture.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(capture.Contains("'moneycurrency' holds 5000000000", LogLevel::Error));
  EXPECT_EQ(p.GetInt64("moneycurrency"), 5'000'000'000);
}

// A damaged store is reported with its path and left exactly as it was: never reset, never replaced.
TEST_F(StorageTest, DamagedPreferenceFilesAreReportedAndLeftAlone) {
  // A real store with enough rows to span several pages, damaged in the middle of its b-tree.
  const fs::path real = dir_ / "real.db";
  Preferences::Open(real);
  for (int i = 0; i < 400; ++i) Preferences::Instance().SetInt("key-number-" + std::to_string(i), i);
  Preferences::Close();
  RawExec(real, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;");
  std::string bytes = ReadBytes(real);
  ASSERT_GT(bytes.size(), 3 * 4096u);
  for (size_t i = 4096 + 8; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
  WriteBytes(real, bytes);

  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 37) & 0xFF));
  WriteBytes(dir_ / "garbage.db", garbage);

  struct Case {
    fs::path file;
    const char* reason;
  } cases[] = {{dir_ / "garbage.db", "file is not a database"}, {real, "malformed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const std::string before = ReadBytes(c.file);
    try {
      Preferences::Open(c.file);
      FAIL() << "opened a damaged store";
    } catch (const StorageError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind(c.file.string() + ":", 0), 0u) << msg;
      EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
    }
    EXPECT_FALSE(Preferences::IsOpen());
    EXPECT_EQ(ReadBytes(c.file), before);
  }

}

// As the game opens its store (Instance, OpenOrRecover): a store that is gone, emptied or damaged comes back from
// its backup; the damaged file is kept aside byte for byte, and a line names both files.
TEST_F(StorageTest, ALostOrDamagedStoreIsRestoredFromItsBackup) {
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 37) & 0xFF));
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: the file is removed
    bool keptAside;
  } cases[] = {{"deleted", std::nullopt, false},
               {"emptied", std::string(), true},
               {"one byte", std::string("S"), true},
               {"garbage", garbage, true}};
  const fs::path data = dir_ / "data";
  const fs::path db = data / "prefs.db";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    fs::create_directories(data);
    DataDir::Set(data);
    Preferences::Instance().SetInt64("moneycurrency", 4321);
    Preferences::Instance().SetInt("Initialized", 1);
    Preferences::Instance().Flush();
    Preferences::Instance().BackupNow();
    Preferences::Instance().SetInt64("moneycurrency", 5000);  // after the backup: this much is lost
    Preferences::Close();
    for (const char* side : {"-wal", "-shm"}) fs::remove(fs::path(db.string() + side));
    if (c.bytes) {
      WriteBytes(db, *c.bytes);
    } else {
      fs::remove(db);
    }

    LogCapture log;
    ASSERT_NO_THROW(Preferences::Instance());
    EXPECT_EQ(Preferences::Instance().GetInt64("moneycurrency"), 4321);
    EXPECT_EQ(Preferences::Instance().GetInt("Initialized"), 1);
    EXPECT_TRUE(log.Contains(db.string() + ": the preference store was", LogLevel::Warning));
    EXPECT_TRUE(log.Contains("restored it from the backup " + Preferences::BackupFile(db).string(), LogLevel::Warning));
    if (c.keptAside) {
      EXPECT_EQ(ReadBytes(fs::path(db.string() + ".corrupt")), *c.bytes);
    }
    // The restored store is a whole store that takes writes and survives a reopen.
    Preferences::Instance().SetInt64("moneycurrency", 4400);
    Preferences::Close();
    EXPECT_EQ(RawValue(db, "moneycurrency"), 4400);
  }
}

TEST_F(StorageTest, ADamagedStoreWithoutABackupIsKeptAsideAndAnEmptyOneStarted) {
  std::string garbage(5000, '\x5a');
  const fs::path data = dir_ / "data";
  fs::create_directories(data);
  WriteBytes(data / "prefs.db", garbage);
  WriteBytes(data / "prefs.db.bak", "not a store either");
  DataDir::Set(data);
  LogCapture log;
  ASSERT_NO_THROW(Preferences::Instance());
  EXPECT_FALSE(Preferences::Instance().HasKey("Initialized"));
  EXPECT_TRUE(log.Contains((data / "prefs.db").string() + ": the preference store was damaged and no backup could be used",
                           LogLevel::Error));
  EXPECT_TRUE(log.Contains("started an empty store", LogLevel::Error));
  EXPECT_EQ(ReadBytes(data / "prefs.db.corrupt"), garbage);
  // A plain Open stays strict: it never moves or replaces anything.
  Preferences::Close();
  WriteBytes(dir_ / "strict.db", garbage);
  EXPECT_THROW(Preferences::Open(dir_ / "strict.db"), StorageError);
  EXPECT_EQ(ReadBytes(dir_ / "strict.db"), garbage);
  EXPECT_FALSE(fs::exists(dir_ / "strict.db.corrupt"));
}

// The game's store backs itself up from Tick, on a thread of its own; the copy holds what was committed.
TEST_F(StorageTest, TickTakesABackupAfterACleanStartWithoutWaitingForIt) {
  const fs::path data = dir_ / "data";
  DataDir::Set(data);
  Preferences& p = Preferences::Instance();
  p.SetInt64("moneycurrency", 777);
  p.Tick(0.0);
  p.Flush();
  p.Tick(5.0);
  EXPECT_FALSE(fs::exists(data / "prefs.db.bak")) << "too early: the start has not proven itself yet";
  p.Tick(10.5);
  for (int i = 0; i < 500 && !fs::exists(data / "prefs.db.bak"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    p.Tick(10.6);
  }
  Preferences::Close();  // waits for a copy still running
  ASSERT_TRUE(fs::exists(data / "prefs.db.bak"));
  EXPECT_EQ(RawValue(data / "prefs.db.bak", "moneycurrency"), 777);
  EXPECT_FALSE(fs::exists(data / "prefs.db.bak.tmp"));
}

TEST_F(StorageTest, ANonIntegerPreferenceIsReportedByKey) {
  const fs::path db = dir_ / "prefs.db";
  RawExec(db,
          "CREATE TABLE preferences (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
          "INSERT INTO preferences VALUES ('ok', 1), ('moneycurrency', 'lots');");
  try {
    Preferences::Open(db);
    FAIL() << "expected StorageError";
  } catch (const StorageError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(db.string()), std::string::npos) << msg;
    EXPECT_NE(msg.find("'moneycurrency'"), std::string::npos) << msg;
  }
  EXPECT_EQ(RawValue(db, "ok"), 1);
}

// The point of committing: a flushed write is on disk even if the process dies without any cleanup.
TEST_F(StorageTest, FlushedPreferencesSurviveSigkill) {
  const fs::path db = dir_ / "prefs.db";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      Preferences::Open(db);
      auto& p = Preferences::Instance();
      p.SetInt("Initialized", 1);
      p.SetInt64("moneycurrency", 123456789012);
      p.Flush();
      p.SetInt("unflushed", 1);  // pending when the process dies
    } catch (...) {
      _exit(3);
    }
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  Preferences::Open(db);
  auto& p = Preferences::Instance();
  EXPECT_EQ(p.GetInt("Initialized"), 1);
  EXPECT_EQ(p.GetInt64("moneycurrency"), 123456789012);
  // Not promised either way: a write that was never committed may be lost.
  RecordProperty("unflushed_write_survived", p.HasKey("unflushed") ? "yes" : "no");
}

// ---- The storage thread ------------------------------------------------------------------------------------------

// Holds the storage thread inside a job until released, so that a test can see what the frame's calls do while
// the disk is busy, and what the thread then makes of the queue.
class ThreadGate {
 public:
  ThreadGate() {
    StorageJob hold;
    hold.kind = StorageJob::Kind::Task;
    hold.run = [this](const PreferenceValues&) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      left_ = true;  // the gate may go once the thread no longer reads it
      changed_.notify_all();
      return std::string();
    };
    StorageThread::Submit(std::move(hold));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  ~ThreadGate() {
    Open();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return left_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
  bool left_ = false;
};

// With the thread held, the frame's calls return at once; released, the thread writes in order: the commit before
// the file, the newest bytes of each file (a waiting older write is dropped, so Data.bak keeps the copy before the
// burst, not a write that never mattered), and a burst of commits as one.
TEST_F(StorageTest, TheStorageThreadWritesInOrderAndCoalescesSupersededWrites) {
  const fs::path db = dir_ / "prefs.db";
  const fs::path data = dir_ / "Data";
  AtomicWrite(data, "old");
  Preferences::Open(db);
  Preferences& p = Preferences::Instance();
  StorageThread::Start();
  StorageThread::Ticket last = 0;
  {
    ThreadGate gate;
    for (int i = 1; i <= 5; ++i) {
      p.SetInt("seq", i);
      p.SetInt(fmt::format("k{}", i), i);
      last = StorageThread::WriteFile(data, fmt::format("save {}", i));
    }
    p.DeleteKey("k2");
    p.HandOver();
    EXPECT_EQ(ReadBytes(data), "old") << "a file write ran on the caller's thread";
    EXPECT_EQ(RawValue(db, "seq"), std::nullopt) << "a commit ran on the caller's thread";
    EXPECT_TRUE(p.HasPendingWrites());
    EXPECT_LT(StorageThread::Done(), last);
    EXPECT_EQ(StorageThread::Queued(), 3u) << "held job, one commit (the burst merged), one write of Data";
  }
  ASSERT_TRUE(StorageThread::Wait(std::chrono::seconds(10)));
  EXPECT_GE(StorageThread::Done(), last);
  EXPECT_FALSE(p.HasPendingWrites());
  EXPECT_EQ(ReadBytes(data), "save 5");
  EXPECT_EQ(ReadBytes(BackupPath(data)), "old") << "an older write of the burst reached the disk";
  EXPECT_EQ(RawValue(db, "seq"), 5);
  EXPECT_EQ(RawValue(db, "k5"), 5);
  EXPECT_EQ(RawValue(db, "k2"), std::nullopt) << "the delete after the writes was lost in the merge";
  EXPECT_TRUE(StorageThread::LastFileError(data).empty());
}

// A commit that fails on the thread comes back to the main thread (in Poll, not from the thread) with its keys
// pending again, and the file write queued behind it is refused, so the save never gets ahead of the store; the
// next hand-over commits everything and the next write succeeds.
TEST_F(StorageTest, AFailedCommitOnTheThreadIsReportedOnTheMainThreadAndHoldsBackTheFile) {
  const fs::path db = dir_ / "prefs.db";
  const fs::path data = dir_ / "Data";
  AtomicWrite(data, "old");
  Preferences::Open(db);
  Preferences& p = Preferences::Instance();
  p.Tick(0.0);
  StorageThread::Start();

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::string> reported;
  const std::thread::id mainThread = std::this_thread::get_id();
  bool reportedOnMain = true;
  {
    LogCapture capture;
    Log::SetStderr(false);
    p.SetInt64("moneycurrency", 900);
    StorageThread::WriteFile(data, "new", [&](const std::string& e) {
      reported.push_back(e);
      reportedOnMain = reportedOnMain && std::this_thread::get_id() == mainThread;
    });
    // Wait for the thread without running the reports: they must wait for the main thread's next Poll.
    for (int i = 0; i < 1000 && StorageThread::Queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(StorageThread::Queued(), 0u);
    EXPECT_TRUE(reported.empty()) << "reported from the storage thread";
    p.Tick(0.5);  // polls
    Log::SetStderr(true);
    EXPECT_TRUE(capture.Contains(db.string(), LogLevel::Error));
    EXPECT_TRUE(capture.Contains("locked", LogLevel::Error));
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reportedOnMain);
  EXPECT_NE(reported[0].find("ahead of the preferences"), std::string::npos) << reported[0];
  EXPECT_EQ(ReadBytes(data), "old");
  EXPECT_FALSE(StorageThread::LastFileError(data).empty());
  EXPECT_TRUE(p.HasPendingWrites()) << "the failed values were dropped";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  StorageThread::WriteFile(data, "newer");
  ASSERT_TRUE(StorageThread::Wait(std::chrono::seconds(10)));
  EXPECT_EQ(ReadBytes(data), "newer");
  EXPECT_EQ(RawValue(db, "moneycurrency"), 900);
  EXPECT_FALSE(p.HasPendingWrites());
  EXPECT_TRUE(StorageThread::LastFileError(data).empty());
}

// Flush waits for the thread and throws what failed there; Close and Stop leave nothing queued behind.
TEST_F(StorageTest, FlushAndCloseWaitForTheThread) {
  const fs::path db = dir_ / "prefs.db";
  Preferences::Open(db);
  Preferences& p = Preferences::Instance();
  StorageThread::Start();
  p.SetInt("a", 1);
  InjectWriteFault(WriteFault::SyncTemp);
  std::string error;
  StorageThread::WriteFile(dir_ / "Data", "x", [&](const std::string& e) { error = e; });
  p.SetInt("b", 2);
  p.Flush();
  EXPECT_EQ(RawValue(db, "a"), 1);
  EXPECT_EQ(RawValue(db, "b"), 2);
  EXPECT_NE(error.find("injected fault"), std::string::npos) << "the write's failure was not reported by the wait";
  EXPECT_FALSE(fs::exists(dir_ / "Data"));

  p.SetInt("c", 3);
  Preferences::Close();
  EXPECT_EQ(RawValue(db, "c"), 3);
  EXPECT_TRUE(StorageThread::Stop(std::chrono::seconds(10)));
  EXPECT_FALSE(StorageThread::Running());
  // Without the thread, everything runs at once again.
  StorageThread::WriteFile(dir_ / "Data", "now");
  EXPECT_EQ(ReadBytes(dir_ / "Data"), "now");
}

// A process killed with writes in flight: every commit and save it was told were done survive, the save file is
// one whole save (the old or the new, never a mix), and the store is never behind the save file. The child writes
// a sequence: each step sets "seq" in the store and hands over a save holding the same number (padded, so that a
// torn file would show), and reports on a pipe each step the storage thread has finished.
TEST_F(StorageTest, KilledWithWritesInFlightEveryReportedWriteSurvivesWhole) {
  std::mt19937 rng(20261225);
  constexpr int kKills = 24;
  const std::string pad(3000, 'p');
  auto saveBytes = [&](long n) { return fmt::format("{{\"seq\":{},\"pad\":\"{}\"}}", n, pad); };
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    const fs::path data = dir_ / fmt::format("run{}", round);
    fs::create_directories(data);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      Log::SetStderr(false);
      try {
        Preferences::Open(data / "prefs.db");
        Preferences& p = Preferences::Instance();
        StorageThread::Start();
        std::vector<StorageThread::Ticket> tickets;
        long reported = 0;
        for (long n = 1;; ++n) {
          p.SetInt64("seq", n);
          tickets.push_back(StorageThread::WriteFile(data / "Data", saveBytes(n)));
          StorageThread::Poll();
          const StorageThread::Ticket done = StorageThread::Done();
          while (reported < static_cast<long>(tickets.size()) && tickets[static_cast<size_t>(reported)] <= done) {
            ++reported;
            if (StorageThread::LastFileError(data / "Data").empty()) {
              const std::string line = fmt::format("{}\n", reported);
              if (::write(fds[1], line.data(), line.size()) < 0) _exit(5);
            }
          }
          if (n % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // frames, not a tight loop
        }
      } catch (...) {
        _exit(3);
      }
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + static_cast<int>(rng() % 180)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    long lastReported = 0;
    {
      FILE* in = fdopen(fds[0], "r");
      long n = 0;
      while (in && fscanf(in, "%ld", &n) == 1) lastReported = n;
      if (in) fclose(in);
    }

    Preferences::Open(data / "prefs.db");  // opens only a whole, checked store
    const int64_t storeSeq = Preferences::Instance().GetInt64("seq", 0);
    Preferences::Close();
    const std::optional<std::string> bytes = ReadFile(data / "Data");
    long fileSeq = 0;
    if (bytes) {
      ASSERT_EQ(std::sscanf(bytes->c_str(), "{\"seq\":%ld", &fileSeq), 1) << bytes->substr(0, 40);
      EXPECT_EQ(*bytes, saveBytes(fileSeq)) << "the save file is not one whole save";
    }
    EXPECT_GE(fileSeq, lastReported) << "a save reported done was lost";
    EXPECT_GE(storeSeq, fileSeq) << "the save file got ahead of the store";
    // Saves handed over faster than the disk takes them are coalesced, never starved by the commits between them.
    if (storeSeq >= 100) {
      EXPECT_GT(fileSeq, 0) << "the store reached " << storeSeq << " but the file was never written";
    }
    RecordProperty(fmt::format("kill_{}_reported_saved_on_disk", round),
                   fmt::format("{} {} {}", lastReported, fileSeq, storeSeq));
  }
}

}  // namespace
}  // namespace engine
