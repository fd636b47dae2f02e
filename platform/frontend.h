#pragma once
// What the program shows and hears: in window mode an SDL2 window with the GL renderer, input fed to
// engine::Input, and sound through SDL2_mixer; headless, no SDL video, events or audio at all (a --screenshot is
// then rendered once at the end through SDL's offscreen driver). The app's frame loop calls:
//   frontend->BeginFrame(world)   before World::Step (events -> input; false once the player asked to quit)
//   frontend->EndFrame(world)     after it (draw and present)
//   frontend->Finish(world, err)  after the loop (the screenshot of the last frame)
// While paused() (the app is in the background or its window lost focus) the loop must not step the world: the
// game clock stands still. BeginFrame then waits a little for events instead of returning at once, so that a
// paused game does not spin a core.
#include <functional>
#include <memory>
#include <string>

namespace engine {
class World;
}

namespace platform {

// The app's lifecycle as the platform reports it (phones: SDL's application events; desktop: window focus).
enum class AppEvent {
  Paused,       // into the background or focus lost: clock and sound stop; save now, the app may be killed
  Resumed,      // back in front with focus: clock and sound go on
  LowMemory,    // the system is short of memory and may kill the app: save now
  Terminating,  // the system ends the app: save now; BeginFrame returns false from this frame on
};
const char* AppEventName(AppEvent e);

struct FrontendConfig {
  int width = 540;   // window size (logical pixels); the headless screen and screenshot size
  int height = 960;
  bool headless = false;
  std::string screenshot;  // PNG of the last frame; empty: none
  bool audio = true;       // window mode only
  // Called from BeginFrame, on the main thread, for each lifecycle event as it arrives.
  std::function<void(AppEvent)> onAppEvent;
};

class Frontend {
 public:
  // Null with `error` and the exit status for the program (2: SDL could not open a window, with SDL's reason;
  // 1: the window came but GL or the renderer could not be made).
  static std::unique_ptr<Frontend> Open(const FrontendConfig& config, std::string& error, int& exitStatus);
  virtual ~Frontend() = default;

  virtual bool BeginFrame(engine::World& world) = 0;
  virtual void EndFrame(engine::World& world) = 0;
  // Writes the screenshot when one was asked for; false with `error` when it could not be written.
  virtual bool Finish(engine::World& world, std::string& error) = 0;
  // True while the app is in the background or has lost focus.
  virtual bool paused() const { return false; }
  // How often the GL context was lost and everything on it made again (meshes, shaders, glyph atlases).
  virtual int contextRebuilds() const { return 0; }
};

// Escape (Android's back key) at the top level quits. Game code that uses it first (closing a dialog) installs
// a handler that returns true when it took this press; the handler runs after the frame that saw the press.
void SetEscapeHandler(std::function<bool()> handler);

// Renders one frame of the world offscreen (EGL, no display) at the size and writes it as a PNG. The GL 3.3
// core context is tried first, then GLES 3.0.
bool RenderScreenshotOffscreen(const engine::World& world, int width, int height, const std::string& file,
                               std::string& error);

}  // namespace platform
