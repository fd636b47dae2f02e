/*
 * Turns the command-line words into an Options value or into one error text. ParseOptions walks
 * the words from left to right, looks each one up in a table that says whether it takes a value,
 * sets plain switches itself and hands values to Apply, which checks and stores them. The walk
 * ends at the first error. CheckCombination runs only once every word has been accepted, so the
 * order in which options were typed does not matter to it. Errors travel as strings, and an empty
 * string means success.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

namespace app {

namespace {

// A plain decimal number and nothing else: no spaces, no sign '+', no hexadecimal, no "inf" or "nan".
bool ParseDouble(std::string_view s, double& out) {
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  // from_chars stops at the first character it cannot use: "1.5s" yields 1.5 with p at the 's',
  // and the end test rejects it. It also reads "inf" and "nan" without an error, hence isfinite.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Takes digits only, since from_chars accepts no sign for an unsigned type. A number of 2^64 or
// more is a range error and does not wrap. After a false return out may still have changed: "12x"
// leaves 12 in it.
bool ParseU64(std::string_view s, uint64_t& out) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// Any 64-bit value: 0..2^64-1, or -2^63..-1 taken as its two's complement.
bool ParseSeed(std::string_view s, uint64_t& out) {
  // ParseU64 refuses a minus sign, so negative seeds are read as signed first. The cast works
  // modulo 2^64: "-1" becomes 2^64-1.
  if (!s.empty() && s[0] == '-') {
    int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out = static_cast<uint64_t>(v);
    return true;
  }
  return ParseU64(s, out);
}

// Tells ParseOptions whether a flag may use up the word after it.
enum class Takes { Nothing, Value };

struct Flag {
  std::string_view name;
  Takes takes;
};

// A new flag needs a row here and also a branch: in ParseOptions if it takes nothing, in Apply if
// it takes a value. With the row alone it would be accepted and have no effect.
constexpr Flag kFlags[] = {
    {"--help", Takes::Nothing},     {"-h", Takes::Nothing},         {"--headless", Takes::Nothing},
    {"--autoplay", Takes::Nothing}, {"--verbose", Takes::Nothing},  {"--data-dir", Takes::Value},
    {"--skip-loading", Takes::Nothing},
    {"--seconds", Takes::Value},    {"--fixed-dt", Takes::Value},   {"--seed", Takes::Value},
    {"--screenshot", Takes::Value}, {"--window", Takes::Value},     {"--record", Takes::Value},
    {"--replay", Takes::Value},     {"--report", Takes::Value},     {"--bot-skill", Takes::Value},
    {"--autoplay-hints", Takes::Nothing},
};

// Compares whole names, so abbreviations are unknown options. The result points into the constant
// table and stays valid; it is null when nothing matches.
const Flag* FindFlag(std::string_view name) {
  for (const Flag& f : kFlags)
    if (f.name == name) return &f;
  return nullptr;
}

// Checks and stores one flag's value; the error names the flag, the value and what it must be.
std::string Apply(std::string_view flag, const std::string& v, Options& o) {
  if (flag == "--data-dir") {
    if (v.empty()) return "--data-dir needs a directory";
    o.dataDir = v;
  } else if (flag == "--seconds") {
    double d;
    // d is read only after ParseDouble succeeded, because || stops at the first true test. A NaN
    // would slip past d <= 0, which is why ParseDouble must refuse it.
    if (!ParseDouble(v, d) || d <= 0) return fmt::format("--seconds: '{}' is not a positive number of seconds", v);
    o.seconds = d;
  } else if (flag == "--fixed-dt") {
    double d;
    if (!ParseDouble(v, d)) return fmt::format("--fixed-dt: '{}' is not a number of seconds", v);
    // Both limits are themselves allowed, and zero or negative steps are caught here if
    // kMinFixedDt is positive.
    if (d < kMinFixedDt)
      return fmt::format("--fixed-dt: '{}' is too small to advance the clock (at least {} seconds)", v, kMinFixedDt);
    if (d > kMaxFixedDt) return fmt::format("--fixed-dt: '{}' is more than {} second a frame", v, kMaxFixedDt);
    o.fixedDt = d;
  } else if (flag == "--seed") {
    uint64_t n;
    if (!ParseSeed(v, n)) return fmt::format("--seed: '{}' is not a whole number that fits in 64 bits", v);
    o.seed = n;
    // Recorded apart from the value, because a typed seed may equal the default and
    // CheckCombination still has to see that it was given.
    o.seedGiven = true;
  } else if (flag == "--screenshot") {
    if (v.empty()) return "--screenshot needs a file name";
    o.screenshot = v;
  } else if (flag == "--window") {
    const auto x = v.find('x');
    uint64_t w = 0, h = 0;
    // "540x960" splits at index 3 into 540 and 960. Without an 'x' the first test ends the chain
    // before x + 1 can wrap round to 0. A second 'x' fails in ParseU64, and the range test on
    // 64-bit values keeps the later casts to int lossless.
    if (x == std::string::npos || !ParseU64(std::string_view(v).substr(0, x), w) ||
        !ParseU64(std::string_view(v).substr(x + 1), h) || w < 64 || h < 64 || w > 8192 || h > 8192)
      return fmt::format("--window: '{}' is not WIDTHxHEIGHT (64..8192 pixels each)", v);
    o.windowWidth = int(w);
    o.windowHeight = int(h);
  } else if (flag == "--record" || flag == "--replay" || flag == "--report") {
    // The three flags share this check; the conditional below selects the string field itself, so
    // one assignment serves them all.
    if (v.empty()) return fmt::format("{} needs a file name", flag);
    (flag == "--record" ? o.record : flag == "--replay" ? o.replay : o.report) = v;
  } else if (flag == "--bot-skill") {
    double d;
    if (!ParseDouble(v, d) || d < 0 || d > 1) return fmt::format("--bot-skill: '{}' is not a number from 0 to 1", v);
    o.botSkill = d;
  }
  return {};
}

// Options that cannot go together; empty when they can.
std::string CheckCombination(const Options& o) {
  if (!o.replay.empty()) {
    // The record fixes the seed, every frame's dt and all input: these would contradict it.
    if (o.autoplay)
      return fmt::format("--replay plays a record's input: it cannot be combined with {}",
                         o.autoplayHints ? "--autoplay-hints" : "--autoplay");
    if (o.fixedDt) return "--replay steps each frame by the record's dt: it cannot be combined with --fixed-dt";
    if (o.seedGiven) return "--replay uses the record's seed: it cannot be combined with --seed";
    if (!o.record.empty()) return "--replay cannot be combined with --record";
  }
  // --autoplay-hints satisfies this too, since ParseOptions sets autoplay along with it.
  if (o.botSkill && !o.autoplay) return "--bot-skill needs --autoplay";
  // The emptiness test is needed because two names that were both left out would compare equal.
  if (!o.record.empty() && o.record == o.report) return "--record and --report name the same file";
  return {};
}

}  // namespace

// The two {} are filled from the same constants that Apply checks against, so the stated range
// follows them. The other defaults and limits are typed into the text and must be kept in step by
// hand. As this is a format string, a literal brace has to be doubled.
std::string HelpText() {
  return fmt::format(
      "Usage: shopgame [options]\n"
      "Options that take a value accept --opt VALUE and --opt=VALUE.\n"
      "  --data-dir DIR     where saves, preferences, logs and analytics live\n"
      "                     (default: $XDG_DATA_HOME/shopgame or ~/.local/share/shopgame)\n"
      "  --headless         no window and no audio\n"
      "  --seconds S        quit after S seconds of game time (a positive decimal number)\n"
      "  --fixed-dt DT      advance the clock by exactly DT seconds per frame, {} to {} (repeatable runs)\n"
      "  --autoplay         the built-in player bot drives the joystick\n"
      "  --autoplay-hints   the bot plays as a new player who only follows the tutorial's hints: it buys\n"
      "                     only what a hint points at until the hints run out (implies --autoplay)\n"
      "  --skip-loading     open on the game scene, not the loading screen\n"
      "                     (so do --headless, --autoplay and --fixed-dt)\n"
      "  --seed N           random seed, any 64-bit whole number (default 1)\n"
      "  --screenshot FILE  write the last frame as a PNG (checked before the run starts)\n"
      "  --window WxH       window size in pixels, 64 to 8192 each (default 540x960)\n"
      "  --record FILE      write the run's input record to FILE (seed, data checksum, every frame's input)\n"
      "  --replay FILE      play the input record FILE back: its seed, screen size, every frame's dt and input\n"
      "  --report FILE      write the run's timeline to FILE as JSON and a chart of it to FILE.html\n"
      "  --bot-skill S      how well the --autoplay bot plays, 0 (distracted) to 1 (quick; the default)\n"
      "  --verbose          show the info lines on the terminal too (they always go to shopgame.log)\n"
      "  --help             this text\n"
      "Environment:\n"
      "  SHOPGAME_DATA      the folder of the game's data files, used instead of the one beside the program\n"
      "                     or in its install prefix (for development)\n"
      "  SHOPGAME_GL        'gles' asks for an OpenGL ES 3.0 context first (as on phones); otherwise OpenGL 3.3\n"
      "  SDL_VIDEODRIVER    SDL's video driver (x11, wayland, kmsdrm, offscreen, ...); offscreen draws with no\n"
      "                     display at all, e.g. for --screenshot without --headless\n"
      "Exit status: 0 done, 1 the game failed, 2 a bad command line or no window could be opened.\n",
      kMinFixedDt, kMaxFixedDt);
}

// When error is set, options holds whatever was stored before the failure and should not be used.
// A repeated flag overwrites the earlier value, so the last one wins.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    const std::string& a = args[i];
    // Only the first '=' splits: "--data-dir=a=b" gives the value "a=b". Without one, eq is npos
    // and substr returns the whole word. "-h=1" is not split, so it is looked up whole and is
    // unknown.
    const size_t eq = a.starts_with("--") ? a.find('=') : std::string::npos;
    const std::string_view name = std::string_view(a).substr(0, eq);
    const Flag* flag = FindFlag(name);
    if (!flag) {
      r.error = fmt::format("unknown option '{}' (see --help)", a);
      break;
    }
    if (flag->takes == Takes::Nothing) {
      if (eq != std::string::npos) {
        r.error = fmt::format("{} takes no value (got '{}')", name, a);
        break;
      }
      if (name == "--help" || name == "-h") o.help = true;
      else if (name == "--headless") o.headless = true;
      else if (name == "--autoplay") o.autoplay = true;
      else if (name == "--autoplay-hints") o.autoplay = o.autoplayHints = true;
      else if (name == "--skip-loading") o.skipLoading = true;
      else if (name == "--verbose") o.verbose = true;
      continue;
    }
    std::string value;
    if (eq != std::string::npos) {
      // May be empty, as in "--report="; Apply then refuses it.
      value = a.substr(eq + 1);
    } else if (i + 1 >= args.size()) {
      r.error = fmt::format("{} needs a value", name);
      break;
    } else if (args[i + 1].starts_with("--") && args[i + 1].size() > 2) {
      // "--seconds --headless": the value was left out (write --opt=VALUE for a value that starts with "--").
      r.error = fmt::format("{} needs a value (the next word, '{}', is an option)", name, args[i + 1]);
      break;
    } else {
      // Steps over the value so that the loop does not read it as an option. A single dash is let
      // through, so "--seed -5" works, and so is a bare "--". name still views the flag's own
      // word, which the step leaves untouched.
      value = args[++i];
    }
    r.error = Apply(name, value, o);
  }
  if (r.error.empty()) r.error = CheckCombination(o);
  return r;
}

}  // namespace app
