// The app's lifecycle as a phone delivers it, driven through SDL's own event queue on the offscreen driver: going
// to the background pauses the clock and flushes the preferences and the save file, coming back resumes the clock,
// focus loss pauses too, the system ending the app flushes and ends the run, and a lost GL context is rebuilt
// without the game noticing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/session.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/display.h"
#include "fixtures/temp_dir.h"
#include "game/core/data_manager.h"
#include "game/core/simulation.h"
#include "platform/frontend.h"

namespace {

using Tovaro::Core::Simulation;

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    Simulation::ResetForTests();
    DataManager::ResetForTests();
    app::Options o;
    o.fixedDt = 0.02;
    o.windowWidth = 90;
    o.windowHeight = 160;
    o.screenshot = (dir / "last.png").string();
    std::string error;
    int status = 0;
    session = app::Session::Open(o, error, status);
    if (!session) NO_DISPLAY_SKIP("no window through SDL's offscreen driver: " << error);
  }
  void TearDown() override {
    session.reset();
    Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
    unsetenv("SDL_VIDEODRIVER");
  }

  static void Push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void PushWindow(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  double Now() { return session->world().clock().time; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(session->Frame());
  }
  // A preference write that only a flush commits (the once-a-second commit is far away on a 20 ms frame clock),
  // and a save that failed on disk, so that only a flush writes it.
  void LeaveUnsavedWork(int step) {
    // The save first: every save file write commits the preferences before it.
    engine::InjectWriteFault(engine::WriteFault::Rename);
    DataManager::Set(DataName::TutorialStep, step);
    engine::Preferences::Instance().SetInt("lifecycle_probe", step);
    ASSERT_TRUE(engine::Preferences::Instance().HasPendingWrites());
    ASSERT_NE(fixtures::ReadBytes(DataManager::FilePath()), DataManager::ToJson(DataManager::Current()));
  }
  void ExpectFlushed() {
    EXPECT_FALSE(engine::Preferences::Instance().HasPendingWrites());
    EXPECT_EQ(fixtures::ReadBytes(DataManager::FilePath()), DataManager::ToJson(DataManager::Current()));
  }

  fixtures::TempDir dir{"lifecycle-test"};
  std::unique_ptr<app::Session> session;
};

TEST_F(Lifecycle, BackgroundPausesAndFlushesForegroundResumes) {
  Frames(10);
  const double before = Now();
  EXPECT_NEAR(before, 0.2, 1e-6);
  LeaveUnsavedWork(4);

  Push(SDL_APP_WILLENTERBACKGROUND);
  Push(SDL_APP_DIDENTERBACKGROUND);
  Frames(1);
  EXPECT_TRUE(session->frontend().paused());
  EXPECT_EQ(session->flushes(), 1);  // once for the pause, though two events said so
  ExpectFlushed();
  Frames(5);
  EXPECT_EQ(Now(), before) << "the clock stands still in the background";

  Push(SDL_APP_WILLENTERFOREGROUND);
  Frames(1);
  EXPECT_TRUE(session->frontend().paused()) << "not drawable until SDL says it is in front";
  EXPECT_EQ(Now(), before);
  Push(SDL_APP_DIDENTERFOREGROUND);
  Frames(3);
  EXPECT_FALSE(session->frontend().paused());
  EXPECT_NEAR(Now(), before + 3 * 0.02, 1e-6) << "the clock goes on from where it stood";
}

TEST_F(Lifecycle, FocusLossPausesAndLowMemoryFlushes) {
  Frames(2);
  const double before = Now();
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  Frames(3);
  EXPECT_TRUE(session->frontend().paused());
  EXPECT_EQ(Now(), before);
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  Frames(1);
  EXPECT_NEAR(Now(), before + 0.02, 1e-6);

  LeaveUnsavedWork(6);
  const int flushes = session->flushes();
  Push(SDL_APP_LOWMEMORY);
  Frames(1);
  EXPECT_EQ(session->flushes(), flushes + 1);
  EXPECT_FALSE(session->frontend().paused()) << "low memory alone does not stop the game";
  ExpectFlushed();
}

TEST_F(Lifecycle, TerminatingFlushesAndEndsTheRunLikeAClose) {
  Frames(3);
  LeaveUnsavedWork(7);
  Push(SDL_APP_TERMINATING);
  EXPECT_FALSE(session->Frame());
  ExpectFlushed();
  EXPECT_FALSE(session->Frame()) << "a run that ended stays ended";
  level::Summary summary;
  std::string error;
  EXPECT_TRUE(session->Finish(summary, error)) << error;
  EXPECT_NEAR(summary.gameSeconds, 0.06, 1e-6);
  EXPECT_TRUE(std::filesystem::exists(dir / "last.png")) << "the screenshot still comes";
}

// The context goes (SDL's device reset): a new one is made and everything is uploaded again, and the run draws
// and screenshots on as before.
TEST_F(Lifecycle, LostContextIsRebuilt) {
  Frames(2);
  engine::LogCapture log;
  Push(SDL_RENDER_DEVICE_RESET);
  Frames(2);
  EXPECT_EQ(session->frontend().contextRebuilds(), 1);
  EXPECT_TRUE(log.Contains("the GL context was lost", engine::LogLevel::Warning));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  level::Summary summary;
  std::string error;
  EXPECT_TRUE(session->Finish(summary, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir / "last.png"));
}

}  // namespace
