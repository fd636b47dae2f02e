#pragma once
// Data assets by address: authored JSON files under the data root (data/ of the source tree, or $SHOPGAME_DATA).
// An address maps to "<root>/<address>.json" unless registered to another file. Object templates are registered
// on the World (scene/world.h), not here.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A data file that is missing or malformed. The message names the file, the place and the problem.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Assets {
 public:
  static std::filesystem::path DataRoot();
  static void SetDataRoot(const std::filesystem::path& root);  // tests; an empty path restores the default
  static void Register(std::string_view address, const std::filesystem::path& file);
  static void ResetRegistrations();
  static std::filesystem::path PathOf(std::string_view address);
  static bool Exists(std::string_view address);
  // Parses the file; DataError on a missing file or bad JSON (file, line and column in the message).
  static nlohmann::json LoadJson(std::string_view address);
};

}  // namespace engine
