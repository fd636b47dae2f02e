#pragma once
// A pointing arrow that is shown and hidden: ShowAnim switches the arrow's own object on, EndAnim switches it off.
// Whatever animates the arrow while it is on (a tween started when it is enabled, say) calls EndAnim when done.
#include "engine/scene/component.h"

class ArrowAnimation : public engine::Component {
 public:
  void ShowAnim();
  void EndAnim();
};
