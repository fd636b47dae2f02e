#include "game/ui/sample_windows.h"

#include <fmt/format.h>

#include "engine/scene/object.h"
#include "game/ui/window_helper.h"

namespace Nubra::UI::Example {

// The answers may arrive after this window has gone (a scene switch): the callbacks hold a handle, not the window.
void SettingsWindowController::ShowYesNoPoup() {
  engine::Ref<SettingsWindowController> self(this);
  WindowHelper::ShowYesNoDialog(
      "Settings", "Are you sure you want to save ?",
      [self](YesNoPopup::Result r) {
        if (auto* s = self.Get()) s->ShowOkPoup(r);
      },
      WindowShowType::OVER_CURRENT);
}

void SettingsWindowController::ShowOkPoup(YesNoPopup::Result result) {
  engine::Ref<SettingsWindowController> self(this);
  WindowHelper::ShowOkDialog(
      "Settings", fmt::format("You clicked on {}", ToString(result)),
      [self](OkPopup::Result r) {
        if (auto* s = self.Get()) s->CloseWindow(r);
      },
      WindowShowType::OVER_CURRENT);
}

void SettingsWindowController::CloseWindow(OkPopup::Result) { Close(); }

}  // namespace Nubra::UI::Example
