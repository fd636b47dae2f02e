#include "game/ui/window_helper.h"

#include "engine/core/log.h"
#include "game/ui/window_controller.h"

namespace Nubra::UI::Example {

namespace {

template <class Popup, class Callback>
void Open(WindowType type, std::optional<std::string> title, std::optional<std::string> content, Callback onResult,
          WindowShowType showType) {
  IWindow* w = WindowController::GetDialogAsync(type);
  if (!w) return;
  auto* popup = dynamic_cast<Popup*>(w);
  if (!popup) {
    // Left alone it would sit in the scene, never shown and never released.
    engine::Log::Error("Dialog \"{}\" is not of the expected kind; not shown", ToString(type));
    if (!AssetManager::ReleaseInstance(w->GetInstantiatable())) w->Destroy();
    return;
  }
  popup->FullFill(std::move(title), std::move(content), std::move(onResult));
  WindowController::ShowDialog(popup, showType);
}

}  // namespace

void WindowHelper::ShowOkDialog(std::optional<std::string> title, std::optional<std::string> content,
                                std::function<void(OkPopup::Result)> onResult, WindowShowType showType) {
  Open<OkPopup>(WindowType::OkPopup, std::move(title), std::move(content), std::move(onResult), showType);
}

void WindowHelper::ShowYesNoDialog(std::optional<std::string> title, std::optional<std::string> content,
                                   std::function<void(YesNoPopup::Result)> onResult, WindowShowType showType) {
  Open<YesNoPopup>(WindowType::YesNoPopup, std::move(title), std::move(content), std::move(onResult), showType);
}

}  // namespace Nubra::UI::Example
