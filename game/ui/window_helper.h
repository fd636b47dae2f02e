#pragma once
// Openers of the result dialogs: a new dialog from its template, filled and shown with the given option. When the
// template's window is not of the expected class nothing is shown (the instance is released, with an error).
//
// Nubra::UI::Example::WindowHelper opens the library's stock dialogs; Tovaro::UI::WindowHelper opens the game's
// upgrade dialogs (and passes the stock ones on).
#include <functional>
#include <optional>
#include <string>

#include "game/ui/popups.h"
#include "game/ui/upgrade_popup.h"
#include "game/ui/window_types.h"

class Shop;

namespace Nubra::UI::Example {

class WindowHelper {
 public:
  static void ShowOkDialog(std::optional<std::string> title, std::optional<std::string> content,
                           std::function<void(OkPopup::Result)> onResult, WindowShowType showType);
  static void ShowYesNoDialog(std::optional<std::string> title, std::optional<std::string> content,
                              std::function<void(YesNoPopup::Result)> onResult, WindowShowType showType);
};

}  // namespace Nubra::UI::Example

namespace Tovaro::UI {

class WindowHelper {
 public:
  // The shop's upgrade dialog ("Upgrade"): filled from the shop's and the player's saved levels, always opened on
  // the staff tab.
  static void ShowManagerUpgradeDialog(std::optional<std::string> title, std::optional<std::string> content,
                                       std::function<void(UpgradePopup::Result)> onResult,
                                       Nubra::UI::WindowShowType showType, Shop* shop);
  // The player zone's dialog ("UpgradePlayer").
  static void ShowPlayerUpgradeDialog(std::optional<std::string> title, std::optional<std::string> content,
                                      std::function<void(UpgradePlayerPopup::Result)> onResult,
                                      Nubra::UI::WindowShowType showType);
  static void ShowYesNoDialog(std::optional<std::string> title, std::optional<std::string> content,
                              std::function<void(Nubra::UI::YesNoPopup::Result)> onResult,
                              Nubra::UI::WindowShowType showType);
  static void ShowOkDialog(std::optional<std::string> title, std::optional<std::string> content,
                           std::function<void(Nubra::UI::OkPopup::Result)> onResult,
                           Nubra::UI::WindowShowType showType);
};

}  // namespace Tovaro::UI
