#pragma once
// A sample component that fires one event of each kind; its operations are meant for buttons of a test scene.
#include "engine/scene/component.h"

namespace Nubra::Analytics::Example {

class AnalyticsTest : public engine::Component {
 public:
  void SendSampleEvent();
  void SendSampleProperty();
  void SetScreenVisit();
  void SendSampleMonetizationEvent();
  void SendSampleAdEvent();
  void SendSampleResourceEvent() {}
  void SendSampleProgressionEvent();
};

}  // namespace Nubra::Analytics::Example
