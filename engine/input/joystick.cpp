/*
 * Turns a pointer's position into a direction of length 0 to 1 and shows it as a handle on a base
 * circle. InputSystem picks a joystick from Active, then drives it through BeginTouch, MoveTouch
 * and EndTouch; BeginTouch sets the centre, in screen pixels, that moves are measured from.
 * Direction merges the touch with keys and gamepad.
 */
#include "engine/input/joystick.h"

#include <algorithm>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace engine {

// The enabled joysticks of one world (its per-world state), in enabling order.
struct Joystick::Enabled {
  std::vector<Ref<Joystick>> joysticks;
};

namespace {

RectTransform* MakeCircle(World& world, const char* name, Transform* parent, float diameter, glm::vec4 color) {
  SceneObject* o = world.CreateObject(name, parent);
  auto* rt = o->AddComponent<RectTransform>();
  rt->sizeDelta = glm::vec2(diameter);
  auto* img = o->AddComponent<Image>();
  img->color = color;
  img->cornerRadius = diameter * 0.5f;
  img->raycastTarget = false;  // the joystick takes presses through the input system, not by hit tests
  return rt;
}

}  // namespace

void Joystick::Awake() {
  if (!gameObject().GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
  if (!background) {
    RectTransform* bg = MakeCircle(world(), "Background", &transform(), radius * 2.0f, {1.0f, 1.0f, 1.0f, 0.35f});
    // Anchored at the area's lower-left corner so a position from the area's corner places it.
    bg->anchorMin = bg->anchorMax = glm::vec2(0.0f);
    bg->anchoredPosition = glm::vec2(radius * 2.0f);
    background = bg;
  }
  if (!handle) handle = MakeCircle(world(), "Handle", &background->transform(), radius, {1.0f, 1.0f, 1.0f, 0.85f});
  homePosition_ = background->anchoredPosition;
  if (hideWhenReleased && type != JoystickType::Fixed) background->gameObject().SetActive(false);
}

void Joystick::OnEnable() {
  auto& all = world().Local<Enabled>().joysticks;
  std::erase_if(all, [](const Ref<Joystick>& r) { return !r; });
  // Enabling again appends at the end, and InputSystem searches from the end, so the latest
  // enabled joystick gets the first chance at a press.
  all.emplace_back(this);
}

void Joystick::OnDisable() {
  // Without this, a joystick disabled in mid-press would come back still pressed and tilted.
  EndTouch();
  std::erase_if(world().Local<Enabled>().joysticks, [this](const Ref<Joystick>& r) { return !r || r.Get() == this; });
}

std::vector<Joystick*> Joystick::Active(const World& world) {
  std::vector<Joystick*> out;
  const Enabled* enabled = world.FindLocal<Enabled>();
  if (!enabled) return out;
  for (auto& r : enabled->joysticks)
    if (Joystick* j = r.Get(); j && j->isActiveAndEnabled()) out.push_back(j);
  return out;
}

glm::vec2 Joystick::Direction() const { return Input::CombineAxes(touch_, Input::GetMoveAxes()); }

float Joystick::RadiusPixels() const {
  const RectTransform* rt = gameObject().GetComponent<RectTransform>();
  // The first column's length is the pixels per local unit: radius 100 at scale 2 gives 200. The
  // floor of 0.001 keeps MoveTouch from dividing by zero.
  const float scale = rt ? glm::length(glm::vec2(rt->Frame().toScreen[0])) : 1.0f;
  return std::max(radius * scale, 1e-3f);
}

bool Joystick::AreaContains(glm::vec2 screen) const {
  const RectTransform* rt = gameObject().GetComponent<RectTransform>();
  return rt && rt->ContainsScreenPoint(screen);
}

void Joystick::BeginTouch(PointerId id, glm::vec2 screen) {
  pressed_ = true;
  pointer_ = id;
  RectTransform* bg = background.Get();
  // A fixed base stays put, so an off-centre press can tilt the stick at once; the other types
  // centre on the press and start at zero.
  if (type == JoystickType::Fixed) {
    center_ = bg ? bg->Frame().ToScreen(bg->Frame().local.center()) : screen;
  } else {
    center_ = screen;
    if (bg) {
      bg->gameObject().SetActive(true);
      bg->SetScreenPosition(center_);
    }
  }
  MoveTouch(screen);
}

void Joystick::MoveTouch(glm::vec2 screen) {
  if (!pressed_) return;
  const float rp = RadiusPixels();
  glm::vec2 d = (screen - center_) / rp;
  float m = glm::length(d);
  if (type == JoystickType::Dynamic && m > moveThreshold) {
    // The base follows the thumb so that it stays moveThreshold radii away.
    center_ += d / m * (m - moveThreshold) * rp;
    if (RectTransform* bg = background.Get()) bg->SetScreenPosition(center_);
    d = (screen - center_) / rp;
    m = glm::length(d);
  }
  // Outside the dead zone the tilt is not rescaled, so it starts just above deadZone instead of at
  // 0.
  if (m <= deadZone) touch_ = glm::vec2(0.0f);
  else touch_ = m > 1.0f ? d / m : d;
  PlaceVisuals();
}

void Joystick::EndTouch() {
  pressed_ = false;
  touch_ = glm::vec2(0.0f);
  // Must follow the zeroing of touch_, which is what brings the handle back to the middle.
  PlaceVisuals();
  if (RectTransform* bg = background.Get()) {
    if (type == JoystickType::Fixed) bg->anchoredPosition = homePosition_;
    else if (hideWhenReleased) bg->gameObject().SetActive(false);
  }
}

void Joystick::PlaceVisuals() {
  if (RectTransform* h = handle.Get()) h->anchoredPosition = touch_ * radius * handleRange;
}

}  // namespace engine
