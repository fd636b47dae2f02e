/*
 * Drives short-lived overlay feedback and the picture bubbles over characters. FeedBackManager
 * instantiates a template, puts it under the overlay canvas and starts the component found on it.
 * The amount text then rises, fades and has its own object destroyed, while a CustomerItem is
 * placed once and left there. Item instead turns itself at each update toward the camera held by
 * the market model.
 */
#include "game/presentation/feedback.h"

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/ui/ui_extension.h"

namespace Tovaro::Mechanics {

using Nubra::UI::Example::UIExtension;

// ---- TokenCollectFeedback ----

void TokenCollectFeedback::PlayTokenCollectFeedback(int amount, const glm::vec3&) {
  engine::SceneObject* textObj = _tokenTextObj.Get();
  if (!textObj) textObj = &gameObject();
  // The numeric overload formats the amount; the text is then read back so that the plus sign goes
  // in front of that same form.
  UIExtension::SetText(textObj, float(amount));
  // Prefixed in place: GCC 12 warns falsely (-Wrestrict) on `"+" + std::string&&` once inlined.
  std::string shown = UIExtension::GetText(textObj);
  shown.insert(shown.begin(), '+');
  UIExtension::SetText(textObj, shown);
  if (engine::RectTransform* rect = _rectTransform.Get()) {
    // The target is relative to where the text stands now: with the default 200, a text at y 50
    // rises to 250.
    const glm::vec2 to = rect->anchoredPosition + glm::vec2(0.0f, finalPosition);
    engine::Tweens::AnchoredPosition(rect->anchoredPosition, *rect, to, kRiseSeconds);
  }
  // The fade may outlive the object, so the callback holds a reference that can be asked whether
  // it still exists, not a raw pointer.
  engine::Ref<engine::SceneObject> self(&gameObject());
  if (engine::Label* text = _tokenText.Get()) {
    // The fade runs from 0.5 to 1.0 seconds, ending together with the rise; the object goes 0.5
    // seconds later, at 1.5.
    engine::Tweens::FadeAlpha(text->color, *text, 0.0f, kFadeSeconds).SetDelay(kFadeDelay).OnComplete([self] {
      if (engine::SceneObject* o = self.Get()) o->world().Destroy(o, kDestroyDelay);
    });
  } else {
    // With no label there is no fade to wait for, so the same total is given at once: 0.5 + 0.5 +
    // 0.5 = 1.5 seconds.
    world().Destroy(&gameObject(), kFadeDelay + kFadeSeconds + kDestroyDelay);
  }
}

// ---- FeedBackManager ----

namespace {

// Returns the T of a fresh copy, or null after logging. A copy that lacks the component is
// destroyed, so that a wrong template leaves no stray object behind.
template <class T>
T* MakeUnder(engine::World& w, const std::string& templateName, engine::SceneObject* parent, const char* what) {
  engine::SceneObject* o = w.Instantiate(templateName);
  T* c = o ? o->GetComponent<T>() : nullptr;
  if (!c) {
    engine::Log::Error("FeedBackManager: template \"{}\" gives no {}", templateName, what);
    if (o) w.Destroy(o);
    return nullptr;
  }
  if (parent) o->transform().SetParent(&parent->transform(), false);
  return c;
}

}  // namespace

// The returned component's object is destroyed about 1.5 seconds later, so a raw pointer to it
// must not be kept.
TokenCollectFeedback* FeedBackManager::PlayTokenCollectFeedback(int amount, const glm::vec3& pos) {
  auto* f = MakeUnder<TokenCollectFeedback>(world(), _collectFeedback, overlayCanvas.Get(), "TokenCollectFeedback");
  if (f) f->PlayTokenCollectFeedback(amount, pos);
  return f;
}

CustomerItem* FeedBackManager::ShowCustomerRequerment(const std::string& sp, const glm::vec3& pos) {
  auto* item = MakeUnder<CustomerItem>(world(), _customerRequerment, overlayCanvas.Get(), "CustomerItem");
  if (item) item->ShowCustomerRequerment(sp, pos);
  return item;
}

// ---- Item ----

void Item::ShowItem(const std::string& sp) {
  if (engine::Image* i = img.Get()) i->sprite = sp;
  engine::SceneObject* o = bubble.Get();
  (o ? o : &gameObject())->SetActive(true);
}

void Item::HideItem() {
  engine::SceneObject* o = bubble.Get();
  (o ? o : &gameObject())->SetActive(false);
}

void Item::Update() {
  auto* model = Core::Simulation::GetModel<Model::MarketModel>();
  if (!model) return;
  engine::SceneObject* cam = model->virtualCamera.Get();
  if (!cam) return;
  // The offset shifts the point looked at, not the bubble itself.
  facing_.Face(transform(), cam->transform().position() + offset);
}

// ---- CustomerItem ----

void CustomerItem::ShowCustomerRequerment(const std::string& sp, const glm::vec3& pos) {
  if (engine::Image* i = _img.Get()) i->sprite = sp;
  const engine::Camera* cam = engine::Camera::Main();
  auto* rect = gameObject().GetComponent<engine::RectTransform>();
  if (!cam || !rect) return;
  // Projected once: the picture does not follow if the camera or the world point moves afterwards.
  const glm::vec3 p = cam->WorldToScreenPoint(pos);
  rect->SetScreenPosition({p.x, p.y});
}

}  // namespace Tovaro::Mechanics
