// A page that proves the web platform layer before the game links for the web: it opens the WebGL 2 window
// through GlWindow, mounts the saves folder on IndexedDB, reports whether the file of its previous visit is there
// (window.shopgameSaveFound) and writes it again, and clears the canvas each animation frame
// (window.shopgameFrames counts them, window.shopgameFirstFrameMs is the first one's time since the navigation).
// scripts/test-web smoke runs it.
#include <emscripten.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_window.h"
#include <SDL.h>
#include "platform/web/page.h"

namespace {

std::unique_ptr<platform::GlWindow> g_window;
int g_frames = 0;
float g_shade = 0.0f;  // moved by the drag: the first finger's height over the canvas, 0 (top) to 1

}  // namespace

int main() {
  std::string error;
  platform::WindowConfig config;
  config.api = platform::GlApi::Gles30;
  g_window = platform::GlWindow::Create(config, error);
  if (!g_window) {
    std::printf("web smoke: no window: %s\n", error.c_str());
    return 1;
  }
  std::printf("web smoke: %s\n", g_window->Describe().c_str());
  platform::web::MountSaves("/saves", [](const std::string& why) {
    if (!why.empty()) std::printf("web smoke: %s\n", why.c_str());
    std::string kept;
    std::ifstream("/saves/visit.txt") >> kept;
    EM_ASM({ window.shopgameSaveFound = $0 !== 0; }, kept == "kept");
    std::ofstream("/saves/visit.txt") << "kept";
  });
  platform::web::OnVisibilityChange([](bool) {
    platform::web::FlushSaves([](const std::string& why) {
      if (!why.empty()) std::printf("web smoke: %s\n", why.c_str());
      EM_ASM({ window.shopgameSaved = true; });
    });
  });
  platform::web::RunFrames([] {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_FINGERMOTION || e.type == SDL_FINGERDOWN) g_shade = e.tfinger.y;
    glClearColor(g_shade, 0.3f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    g_window->Swap();
    EM_ASM({
      if ($0 === 1) window.shopgameFirstFrameMs = performance.now();
      window.shopgameFrames = $0;
    }, ++g_frames);
    return true;
  });
}
