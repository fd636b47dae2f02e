#include "game/ui/dialog_animation.h"

#include <algorithm>

#include "engine/scene/scene_object.h"
#include "engine/tween/ease.h"
#include "game/ui/safe_area_fit.h"

namespace Nubra::UI {

void DialogTransition::Capture() {
  entries_.clear();
  for (engine::Graphic* g : gameObject().GetComponentsInChildren<engine::Graphic>(true))
    entries_.push_back({g, g->color.a});
}

void DialogTransition::Apply(float scale, float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (alpha != applied_) {
    if (applied_ >= 1.0f) Capture();  // leaving full opacity: the authored alphas are the current ones
    for (Entry& e : entries_)
      if (engine::Graphic* g = e.graphic.Get()) g->color.a = e.baseAlpha * alpha;
    applied_ = alpha;
  }
  scale_ = scale;
  if (engine::SceneObject* p = panel.Get()) {
    // Asked each pose, so a window turned or resized while the dialog shows refits it on the next frame; the cache
    // measures again only what changed since.
    fit_ = fitCache_.Fit(*p);
    // A dialog at rest poses the same scale every frame: setting it again would only mark the card's whole tree
    // as moved.
    const glm::vec3 s(scale * fit_, scale * fit_, 1.0f);
    if (p->transform().localScale() != s) p->transform().SetLocalScale(s);
  }
}

namespace {

// Eases the pose of its state from one end to the other over the state's first pass.
class DialogPose : public engine::AnimatorStateBehaviour {
 public:
  float fromScale = 1.0f, toScale = 1.0f;
  float fromAlpha = 1.0f, toAlpha = 1.0f;
  engine::Ease scaleEase = engine::Ease::OutQuad;
  engine::Ease alphaEase = engine::Ease::OutQuad;

  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo& info) override { Pose(a, info); }
  void OnStateUpdate(engine::Animator& a, const engine::AnimatorStateInfo& info) override { Pose(a, info); }

 private:
  void Pose(engine::Animator& a, const engine::AnimatorStateInfo& info) const {
    auto* t = a.gameObject().GetComponent<DialogTransition>();
    if (!t) return;
    const float x = std::clamp(info.normalizedTime, 0.0f, 1.0f);
    const float s = fromScale + (toScale - fromScale) * engine::ApplyEase(scaleEase, x);
    const float al = fromAlpha + (toAlpha - fromAlpha) * engine::ApplyEase(alphaEase, x);
    t->Apply(s, al);
  }
};

std::function<void(DialogPose&)> PoseOf(float fromScale, float toScale, float fromAlpha, float toAlpha,
                                        engine::Ease scaleEase, engine::Ease alphaEase) {
  return [=](DialogPose& p) {
    p.fromScale = fromScale;
    p.toScale = toScale;
    p.fromAlpha = fromAlpha;
    p.toAlpha = toAlpha;
    p.scaleEase = scaleEase;
    p.alphaEase = alphaEase;
  };
}

std::shared_ptr<const engine::AnimatorController> MakeController() {
  using T = DialogAnimationTuning;
  using engine::ConditionMode;
  using engine::Ease;
  auto c = std::make_shared<engine::AnimatorController>("Dialog");
  c->AddTrigger("show");
  c->AddTrigger("hide");
  c->AddState("Hidden", 0.0f, true)
      .AddBehaviour<DialogPose>(PoseOf(T::kHiddenScale, T::kHiddenScale, 0.0f, 0.0f, Ease::Linear, Ease::Linear));
  // A slight overshoot on the way in: the card pops into place.
  c->AddState("Show", T::kShowSeconds, false)
      .AddBehaviour<DialogPose>(PoseOf(T::kHiddenScale, 1.0f, 0.0f, 1.0f, Ease::OutBack, Ease::OutQuad));
  c->AddState("Shown", 1.0f, true).AddBehaviour<DialogPose>(PoseOf(1.0f, 1.0f, 1.0f, 1.0f, Ease::Linear, Ease::Linear));
  c->AddState("Hide", T::kHideSeconds, false)
      .AddBehaviour<DialogPose>(PoseOf(1.0f, T::kHiddenScale, 1.0f, 0.0f, Ease::InQuad, Ease::InQuad));
  c->SetDefaultState("Hidden");
  // "show" replays from any state, the one playing included (a covered dialog brought back pops in again).
  auto& show = c->AddAnyStateTransition("Show").When("show", ConditionMode::If);
  show.canTransitionToSelf = true;
  // "hide" fades out only what is on screen. A dialog still Hidden (closed before its show began) stays hidden
  // rather than jumping to full size to fade out, and one already fading goes at once; either way the trigger is
  // used up, so it cannot fire later on the next show.
  c->AddTransition("Show", "Hide").When("hide", ConditionMode::If);
  c->AddTransition("Shown", "Hide").When("hide", ConditionMode::If);
  c->AddTransition("Hidden", "Hidden").When("hide", ConditionMode::If);
  c->AddTransition("Hide", "Hidden").When("hide", ConditionMode::If);
  c->AddTransition("Show", "Shown").ExitTime(1.0f);
  c->AddTransition("Hide", "Hidden").ExitTime(1.0f);
  return c;
}

}  // namespace

std::shared_ptr<const engine::AnimatorController> DialogAnimatorController() {
  static const std::shared_ptr<const engine::AnimatorController> c = MakeController();
  return c;
}

}  // namespace Nubra::UI
