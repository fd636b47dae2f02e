#pragma once
// The stock dialogs' animation: a short scale-and-fade played by the engine Animator on the "show" and "hide"
// triggers. States: "Hidden" (the default: transparent and a little small, so a dialog never flashes at full size
// before its show animation starts), "Show" (grows to full size while fading in), "Shown", and "Hide" (the
// reverse, quicker). The state length the window waits for is the length of these animations.
//
// A window that uses this controller must keep animationIn set: without the "show" trigger it stays Hidden.
#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/widgets.h"
#include "game/ui/safe_area_fit.h"

namespace Nubra::UI {

// Tunables of the look.
struct DialogAnimationTuning {
  static constexpr float kShowSeconds = 0.25f;  // length of "Show", seconds (0.1..0.5 reads as a quick pop)
  static constexpr float kHideSeconds = 0.18f;  // length of "Hide", seconds (shorter than the show, >= 0)
  static constexpr float kHiddenScale = 0.85f;  // panel scale while hidden, fraction of full size (0..1)
};

// On the dialog's root object: applies a pose (scale of the panel, opacity of every drawn element) for the
// animator's states. The panel's scale is the pose's times the fit to the safe area (safe_area_fit.h), so a card
// taller or wider than a short window's safe area shrinks until every button on it can be reached. Elements keep their own colours; the pose multiplies their alpha. Colours a dialog changes
// while fully shown are picked up the next time it fades.
class DialogTransition : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> panel;  // what scales (the dialog's card); empty: nothing scales

  // scale: of the panel (1 = authored size); alpha: 0..1 opacity over the authored alphas.
  void Apply(float scale, float alpha);
  float appliedAlpha() const { return applied_; }
  float appliedScale() const { return scale_; }  // the pose's scale, before the fit
  float fitScale() const { return fit_; }          // the fit of the last pose, 0.2..1

 private:
  void Capture();
  struct Entry {
    engine::Ref<engine::Graphic> graphic;
    float baseAlpha;
  };
  std::vector<Entry> entries_;
  float applied_ = 1.0f;
  float scale_ = 1.0f;
  float fit_ = 1.0f;
  FitCache fitCache_;  // the panel's fit, measured again only when its tree, layout or the screen changed
};

// The controller shared by every stock dialog (triggers "show" and "hide").
std::shared_ptr<const engine::AnimatorController> DialogAnimatorController();

}  // namespace Nubra::UI
