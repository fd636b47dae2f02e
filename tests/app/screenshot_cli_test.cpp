// The program's own command line: --screenshot writes a PNG of the requested size (headless, through the
// offscreen driver), and a screenshot that cannot be written fails the run before it starts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures/display.h"
#include "fixtures/run_game.h"
#include "fixtures/temp_dir.h"

namespace {

// No display at all, as in CI.
using fixtures::RunGame;
using RunResult = fixtures::GameRun;

// Width and height from a PNG's IHDR chunk; {0, 0} when the file is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {0, 0};
  const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(sig, sig + 8, h) || std::string(reinterpret_cast<char*>(h + 12), 4) != "IHDR") return {0, 0};
  auto be = [&](int at) { return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3]; };
  return {be(16), be(20)};
}

}  // namespace

TEST(ScreenshotCommandLine, HeadlessScreenshotHasTheRequestedSize) {
  fixtures::TempDir dir;
  const auto png = dir / "shot.png";
  const RunResult r = RunGame("--headless --seconds 0.2 --fixed-dt 0.05 --window 200x356 --data-dir '" +
                              (dir / "data").string() + "' --screenshot '" + png.string() + "'");
  if (r.status != 0 && r.output.find("cannot create a GL context") != std::string::npos)
    NO_DISPLAY_SKIP("no GL context through the offscreen driver: " << r.output);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{200, 356}));
  EXPECT_NE(r.output.find("summary:"), std::string::npos) << r.output;
}

// Found out before the run, not after it: no summary line, no save folder made, exit status 2.
TEST(ScreenshotCommandLine, UnwritableScreenshotFailsBeforeTheRun) {
  fixtures::TempDir dir;
  const auto png = dir / "no" / "such" / "dir" / "shot.png";
  const RunResult r = RunGame("--headless --seconds 100 --fixed-dt 0.05 --window 64x64 --data-dir '" +
                              (dir / "data").string() + "' --screenshot '" + png.string() + "'");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find(png.string()), std::string::npos) << "the error names the file: " << r.output;
  EXPECT_EQ(r.output.find("summary:"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}
