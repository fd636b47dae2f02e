#include "engine/core/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

namespace engine {
namespace {

// Every line goes through one mutex: the game logs from its main thread, but a loader or audio thread may log too.
// The sinks are the single-threaded kind because this mutex already orders them.
struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::stderr_sink_st> stderrSink = std::make_shared<spdlog::sinks::stderr_sink_st>();
  std::shared_ptr<spdlog::sinks::basic_file_sink_st> fileSink;
  std::filesystem::path filePath;
  spdlog::logger logger{"shopgame"};
  bool stderrOn = true;
  LogLevel minLevel = LogLevel::Info;
  std::vector<LogCapture*> captures;  // alive captures, oldest first
  bool fileFailed = false;            // the file sink failed and was dropped; said once on stderr

  LogState() {
    // "[2026-12-23 09:15:00.123] [info] text"
    stderrSink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    logger.set_level(spdlog::level::trace);  // our own minLevel filters
    RebuildSinks();
  }

  void RebuildSinks() {
    auto& sinks = logger.sinks();
    sinks.clear();
    if (stderrOn) sinks.push_back(stderrSink);
    if (fileSink) sinks.push_back(fileSink);
  }
};

// Never destroyed: lines logged from static destructors (a store flushing at exit) must still find it.
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::err;
}

}  // namespace

namespace {

// Drops a file sink that failed (full disk, read-only remount, EIO) and says so once on stderr, written straight to
// the descriptor: the stderr sink itself may be what is failing. Called with the mutex held.
void DropFileSink(LogState& s, const char* why) noexcept {
  const std::string path = s.filePath.string();
  s.fileSink.reset();
  s.filePath.clear();
  s.RebuildSinks();
  if (s.fileFailed) return;
  s.fileFailed = true;
  std::fprintf(stderr, "shopgame: cannot write the log file %s (%s); its lines are dropped for the rest of the run\n",
               path.c_str(), why);
  std::fflush(stderr);
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) noexcept {
  // Logging never ends the game: this is called from error handlers, so nothing may escape it (a failing sink,
  // an allocation that fails while copying the line for a capture).
  try {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    for (LogCapture* c : s.captures) {
      try {
        c->lines_.push_back({level, std::string(text)});
      } catch (...) {
      }
    }
    if (level < s.minLevel || s.logger.sinks().empty()) return;
    const spdlog::details::log_msg msg(s.logger.name(), ToSpd(level), spdlog::string_view_t(text.data(), text.size()));
    if (s.stderrOn && s.stderrSink->should_log(msg.level)) {
      try {
        s.stderrSink->log(msg);
      } catch (...) {
        // Nowhere left to say it: a closed or broken stderr just stops getting lines.
        s.stderrOn = false;
        s.RebuildSinks();
      }
    }
    if (s.fileSink) {
      // The file is flushed line by line so that a crash keeps the lines that led to it; the game logs a few lines
      // a minute, not per frame.
      try {
        s.fileSink->log(msg);
        s.fileSink->flush();
      } catch (const std::exception& e) {
        DropFileSink(s, e.what());
      } catch (...) {
        DropFileSink(s, "unknown error");
      }
    }
  } catch (...) {
  }
}

void Log::SetFile(const std::filesystem::path& file) {
  LogState& s = State();
  std::string failure;
  {
    std::lock_guard lock(s.mutex);
    if (s.fileSink) s.fileSink->flush();
    s.fileSink.reset();
    s.filePath.clear();
    if (!file.empty()) {
      try {
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(file.string(), /*truncate=*/false);
        sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
        s.fileSink = std::move(sink);
        s.filePath = file;
        s.fileFailed = false;
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    s.RebuildSinks();
  }
  // A log file that cannot be opened must not stop the game: say so on the remaining sinks and carry on.
  if (!failure.empty()) Write(LogLevel::Error, fmt::format("{}: cannot open log file: {}", file.string(), failure));
}

void Log::SetStderr(bool on) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrOn = on;
  s.RebuildSinks();
}

void Log::SetMinLevel(LogLevel level) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.minLevel = level;
}

void Log::SetStderrLevel(LogLevel level) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrSink->set_level(ToSpd(level));
}

void Log::Flush() noexcept {
  try {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.stderrOn) {
      try {
        s.stderrSink->flush();
      } catch (...) {
      }
    }
    if (s.fileSink) {
      try {
        s.fileSink->flush();
      } catch (const std::exception& e) {
        DropFileSink(s, e.what());
      }
    }
  } catch (...) {
  }
}

LogCapture::LogCapture() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.push_back(this);
}

LogCapture::~LogCapture() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

bool LogCapture::Contains(std::string_view text, LogLevel level) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
    return l.level == level && l.text.find(text) != std::string::npos;
  });
}

bool LogCapture::Contains(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

size_t LogCapture::Count(LogLevel level) const {
  return static_cast<size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level; }));
}

}  // namespace engine
