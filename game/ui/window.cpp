#include "game/ui/window.h"

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "game/ui/timer.h"
#include "game/ui/window_controller.h"

namespace Nubra::UI {

engine::Canvas* Window::GetCanvas() { return gameObject().GetComponent<engine::Canvas>(); }

void Window::Awake() {
  if (!animator) animator = gameObject().GetComponent<IAnimator>();
  if (!animator) {
    animationIn = false;
    animationOut = false;
  }
}

void Window::Start() {
  if (engine::Canvas* c = GetCanvas(); c && c->renderMode != engine::RenderMode::ScreenSpaceOverlay)
    c->worldCamera = engine::Camera::Main(world());
  if (_isPersistent) world().DontDestroyOnLoad(&gameObject());
}

void Window::Update() {
  if (enableEscape && WindowController::TakeBackKey(this)) Close();
}

void Window::Show() {
  gameObject().SetActive(true);
  if (engine::Canvas* c = GetCanvas()) c->sortingOrder = WindowController::CurrentWindowSortOrder();
  isShowing = true;
  const uint64_t generation = ++generation_;
  // Two frames on, so that the dialog has been laid out and drawn once before its animation starts.
  const float delay = 2.0f * world().clock().deltaTime;
  Timer::Schedule(this, delay, [this, generation] { AfterShown(generation); });
  WindowController::onDialogOpen.Invoke(this);
}

void Window::AfterShown(uint64_t generation) {
  if (generation != generation_) return;  // hidden, closed or shown again meanwhile
  if (animationIn && animator) {
    animator->SetTrigger("show");
    const float length = animator->GetCurrentAnimationLenght();
    Timer::Schedule(this, length, [this, generation] {
      if (generation == generation_) WindowController::onAnimationIn.Invoke(this);
    });
  } else {
    WindowController::onAnimationIn.Invoke(this);
  }
  if (!enableAd) engine::Log::Info("intestetial ad disabled here");
}

float Window::PlayHide() {
  IAnimator* a = animator.Get();
  if (!animationOut || !a || !a->HasTrigger("hide")) return 0.0f;
  a->SetTrigger("hide");
  return a->GetCurrentAnimationLenght();
}

void Window::Hide() {
  isShowing = false;
  const uint64_t generation = ++generation_;
  if (!gameObject().activeInHierarchy()) return;  // already off screen
  const float delay = PlayHide();
  Timer::Schedule(this, delay, [this, generation] {
    if (generation == generation_) gameObject().SetActive(false);
  });
}

void Window::Close() {
  if (closing_) return;
  closing_ = true;
  isShowing = false;
  ++generation_;
  WindowController::onDialogStartClosing.Invoke(this);
  const float delay = gameObject().activeInHierarchy() ? PlayHide() : 0.0f;
  // Hosted on the world's hidden host rather than on the window: a window switched off while it closes (a covered
  // one, or its parent going) must still be released, or the stack would wait for it forever.
  engine::Ref<Window> self(this);
  Timer::Schedule(&world().HiddenHost(), delay, [self] {
    if (Window* w = self.Get()) w->Destroy();
  });
}

void Window::Destroy() {
  if (released_) return;
  released_ = true;
  closing_ = true;
  isShowing = false;
  ++generation_;
  WindowController::onAnimationOut.Invoke(this);
  // A window the loader did not make (placed in a scene) goes all the same.
  if (!AssetManager::ReleaseInstance(&gameObject())) world().Destroy(&gameObject());
}

}  // namespace Nubra::UI
