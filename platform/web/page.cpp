#include "platform/web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <utility>

namespace platform::web {

namespace {

std::function<void(const std::string&)> g_mounted;
std::function<void(const std::string&)> g_flushed;
std::function<void(bool)> g_visibility;
std::function<bool()> g_frame;
bool g_flushing = false;
bool g_flushAgain = false;

void StartFlush();

}  // namespace

}  // namespace platform::web

// Called back from JavaScript when an IDBFS sync ends; `error` is null on success.
extern "C" EMSCRIPTEN_KEEPALIVE void shopgame_web_synced(int populate, const char* error) {
  using namespace platform::web;
  const std::string why = error ? error : "";
  if (populate) {
    if (auto ready = std::exchange(g_mounted, nullptr)) ready(why);
    return;
  }
  g_flushing = false;
  if (g_flushAgain) {
    g_flushAgain = false;
    StartFlush();
    return;
  }
  if (auto done = std::exchange(g_flushed, nullptr)) done(why);
}

// FS.syncfs(true) reads the database into the folder, FS.syncfs(false) writes the folder out.
EM_JS(void, shopgame_web_mount, (const char* folder), {
  var path = UTF8ToString(folder);
  try {
    FS.mkdirTree(path);
    FS.mount(IDBFS, {}, path);
  } catch (e) {
    var s = allocateUTF8('cannot mount IndexedDB at ' + path + ': ' + e);
    Module._shopgame_web_synced(1, s);
    _free(s);
    return;
  }
  FS.syncfs(true, function(err) {
    var s = err ? allocateUTF8('IndexedDB could not be read: ' + err) : 0;
    Module._shopgame_web_synced(1, s);
    if (s) _free(s);
  });
});

EM_JS(void, shopgame_web_flush, (), {
  FS.syncfs(false, function(err) {
    var s = err ? allocateUTF8('IndexedDB could not be written: ' + err) : 0;
    Module._shopgame_web_synced(0, s);
    if (s) _free(s);
  });
});

namespace platform::web {

namespace {

void StartFlush() {
  g_flushing = true;
  shopgame_web_flush();
}

EM_BOOL VisibilityChanged(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (g_visibility) g_visibility(e->hidden != 0);
  return EM_FALSE;
}

void Frame() {
  if (g_frame && !g_frame()) {
    g_frame = nullptr;
    emscripten_cancel_main_loop();
  }
}

}  // namespace

void MountSaves(const std::string& folder, std::function<void(const std::string&)> ready) {
  g_mounted = std::move(ready);
  shopgame_web_mount(folder.c_str());
}

void FlushSaves(std::function<void(const std::string&)> done) {
  if (done) g_flushed = std::move(done);
  if (g_flushing) {
    g_flushAgain = true;
    return;
  }
  StartFlush();
}

void OnVisibilityChange(std::function<void(bool)> changed) {
  g_visibility = std::move(changed);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, VisibilityChanged);
}

void RunFrames(std::function<bool()> frame) {
  g_frame = std::move(frame);
  // 0 frames per second: the browser's requestAnimationFrame paces the loop. simulate_infinite_loop = false so
  // that main() returns and the page's event loop goes on.
  emscripten_set_main_loop(Frame, 0, false);
}

}  // namespace platform::web
