#pragma once
// The game's log: info/warning/error lines to stderr, to a log file in the data directory, and to any
// LogCapture alive (tests). Messages are plain text; format with fmt before calling or use the templates.
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct LogLine {
  LogLevel level;
  std::string text;
};

// Logging never throws and never ends the game. A file sink that fails (full disk, read-only, EIO) is dropped:
// its lines are lost from then on, and that is said once on stderr. A line that cannot be formatted (out of
// memory) is dropped.
class Log {
 public:
  static void Write(LogLevel level, std::string_view text) noexcept;
  static void Info(std::string_view text) noexcept { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) noexcept { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) noexcept { Write(LogLevel::Error, text); }

  template <class... A>
  static void Info(fmt::format_string<A...> f, A&&... a) noexcept { Format(LogLevel::Info, f, std::forward<A>(a)...); }
  template <class... A>
  static void Warning(fmt::format_string<A...> f, A&&... a) noexcept { Format(LogLevel::Warning, f, std::forward<A>(a)...); }
  template <class... A>
  static void Error(fmt::format_string<A...> f, A&&... a) noexcept { Format(LogLevel::Error, f, std::forward<A>(a)...); }

  // Adds (or moves) the file sink; an empty path removes it. The file is appended to.
  static void SetFile(const std::filesystem::path& file);
  // Stderr is on by default; tests that capture may switch it off to keep their output short.
  static void SetStderr(bool on);
  // Lowest level written to stderr and the file (captures always see everything).
  static void SetMinLevel(LogLevel level);
  // Lowest level written to stderr alone (the program shows warnings and errors there, and every line in its
  // file); Info by default.
  static void SetStderrLevel(LogLevel level);
  static void Flush() noexcept;

 private:
  template <class... A>
  static void Format(LogLevel level, fmt::format_string<A...> f, A&&... a) noexcept {
    try {
      Write(level, fmt::format(f, std::forward<A>(a)...));
    } catch (...) {
    }
  }
};

// Collects every line logged while it is alive. Captures nest; each sees all lines of its lifetime. Lines may be
// written from another thread; read them on the main thread once that thread is done.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  // True when some line of this level contains the text.
  bool Contains(std::string_view text, LogLevel level) const;
  bool Contains(std::string_view text) const;  // any level
  size_t Count(LogLevel level) const;
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<LogLine> lines_;
};

}  // namespace engine
