// What a user meets when starting shopgame from a terminal: a bad command line or environment ends at once with one
// clear line and exit status 2 (never a hang); no window without a display, unless SDL's offscreen driver was asked
// for; a quiet terminal with the info lines in shopgame.log (and on the terminal with --verbose); and SIGINT or
// SIGTERM ending a headless run like a window close.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/display.h"
#include "fixtures/temp_dir.h"

namespace {

struct Result {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs a shell line with the game's path as $GAME and no display; `timeout` ends a run that would hang (status
// 124 then).
Result Shell(const std::string& line, int timeoutSeconds = 60) {
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SHOPGAME_DATA "
                          "SDL_AUDIODRIVER=dummy GAME='" SHOPGAME_BINARY "' timeout -s KILL " +
                          std::to_string(timeoutSeconds) + " sh -c '" + line + "' 2>&1";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

size_t Lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

TEST(CommandLineRun, BadInputEndsAtOnceWithOneLine) {
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--headless --fixed-dt 1e-300", "too small to advance the clock"},
      {"--headless --seconds \" 1\"", "--seconds: ' 1' is not a positive number"},
      {"--headless --seconds 0x10", "--seconds: '0x10' is not a positive number"},
      {"--headless --seconds", "--seconds needs a value"},
      {"--headless --seed --autoplay", "--seed needs a value"},
      {"--headless=1", "--headless takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Shell(std::string("\"$GAME\" ") + c.args, 20);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(Lines(r.output), 1u) << r.output;
    EXPECT_EQ(r.output.rfind("shopgame: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

TEST(CommandLineRun, DataOverrideThatIsNoFolderIsRefused) {
  fixtures::TempDir dir;
  const Result r = Shell("SHOPGAME_DATA=" + (dir / "nothing").string() + " \"$GAME\" --headless --seconds 1 --data-dir " +
                         (dir / "d").string());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("SHOPGAME_DATA=" + (dir / "nothing").string() + ": not a folder"), std::string::npos)
      << r.output;
}

// SDL is asked for a window and says why there is none; a fall-back to its offscreen driver, unasked, counts as
// none. (A library SDL probes may print a line of its own before ours.)
TEST(CommandLineRun, NoWindowWithoutADisplaySaysWhyAndExits2) {
  fixtures::TempDir dir;
  for (const char* driver : {"", "SDL_VIDEODRIVER=nosuchdriver "}) {
    SCOPED_TRACE(driver);
    const Result r = Shell(std::string(driver) + "\"$GAME\" --seconds 0.1 --data-dir " + (dir / "d").string());
    EXPECT_EQ(r.status, 2) << r.output;
    const size_t at = r.output.find("shopgame: cannot open a window: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("shopgame:", at + 1), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--headless", at), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("summary:"), std::string::npos) << r.output;
  }
}

TEST(CommandLineRun, OffscreenDriverAskedForGivesAWindowRunWithNoDisplay) {
  fixtures::TempDir dir;
  const auto png = dir / "s.png";
  const Result r = Shell("SDL_VIDEODRIVER=offscreen \"$GAME\" --seconds 2 --fixed-dt 0.05 --window 90x160 --data-dir " +
                         (dir / "d").string() + " --screenshot " + png.string());
  if (r.status != 0 && r.output.find("cannot create a GL context") != std::string::npos)
    NO_DISPLAY_SKIP("no GL context through the offscreen driver: " << r.output);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::filesystem::exists(png)) << r.output;
  EXPECT_NE(r.output.find("summary: game time 2.00 s, frames 40,"), std::string::npos) << r.output;
}

TEST(CommandLineRun, InfoLinesGoToTheLogAndToTheTerminalOnlyWhenVerbose) {
  fixtures::TempDir dir;
  const std::string run = "\"$GAME\" --headless --seconds 0.5 --fixed-dt 0.05 --data-dir ";
  const Result quiet = Shell(run + (dir / "q").string());
  ASSERT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_EQ(quiet.output.find("[info]"), std::string::npos) << quiet.output;
  EXPECT_EQ(quiet.output.rfind("summary: ", 0), 0u) << "only the summary on a clean run: " << quiet.output;
  EXPECT_NE(fixtures::ReadBytes(dir / "q" / "shopgame.log").find("[info] game data from "), std::string::npos);

  const Result verbose = Shell(run + (dir / "v").string() + " --verbose");
  ASSERT_EQ(verbose.status, 0) << verbose.output;
  EXPECT_NE(verbose.output.find("[info] game data from "), std::string::npos) << verbose.output;
}

// A run with no end of its own, stopped by a signal after it has played a while: the summary line, the
// screenshot and the saves all come, with status 0, as after a window close.
TEST(CommandLineRun, SigintAndSigtermEndAHeadlessRunLikeAClose) {
  for (const char* sig : {"INT", "TERM"}) {
    SCOPED_TRACE(sig);
    fixtures::TempDir dir;
    const auto png = dir / "s.png";
    const Result r = Shell("\"$GAME\" --headless --window 64x64 --data-dir " + (dir / "d").string() +
                           " --screenshot " + png.string() +
                           " & pid=$!; "
                           "i=0; while [ ! -s " + (dir / "d" / "Data").string() +
                           " ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; sleep 0.5; "
                           "kill -" + sig + " $pid; wait $pid");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("summary: game time "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("summary: game time 0.00 s"), std::string::npos) << "it played before the signal";
    EXPECT_TRUE(std::filesystem::exists(png)) << r.output;
    EXPECT_FALSE(fixtures::ReadBytes(dir / "d" / "Data").empty());
  }
}

}  // namespace
