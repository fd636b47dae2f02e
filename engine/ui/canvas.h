#pragma once
// A screen-overlay canvas: the root of a UI tree. Its elements are laid out in reference pixels of a portrait
// reference resolution (1080x1920) and scaled to the screen by one factor that blends matching the width and the
// height (log-space, as phone UIs are usually scaled):
//   scale = (screenW / refW)^(1 - match) * (screenH / refH)^match
// Canvases draw in order of (sortingLayerID, sortingOrder), later enabled ones above equal ones; inside a canvas,
// elements draw in hierarchy order (parent before children, siblings in order), later ones on top.
#include <glm/glm.hpp>

#include <memory>
#include <string>

#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

enum class RenderMode : uint8_t {
  ScreenSpaceOverlay = 0,
  ScreenSpaceCamera = 1,  // kept for authored data; drawn as an overlay
  WorldSpace = 2,         // kept for authored data; drawn as an overlay
};

class RaycastList;

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;  // for the camera modes; unused by the overlay
  int sortingLayerID = 0;   // draw rank of the sorting layer: higher layers draw above lower ones
  std::string sortingLayerName = "Default";  // the layer's name, carried with the id
  int sortingOrder = 0;     // order inside the layer: higher draws above
  glm::vec2 referenceResolution{1080.0f, 1920.0f};  // reference pixels, both > 0
  float matchWidthOrHeight = 0.5f;  // 0 = scale with the width, 1 = with the height; clamped to 0..1
  bool applySafeArea = true;        // lay out inside the safe area (full-screen underlays set this false)

  // Pixels per reference pixel for the current screen size.
  float scaleFactor() const;
  // The screen area (pixels) the canvas lays its children out in: the safe area or the whole screen.
  Rect pixelRect() const;
  // pixelRect in reference pixels (the size the root's children are anchored to).
  glm::vec2 referenceSize() const { return pixelRect().size() / scaleFactor(); }
  // The frame of the canvas root: local rect (0,0)..referenceSize, mapped onto pixelRect.
  UIFrame RootFrame() const;

  // Screen insets (pixels) the platform reports for notches and rounded corners; the safe area is the screen
  // minus these. Negative values read as 0.
  static void SetSafeAreaInsets(float left, float right, float top, float bottom);
  static Rect SafeArea();  // pixels, within the screen

  // Draw order key: canvases compare by layer, then order, then the time they were last enabled.
  uint64_t enableSequence() const { return enableSequence_; }

  Canvas();
  ~Canvas() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UI;
  // The hit test's flat list of this canvas's targets (raycast_list.h), made on the first pointer event.
  RaycastList& raycastList() const;

  uint64_t enableSequence_ = 0;
  mutable std::unique_ptr<RaycastList> raycastList_;
};

}  // namespace engine
