// Fault sweeps: the game is run with a shim that kills it, or fails one file call, at the Nth call that changes a
// file in its data folder; after each run the next start must come up with nothing but the last moments lost.
// Covered: every call of a first start, and of a later start whose autoplay saves the game and commits the
// preferences. In CI the call indices are sampled; SHOPGAME_FULL_SWEEP=1 runs every index (minutes, not seconds).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/run_game.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool exited = false;  // ended by exit (not a signal)
  int status = -1;
  std::string output;
};

// Runs the game on `data` with the shim's settings in `env` ("" for a plain run).
Outcome RunGame(const fs::path& data, const std::string& args, const std::string& env, const fs::path& out) {
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy " + env + " '" +
                          SHOPGAME_BINARY + "' --headless --data-dir '" + data.string() + "' " + args + " > '" +
                          out.string() + "' 2>&1";
  const int st = std::system(cmd.c_str());
  Outcome o;
  o.exited = WIFEXITED(st) && !(WEXITSTATUS(st) == 128 + 9);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  o.output = text.str();
  return o;
}

// A faulted run ends by itself, with 0 or with 1 (an error it reported), or refuses to start when it cannot even
// make its lock file; never with a crash, an abort or a sanitizer report.
bool EndedCleanly(const Outcome& o) {
  if (!o.exited) return false;
  if (o.status == 0 || o.status == 1) return true;
  return o.status == 2 && o.output.find("cannot create the lock file") != std::string::npos;
}

std::string ShimEnv(const fs::path& data, long at, const char* mode, const fs::path& scratch) {
  // The game is built with ASan, whose runtime would refuse to load after the shim.
  // A sanitizer report exits 66, apart from the game's own 0 (fine) and 1 (an error it reported).
  return "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0:exitcode=66 UBSAN_OPTIONS=exitcode=66 LD_PRELOAD='" + std::string(SHOPGAME_FAULT_SHIM) +
         "' SHIM_DIR='" + data.string() + "' SHIM_AT=" + std::to_string(at) + " SHIM_MODE=" + mode +
         " SHIM_COUNT='" + (scratch / "count").string() + "' SHIM_TRACE='" + (scratch / "trace").string() +
         "' SHIM_SNAPSHOT='" + (scratch / "snapshots").string() + "'";
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many renames onto "Data" the run completed (from the shim's trace).
int CompletedSaves(const fs::path& trace) {
  std::ifstream in(trace);
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.size() >= 5 && line.compare(line.size() - 5, 5, "/Data") == 0) ++n;
  return n;
}

// Whether `bytes` is a save the uncut run passed through on its way from `from` to `to`: the same shape (every
// character but the numbers alike) and every number (levels, tutorial step) between the two, since play only
// raises them. Which of the run's saves reach the disk depends on how the storage thread coalesces them under load,
// so a cut run may well hold a save that the uncut one replaced before writing it.
bool BetweenSaves(const std::string& from, const std::string& to, const std::string& bytes) {
  struct Split {
    std::string shape;
    std::vector<long> numbers;
  };
  auto split = [](const std::string& text) {
    Split out;
    for (size_t i = 0; i < text.size();) {
      if (std::isdigit(static_cast<unsigned char>(text[i]))) {
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        out.numbers.push_back(std::stol(text.substr(i, end - i)));
        out.shape += '#';
        i = end;
      } else {
        out.shape += text[i++];
      }
    }
    return out;
  };
  const Split a = split(from), b = split(to), x = split(bytes);
  if (x.shape != a.shape || x.shape != b.shape) return false;
  for (size_t i = 0; i < x.numbers.size(); ++i)
    if (x.numbers[i] < std::min(a.numbers[i], b.numbers[i]) || x.numbers[i] > std::max(a.numbers[i], b.numbers[i]))
      return false;
  return true;
}

// "ok" from SQLite's full check of the store, else its complaint; preference `key` into `value`.
std::string CheckStore(const fs::path& db, const char* key, std::optional<long long>& value) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return why;
  }
  std::string check;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    check = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  else
    check = sqlite3_errmsg(raw);
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(raw, "SELECT value FROM preferences WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(raw);
  return check;
}

