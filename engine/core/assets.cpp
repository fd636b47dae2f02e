#include "engine/core/assets.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace engine {
namespace {

struct AssetState {
  std::optional<std::filesystem::path> root;  // SetDataRoot (tests)
  std::map<std::string, std::filesystem::path, std::less<>> registered;
};

AssetState& State() {
  static AssetState state;
  return state;
}

// Line and column (both from 1) of a 0-based byte offset; the column counts bytes.
std::pair<size_t, size_t> LineColumn(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return {line, offset - lineStart + 1};
}

// nlohmann's message is "[json.exception.parse_error.101] parse error at line 3, column 5: <what>"; the file
// name and our own place come first in ours, so keep only <what>.
std::string ParseReason(const std::string& what) {
  const std::string_view marker = "parse error";
  size_t at = what.find(marker);
  if (at == std::string::npos) return what;
  size_t colon = what.find(": ", at);
  if (colon == std::string::npos) return what.substr(at);
  return what.substr(colon + 2);
}

}  // namespace

std::filesystem::path Assets::DataRoot() {
  AssetState& s = State();
  if (s.root) return *s.root;
  if (const char* env = std::getenv("SHOPGAME_DATA"); env != nullptr && *env != '\0') return env;
  return SHOPGAME_DATA_ROOT;
}

void Assets::SetDataRoot(const std::filesystem::path& root) {
  if (root.empty()) {
    State().root.reset();
  } else {
    State().root = root;
  }
}

void Assets::Register(std::string_view address, const std::filesystem::path& file) {
  State().registered.insert_or_assign(std::string(address), file);
}

void Assets::ResetRegistrations() { State().registered.clear(); }

std::filesystem::path Assets::PathOf(std::string_view address) {
  AssetState& s = State();
  if (auto it = s.registered.find(address); it != s.registered.end()) return it->second;
  return DataRoot() / (std::string(address) + ".json");
}

bool Assets::Exists(std::string_view address) {
  std::error_code ec;
  return std::filesystem::is_regular_file(PathOf(address), ec);
}

nlohmann::json Assets::LoadJson(std::string_view address) {
  const std::filesystem::path file = PathOf(address);
  const std::string name = file.string();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) throw DataError(fmt::format("{}: not found", name));
  if (std::filesystem::is_directory(file, ec)) throw DataError(fmt::format("{}: is a directory, not a file", name));

  std::ifstream in(file, std::ios::binary);
  if (!in) throw DataError(fmt::format("{}: cannot open: {}", name, std::strerror(errno)));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw DataError(fmt::format("{}: cannot read: {}", name, std::strerror(errno)));
  const std::string text = buffer.str();

  try {
    // Comments are allowed: the authored files note units and limits beside their numbers.
    return nlohmann::json::parse(text, /*cb=*/nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte is 1-based and points at the last character read, where the parser gave up.
    const size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    const auto [line, column] = LineColumn(text, offset);
    throw DataError(fmt::format("{}:{}:{}: {}", name, line, column, ParseReason(e.what())));
  }
}

}  // namespace engine
