// Linked into every benchmark program: the game's shipped files are read from the build's data folder (the copy
// beside the built program), as the tests read them, whatever the working directory.
#include <memory>

#include "engine/core/assets.h"

namespace {
const bool kDataInstalled = [] {
  engine::Assets::SetSource(std::make_shared<engine::FolderSource>(SHOPGAME_BUILD_DATA));
  return true;
}();
}  // namespace
