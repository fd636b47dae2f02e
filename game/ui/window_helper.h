#pragma once
// Openers of the stock result dialogs: a new dialog from its template, filled and shown with the given option.
// When the template's window is not of the expected class nothing is shown or reported (the instance is released).
#include <functional>
#include <optional>
#include <string>

#include "game/ui/popups.h"
#include "game/ui/window_types.h"

namespace Nubra::UI::Example {

class WindowHelper {
 public:
  static void ShowOkDialog(std::optional<std::string> title, std::optional<std::string> content,
                           std::function<void(OkPopup::Result)> onResult, WindowShowType showType);
  static void ShowYesNoDialog(std::optional<std::string> title, std::optional<std::string> content,
                              std::function<void(YesNoPopup::Result)> onResult, WindowShowType showType);
};

}  // namespace Nubra::UI::Example
