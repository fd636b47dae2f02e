/*
 * Opens result dialogs in a fixed order: get an instance from the controller, check its class,
 * fill it, then show it. The two Open templates do this work, and the public WindowHelper methods
 * only choose the popup class and the WindowType whose template is loaded. Title, content and
 * callback are moved down the chain into FullFill. Both failure paths return before FullFill, so
 * onResult is not called for a dialog that could not be made.
 */
#include "game/ui/window_helper.h"

#include "engine/core/log.h"
#include "game/ui/window_controller.h"

namespace {

using Nubra::UI::AssetManager;
using Nubra::UI::IWindow;
using Nubra::UI::WindowController;
using Nubra::UI::WindowShowType;
using Nubra::UI::WindowType;

// A new dialog of `type`; when it is a Popup, it is filled (FullFill, then `prepare`) and shown.
template <class Popup, class Callback, class Prepare>
void Open(WindowType type, std::optional<std::string> title, std::optional<std::string> content, Callback onResult,
          WindowShowType showType, Prepare prepare) {
  IWindow* w = WindowController::GetDialogAsync(type);
  // The failure has already been logged further down, so null ends here without a second message.
  if (!w) return;
  // The type only picks the template; which class its object carries is known at run time, hence
  // the checked cast.
  auto* popup = dynamic_cast<Popup*>(w);
  if (!popup) {
    // Left alone it would sit in the scene, never shown and never released.
    engine::Log::Error("Dialog \"{}\" is not of the expected kind; not shown", ToString(type));
    // ReleaseInstance returns false for an object the loader did not make; the window then has to
    // destroy itself.
    if (!AssetManager::ReleaseInstance(w->GetInstantiatable())) w->Destroy();
    return;
  }
  popup->FullFill(std::move(title), std::move(content), std::move(onResult));
  // Runs on a filled but still hidden popup, so its changes are in place when the dialog appears.
  prepare(*popup);
  // Keep this last: with DONT_SHOW_IF_OTHERS_SHOWING and a dialog on screen the controller
  // discards the popup, so it must not be used after this call.
  WindowController::ShowDialog(popup, showType);
}

template <class Popup, class Callback>
void Open(WindowType type, std::optional<std::string> title, std::optional<std::string> content, Callback onResult,
          WindowShowType showType) {
  // The sixth argument, a callable that does nothing, selects the template above.
  Open<Popup>(type, std::move(title), std::move(content), std::move(onResult), showType, [](Popup&) {});
}

}  // namespace

namespace Nubra::UI::Example {

void WindowHelper::ShowOkDialog(std::optional<std::string> title, std::optional<std::string> content,
                                std::function<void(OkPopup::Result)> onResult, WindowShowType showType) {
  Open<OkPopup>(WindowType::OkPopup, std::move(title), std::move(content), std::move(onResult), showType);
}

void WindowHelper::ShowYesNoDialog(std::optional<std::string> title, std::optional<std::string> content,
                                   std::function<void(YesNoPopup::Result)> onResult, WindowShowType showType) {
  Open<YesNoPopup>(WindowType::YesNoPopup, std::move(title), std::move(content), std::move(onResult), showType);
}

}  // namespace Nubra::UI::Example

namespace Tovaro::UI {

void WindowHelper::ShowManagerUpgradeDialog(std::optional<std::string> title, std::optional<std::string> content,
                                            std::function<void(UpgradePopup::Result)> onResult,
                                            WindowShowType showType, Shop* shop) {
  // The template address is the member name, here "Upgrade", not the class name UpgradePopup.
  Open<UpgradePopup>(WindowType::Upgrade, std::move(title), std::move(content), std::move(onResult), showType,
                     [shop](UpgradePopup& popup) {
                       // Open calls this before it returns, so the captured raw pointer is not
                       // kept by the lambda beyond the call.
                       popup.FillUpgradeItem(shop);
                       popup.StaffTab();
                     });
}

void WindowHelper::ShowPlayerUpgradeDialog(std::optional<std::string> title, std::optional<std::string> content,
                                           std::function<void(UpgradePlayerPopup::Result)> onResult,
                                           WindowShowType showType) {
  Open<UpgradePlayerPopup>(WindowType::UpgradePlayer, std::move(title), std::move(content), std::move(onResult),
                           showType);
}

void WindowHelper::ShowYesNoDialog(std::optional<std::string> title, std::optional<std::string> content,
                                   std::function<void(Nubra::UI::YesNoPopup::Result)> onResult,
                                   WindowShowType showType) {
  Nubra::UI::Example::WindowHelper::ShowYesNoDialog(std::move(title), std::move(content), std::move(onResult),
                                                    showType);
}

void WindowHelper::ShowOkDialog(std::optional<std::string> title, std::optional<std::string> content,
                                std::function<void(Nubra::UI::OkPopup::Result)> onResult, WindowShowType showType) {
  Nubra::UI::Example::WindowHelper::ShowOkDialog(std::move(title), std::move(content), std::move(onResult),
                                                 showType);
}

}  // namespace Tovaro::UI
