#pragma once
// The two sample windows of the library. Settings asks a yes/no question over itself, then tells the answer in an
// OK popup, whose closing closes the settings window too.
#include "game/ui/popups.h"
#include "game/ui/window.h"

namespace Nubra::UI::Example {

class SettingsWindowController : public Window {
 public:
  // Bound to the settings window's save button.
  void ShowYesNoPoup();
  void ShowOkPoup(YesNoPopup::Result result);

 private:
  void CloseWindow(OkPopup::Result result);
};

class InventoryWindowController : public Window {};

}  // namespace Nubra::UI::Example
