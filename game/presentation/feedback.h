#pragma once
// Floating feedback of the shop: the "+" amount that rises and fades when a money stack is collected
// (TokenCollectFeedback), the factory that makes such overlay feedback (FeedBackManager), the picture bubble over a
// customer's head (Item, in the world) and the screen-space picture over a world point (CustomerItem).
//
// Logic only: these drive a label's text and colour, an image's sprite, a rectangle's position and an object's
// active flag; the templates and the look belong to the level.
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/presentation/camera_facing.h"

namespace engine {
class Image;
class Label;
class RectTransform;
class SceneObject;
class Transform;
}  // namespace engine

namespace Tovaro::Mechanics {

class CustomerItem;

class TokenCollectFeedback : public engine::Component {
 public:
  static constexpr float kRiseSeconds = 1.0f;   // the whole rise
  static constexpr float kFadeDelay = 0.5f;     // seconds before the fade starts
  static constexpr float kFadeSeconds = 0.5f;   // the fade to nothing
  static constexpr float kDestroyDelay = 0.5f;  // seconds after the fade before the object goes

  engine::Ref<engine::Label> _tokenText;
  engine::Ref<engine::SceneObject> _tokenTextObj;
  engine::Ref<engine::RectTransform> _rectTransform;
  float finalPosition = 200.0f;  // canvas units the text rises, >= 0

  // "+" and the amount in the interface's number form; `pos` is not used (the template places the text).
  void PlayTokenCollectFeedback(int amount, const glm::vec3& pos);
};

class FeedBackManager : public engine::Component {
 public:
  std::string _collectFeedback;      // template of a TokenCollectFeedback
  std::string _customerRequerment;   // template of a CustomerItem
  engine::Ref<engine::SceneObject> overlayCanvas;  // parent on the screen overlay

  // Null when the template is missing (logged).
  TokenCollectFeedback* PlayTokenCollectFeedback(int amount, const glm::vec3& pos);
  CustomerItem* ShowCustomerRequerment(const std::string& sp, const glm::vec3& pos);
};

// The wanted-goods bubble over a customer: a picture that turns to the follow camera every frame.
class Item : public engine::Component {
 public:
  engine::Ref<engine::Image> img;
  glm::vec3 offset{0.0f};  // scene units added to the camera position it looks at
  // The object that is switched on and off; the component's own object when unset. A bubble on the screen overlay
  // keeps its switch on a plain object so that the turn does not turn the canvas image.
  engine::Ref<engine::SceneObject> bubble;

  void ShowItem(const std::string& sp);
  void HideItem();
  void Update() override;

 private:
  CameraFacing facing_;
};

class CustomerItem : public engine::Component {
 public:
  engine::Ref<engine::Image> _img;
  void ShowCustomerRequerment(const std::string& sp, const glm::vec3& pos);
};

}  // namespace Tovaro::Mechanics
