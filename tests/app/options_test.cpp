// The command line as a user types it: both value forms, values that are missing, malformed or out of range, and
// the limits --help promises.
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits on whitespace, as a shell does for a line without quotes: "--seconds 2.5" gives two words
// and "--seconds=2.5" gives one, so both value forms reach the parser as they would from a
// terminal. It cannot make an empty word or one with a space in it, so a row that needs such a
// word, like " 1", lists its arguments in braces instead.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Each row checks just the fields its line is about. The seeds reach both ends of the accepted
// range: a negative one wraps modulo 2^64, so -1 becomes 18446744073709551615 and
// -9223372036854775808 becomes 2^63, while one step beyond either end is among the bad lines. A
// value given with '=' runs to the end of the word, so "--data-dir=/tmp/a=b" keeps its second '='
// and "--screenshot=--odd.png" may start with dashes.
TEST(CommandLine, GoodLinesSetTheOptions) {
  struct Case {
    std::vector<std::string> args;
    // A plain function pointer accepts a lambda only if it captures nothing, so a check sees the
    // options and no other local state. Doubles are compared exactly: for 0.0166667 the parser has
    // to arrive at the very double the compiler makes of the literal.
    bool (*check)(const app::Options&);
  } cases[] = {
      {Words("--seconds 2.5"), [](const app::Options& o) { return o.seconds == 2.5; }},
      {Words("--seconds=2.5"), [](const app::Options& o) { return o.seconds == 2.5; }},
      {Words("--fixed-dt=0.0166667"), [](const app::Options& o) { return o.fixedDt == 0.0166667; }},
      {Words("--fixed-dt 1e-4"), [](const app::Options& o) { return o.fixedDt == 1e-4; }},
      {Words("--fixed-dt 1"), [](const app::Options& o) { return o.fixedDt == 1.0; }},
      {Words("--seed 18446744073709551615"),
       [](const app::Options& o) { return o.seed == UINT64_MAX; }},
      {Words("--seed=-1"), [](const app::Options& o) { return o.seed == UINT64_MAX; }},
      {Words("--seed -9223372036854775808"),
       [](const app::Options& o) { return o.seed == uint64_t(1) << 63; }},
      {Words("--seed 0"), [](const app::Options& o) { return o.seed == 0; }},
      {Words("--window=64x8192"), [](const app::Options& o) { return o.windowWidth == 64 && o.windowHeight == 8192; }},
      {Words("--data-dir=/tmp/a=b"), [](const app::Options& o) { return o.dataDir == "/tmp/a=b"; }},
      {{"--screenshot", "-"}, [](const app::Options& o) { return o.screenshot == "-"; }},
      {{"--screenshot=--odd.png"}, [](const app::Options& o) { return o.screenshot == "--odd.png"; }},
      {Words("--verbose --headless --autoplay"),
       [](const app::Options& o) { return o.verbose && o.headless && o.autoplay && !o.help; }},
      {Words("-h"), [](const app::Options& o) { return o.help; }},
      {Words("--record r.rec --report=t.json"),
       [](const app::Options& o) { return o.record == "r.rec" && o.report == "t.json" && o.replay.empty(); }},
      {Words("--replay r.rec --seconds 5"), [](const app::Options& o) { return o.replay == "r.rec" && o.seconds; }},
      {Words("--autoplay --bot-skill 0"), [](const app::Options& o) { return o.botSkill == 0.0; }},
      {Words("--autoplay --bot-skill=0.35"), [](const app::Options& o) { return o.botSkill == 0.35; }},
      {Words("--autoplay"), [](const app::Options& o) { return !o.botSkill && o.record.empty() && !o.autoplayHints; }},
      {Words("--autoplay-hints"), [](const app::Options& o) { return o.autoplay && o.autoplayHints; }},
      {Words("--autoplay-hints --bot-skill 0.5"), [](const app::Options& o) { return o.botSkill == 0.5; }},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    // gtest adds this text to a failure reported before the iteration ends. Without it a failed
    // check would say only that a bool was false, not which row it came from.
    SCOPED_TRACE(line);
    const app::ParseResult r = app::ParseOptions(c.args);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(c.check(r.options));
  }
}

