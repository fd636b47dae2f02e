#pragma once
// The game's settings dialog ("Settings", the WindowType::Settings template; it takes the place of the library's
// sample settings window): four on/off switches, music, sound effects, vibration and the frame-rate read-out, each saved and applied the
// moment it is pressed, and the close button. Opened from the HUD's settings button.
#include <array>

#include "engine/scene/object.h"
#include "engine/ui/widgets.h"
#include "game/presentation/player_settings.h"
#include "game/ui/window.h"

namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace Tovaro::UI {

class SettingsDialog : public Nubra::UI::Window {
 public:
  struct Switch {
    Presentation::Setting setting;
    engine::Ref<engine::Image> pill;
    engine::Ref<engine::RectTransform> knob;
  };
  std::array<Switch, 4> switches;

  // Flips one setting (stored and applied at once) and redraws its switch.
  void Toggle(Presentation::Setting s);
  // Every switch as its setting stands.
  void Refresh();
  void Start() override;
};

// The template's builder (registered by RegisterSettingsDialog).
engine::SceneObject* BuildSettingsDialog(engine::World& world);
// Registers the dialog under "Settings" (after Nubra::UI::RegisterDialogTemplates, which it overrides there).
void RegisterSettingsDialog();
// Opens it unless another dialog shows.
void ShowSettingsDialog();

}  // namespace Tovaro::UI
