#pragma once
// What every fuzz target shares: a quiet log, and a scratch data folder for the targets that go through files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/log.h"

namespace fuzz {

inline void Quiet() {
  static bool done = [] {
    engine::Log::SetStderr(false);
    return true;
  }();
  (void)done;
}

// One folder per process, removed at exit; in memory (/dev/shm) where there is one, since the save path syncs every
// write and a disk would hold each input for milliseconds.
inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "shopgame-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    std::atexit([] { std::error_code ec; std::filesystem::remove_all(Scratch(), ec); });
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

}  // namespace fuzz
