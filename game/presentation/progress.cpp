/*
 * Runs a timed ring that calls an action when it is full, and a label that hides itself after a
 * while. SetProgress stores the action, shows the ring and starts a fill tween or, without an
 * image, a plain delay; both end in one callback that runs the action and then hides the ring.
 */
#include "game/presentation/progress.h"

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"

// ---- Progress ----

void Progress::Show() { gameObject().SetActive(true); }

void Progress::Hide() {
  gameObject().SetActive(false);
  // The fill belongs to the image and the delay to this component, so both targets are cleared.
  // Passing false drops them uncompleted, so hiding early also cancels the action.
  if (engine::Image* img = progressImg.Get()) engine::Tweens::Kill(*img, false);
  engine::Tweens::Kill(*this, false);
}

// Here speed is a duration in seconds, not a rate: a larger value fills the ring more slowly.
void Progress::SetProgress(float speed, std::function<void()> afterShowAction) {
  action = std::move(afterShowAction);
  Show();
  engine::Ref<Progress> self(this);
  auto done = [self] {
    Progress* p = self.Get();
    if (!p) return;
    if (p->action) p->action();
    // The action may have destroyed the ring, so the reference is asked again.
    if ((p = self.Get())) p->Hide();
  };
  if (engine::Image* img = progressImg.Get()) {
    img->fillAmount = 0.0f;
    engine::Tweens::Fill(img->fillAmount, *img, 1.0f, speed).OnComplete(done);
  } else {
    // Without its image the ring is invisible, but the timed action still runs on time.
    engine::Log::Error("Progress on \"{}\" has no progressImg", gameObject().name());
    engine::Tweens::Delay(*this, speed, done);
  }
}

void Progress::Update() {
  auto* model = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  if (!model) return;
  if (engine::SceneObject* cam = model->virtualCamera.Get())
    facing_.Face(transform(), cam->transform().position() + offset);
}

// ---- PlayerMaxLabel ----

void PlayerMaxLabel::Show() {
  if (engine::Component* r = _renderer.Get()) r->SetEnabled(true);
  if (gameObject().activeInHierarchy()) StartRoutine(HideLater());
}

void PlayerMaxLabel::Hide() {
  // Only the renderer is switched off; the object stays active.
  if (engine::Component* r = _renderer.Get()) r->SetEnabled(false);
}

engine::Routine PlayerMaxLabel::HideLater() {
  co_await engine::WaitSeconds(kShowSeconds);
  Hide();
}

void PlayerMaxLabel::Update() {
  // Copies the position alone, so the followed object's rotation and scale do not affect the
  // label.
  if (engine::SceneObject* f = _follow.Get()) transform().SetPosition(f->transform().position() + offset);
}
