#pragma once
// Cards are authored for the portrait reference canvas (1080x1920). A short landscape window leaves far fewer
// reference pixels of height than a tall card needs (1280x600 leaves about 985), so a card drawn at its authored
// size would lose its top and bottom buttons off the screen. FitScale answers the largest scale, at most 1, at
// which everything drawn under a card lies inside its canvas's area (the safe area for a safe-area canvas) less a
// margin; the card is scaled about its own pivot, where it stays.
//
// What holds: after `card`'s local scale is set to s x FitScale(card), for any s <= 1, every active drawn element
// under it lies inside the area (unless the area is too small even at kMinScale). The answer depends only on the
// card's tree and the screen, never on the card's current scale, so it may be asked every frame while a show or
// hide animation scales the card.
#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace engine {
class SceneObject;
}

namespace Nubra::UI {

struct SafeAreaFitTuning {
  // Reference pixels kept clear between a card's outermost drawn element and the area's edge (>= 0; 24 keeps a
  // shadow off a notch's rounded corner).
  static constexpr float kMargin = 24.0f;
  // Smallest scale ever answered, fraction of the authored size (0..1). Below about a fifth the captions cannot
  // be read anyway; a window that small sees the card cut rather than shrunk to dust.
  static constexpr float kMinScale = 0.2f;
};

// The scale (kMinScale..1) that fits `card` and all its active drawn elements into its canvas's area. 1 for an
// element outside any canvas or with nothing drawn.
float FitScale(const engine::SceneObject& card);

// For a card that no animation scales (the "paused" card): sets the target's local scale to FitScale each late
// update, so that a window resized while the card shows keeps it whole.
class FitToSafeArea : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> target;  // the card; empty: nothing happens
  void LateUpdate() override;
};

}  // namespace Nubra::UI
