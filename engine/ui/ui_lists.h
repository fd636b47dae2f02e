#pragma once
// The enabled canvases and world labels of one world, kept as that world's own state (World::Local) so that the
// UI's queries and the renderer see only the world they are given. Filled by Canvas and WorldLabel as they are
// switched on and off; read by UI. Internal to engine/ui.
#include <cstdint>
#include <vector>

#include "engine/scene/object.h"

namespace engine {

class Canvas;
class WorldLabel;

struct UILists {
  std::vector<Ref<Canvas>> canvases;   // in enabling order
  std::vector<Ref<WorldLabel>> labels; // in enabling order
  uint64_t canvasEnables = 0;          // how many times a canvas of this world was enabled: the draw-order tiebreak
};

}  // namespace engine
