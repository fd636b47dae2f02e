#include "game/ui/window_underlay.h"

#include "engine/scene/scene_object.h"
#include "game/ui/window_controller.h"

namespace Nubra::UI {

void WindowUnderlay::Awake() {
  underlay = gameObject().GetComponent<engine::Image>();
  underlayButton = gameObject().GetComponent<engine::Button>();
  if (!underlayButton) underlayButton = gameObject().AddComponent<engine::Button>();
  mCanvas = gameObject().GetComponent<engine::Canvas>();
}

void WindowUnderlay::Start() {
  if (engine::Button* b = underlayButton.Get()) {
    b->onClick.Clear();
    // The underlay button's own handler, a bare Add: it reaches nothing that could go first.
    b->onClick.Add([] { WindowController::CloseCurrentDialog(); });
  }
}

void WindowUnderlay::OnEnable() {
  openSubscription_ = WindowController::onDialogOpen.Subscribe([this](IWindow* w) { OnDialogOpen(w); });
  clearSubscription_ = WindowController::OnScreenClear.Subscribe([this] { ScreenClear(); });
}

void WindowUnderlay::OnDisable() {
  openSubscription_.Reset();
  clearSubscription_.Reset();
}

void WindowUnderlay::OnDialogOpen(IWindow* window) {
  if (!window) return;
  if (engine::Image* img = underlay.Get()) img->SetEnabled(window->hasOverlayBackground());
  if (engine::Button* b = underlayButton.Get()) b->interactable = window->EnableEscape();
  engine::Canvas* own = mCanvas.Get();
  engine::Canvas* theirs = window->GetCanvas();
  if (own && theirs) {
    own->sortingLayerID = theirs->sortingLayerID;
    own->sortingLayerName = theirs->sortingLayerName;
    own->sortingOrder = theirs->sortingOrder - 1;
    // Canvases of equal order draw in the order they were enabled. A dialog left visible underneath (OVER_CURRENT)
    // has the order this underlay now takes; enabling the underlay anew puts it above that dialog, so the dim
    // covers everything but the dialog just opened.
    own->SetEnabled(false);
    own->SetEnabled(true);
  }
}

void WindowUnderlay::ScreenClear() {
  if (engine::Image* img = underlay.Get()) img->SetEnabled(false);
}

}  // namespace Nubra::UI
