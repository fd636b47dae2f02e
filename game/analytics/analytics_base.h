#pragma once
// The base of every analytics back-end: a scene component that takes the eight operations of IAnalytics and
// unsubscribes itself from AnalyticsController when it is destroyed (if it is the subscribed one of its class).
#include "engine/scene/component.h"
#include "game/analytics/analytics_types.h"

namespace Nubra::Analytics {

class AnalyticsBase : public engine::Component, public IAnalytics {
 public:
  ~AnalyticsBase() override;
  // Derived classes that override this call it too.
  void OnDestroy() override;
};

}  // namespace Nubra::Analytics
