#pragma once
// An SDL2 window with an OpenGL context: OpenGL 3.3 core, or OpenGL ES 3.0 (one set of shaders serves both; see
// shaders.cpp). With `offscreen` the window comes from SDL's offscreen video driver, which makes its context
// through EGL with no display at all: tests, headless screenshots and CI render that way.
#include <glm/glm.hpp>

#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

enum class GlApi { Core33, Gles30 };
const char* GlApiName(GlApi api);

struct WindowConfig {
  int width = 540;   // logical pixels
  int height = 960;
  GlApi api = GlApi::Core33;
  bool fallbackToOtherApi = true;  // try the other API when the asked one gives no context
  bool offscreen = false;          // SDL's offscreen driver (EGL, no display); the window is never shown
  bool resizable = true;
  bool highDpi = true;             // drawable in device pixels on high-density screens
  bool vsync = true;               // where the driver allows it (Xvfb does not: harmless)
  std::string title = "shopgame";
};

class GlWindow {
 public:
  // Null with `error` set when SDL's video or a GL context cannot be had. `noWindow` (when given) tells which:
  // true when SDL could not open a window at all (no video driver, no display, or SDL fell back to its offscreen
  // driver for a window that was not asked to be offscreen), false when the window came but no GL context.
  // The user's SDL_VIDEODRIVER is honoured for windows that are not offscreen; an offscreen window always uses
  // the offscreen driver.
  static std::unique_ptr<GlWindow> Create(const WindowConfig& config, std::string& error, bool* noWindow = nullptr);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  SDL_Window* sdl() const { return window_; }
  GlApi api() const { return api_; }
  bool offscreen() const { return offscreen_; }
  glm::ivec2 windowSize() const;    // logical pixels (input events come in these)
  glm::ivec2 drawableSize() const;  // framebuffer pixels
  void MakeCurrent();
  void Swap();
  // Deletes the GL context and makes a new one of the same API on the same window (after a context loss, or to
  // test that path). Everything made on the old context is gone. False with `error` when no new context comes.
  bool RecreateContext(std::string& error);
  // "OpenGL ES 3.2 Mesa ... / llvmpipe ..." for logs.
  std::string Describe() const;

 private:
  GlWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  GlApi api_ = GlApi::Core33;
  bool offscreen_ = false;
  glm::ivec2 offscreenSize_{0};
};

}  // namespace platform