// The call indices to try out of `total`: all of them for the full sweep, else the first few, the last few and an
// even spread between (where the first start's saves and commits sit).
std::vector<long> Indices(long total) {
  std::vector<long> out;
  const char* full = std::getenv("SHOPGAME_FULL_SWEEP");
  if (full && *full && std::string(full) != "0") {
    for (long i = 1; i <= total; ++i) out.push_back(i);
    return out;
  }
  std::set<long> pick;
  for (long i = 1; i <= std::min(total, 3L); ++i) pick.insert(i);
  for (long i = std::max(1L, total - 2); i <= total; ++i) pick.insert(i);
  constexpr long kSpread = 10;
  for (long k = 1; k < kSpread; ++k) pick.insert(std::max(1L, total * k / kSpread));
  return {pick.begin(), pick.end()};
}

long CountedCalls(const fs::path& scratch) {
  std::ifstream in(scratch / "count");
  long n = 0;
  in >> n;
  return n;
}

class FaultSweep : public ::testing::Test {
 protected:
  fixtures::TempDir tmp{"fault-sweep"};
};

constexpr const char* kFirstStartArgs = "--seconds 1 --fixed-dt 0.0166667";

// Every fault of a first start: the next start has the complete first-run save and the flag, whatever was cut.
TEST_F(FaultSweep, AFirstStartCutAtAnyFileCallIsMadeWholeByTheNextStart) {
  const fs::path counting = tmp / "counting";
  fs::create_directories(counting / "snapshots");
  ASSERT_TRUE(RunGame(tmp / "count-data", kFirstStartArgs, ShimEnv(tmp / "count-data", 0, "kill", counting),
                      tmp / "count.txt").exited);
  const long total = CountedCalls(counting);
  ASSERT_GT(total, 10) << "the shim saw too few calls: " << Read(tmp / "count.txt");
  RecordProperty("first_start_file_calls", std::to_string(total));

  for (const char* mode : {"kill", "eio", "enospc"}) {
    for (long at : Indices(total)) {
      SCOPED_TRACE(std::string(mode) + " at call " + std::to_string(at) + " of " + std::to_string(total));
      const fs::path run = tmp / (std::string(mode) + "-" + std::to_string(at));
      const fs::path data = run / "data";
      fs::create_directories(run / "snapshots");
      const Outcome faulted = RunGame(data, kFirstStartArgs, ShimEnv(data, at, mode, run), run / "faulted.txt");
      if (std::string(mode) != "kill") {
        // A failing disk is reported, never a crash or an abort.
        EXPECT_TRUE(EndedCleanly(faulted)) << "status " << faulted.status << "\n" << faulted.output;
      }
      const Outcome next = RunGame(data, kFirstStartArgs, "", run / "next.txt");
      ASSERT_TRUE(next.exited && next.status == 0) << next.output;
      EXPECT_EQ(Read(data / "Data"), fixtures::kFirstRunSave) << next.output;
      std::optional<long long> initialized;
      EXPECT_EQ(CheckStore(data / "prefs.db", "Initialized", initialized), "ok");
      EXPECT_EQ(initialized, 1) << next.output;
      EXPECT_EQ(next.output.find("levels of -1"), std::string::npos);
      fs::remove_all(run);
    }
  }
}

