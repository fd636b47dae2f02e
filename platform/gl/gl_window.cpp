#include "platform/gl/gl_window.h"

#include <SDL.h>
#include "platform/gl/gl_api.h"

#include <cstdlib>
#include <dlfcn.h>
#include <thread>

#include <fmt/format.h>

namespace platform {

const char* GlApiName(GlApi api) { return api == GlApi::Core33 ? "OpenGL 3.3 core" : "OpenGL ES 3.0"; }

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Mesa's drivers (llvmpipe and its LLVM) keep some allocations until process exit and are unloaded at
// eglTerminate, after which the leak checker cannot even name them. Keep them loaded so that the suppressions
// below can match them by module; this is for sanitizer builds only.
void PinGlDrivers() {
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  for (const char* lib : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libLLVM-15.so.1"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}
#else
void PinGlDrivers() {}
#endif

// Loading and relocating the GL stack is most of what opening a window costs on Mesa: libGL or libEGL, and the DRI
// driver, which links LLVM (tens of megabytes of relocations) for llvmpipe. SDL loads them only in SDL_CreateWindow,
// after its video start-up (the display connection, input methods, the keyboard map), which needs none of them. This
// loads them meanwhile on a thread of its own, so that SDL's own loads find them in place. The handles stay open for
// the life of the process, as SDL's and Mesa's do.
//  - The thread is joined before SDL_CreateWindow: a load still running would only make SDL's wait for the dynamic
//    loader's lock, never load twice, but the window must not outlive a thread that was left running.
//  - Nothing depends on it: a library that is not there (another driver, another distribution's layout) is skipped,
//    and SDL and Mesa then load what they load, as before.
//  - Mesa's gallium drivers are one file under many names (swrast, iris, radeonsi, ...), so loading it as swrast
//    serves whichever the GPU needs. It sits in "dri/" beside the GL library (multiarch or lib64 alike), unless
//    LIBGL_DRIVERS_PATH says otherwise, as Mesa's own loader does.
class GlDriverWarmUp {
 public:
  explicit GlDriverWarmUp(bool egl) : thread_([egl] { Load(egl); }) {}
  ~GlDriverWarmUp() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  static void Load([[maybe_unused]] bool egl) {
#if defined(__GLIBC__) && !defined(__ANDROID__)
    void* api = dlopen(egl ? "libEGL.so.1" : "libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!api) return;
    std::string dir;
    if (const char* paths = std::getenv("LIBGL_DRIVERS_PATH"); paths && *paths) {
      dir = paths;
      dir = dir.substr(0, dir.find(':'));
    } else {
      char origin[4096] = {};
      if (dlinfo(api, RTLD_DI_ORIGIN, origin) != 0) return;
      dir = std::string(origin) + "/dri";
    }
    dlopen((dir + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
#endif
  }
  std::thread thread_;
};

void SetContextAttributes(GlApi api) {
  SDL_GL_ResetAttributes();
  if (api == GlApi::Core33) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}
}  // namespace

std::unique_ptr<GlWindow> GlWindow::Create(const WindowConfig& config, std::string& error, bool* noWindow) {
  if (noWindow) *noWindow = true;
  // The driver is chosen when SDL's video starts; an earlier window of another kind must be gone by now. An
  // offscreen window overrides the user's SDL_VIDEODRIVER; any other window leaves the choice to it (or to SDL).
  PinGlDrivers();
  if (config.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  GlDriverWarmUp warmUp(config.offscreen);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = fmt::format("cannot open a window: {}", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<GlWindow> w(new GlWindow());
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!config.offscreen && driver && std::string_view(driver) == "offscreen" &&
      !(asked && std::string_view(asked).find("offscreen") != std::string_view::npos)) {
    // A stale DISPLAY can leave SDL with only its offscreen driver: the player would get a window nobody sees.
    error = "cannot open a window: SDL found no display and fell back to its offscreen driver (set "
            "SDL_VIDEODRIVER=offscreen if that is what you want)";
    return nullptr;  // the destructor releases SDL video
  }
  w->offscreen_ = config.offscreen || (driver && std::string_view(driver) == "offscreen");
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (config.offscreen) flags |= SDL_WINDOW_HIDDEN;
  else {
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (config.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  }
  GlApi apis[2] = {config.api, config.api == GlApi::Core33 ? GlApi::Gles30 : GlApi::Core33};
  std::string reasons;
  bool gotWindow = false;
  warmUp.Join();
  for (int attempt = 0; attempt < (config.fallbackToOtherApi ? 2 : 1); ++attempt) {
    SetContextAttributes(apis[attempt]);
    w->window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  config.width, config.height, flags);
    if (!w->window_) {
      reasons += fmt::format("{}: no window ({}); ", GlApiName(apis[attempt]), SDL_GetError());
      continue;
    }
    gotWindow = true;
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_) {
      w->api_ = apis[attempt];
      break;
    }
    reasons += fmt::format("{}: no context ({}); ", GlApiName(apis[attempt]), SDL_GetError());
    SDL_DestroyWindow(w->window_);
    w->window_ = nullptr;
  }
  if (!w->context_) {
    error = (gotWindow ? "cannot create a GL context: " : "cannot open a window: ") + reasons;
    error.resize(error.size() - 2);
    if (noWindow) *noWindow = !gotWindow;
    return nullptr;  // the destructor releases SDL video
  }
  if (noWindow) *noWindow = false;
  w->offscreenSize_ = {config.width, config.height};
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // Adaptive vsync first, then plain; refusals (Xvfb, offscreen) only mean frames are paced by the loop.
  if (config.vsync && !config.offscreen) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  return w;
}

GlWindow::~GlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 GlWindow::windowSize() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

glm::ivec2 GlWindow::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return windowSize();
  return {w, h};
}

void GlWindow::MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

bool GlWindow::RecreateContext(std::string& error) {
  if (context_) SDL_GL_DeleteContext(context_);
  context_ = nullptr;
  SetContextAttributes(api_);
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    error = fmt::format("cannot create a new {} context: {}", GlApiName(api_), SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  SDL_GL_SetSwapInterval(0);
  return true;
}
void GlWindow::Swap() {
  SDL_GL_SwapWindow(window_);
  // An offscreen surface's swap presents nothing, and llvmpipe then never ends the frame: every frame's commands and
  // the buffers they hold stay queued (megabytes a frame). A flush ends it as a real swap would.
  if (offscreen_) glFlush();
}

std::string GlWindow::Describe() const {
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return fmt::format("{} / {}", str(GL_VERSION), str(GL_RENDERER));
}

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's settings for programs that load the GL stack (see PinGlDrivers).
// use_tls=0: with Mesa's threads alive, LeakSanitizer's own tracer can crash (SIGSEGV) on a garbage entry of a
// thread's dynamic TLS while it scans it, which fails a passing test at exit depending on memory layout. Without TLS
// as a root, what only system libraries keep in their thread-locals reads as leaked; those libraries are suppressed
// by module below. Nothing of ours is hidden: our allocations are still checked, and none lives only in a TLS slot.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libLLVM\nleak:swrast_dri\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libgallium\n"
         "leak:libX11\nleak:libxcb\nleak:libdbus\nleak:libglib-2.0\nleak:libSDL2\nleak:libwayland\n"
         "leak:ld-linux-x86-64\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0:use_tls=0"; }
#endif
