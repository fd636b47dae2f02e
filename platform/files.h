#pragma once
// The platform's files: the shipped data read through SDL_RWops (a folder on desktop, the package's assets on
// Android) and the per-user save folder where the platform keeps one.
//
// Where the data folder is found on desktop, first match wins:
//   1. $SHOPGAME_DATA, when set and not empty: a developer's override wins over everything (it must be a folder;
//      anything else is an error, never a silent fall-back to another copy);
//   2. "data" beside the executable (the build tree: the build copies data/ and the fonts there);
//   3. "../share/shopgame" from the executable's folder (an installed copy: PREFIX/bin and PREFIX/share/shopgame),
//      found relative to the executable so that an installed tree can be moved as a whole.
// On Android the package's assets are the data; the override and the folders are not looked at.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/assets.h"

namespace platform {

// Reads through SDL_RWFromFile from `base` + name: a folder on desktop, the APK's assets with an empty base on
// Android.
class RwopsSource final : public engine::AssetSource {
 public:
  explicit RwopsSource(std::string base) : base_(std::move(base)) {}
  std::optional<std::string> Read(std::string_view name) const override;
  std::string Where(std::string_view name) const override;

 private:
  std::string base_;  // ends with '/' unless empty
};

struct DataFolder {
  std::filesystem::path folder;  // empty on Android (the package's assets)
  std::string foundBy;           // "SHOPGAME_DATA", "beside the executable", "install prefix", "package"
};

// The data folder by the order above. Nullopt with `error` naming what was looked at; `badInput` is set when the
// fault is the user's (SHOPGAME_DATA not a folder) rather than a broken install.
std::optional<DataFolder> FindDataFolder(std::string& error, bool& badInput);

// Installs the asset source for `folder` (engine::Assets::SetSource) and, off desktop Linux, SDL's per-user
// folder as the save folder's default (engine::DataDir::SetPlatformDefault).
void InstallFiles(const DataFolder& folder);

}  // namespace platform
