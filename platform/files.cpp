#include "platform/files.h"

#include <SDL.h>

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "engine/storage/storage.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// The executable's folder as SDL finds it; empty when SDL cannot tell.
fs::path ExecutableFolder() {
  char* base = SDL_GetBasePath();
  if (!base) return {};
  fs::path p(base);
  SDL_free(base);
  return p;
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

std::optional<std::string> RwopsSource::Read(std::string_view name) const {
  const std::string path = base_ + std::string(name);
  std::error_code ec;
  // A folder opens as a file on some systems (and then has no sensible size): ask first where there are folders.
  if (!base_.empty() && fs::is_directory(path, ec))
    throw engine::DataError(fmt::format("{}: is a directory, not a file", path));
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    // SDL does not tell "missing" from "unreadable"; where the name is a real file, it was there but unreadable.
    if (!base_.empty() && fs::exists(path, ec))
      throw engine::DataError(fmt::format("{}: cannot open: {}", path, SDL_GetError()));
    return std::nullopt;
  }
  std::string bytes;
  const Sint64 size = SDL_RWsize(rw);
  constexpr Sint64 kReserveLimit = Sint64(64) << 20;  // bytes; larger files (none ship) just grow as they are read
  if (size > 0 && size <= kReserveLimit) bytes.reserve(size_t(size));
  char buf[16384];
  for (;;) {
    const size_t n = SDL_RWread(rw, buf, 1, sizeof buf);
    if (n == 0) break;
    bytes.append(buf, n);
  }
  // SDL_RWread returns 0 both at the end and on an error; a known size that was not reached is the error.
  const bool shortRead = size >= 0 && Sint64(bytes.size()) != size;
  const std::string why = shortRead ? SDL_GetError() : "";
  SDL_RWclose(rw);
  if (shortRead) throw engine::DataError(fmt::format("{}: cannot read: {}", path, why));
  return bytes;
}

std::string RwopsSource::Where(std::string_view name) const {
  return base_.empty() ? fmt::format("assets/{}", name) : base_ + std::string(name);
}

std::optional<DataFolder> FindDataFolder(std::string& error, bool& badInput) {
  badInput = false;
#if defined(__ANDROID__)
  return DataFolder{{}, "package"};
#else
  if (const char* env = std::getenv("SHOPGAME_DATA"); env != nullptr && *env != '\0') {
    if (IsFolder(env)) return DataFolder{fs::path(env), "SHOPGAME_DATA"};
    error = fmt::format("SHOPGAME_DATA={}: not a folder (unset it to use the game's own data)", env);
    badInput = true;
    return std::nullopt;
  }
  const fs::path exe = ExecutableFolder();
  if (exe.empty()) {
    error = fmt::format("cannot find the game's data: the executable's folder is unknown ({}); set SHOPGAME_DATA",
                        SDL_GetError());
    return std::nullopt;
  }
  const fs::path beside = exe / "data";
  if (IsFolder(beside)) return DataFolder{beside, "beside the executable"};
  const fs::path installed = (exe / ".." / "share" / "shopgame").lexically_normal();
  if (IsFolder(installed)) return DataFolder{installed, "install prefix"};
  error = fmt::format("cannot find the game's data: neither {} nor {} is a folder (set SHOPGAME_DATA to the data "
                      "folder)",
                      beside.string(), installed.string());
  return std::nullopt;
#endif
}

void InstallFiles(const DataFolder& folder) {
  std::string base = folder.folder.string();
  if (!base.empty() && base.back() != '/') base += '/';
  engine::Assets::SetSource(std::make_shared<RwopsSource>(std::move(base)));
#if !defined(__linux__) || defined(__ANDROID__)
  // Where XDG is not the convention, the platform's own per-user folder holds the saves.
  engine::DataDir::SetPlatformDefault([] {
    char* pref = SDL_GetPrefPath("", "shopgame");
    if (!pref) return fs::path();
    fs::path p(pref);
    SDL_free(pref);
    return p;
  });
#endif
}

}  // namespace platform
