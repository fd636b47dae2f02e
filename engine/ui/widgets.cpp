#include "engine/ui/widgets.h"

#include <algorithm>
#include <cstring>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_lists.h"

namespace engine {

namespace {
void EnsureRect(SceneObject& o) {
  if (!o.GetComponent<RectTransform>()) o.AddComponent<RectTransform>();
}
}  // namespace

// ---- Graphic ----

RectTransform* Graphic::rectTransform() const { return gameObject().GetComponent<RectTransform>(); }
Canvas* Graphic::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }
void Graphic::Awake() { EnsureRect(gameObject()); }

glm::vec4 Graphic::drawColor() const {
  const Selectable* s = tintedBy_.Get();
  if (s && s->targetGraphic.Get() == this && s->isActiveAndEnabled()) return color * s->CurrentTint();
  return color;
}

float Image::fill() const { return type == ImageType::Filled ? std::clamp(fillAmount, 0.0f, 1.0f) : 1.0f; }

// ---- Selectable ----

void Selectable::Awake() {
  EnsureRect(gameObject());
  if (!targetGraphic) targetGraphic = gameObject().GetComponent<Graphic>();
  if (Graphic* g = targetGraphic.Get()) g->tintedBy_ = this;
}

void Selectable::OnDisable() {
  pressCount_ = 0;
  over_ = false;
}

glm::vec4 Selectable::CurrentTint() const {
  if (!interactable) return disabledColor;
  return isPressed() ? pressedColor : normalColor;
}

bool Selectable::IsInteractable() const { return interactable && isActiveAndEnabled(); }

void Selectable::OnPointerDown(const PointerEventData&) {
  // A target assigned after waking gets its tint link here.
  if (Graphic* g = targetGraphic.Get()) g->tintedBy_ = this;
  ++pressCount_;
  over_ = true;
}

void Selectable::OnPointerDrag(const PointerEventData&, bool over) { over_ = over; }

void Selectable::OnPointerUp(const PointerEventData&) {
  pressCount_ = std::max(0, pressCount_ - 1);
  if (pressCount_ == 0) over_ = false;
}

// ---- Button ----

void Button::OnPointerClick(const PointerEventData&) {
  if (IsInteractable()) onClick.Invoke();
}

// ---- Slider ----

void Slider::Awake() {
  Selectable::Awake();
  UpdateVisuals();
}

void Slider::SetValue(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  if (v == value_) return;
  value_ = v;
  UpdateVisuals();
  onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = std::clamp(v, 0.0f, 1.0f);
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  if (RectTransform* f = fillRect.Get()) {
    f->anchorMin.x = 0.0f;
    f->anchorMax.x = value_;
  }
  if (RectTransform* h = handleRect.Get()) {
    h->anchorMin.x = value_;
    h->anchorMax.x = value_;
  }
}

void Slider::SetFromScreen(glm::vec2 screen) {
  const RectTransform* rt = gameObject().GetComponent<RectTransform>();
  if (!rt) return;
  const UIFrame f = rt->Frame();
  const float w = f.local.width();
  if (w <= 0.0f) return;
  SetValue((f.ToLocal(screen).x - f.local.min.x) / w);
}

void Slider::OnPointerDown(const PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (IsInteractable()) SetFromScreen(e.position);
}

void Slider::OnPointerDrag(const PointerEventData& e, bool over) {
  Selectable::OnPointerDrag(e, over);
  if (IsInteractable()) SetFromScreen(e.position);
}

// ---- WorldLabel ----

void WorldLabel::LateUpdate() {
  if (!faceCamera) return;
  const Camera* cam = Camera::Main(world());
  if (!cam) return;
  const glm::quat q = cam->transform().rotation();
  Transform& t = transform();
  // Compared bit for bit: a camera that only moves (it follows the player) leaves the labels as they are.
  const bool sameCamera = faced_ && std::memcmp(&q, &facedRotation_, sizeof q) == 0;
  if (sameCamera && t.version() == facedVersion_) return;
  // Something above the label moved (it rides on a walker). The turn writes its local rotation from the camera's
  // and its parent's world rotation alone: when both are the bits it was last made from and the local rotation is
  // still the one it wrote, writing again would give the same bits and only mark the subtree moved once more.
  const Transform* parent = t.parent();
  const glm::quat parentRotation = parent ? parent->rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::quat local = t.localRotation();
  if (sameCamera && (parent != nullptr) == facedUnderParent_ &&
      std::memcmp(&parentRotation, &facedParentRotation_, sizeof parentRotation) == 0 &&
      std::memcmp(&local, &facedLocalRotation_, sizeof local) == 0) {
    facedVersion_ = t.version();
    return;
  }
  t.SetRotation(q);
  facedRotation_ = q;
  facedVersion_ = t.version();
  facedUnderParent_ = parent != nullptr;
  facedParentRotation_ = parentRotation;
  facedLocalRotation_ = t.localRotation();
  faced_ = true;
}

void WorldLabel::OnEnable() {
  auto& all = world().Local<UILists>().labels;
  std::erase_if(all, [](const Ref<WorldLabel>& r) { return !r; });
  all.emplace_back(this);
}

void WorldLabel::OnDisable() {
  std::erase_if(world().Local<UILists>().labels, [this](const Ref<WorldLabel>& r) { return !r || r.Get() == this; });
}

}  // namespace engine
