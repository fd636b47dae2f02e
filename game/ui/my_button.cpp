/*
 * Sets up a dialog button in one of two ways: the Initialized overloads with callbacks go through
 * SetUp, which replaces the listeners and shows the button, while the caption-only ones hide it.
 * For an advertisement that is not ready, SetUp shows the fill and FillBtn later ends the wait.
 * BindClick routes clicks to the virtual OnButtonClick; because SetUp clears all listeners, a
 * binding made before it is lost.
 */
#include "game/ui/my_button.h"

#include <algorithm>

#include "engine/scene/scene_object.h"
#include "game/ui/goto_scene.h"
#include "game/ui/ui_extension.h"
#include "game/ui/window_controller.h"

namespace Nubra::UI {

void MyButton::SetText(std::string_view name) {
  // An empty name leaves the previous caption standing rather than blanking it.
  if (name.empty()) return;
  if (engine::Label* l = _text.Get()) l->text = std::string(name);
}

void MyButton::SetUp(std::string_view sp, std::function<void()> buttonClick, std::function<void()> ShowParticleEvent,
                     bool isActiveButton, bool isAd) {
  if (engine::Image* icon = _icon.Get()) icon->sprite = std::string(sp);
  if (engine::Button* b = button.Get()) {
    // Bare Adds: the click handlers are this button's own, replaced on each set-up and gone with the button.
    b->onClick.Clear();
    // Calling an empty std::function throws, so only set callbacks become listeners.
    if (buttonClick) b->onClick.Add(std::move(buttonClick));
    if (ShowParticleEvent) b->onClick.Add(std::move(ShowParticleEvent));
    b->gameObject().SetActive(true);
    b->interactable = isActiveButton;
  }
  // An inactive button that is not an advertisement gets no fill: it is merely unclickable.
  if (engine::Image* fill = _filledImg.Get()) fill->gameObject().SetActive(isAd && !isActiveButton);
}

void MyButton::Initialized(std::string_view name, std::string_view sp, std::function<void()> buttonClick,
                           std::function<void()> ShowParticleEvent, bool isActiveButton, bool isAd) {
  SetText(name);
  SetUp(sp, std::move(buttonClick), std::move(ShowParticleEvent), isActiveButton, isAd);
}

void MyButton::Initialized(float amount, std::string_view sp, std::function<void()> buttonClick,
                           std::function<void()> ShowParticleEvent, bool isActiveButton, bool isAd) {
  Example::UIExtension::SetText(_textobject.Get(), amount);
  SetUp(sp, std::move(buttonClick), std::move(ShowParticleEvent), isActiveButton, isAd);
}

void MyButton::HideButton() {
  if (engine::Button* b = button.Get()) b->gameObject().SetActive(false);
}

void MyButton::Initialized(std::string_view name) {
  SetText(name);
  HideButton();
}

void MyButton::Initialized(float amount) {
  Example::UIExtension::SetText(_textobject.Get(), amount);
  HideButton();
}

void MyButton::FillBtn(float amount) {
  engine::Image* fill = _filledImg.Get();
  if (!fill) return;
  fill->fillAmount = std::clamp(amount, 0.0f, 1.0f);
  // The exact comparison works because clamp returns the bound itself: 1.3 becomes 1.0f and
  // unlocks the button, 0.99 keeps it waiting. A later, smaller amount does not lock it again.
  if (fill->fillAmount == 1.0f) {
    if (engine::Button* b = button.Get()) b->interactable = true;
    fill->gameObject().SetActive(false);
  }
}

void MyButton::BindClick() {
  engine::Button* b = button.Get();
  if (!b) return;
  engine::Ref<MyButton> self(this);  // a Ref, so the handler is safe on a button that outlives this component
  // Adds without clearing, so binding twice makes one click call OnButtonClick twice.
  b->onClick.Add([self] {
    if (MyButton* m = self.Get()) m->OnButtonClick();
  });
}

void ButtonShowWindow::OnButtonClick() { WindowController::ShowDialogAsync(UIToShow, UIShowType); }

void ButtonCloseWindow::OnButtonClick() { WindowController::CloseCurrentDialog(); }

void GotoSceneButton::OnButtonClick() {
  // With no GotoScene on this object the click does nothing.
  if (auto* g = gameObject().GetComponent<GotoScene>()) g->LoadScene();
}

}  // namespace Nubra::UI
