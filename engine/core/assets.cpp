#include "engine/core/assets.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace engine {
namespace {

struct AssetState {
  std::shared_ptr<const AssetSource> installed;  // SetSource (the program)
  std::shared_ptr<const AssetSource> override;   // SetDataRoot (tests)
  std::map<std::string, std::filesystem::path, std::less<>> registered;
};

AssetState& State() {
  static AssetState state;
  return state;
}

const AssetSource* Active() {
  AssetState& s = State();
  return s.override ? s.override.get() : s.installed.get();
}

// Reads a file of the filesystem whole; nullopt when there is none.
std::optional<std::string> ReadPlainFile(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  if (std::filesystem::is_directory(file, ec)) throw DataError(fmt::format("{}: is a directory, not a file", name));
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DataError(fmt::format("{}: cannot open: {}", name, std::strerror(errno)));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw DataError(fmt::format("{}: cannot read: {}", name, std::strerror(errno)));
  return buffer.str();
}

[[noreturn]] void ThrowNoSource(std::string_view name) {
  throw DataError(fmt::format("{}: no data folder was found to read it from", name));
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

std::optional<std::string> FolderSource::Read(std::string_view name) const {
  return ReadPlainFile(root_ / std::filesystem::path(name));
}

std::string FolderSource::Where(std::string_view name) const { return (root_ / std::filesystem::path(name)).string(); }

void Assets::SetSource(std::shared_ptr<const AssetSource> source) { State().installed = std::move(source); }

std::shared_ptr<const AssetSource> Assets::Source() {
  AssetState& s = State();
  return s.override ? s.override : s.installed;
}

void Assets::SetDataRoot(const std::filesystem::path& root) {
  if (root.empty()) {
    State().override.reset();
  } else {
    State().override = std::make_shared<FolderSource>(root);
  }
}

void Assets::Register(std::string_view address, const std::filesystem::path& file) {
  State().registered.insert_or_assign(std::string(address), file);
}

void Assets::ResetRegistrations() { State().registered.clear(); }

std::filesystem::path Assets::PathOf(std::string_view address) {
  AssetState& s = State();
  if (auto it = s.registered.find(address); it != s.registered.end()) return it->second;
  const std::string name = std::string(address) + ".json";
  const AssetSource* source = Active();
  return source ? std::filesystem::path(source->Where(name)) : std::filesystem::path(name);
}

bool Assets::Exists(std::string_view address) {
  AssetState& s = State();
  if (auto it = s.registered.find(address); it != s.registered.end()) {
    std::error_code ec;
    return std::filesystem::is_regular_file(it->second, ec);
  }
  const AssetSource* source = Active();
  try {
    return source && source->Read(std::string(address) + ".json").has_value();
  } catch (const DataError&) {
    return true;  // there, though unreadable: LoadJson will say why
  }
}

std::optional<std::string> Assets::ReadFile(std::string_view name) {
  const AssetSource* source = Active();
  if (!source) ThrowNoSource(name);
  return source->Read(name);
}

nlohmann::json Assets::LoadJson(std::string_view address) {
  AssetState& s = State();
  std::optional<std::string> bytes;
  std::string name;
  if (auto it = s.registered.find(address); it != s.registered.end()) {
    name = it->second.string();
    bytes = ReadPlainFile(it->second);
  } else {
    const std::string file = std::string(address) + ".json";
    const AssetSource* source = Active();
    if (!source) ThrowNoSource(file);
    name = source->Where(file);
    bytes = source->Read(file);
  }
  if (!bytes) throw DataError(fmt::format("{}: not found", name));
  const std::string& text = *bytes;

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
