#pragma once
// The static analytics front. Game code calls the named operations (ItemSpent, LevelStart, ...); each becomes one
// of seven primitive events, dispatched through SafeInvoke to every subscribed back-end in subscription order.
// With no back-end subscribed an event is dropped; nothing is queued. A failing back-end does not stop the
// others: the caller receives one AggregateError afterwards.
//
// At most one back-end per class is subscribed (the registry is keyed by the back-end's dynamic class).
#include <cstdint>
#include <optional>
#include <string>

#include "game/analytics/analytics_types.h"
#include "game/analytics/delegate_extensions.h"

namespace Nubra::Analytics {

class AnalyticsController {
 public:
  // ---- Subscription ----
  // A second back-end of a class already subscribed is ignored, with the log "<class> already subscribed !".
  static void SubscribeAnalytics(IAnalytics& analytics);
  // Removes this back-end. When it is not the subscribed one of its class, logs the error "There is no subscribed
  // analytics named <class>" and changes nothing (another instance of the class stays subscribed).
  static void UnSubscribeAnalytics(IAnalytics& analytics);
  static bool IsSubscribed(const IAnalytics& analytics);
  // Removes this back-end wherever it is registered, without a log; for destructors, where the dynamic class (the
  // registry's key) is no longer known.
  static void Forget(const IAnalytics* analytics);
  // Tests: forgets every back-end and handler.
  static void ResetForTests();

  // The trackers, one per primitive, holding the matching operation of every subscribed back-end.
  static inline Tracker<const std::string&, const ParameterMap&> CustomEventTrackers;
  static inline Tracker<const std::string&, const std::string&> UserPropertiesTracker;
  static inline Tracker<const std::string&, const std::string&> ScreenVisitTracker;
  static inline Tracker<const std::string&, int32_t, const std::string&, const std::string&, const std::string&,
                        const ParameterMap&>
      MonetizationEventTrackers;
  static inline Tracker<AdAction, AdType, const std::string&, const std::string&, const ParameterMap&> AdEventTrackers;
  static inline Tracker<ResourceFlowType, const std::string&, float, const std::string&, const std::string&,
                        const ParameterMap&>
      ResourceEventTrackers;
  static inline Tracker<ProgressionStatus, const NullableText&, const NullableText&, const NullableText&, int32_t,
                        const ParameterMap&>
      ProgressionEventTrackers;

  // ---- Primitive events ----
  static void CustomEvent(const std::string& eventName, const ParameterMap& parameters = {});
  static void SetUserProperty(const std::string& propertyName, const std::string& propertyValue);
  static void SetScreenVisit(const std::string& screenName, const std::string& screenClass);
  static void MonetizationEvent(const std::string& currency, int32_t amount, const std::string& item_type,
                                const std::string& item_id, const std::string& cart_type,
                                const ParameterMap& fields = {});
  static void AdEvent(AdAction adAction, AdType adType, const std::string& AdNetwork,
                      const std::string& AD_PLACEMENT_OR_UNIT_ID, const ParameterMap& fields = {});
  static void ResourceEvent(ResourceFlowType flowType, const std::string& currency, float amount,
                            const std::string& itemType, const std::string& itemId, const ParameterMap& fields = {});
  // An absent score reaches the back-ends as 0.
  static void ProgressionEvent(ProgressionStatus progressionStatus, const NullableText& progression01,
                               const NullableText& progression02, const NullableText& progression03,
                               std::optional<int32_t> score = std::nullopt, const ParameterMap& fields = {});

  // ---- Named events (those documented as sending nothing exist for callers and send nothing) ----
  static void ScreenVisit(const std::string& screen_name, const std::string& screen_part);
  static void CutSceneStarted() {}
  static void CuSceneSkipped() {}
  static void GameStart() {}
  static void GameOver() {}
  static void LevelStart(const NullableText& index, const NullableText& sub_world, const NullableText& world);
  static void LevelComplete(const NullableText& index, const NullableText& sub_world, const NullableText& world,
                            std::optional<int32_t> score = std::nullopt);
  static void LevelFail(const NullableText& index, const NullableText& sub_world, const NullableText& world);
  static void LevelQuit(const NullableText& index, const NullableText& sub_world, const NullableText& world);
  static void LevelSkip(const NullableText& index, const NullableText& sub_world, const NullableText& world);
  static void LevelUp() {}
  static void FirstInteraction(bool /*result*/) {}
  static void TutorialStart(const NullableText& tutorial_ID);
  static void TutorialComplete(const NullableText& tutorial_ID);
  static void TutorialSkip(const NullableText& tutorial_ID, const NullableText& tutorial_step);
  static void PushNotificationEnable() {}
  static void PushNotificationClick() {}
  static void AchievementUnlock() {}
  static void AchievementStep() {}
  static void SocialSharePlayer() {}
  static void SocialAcceptPlayer() {}
  static void StoreOpened() {}
  static void StoreItemClicked(const std::string& /*item*/) {}
  static void IAP_Transaction(const std::string& /*item*/) {}
  // Resource flows: money earned (Source) and spent (Sink).
  static void ItemAcquired(const std::string& item_type, const std::string& item_id, const std::string& currency,
                           float amount);
  static void ItemSpent(const std::string& item_type, const std::string& item_id, const std::string& currency,
                        float amount);
  static void DoubleRewardAdOffer(const std::string& ad_network, const std::string& ad_unit);
  static void DoubleRewardAd(const std::string& ad_network, const std::string& ad_unit);
  // These form the name "<source>_ad_click" / "<source>_ad_offer" and send nothing: no caller exists and no event
  // was ever defined for them.
  static void AdClick(const NullableText& source);
  static void AdOffer(const NullableText& source);
  static void AdStart() {}
  static void AdOpen() {}
  static void AdClose() {}
  static void AdComplete() {}
  static void AdSkip() {}
  static void AdFail() {}
  static void PostAdAction() {}
  // Custom event "<itemId> unlocked", no parameters.
  static void ItemUnlock(const std::string& itemId);
  // Custom event "<name> Upgraded Level <lvl> With Money" (or "With Ad"), no parameters.
  static void Upgrade(const std::string& name, int lvl, bool withMoney);
};

}  // namespace Nubra::Analytics
