#pragma once
// The button widget of the dialogs: a Button with a caption (from a text or, through UIExtension, a number), an
// icon, and a fill image shown while the button waits to become usable (an advertisement that is not ready yet).
// The stock subclasses open a dialog, close the current one, or switch scene; their OnButtonClick is bound to the
// button by the template that builds them (BindClick).
#include <functional>
#include <string>
#include <string_view>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/widgets.h"
#include "game/ui/window_types.h"

namespace Nubra::UI {

class MyButton : public engine::Component {
 public:
  engine::Ref<engine::Button> button;           // the clickable control
  engine::Ref<engine::Label> _text;             // caption set from a text
  engine::Ref<engine::SceneObject> _textobject; // holder of a caption set from a number
  engine::Ref<engine::Image> _icon;
  engine::Ref<engine::Image> _filledImg;        // fill (0..1) shown while the button waits to become usable

  void Start() override {}
  virtual void OnButtonClick() {}
  // Shows a non-empty name in _text (when there is one).
  virtual void SetText(std::string_view name);

  // Caption, icon sprite, click listeners (every earlier one is removed; buttonClick runs before ShowParticleEvent;
  // empty ones are skipped), the button's object switched on, clickable exactly when isActiveButton, the fill
  // shown exactly when isAd and not isActiveButton.
  void Initialized(std::string_view name, std::string_view sp, std::function<void()> buttonClick,
                   std::function<void()> ShowParticleEvent, bool isActiveButton, bool isAd);
  void Initialized(float amount, std::string_view sp, std::function<void()> buttonClick,
                   std::function<void()> ShowParticleEvent, bool isActiveButton, bool isAd);
  // Caption only; the button's object is switched off.
  void Initialized(std::string_view name);
  void Initialized(float amount);
  // Sets the fill (clamped to 0..1); at exactly 1 the button becomes clickable and the fill is hidden.
  void FillBtn(float amount);

  // What a template does in place of the editor: the button's clicks call OnButtonClick.
  void BindClick();

 private:
  void SetUp(std::string_view sp, std::function<void()> buttonClick, std::function<void()> ShowParticleEvent,
             bool isActiveButton, bool isAd);
  void HideButton();
};

// Opens UIToShow with UIShowType.
class ButtonShowWindow : public MyButton {
 public:
  WindowType UIToShow = WindowType::Settings;
  WindowShowType UIShowType = WindowShowType::STACK;
  void OnButtonClick() override;
};

// Closes the current dialog.
class ButtonCloseWindow : public MyButton {
 public:
  void OnButtonClick() override;
};

// Loads the scene of the GotoScene on the same object.
class GotoSceneButton : public MyButton {
 public:
  void OnButtonClick() override;
};

}  // namespace Nubra::UI