// Every fault of a later start that plays (autoplay: purchases, saves, preference commits): the next start finds
// every save that completed before the fault (byte for byte what the uncut run saved at that point), a store that
// passes integrity_check, and never the first-run defaults.
TEST_F(FaultSweep, ALaterStartCutAtAnyFileCallKeepsEveryCompletedSave) {
  const fs::path base = tmp / "base";
  const Outcome first = RunGame(base, "--seconds 1 --fixed-dt 0.0166667", "", tmp / "base.txt");
  ASSERT_TRUE(first.exited && first.status == 0) << first.output;
  const std::string baseSave = Read(base / "Data");
  constexpr const char* kPlayArgs = "--seconds 40 --fixed-dt 0.0333333 --autoplay --seed 7";

  const fs::path counting = tmp / "counting";
  fs::create_directories(counting / "snapshots");
  fs::copy(base, tmp / "count-data", fs::copy_options::recursive);
  const Outcome counted =
      RunGame(tmp / "count-data", kPlayArgs, ShimEnv(tmp / "count-data", 0, "kill", counting), tmp / "count.txt");
  ASSERT_TRUE(counted.exited && counted.status == 0) << counted.output;
  const long total = CountedCalls(counting);
  ASSERT_GT(total, 10);
  RecordProperty("later_start_file_calls", std::to_string(total));
  const std::string wholeRunSave = Read(tmp / "count-data" / "Data");
  ASSERT_NE(wholeRunSave, baseSave) << "the run played and bought nothing: the sweep would test nothing";
  RecordProperty("later_start_saves", std::to_string(CompletedSaves(counting / "trace")));

  for (const char* mode : {"kill", "eio"}) {
    for (long at : Indices(total)) {
      SCOPED_TRACE(std::string(mode) + " at call " + std::to_string(at) + " of " + std::to_string(total));
      const fs::path run = tmp / (std::string(mode) + "-" + std::to_string(at));
      const fs::path data = run / "data";
      fs::create_directories(run / "snapshots");
      fs::copy(base, data, fs::copy_options::recursive);
      const Outcome faulted = RunGame(data, kPlayArgs, ShimEnv(data, at, mode, run), run / "faulted.txt");
      if (std::string(mode) != "kill") {
        EXPECT_TRUE(EndedCleanly(faulted)) << "status " << faulted.status << "\n" << faulted.output;
      }

      // The save on disk is the last one that completed (for a failed call, the game may have saved again since).
      const int saves = CompletedSaves(run / "trace");
      const std::string expected = saves == 0 ? baseSave : Read(run / "snapshots" / ("Data." + std::to_string(saves)));
      EXPECT_EQ(Read(data / "Data"), expected);
      if (std::string(mode) == "kill" && saves > 0) {
        // Not the whole run's save of the same count: the storage thread coalesces queued saves by timing.
        EXPECT_TRUE(BetweenSaves(baseSave, wholeRunSave, expected))
            << "the cut run saved something the whole run did not pass through: the runs are not alike\n"
            << expected;
      }

      const Outcome next = RunGame(data, "--seconds 0.1 --fixed-dt 0.0333333", "", run / "next.txt");
      ASSERT_TRUE(next.exited && next.status == 0) << next.output;
      EXPECT_EQ(next.output.find("first-run defaults"), std::string::npos) << next.output;
      EXPECT_EQ(next.output.find("damaged"), std::string::npos) << next.output;
      EXPECT_EQ(Read(data / "Data"), expected);
      std::optional<long long> initialized;
      EXPECT_EQ(CheckStore(data / "prefs.db", "Initialized", initialized), "ok");
      EXPECT_EQ(initialized, 1);
      fs::remove_all(run);
    }
  }
}

// Steady play syncs nothing on the main thread: preference commits and save file writes are the storage thread's.
// A later start (the store and the save already there) plays with autoplay, earning and buying zones, and quits;
// the shim counts every fsync and fdatasync in the data folder by the thread that made it. (A first start syncs on
// the main thread while it creates the store: that is the start, not play.)
TEST_F(FaultSweep, SteadyPlaySyncsOnlyOffTheMainThread) {
  const fs::path data = tmp / "data";
  const Outcome first = RunGame(data, "--seconds 1 --fixed-dt 0.0166667", "", tmp / "first.txt");
  ASSERT_TRUE(first.exited && first.status == 0) << first.output;
  std::optional<long long> moneyBefore, moneyAfter;
  ASSERT_EQ(CheckStore(data / "prefs.db", "moneycurrency", moneyBefore), "ok");

  const fs::path scratch = tmp / "scratch";
  fs::create_directories(scratch / "snapshots");
  const std::string env = ShimEnv(data, 0, "kill", scratch) + " SHIM_FSYNCS='" + (scratch / "fsyncs").string() + "'";
  const Outcome play = RunGame(data, "--seconds 300 --fixed-dt 0.0333333 --autoplay --seed 7", env, tmp / "play.txt");
  ASSERT_TRUE(play.exited && play.status == 0) << play.output;
  ASSERT_EQ(CheckStore(data / "prefs.db", "moneycurrency", moneyAfter), "ok");
  ASSERT_NE(moneyAfter, moneyBefore) << "the run committed no change of money: it proves nothing";
  long onMain = -1, elsewhere = -1;
  std::ifstream(scratch / "fsyncs") >> onMain >> elsewhere;
  RecordProperty("fsyncs_on_main_thread", std::to_string(onMain));
  RecordProperty("fsyncs_on_other_threads", std::to_string(elsewhere));
  EXPECT_EQ(onMain, 0) << "syncs on the main thread";
  EXPECT_GT(elsewhere, 0) << "nothing was synced at all";
}

}  // namespace
