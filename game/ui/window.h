#pragma once
// The base of every dialog: a component on the dialog's root object, next to its Canvas (and, usually, an
// AnimatorClass). Shown, hidden and closed by WindowController; plays "show" after it appears and "hide" before it
// goes, waiting for the hide animation's length before the object is switched off or released.
//
// What holds:
// - A close happens once per instance: a second Close() (another back press, a second click, CloseDialog again)
//   does nothing, so the manager hears one close and a result dialog reports its result once.
// - A later Show(), Hide() or Close() cancels the delayed steps of an earlier one: a window shown again while its
//   hide animation runs stays on screen, and no "show" trigger fires after a "hide".
// - The back key (Escape; Android's back key maps to it) closes only the current dialog, once per press (holding it
//   down does not close the dialog brought back next), and only when that dialog has enableEscape set.
#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/ui/window_types.h"

namespace Nubra::UI {

class Window : public engine::Component, public IWindow {
 public:
  engine::Ref<IAnimator> animator;  // set by the template, else the IAnimator on this object
  bool _isPersistent = false;       // survives scene changes
  bool enableAd = true;             // false: showing logs "intestetial ad disabled here"
  bool enableEscape = true;         // the back key and the underlay close it
  bool animationIn = true;          // fire "show" once on screen
  bool animationOut = true;         // fire "hide" and wait for it before going
  bool _overlayBackground = true;   // the dimmed underlay is shown under it
  bool isShowing = false;           // shown and not yet hidden or closed
  WindowType mType = WindowType::Settings;
  WindowShowType mShowType = WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING;

  // ---- IWindow ----
  void Show() override;
  void Hide() override;
  void Close() override;
  void Destroy() override;
  bool EnableEscape() const override { return enableEscape; }
  engine::SceneObject* GetInstantiatable() override { return &gameObject(); }
  bool PersistentWhileSceneChanges() const override { return _isPersistent; }
  bool hasOverlayBackground() const override { return _overlayBackground; }
  void SetType(WindowType type) override { mType = type; }
  WindowType Type() const override { return mType; }
  void SetShowType(WindowShowType type) override { mShowType = type; }
  WindowShowType ShowType() const override { return mShowType; }
  engine::Canvas* GetCanvas() override;

  bool IsShowing() const { return isShowing; }
  // Close() has begun (the instance is on its way out).
  bool isClosing() const { return closing_; }
  void PlaySFX() {}

  // Lifecycle: set-up takes the animator; the start hook points a non-overlay canvas at the main camera and marks
  // a persistent window to survive scene changes; every frame the back key is checked.
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  // Fires "hide" when it should play; returns the seconds to wait before the window goes (0 without it).
  float PlayHide();
  void AfterShown(uint64_t generation);

  uint64_t generation_ = 0;  // bumped by Show/Hide/Close; delayed steps of an older one do nothing
  bool closing_ = false;
  bool released_ = false;    // Destroy ran
};

}  // namespace Nubra::UI
