// The game in the browser page. The page's address carries the command line: "?autoplay&fixed-dt=0.02&seconds=60"
// is "--autoplay --fixed-dt=0.02 --seconds=60" (the desktop's options, the same parser). Two ways to run:
//  - on the canvas (the player's way): the saves folder is mounted on IndexedDB first, then one frame of the
//    session runs at each animation frame of the browser; the page never quits by itself.
//  - with "headless": the desktop's headless run as it is (app::Run), the whole loop at once, with its saves in
//    memory only (a fresh install at every load). The summary line goes to the console and to
//    window.shopgameSummary; scripted runs compare it.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "app/session.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "game/core/data_manager.h"
#include "level/summary.h"
#include "platform/files.h"
#include "platform/web/page.h"

namespace {

// Where the page's build packs the shipped data (see CMakeLists.txt) and where the saves live.
constexpr const char* kDataFolder = "/data";
constexpr const char* kSavesFolder = "/saves";
constexpr const char* kHeadlessSaves = "/tmp/saves";

// The options, one per line, from location.search.
EM_JS(char*, shopgame_web_query_args, (), {
  var q = location.search.substring(1);
  var args = q.split("&").filter(function (p) { return p.length > 0; }).map(function (p) {
    return "--" + decodeURIComponent(p.split("+").join(" "));
  });
  return allocateUTF8(args.join(String.fromCharCode(10)));
});

EM_JS(void, shopgame_web_report, (const char* key, const char* value), {
  window[UTF8ToString(key)] = UTF8ToString(value);
});

std::vector<std::string> QueryArgs() {
  char* text = shopgame_web_query_args();
  std::vector<std::string> args;
  std::istringstream in(text);
  free(text);
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

void Report(const char* key, const std::string& value) { shopgame_web_report(key, value.c_str()); }

// Lives for the page's whole life: the browser's event loop runs its frames after main() returned.
std::unique_ptr<app::Session> g_session;
app::Options g_options;
std::string g_scene;

void Fail(const std::string& why) {
  std::fprintf(stderr, "shopgame: %s\n", why.c_str());
  Report("shopgameError", why);
}

// The saves are in (or could not be read): the rest of the desktop's start, then the frames.
void Start(const std::string& mountError) {
  if (!mountError.empty()) {
    // The game still runs, on a folder that forgets: the player must be told it will not keep.
    engine::Log::Error("{}: the game will not be kept after this visit", mountError);
    Report("shopgameStorageError", mountError);
    EM_ASM({
      var n = document.getElementById('notice');
      if (n) n.textContent = 'This browser does not keep the game: progress is lost when the page closes.';
    });
  }
  try {
    engine::DataDir::Set(kSavesFolder);
    // Whether this visit continues a saved game (a test reloads the page and asks).
    std::error_code ec;
    EM_ASM({ window.shopgameSaveFound = $0 !== 0; }, std::filesystem::exists(DataManager::FilePath(), ec) ? 1 : 0);
    engine::Log::SetFile(engine::DataDir::Get() / "shopgame.log");
    engine::Random::Seed(g_options.seed);
    engine::Preferences::Instance();
    std::string error;
    int status = 1;
    g_session = app::Session::Open(g_options, error, status);
    if (!g_session) {
      Fail(error);
      return;
    }
  } catch (const std::exception& e) {
    Fail(e.what());
    return;
  }
  platform::web::RunFrames([] {
    try {
      if (g_session->Frame()) {
        // The scene on show, for the page's script (a test waits for "game" before it plays).
        if (const std::string& scene = g_session->world().sceneName(); scene != g_scene) {
          g_scene = scene;
          Report("shopgameScene", scene);
        }
        return true;
      }
    } catch (const std::exception& e) {
      engine::Log::Error("shopgame: {}", e.what());
      Fail(e.what());
    }
    level::Summary summary;
    std::string error;
    g_session->Finish(summary, error);
    Report("shopgameSummary", level::FormatSummary(summary));
    return false;
  });
}

}  // namespace

// The summary line of the game as it stands, for the page's script (a test compares it across a reload); empty
// before the game runs. The caller frees it.
extern "C" EMSCRIPTEN_KEEPALIVE char* shopgame_web_summary() {
  const std::string line = g_session ? level::FormatSummary(level::Summarize(g_session->world())) : "";
  return strdup(line.c_str());
}

int main() {
  // The page's start-up, split for a test: what came before our code (download, compile, data) and after.
  EM_ASM({ window.shopgameMainMs = performance.now(); });
  app::ParseResult parsed = app::ParseOptions(QueryArgs());
  if (!parsed.error.empty()) {
    Fail(parsed.error);
    return 2;
  }
  g_options = parsed.options;
  setenv("SHOPGAME_DATA", kDataFolder, 1);
  if (g_options.headless) {
    if (g_options.dataDir.empty()) g_options.dataDir = kHeadlessSaves;
    // app::Run prints the summary line on stdout (the console); the page also keeps it for a script.
    const int status = app::Run(g_options);
    Report("shopgameStatus", std::to_string(status));
    return status;
  }
  engine::Log::SetStderrLevel(g_options.verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);
  std::string dataError;
  bool badInput = false;
  const std::optional<platform::DataFolder> data = platform::FindDataFolder(dataError, badInput);
  if (!data) {
    Fail(dataError);
    return 1;
  }
  platform::InstallFiles(*data);
  platform::web::MountSaves(kSavesFolder, Start);
  return 0;
}
