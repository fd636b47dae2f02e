#include "app/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "app/session.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "level/summary.h"
#include "platform/files.h"

namespace app {

namespace {

// The screenshot is written after the whole run: find out now, not after ten minutes of play, that it cannot be.
// Empty when the file can be written; it is left as it was (a file made to test this is removed again).
std::string CheckScreenshotPath(const std::string& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return fmt::format("--screenshot {}: is a directory", file);
  const bool existed = std::filesystem::exists(file, ec);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fmt::format("--screenshot {}: cannot be written: {}", file, std::strerror(errno));
  ::close(fd);
  if (!existed) ::unlink(file.c_str());
  return {};
}

}  // namespace

int Run(const Options& o) {
  // The terminal is for what needs the player's eye; the log file keeps everything.
  engine::Log::SetStderrLevel(o.verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);
  InstallStopSignals();
  if (!o.screenshot.empty()) {
    if (std::string why = CheckScreenshotPath(o.screenshot); !why.empty()) {
      std::fprintf(stderr, "shopgame: %s\n", why.c_str());
      return 2;
    }
  }
  std::string dataError;
  bool badInput = false;
  const std::optional<platform::DataFolder> data = platform::FindDataFolder(dataError, badInput);
  if (!data) {
    std::fprintf(stderr, "shopgame: %s\n", dataError.c_str());
    return badInput ? 2 : 1;
  }
  platform::InstallFiles(*data);
  std::unique_ptr<engine::DataDirLock> lock;  // held until the saves are flushed at the end
  try {
    if (!o.dataDir.empty()) engine::DataDir::Set(o.dataDir);
    std::string lockError;
    lock = engine::DataDirLock::Acquire(engine::DataDir::Get(), lockError);
    if (!lock) {
      std::fprintf(stderr, "shopgame: %s\n", lockError.c_str());
      return 2;
    }
    engine::Log::SetFile(engine::DataDir::Get() / "shopgame.log");
    engine::Log::Info("game data from {} ({})", data->folder.string(), data->foundBy);
    engine::Random::Seed(o.seed);
    engine::Preferences::Instance();  // a broken preference store stops the game before anything is played
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shopgame: %s\n", e.what());
    return 1;
  }

  int status = 0;
  level::Summary summary;
  {
    std::unique_ptr<Session> session;
    try {
      std::string error;
      int openStatus = 1;
      session = Session::Open(o, error, openStatus);
      if (!session) {
        std::fprintf(stderr, "shopgame: %s\n", error.c_str());
        try {
          engine::Preferences::Close();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "shopgame: %s\n", e.what());
        }
        return openStatus;
      }
      while (session->Frame()) {
      }
      if (!session->Finish(summary, error)) {
        engine::Log::Error("shopgame: {}", error);
        status = 1;
      }
    } catch (const std::exception& e) {
      engine::Log::Error("shopgame: {}", e.what());
      status = 1;
    }
  }
  try {
    engine::Preferences::Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shopgame: %s\n", e.what());
    status = 1;
  }
  std::printf("%s\n", level::FormatSummary(summary).c_str());
  std::fflush(stdout);
  engine::Log::Flush();
  return status;
}

}  // namespace app
