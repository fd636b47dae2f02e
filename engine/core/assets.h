#pragma once
// Data assets by address. The files the game ships (the authored JSON, the fonts) are read through an AssetSource
// that the platform installs at start-up: on desktop a data folder found beside the executable or in the install
// prefix, on a phone the package's assets. The engine never opens a shipped file by a path of its own, so the
// same code reads a folder, an installed copy or an APK. An address maps to "<address>.json" in the source unless
// registered to a file of the filesystem (tests and tools). Object templates are registered on the World
// (scene/world.h), not here.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A data file that is missing or malformed. The message names the file, the place and the problem.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where shipped files come from. Names are relative, with '/' between folders ("fonts/DejaVuSans.ttf").
// Implementations are called from the main thread only.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The whole file; nullopt when the source has no such file. DataError (naming the file) when it exists but
  // cannot be read.
  virtual std::optional<std::string> Read(std::string_view name) const = 0;
  // The file's name as messages show it ("/opt/shopgame/share/shopgame/upgrade_tables.json").
  virtual std::string Where(std::string_view name) const = 0;
};

// A folder of the filesystem: tests, tools, and the desktop's fallback when no platform is there.
class FolderSource final : public AssetSource {
 public:
  explicit FolderSource(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<std::string> Read(std::string_view name) const override;
  std::string Where(std::string_view name) const override;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

class Assets {
 public:
  // The source every shipped file is read from; set once by the program at start-up (null removes it). Until one
  // is set, every read fails with a DataError that says no data folder was found.
  static void SetSource(std::shared_ptr<const AssetSource> source);
  static std::shared_ptr<const AssetSource> Source();
  // Tests: a folder read in place of the installed source; an empty path goes back to the installed source.
  static void SetDataRoot(const std::filesystem::path& root);
  static void Register(std::string_view address, const std::filesystem::path& file);
  static void ResetRegistrations();
  // The file an address reads, as messages name it.
  static std::filesystem::path PathOf(std::string_view address);
  static bool Exists(std::string_view address);
  // A shipped file by its name in the source (not an address: no ".json" is added); nullopt when missing.
  // DataError when it exists but cannot be read, or when there is no source.
  static std::optional<std::string> ReadFile(std::string_view name);
  // Parses the file; DataError on a missing file or bad JSON (file, line and column in the message).
  static nlohmann::json LoadJson(std::string_view address);
};

}  // namespace engine
