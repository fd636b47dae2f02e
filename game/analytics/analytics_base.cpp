#include "game/analytics/analytics_base.h"

#include "game/analytics/analytics_controller.h"

namespace Nubra::Analytics {

void AnalyticsBase::OnDestroy() {
  if (AnalyticsController::IsSubscribed(*this)) AnalyticsController::UnSubscribeAnalytics(*this);
}

// A back-end freed without OnDestroy (a world torn down in a test) must not leave handlers that point at it.
AnalyticsBase::~AnalyticsBase() { AnalyticsController::Forget(this); }

}  // namespace Nubra::Analytics
