/*
 * Sends fixed sample values through the static calls of AnalyticsController, so that each path can
 * be triggered by hand. The methods keep no state of their own, and the resource event has an
 * empty body in the class.
 */
#include "game/analytics/analytics_sample.h"

#include "game/analytics/analytics_controller.h"

namespace Nubra::Analytics::Example {

void AnalyticsTest::SendSampleEvent() { AnalyticsController::CustomEvent("test_event"); }

void AnalyticsTest::SendSampleProperty() { AnalyticsController::SetUserProperty("test_prop", "test_prop_val"); }

void AnalyticsTest::SetScreenVisit() { AnalyticsController::SetScreenVisit("test_screen_name", "test_screen_class"); }

void AnalyticsTest::SendSampleMonetizationEvent() {
  AnalyticsController::MonetizationEvent("USD", 1, "gold_pack", "123", "special_offer");
}

void AnalyticsTest::SendSampleAdEvent() {
  AnalyticsController::DoubleRewardAd("admob", "asaxsa");
  AnalyticsController::DoubleRewardAdOffer("admob", "asaxsa");
}

// All three calls name the same level; nullopt marks the third part as absent, and only the
// completion passes a number, 12.
void AnalyticsTest::SendSampleProgressionEvent() {
  AnalyticsController::LevelStart("1", "jungle", std::nullopt);
  AnalyticsController::LevelComplete("1", "jungle", std::nullopt, 12);
  AnalyticsController::LevelFail("1", "jungle", std::nullopt);
}

}  // namespace Nubra::Analytics::Example
