#pragma once
// Switches to another scene by name, on request or when its key goes down.
#include <string>

#include "engine/input/input.h"
#include "engine/scene/component.h"

namespace Nubra::UI {

class GotoScene : public engine::Component {
 public:
  std::string sceneName;
  bool useKeyCode = false;
  engine::Key keyCode = engine::Key::Unknown;

  // The scene named sceneName replaces the current one (at the end of the frame).
  virtual void LoadScene();
  void Update() override;
};

}  // namespace Nubra::UI
