#pragma once
// The UI elements: components on scene objects under a canvas object. Each needs a RectTransform on its object (a
// Graphic or Selectable adds one when it wakes without one). Colours, fill and positions are plain fields so that
// tweens can drive them by reference.
//
// Pointer routing (engine/input/input_system.h): a press goes to the topmost raycast target under it (the
// last-drawn active Graphic with raycastTarget, on the highest canvas), and from there to the nearest pointer
// handler (Button, Slider) on that object or its parents. A target whose handler is not interactable, or that has
// no handler, still takes the press: nothing beneath it (other buttons, the joystick) sees it.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>

#include "engine/core/event.h"
#include "engine/input/input.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Selectable;

// ---- drawn elements ----

// The base of drawn elements. A bare Graphic draws nothing: it is an invisible raycast target (a click catcher).
class Graphic : public Component {
 public:
  glm::vec4 color{1.0f};      // RGBA 0..1; the renderer multiplies in a selectable's tint
  bool raycastTarget = true;  // takes pointer presses (and hides them from what lies beneath)

  RectTransform* rectTransform() const;
  Canvas* canvas() const;
  // The colour to draw: color times the tint of the Selectable that uses this as its target graphic.
  glm::vec4 drawColor() const;

  void Awake() override;

 private:
  friend class Selectable;
  Ref<Selectable> tintedBy_;
};

enum class ImageType : uint8_t { Simple = 0, Filled = 1 };
enum class FillMethod : uint8_t { Horizontal = 0, Vertical = 1, Radial360 = 2 };
// fillOrigin, by method: Horizontal 0 Left, 1 Right; Vertical 0 Bottom, 1 Top; Radial360 0 Bottom, 1 Right,
// 2 Top, 3 Left.
enum class FillOrigin : uint8_t { Bottom = 0, Right = 1, Top = 2, Left = 3 };

class Image : public Graphic {
 public:
  std::string sprite;  // sprite name the renderer resolves ("" = a plain rectangle in `color`)
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;          // see above
  bool fillClockwise = true;   // Radial360 only
  float fillAmount = 1.0f;     // 0..1, Filled only; read through fill()
  float cornerRadius = 0.0f;   // reference pixels, >= 0; rounded panels (half the size gives a circle)

  // fillAmount clamped to 0..1 (1 for a Simple image).
  float fill() const;
};

// Text alignment inside the label's rect.
enum class TextAlignment : uint8_t {
  TopLeft, Top, TopRight,
  Left, Center, Right,
  BottomLeft, Bottom, BottomRight
};

class Label : public Graphic {
 public:
  Label() { raycastTarget = false; }  // text does not block presses unless asked to
  std::string text;
  float fontSize = 48.0f;  // reference pixels (line height), > 0
  TextAlignment alignment = TextAlignment::Center;
};

// ---- pointer handlers ----

struct PointerEventData {
  PointerId id = 0;
  glm::vec2 position{0.0f};       // screen pixels, now
  glm::vec2 pressPosition{0.0f};  // screen pixels, where the press began
};

class IPointerHandler {
 public:
  virtual ~IPointerHandler() = default;
  virtual bool IsInteractable() const = 0;
  virtual void OnPointerDown(const PointerEventData&) {}
  // A pressed pointer moved; `over` tells whether it is still over this handler.
  virtual void OnPointerDrag(const PointerEventData&, bool /*over*/) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  // Press and release on this same handler, while interactable.
  virtual void OnPointerClick(const PointerEventData&) {}
};

// A control with an interactable flag and a colour tint on its target graphic (by default the Graphic on its own
// object): normal, pressed while a pointer holds it and is over it, disabled while not interactable.
class Selectable : public Component, public IPointerHandler {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // set in Awake to the object's Graphic when left empty
  glm::vec4 normalColor{1.0f};
  glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  bool isPressed() const { return pressCount_ > 0 && over_; }
  glm::vec4 CurrentTint() const;

  bool IsInteractable() const override;  // interactable, active and enabled
  void OnPointerDown(const PointerEventData&) override;
  void OnPointerDrag(const PointerEventData&, bool over) override;
  void OnPointerUp(const PointerEventData&) override;

  void Awake() override;
  void OnDisable() override;

 private:
  int pressCount_ = 0;
  bool over_ = false;
};

class Button : public Selectable {
 public:
  // Listeners: onClick.Add(fn) returns a token for onClick.Remove(token); onClick.Clear() removes them all.
  Event<> onClick;
  void OnPointerClick(const PointerEventData&) override;
};

// A horizontal bar, value 0..1 left to right. It stretches `fillRect` from the left to the value (anchors) and
// places `handleRect` at the value; both are optional. Pressing or dragging sets the value from the pointer's x
// across the slider's rect while interactable.
class Slider : public Selectable {
 public:
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Event<float> onValueChanged;  // after every change of the value, with the new value

  float value() const { return value_; }
  void SetValue(float v);               // clamped to 0..1; notifies when it changes
  void SetValueWithoutNotify(float v);  // clamped; no notification

  void OnPointerDown(const PointerEventData&) override;
  void OnPointerDrag(const PointerEventData&, bool over) override;
  void Awake() override;

 private:
  void SetFromScreen(glm::vec2 screen);
  void UpdateVisuals();
  float value_ = 0.0f;
};

// ---- world text ----

// A text at its object's world position, turned every LateUpdate to face the main camera (its rotation copies the
// camera's, so the text lies parallel to the screen). The renderer draws it.
class WorldLabel : public Component {
 public:
  std::string text;
  float fontSize = 0.5f;  // scene units (line height), > 0
  glm::vec4 color{1.0f};
  TextAlignment alignment = TextAlignment::Center;
  bool faceCamera = true;
  // Drawn shifted into the safe area when its text would cross the screen's edge while its point is on screen, so
  // that it reads whole (a tutorial hint over a marker near the edge); off, the text stays on its point and may be
  // cut (scenery labels).
  bool keepOnScreen = false;

  void LateUpdate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The camera rotation last turned to and the transform's version just after: while both hold, turning again
  // would write the same rotation (the version also moves with every ancestor) and only mark the subtree moved.
  // With the parent's world rotation the turn was made from and the local rotation it wrote, the same holds after
  // an ancestor only moved.
  glm::quat facedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat facedParentRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat facedLocalRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  uint64_t facedVersion_ = 0;
  bool facedUnderParent_ = false;
  bool faced_ = false;
};

}  // namespace engine