// Each row holds the complete message, with the option and the offending value, so rewording one
// in the parser means changing its row. Many rows sit just past a limit that a good line meets:
// 0.00009 against 1e-4 for the step, 63 against 64 for the window, 1.01 where a skill ends at 1.
// Clashes between options are found after the words are read in whichever order: "--seed 3
// --replay r" is refused although the seed comes first.
TEST(CommandLine, BadLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      // A value left out is missing, not an unknown option.
      {Words("--seconds"), "--seconds needs a value"},
      {Words("--seconds --headless"), "--seconds needs a value (the next word, '--headless', is an option)"},
      {Words("--seed="), "--seed: '' is not a whole number that fits in 64 bits"},
      {Words("--headless=yes"), "--headless takes no value (got '--headless=yes')"},
      {Words("--bogus"), "unknown option '--bogus' (see --help)"},
      {Words("--bogus=1"), "unknown option '--bogus=1' (see --help)"},
      // Numbers are plain decimals: no spaces, no hexadecimal, nothing after them.
      {{"--seconds", " 1"}, "--seconds: ' 1' is not a positive number of seconds"},
      {{"--seconds", "1 "}, "--seconds: '1 ' is not a positive number of seconds"},
      {Words("--seconds 0x10"), "--seconds: '0x10' is not a positive number of seconds"},
      {Words("--seconds +3"), "--seconds: '+3' is not a positive number of seconds"},
      {Words("--seconds inf"), "--seconds: 'inf' is not a positive number of seconds"},
      {Words("--seconds nan"), "--seconds: 'nan' is not a positive number of seconds"},
      {Words("--seconds 0"), "--seconds: '0' is not a positive number of seconds"},
      {Words("--seconds 3s"), "--seconds: '3s' is not a positive number of seconds"},
      // A step too small to move the clock would run forever.
      {Words("--fixed-dt 1e-300"), "--fixed-dt: '1e-300' is too small to advance the clock (at least 0.0001 seconds)"},
      {Words("--fixed-dt 0.00009"), "--fixed-dt: '0.00009' is too small to advance the clock (at least 0.0001 seconds)"},
      {Words("--fixed-dt 0"), "--fixed-dt: '0' is too small to advance the clock (at least 0.0001 seconds)"},
      {Words("--fixed-dt -0.02"), "--fixed-dt: '-0.02' is too small to advance the clock (at least 0.0001 seconds)"},
      {Words("--fixed-dt 1.5"), "--fixed-dt: '1.5' is more than 1 second a frame"},
      {Words("--fixed-dt 0x1"), "--fixed-dt: '0x1' is not a number of seconds"},
      {Words("--seed 18446744073709551616"), "--seed: '18446744073709551616' is not a whole number that fits in 64 bits"},
      {Words("--seed -9223372036854775809"), "--seed: '-9223372036854775809' is not a whole number that fits in 64 bits"},
      {Words("--seed 1.5"), "--seed: '1.5' is not a whole number that fits in 64 bits"},
      {Words("--window 63x100"), "--window: '63x100' is not WIDTHxHEIGHT (64..8192 pixels each)"},
      {Words("--window=100"), "--window: '100' is not WIDTHxHEIGHT (64..8192 pixels each)"},
      {Words("--data-dir="), "--data-dir needs a directory"},
      {Words("--screenshot="), "--screenshot needs a file name"},
      {Words("--record="), "--record needs a file name"},
      {Words("--autoplay --bot-skill 1.01"), "--bot-skill: '1.01' is not a number from 0 to 1"},
      {Words("--autoplay --bot-skill -0.1"), "--bot-skill: '-0.1' is not a number from 0 to 1"},
      {Words("--autoplay --bot-skill nan"), "--bot-skill: 'nan' is not a number from 0 to 1"},
      {Words("--bot-skill 0.5"), "--bot-skill needs --autoplay"},
      // A replay's seed, dt and input are the record's.
      {Words("--replay r --autoplay"), "--replay plays a record's input: it cannot be combined with --autoplay"},
      {Words("--replay r --autoplay-hints"),
       "--replay plays a record's input: it cannot be combined with --autoplay-hints"},
      {Words("--autoplay-hints=1"), "--autoplay-hints takes no value (got '--autoplay-hints=1')"},
      {Words("--replay r --fixed-dt 0.02"),
       "--replay steps each frame by the record's dt: it cannot be combined with --fixed-dt"},
      {Words("--seed 3 --replay r"), "--replay uses the record's seed: it cannot be combined with --seed"},
      {Words("--replay r --record s"), "--replay cannot be combined with --record"},
      {Words("--record a --report a"), "--record and --report name the same file"},
  };
  for (const Case& c : cases) {
    std::string line;
    // The brackets show where a word begins and ends; otherwise the rows for " 1" and "1 " would
    // be hard to tell apart in a failure.
    for (const auto& a : c.args) line += "[" + a + "] ";
    SCOPED_TRACE(line);
    // Compares the message alone. What the options hold after a refused line is not pinned down
    // here.
    EXPECT_EQ(app::ParseOptions(c.args).error, c.error);
  }
}

// Looks for fragments, so the wording around them is free to change. The numbers have to agree
// with what the tables above expect of the parser: 0.0001 to 1 for --fixed-dt, 64 to 8192 for
// --window, 64 bits for --seed. Moving a limit therefore means changing the parser, the help text
// and this list together.
TEST(CommandLine, HelpStatesTheLimitsAndTheEnvironment) {
  const std::string help = app::HelpText();
  for (const char* needed : {"--opt=VALUE", "0.0001 to 1 (", "--verbose", "SHOPGAME_DATA", "SHOPGAME_GL",
                             "SDL_VIDEODRIVER", "64 to 8192", "64-bit"})
    EXPECT_NE(help.find(needed), std::string::npos) << needed << "\n" << help;
}

}  // namespace
