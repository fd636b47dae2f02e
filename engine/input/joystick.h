#pragma once
// The on-screen joystick of the genre. It lives on a UI object whose rect is the area where a press may start it
// (usually the whole canvas, stretched). A press inside that area that lands on no UI raycast target takes it:
//   Floating: the base appears under the thumb and stays there;
//   Dynamic:  as Floating, and when the thumb goes past moveThreshold radii the base follows it;
//   Fixed:    the base stays where it was laid out; presses anywhere in the area steer from its centre.
// The axes are the thumb's offset from the base centre in radii, zero inside the dead zone, within the unit circle.
// Horizontal, Vertical and Direction also take in the keyboard (arrows/WASD) and the gamepad stick: the longer of
// the touch vector and Input::GetMoveAxes() wins.
//
// The base and the knob are Images on child objects ("Background", "Handle") that the joystick makes when it
// wakes without them, so the renderer draws them like any other element.
#include <glm/glm.hpp>

#include "engine/input/input.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class World;
class Canvas;

enum class JoystickType : uint8_t { Fixed = 0, Floating = 1, Dynamic = 2 };

class Joystick : public Component {
 public:
  JoystickType type = JoystickType::Dynamic;
  float radius = 150.0f;         // reference pixels, > 0: base radius and the thumb travel for full tilt
  float handleRange = 1.0f;      // 0..1+: how far the knob travels, in radii, at full tilt
  float deadZone = 0.1f;         // 0..1: offsets below this many radii read as zero
  float moveThreshold = 1.0f;    // >= 0, Dynamic only: radii the thumb may go before the base follows it
  bool hideWhenReleased = true;  // Floating/Dynamic: the base is shown only while pressed
  Ref<RectTransform> background;  // made in Awake when empty
  Ref<RectTransform> handle;      // made in Awake when empty; a child of background

  float Horizontal() const { return Direction().x; }
  float Vertical() const { return Direction().y; }
  glm::vec2 Direction() const;
  glm::vec2 TouchAxes() const { return touch_; }  // the touch part alone
  bool isPressed() const { return pressed_; }
  PointerId pointerId() const { return pointer_; }
  glm::vec2 baseCenter() const { return center_; }  // screen pixels, while pressed

  // Fed by the InputSystem (and nothing else).
  bool AreaContains(glm::vec2 screen) const;
  void BeginTouch(PointerId id, glm::vec2 screen);
  void MoveTouch(glm::vec2 screen);
  void EndTouch();

  // Enabled joysticks of a world that are active in the hierarchy, in enabling order.
  static std::vector<Joystick*> Active(const World& world);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Enabled;
  float RadiusPixels() const;
  void PlaceVisuals();

  bool pressed_ = false;
  PointerId pointer_ = 0;
  glm::vec2 center_{0.0f};  // base centre, screen pixels
  glm::vec2 touch_{0.0f};
  glm::vec2 homePosition_{0.0f};  // the background's laid-out anchoredPosition (Fixed returns it there)
};

}  // namespace engine
