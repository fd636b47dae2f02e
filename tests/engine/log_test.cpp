// The log: captures for tests, the file sink, the level filter.
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "fixtures/temp_dir.h"

namespace engine {
namespace {

// Splits "[2026-12-23 09:15:00.123] [info] text" into level and text; nullopt when the stamp is malformed.
std::optional<std::pair<std::string, std::string>> ParseLine(const std::string& line) {
  const std::string shape = "[dddd-dd-dd dd:dd:dd.ddd] [";
  if (line.size() < shape.size()) return std::nullopt;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
    if (!ok) return std::nullopt;
  }
  const size_t close = line.find("] ", shape.size());
  if (close == std::string::npos) return std::nullopt;
  return std::pair{line.substr(shape.size(), close - shape.size()), line.substr(close + 2)};
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetStderr(false); }
  void TearDown() override {
    Log::SetFile({});
    Log::SetMinLevel(LogLevel::Info);
    Log::SetStderr(true);
  }
};

TEST_F(LogTest, CaptureSeesEveryLineWithItsLevel) {
  LogCapture capture;
  Log::Info("Initialized");
  Log::Warning("slow frame {} ms", 40);
  Log::Error("{}: not found", "Data");
  Log::SetMinLevel(LogLevel::Error);  // filters stderr and the file, never captures
  Log::Info("still captured");

  ASSERT_EQ(capture.Lines().size(), 4u);
  EXPECT_EQ(capture.Lines()[1].text, "slow frame 40 ms");
  EXPECT_EQ(capture.Lines()[1].level, LogLevel::Warning);
  EXPECT_TRUE(capture.Contains("Data: not found", LogLevel::Error));
  EXPECT_FALSE(capture.Contains("Data: not found", LogLevel::Info));
  EXPECT_TRUE(capture.Contains("still"));
  EXPECT_FALSE(capture.Contains("absent"));
  EXPECT_EQ(capture.Count(LogLevel::Info), 2u);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
  capture.Clear();
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(LogTest, CapturesNestAndEachSeesItsOwnLifetime) {
  LogCapture outer;
  Log::Info("before");
  {
    LogCapture inner;
    Log::Info("during");
    EXPECT_EQ(inner.Lines().size(), 1u);
    EXPECT_FALSE(inner.Contains("before"));
  }
  Log::Info("after");
  ASSERT_EQ(outer.Lines().size(), 3u);
  EXPECT_EQ(outer.Lines()[2].text, "after");
}

TEST_F(LogTest, FileSinkAppendsFormattedLinesAboveTheMinimumLevel) {
  fixtures::TempDir dir("log-test");
  const auto file = dir / "logs" / "shopgame.log";  // the directory is made on demand
  Log::SetFile(file);
  Log::Info("hello {}", 1);
  Log::SetMinLevel(LogLevel::Warning);
  Log::Info("filtered out");
  Log::Warning("careful");
  Log::SetFile({});
  Log::Info("not in the file");
  Log::SetMinLevel(LogLevel::Info);
  Log::SetFile(file);  // appends to what is there
  Log::Error("again");
  Log::SetFile({});

  std::istringstream in(fixtures::ReadBytes(file));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << fixtures::ReadBytes(file);
  const char* expected[][2] = {{"info", "hello 1"}, {"warning", "careful"}, {"error", "again"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto parsed = ParseLine(lines[i]);
    ASSERT_TRUE(parsed) << lines[i];
    EXPECT_EQ(parsed->first, expected[i][0]);
    EXPECT_EQ(parsed->second, expected[i][1]);
  }
}

TEST_F(LogTest, AnUnopenableLogFileIsReportedNotThrown) {
  fixtures::TempDir dir("log-test");
  LogCapture capture;
  EXPECT_NO_THROW(Log::SetFile(dir.Path()));  // a directory, not a file
  EXPECT_TRUE(capture.Contains(dir.Path().string() + ": cannot open log file", LogLevel::Error));
  Log::Info("carries on");
  EXPECT_TRUE(capture.Contains("carries on"));
}

// A full disk must never end the game at its next log line: the failing file is dropped, said once on stderr,
// and the other sinks (and captures) keep every line. /dev/full opens fine and fails every write with ENOSPC.
TEST_F(LogTest, AFullDiskDropsTheFileSinkAndSaysSoOnce) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  LogCapture capture;
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW({
    Log::SetFile("/dev/full");
    for (int i = 0; i < 50; ++i) Log::Error("line {}", i);
    Log::Flush();
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.Count(LogLevel::Error), 50u);
  size_t said = 0;
  for (size_t at = err.find("cannot write the log file /dev/full"); at != std::string::npos;
       at = err.find("cannot write the log file /dev/full", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << err;

  // A new file later works again, and a second failure is said again (it is a new file).
  fixtures::TempDir dir("log-test");
  Log::SetFile(dir / "ok.log");
  Log::Warning("after the full disk");
  Log::Flush();
  std::ifstream in(dir / "ok.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("after the full disk"), std::string::npos);
}

TEST_F(LogTest, WritesFromASecondThreadAreNotLost) {
  LogCapture capture;
  constexpr int kLines = 2000;
  std::thread other([] {
    for (int i = 0; i < kLines; ++i) Log::Warning("loader {}", i);
  });
  for (int i = 0; i < kLines; ++i) Log::Info("main {}", i);
  other.join();
  EXPECT_EQ(capture.Count(LogLevel::Warning), size_t{kLines});
  EXPECT_EQ(capture.Count(LogLevel::Info), size_t{kLines});
}

}  // namespace
}  // namespace engine
