// Window mode on a real X server (an Xvfb this test starts for itself): the window opens and draws the demo, a
// mouse drag steers the character through the on-screen joystick, the arrow keys do too, and the close button
// and Escape at the top level end the loop, unless the game took Escape for itself.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "fixtures/display.h"
#include "fixtures/world_fixture.h"
#include "level/demo_scene.h"
#include "platform/frontend.h"

namespace {

// An Xvfb of our own, on a display number it picks; DISPLAY points at it while the object lives.
class OwnXServer {
 public:
  // Xvfb servers started at the same moment (ctest runs these tests in parallel) can race for one display number,
  // and the loser exits instead of taking the next; so a failed start is retried after a pause.
  OwnXServer() {
    for (int attempt = 1; attempt <= 5 && !Start(); ++attempt) usleep(useconds_t(100000 * attempt));
    if (display_.empty()) return;
    const char* old = std::getenv("DISPLAY");
    if (old) oldDisplay_ = old;
    hadDisplay_ = old != nullptr;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~OwnXServer() {
    if (hadDisplay_) setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else unsetenv("DISPLAY");
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return !display_.empty(); }

 private:
  bool Start() {
    int fds[2];
    if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1100x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) {
      if (pid_ > 0) waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return false;
    }
    const std::string number(buf, size_t(n) - (buf[n - 1] == '\n' ? 1 : 0));
    // A server that lost the race for its number may have written it before dying.
    usleep(50000);
    if (waitpid(pid_, nullptr, WNOHANG) != 0) {
      pid_ = -1;
      return false;
    }
    display_ = ":" + number;
    return true;
  }

  pid_t pid_ = -1;
  std::string display_, oldDisplay_;
  bool hadDisplay_ = false;
};

class WindowTest : public ::testing::Test, public testing_support::WorldRig {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Servers started in parallel can still end up sharing a number (one of them then dies under the window), so a
    // window that does not open is tried again on a fresh server.
    std::string error;
    for (int attempt = 0; attempt < 3 && !frontend_; ++attempt) {
      if (attempt > 0) x_.emplace();
      if (!x_->ok()) continue;
      int status = 0;
      frontend_ = platform::Frontend::Open({540, 960, false, "", true, {}}, error, status);
    }
    if (!x_->ok()) NO_DISPLAY_SKIP("Xvfb is not available to open a window on");
    if (!frontend_) NO_DISPLAY_SKIP("no window on Xvfb: " << error);
    engine::Input::Reset();
    level::RegisterDemoScene();
    world.LoadScene(level::kDemoScene);
    player_ = world.Find("Player");
    ASSERT_NE(player_, nullptr);
    windowId_ = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  }
  void TearDown() override {
    platform::SetEscapeHandler(nullptr);
    frontend_.reset();
    engine::Input::Reset();
  }
  // One frame of the app's loop; false once the frontend asks to quit.
  bool Loop() {
    if (!frontend_->BeginFrame(world)) return false;
    Frame();
    frontend_->EndFrame(world);
    return true;
  }
  void Push(SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }
  void Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = windowId_;
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.windowID = windowId_;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
    }
    Push(e);
  }
  void Key(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId_;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    Push(e);
  }

  std::optional<OwnXServer> x_{std::in_place};
  std::unique_ptr<platform::Frontend> frontend_;
  engine::SceneObject* player_ = nullptr;
  Uint32 windowId_ = 0;
};

TEST_F(WindowTest, MouseDragAndKeysSteerTheCharacter) {
  ASSERT_TRUE(Loop());
  EXPECT_EQ(engine::Camera::ScreenSize(), glm::ivec2(540, 960));
  const glm::vec3 start = player_->transform().position();
  // Drag upward from the lower middle of the window (y down in window coordinates): the character walks away
  // from the camera (toward -z) while the thumb is held.
  Mouse(SDL_MOUSEBUTTONDOWN, 270, 800);
  ASSERT_TRUE(Loop());
  for (int i = 1; i <= 5; ++i) {
    Mouse(SDL_MOUSEMOTION, 270, 800 - 40 * i);
    ASSERT_TRUE(Loop());
  }
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Loop());
  Mouse(SDL_MOUSEBUTTONUP, 270, 600);
  ASSERT_TRUE(Loop());
  const glm::vec3 dragged = player_->transform().position();
  EXPECT_LT(dragged.z, start.z - 1.0f) << "walked up the screen";
  EXPECT_NEAR(dragged.x, start.x, 0.3f);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Loop());
  EXPECT_NEAR(player_->transform().position().z, dragged.z, 1e-4f) << "stops when the thumb lifts";

  // The camera looks toward -z, so screen-left is world +x.
  Key(SDLK_LEFT, true);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Loop());
  Key(SDLK_LEFT, false);
  ASSERT_TRUE(Loop());
  EXPECT_GT(player_->transform().position().x, dragged.x + 1.0f);
}

TEST_F(WindowTest, CloseButtonEndsTheLoop) {
  ASSERT_TRUE(Loop());
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = windowId_;
  Push(e);
  EXPECT_FALSE(frontend_->BeginFrame(world));
}

TEST_F(WindowTest, EscapeQuitsAtTheTopLevelOnly) {
  bool dialogOpen = true;
  platform::SetEscapeHandler([&] {
    if (!dialogOpen) return false;
    dialogOpen = false;  // the game closes its dialog and keeps the press
    return true;
  });
  ASSERT_TRUE(Loop());
  Key(SDLK_ESCAPE, true);
  ASSERT_TRUE(Loop());
  Key(SDLK_ESCAPE, false);
  ASSERT_TRUE(Loop()) << "the first Escape closed the dialog";
  EXPECT_FALSE(dialogOpen);
  Key(SDLK_ESCAPE, true);
  ASSERT_TRUE(Loop());  // the press is seen in this frame; the loop ends at the next
  EXPECT_FALSE(Loop());
}

}  // namespace
