#pragma once
// The game's only analytics back-end: forwards business, ad, resource and progression events to the analytics
// service (here our local recorder, see game_analytics_recorder.h) and refuses custom events, user properties and
// screen visits with an error log. One instance wins the start-up and survives scene switches; a later one (a
// second scene carrying its own) destroys itself before subscribing.
#include <memory>

#include "engine/scene/object.h"
#include "game/analytics/analytics_base.h"
#include "game/analytics/game_analytics_recorder.h"

namespace Nubra::Analytics::Example {

class GameAnalyticsProxy : public AnalyticsBase {
 public:
  // The instance that won the start-up; reads empty once it is destroyed.
  static inline engine::Ref<GameAnalyticsProxy> gameAnalyticsProxy;

  // The recorder settings used by the next start of the service (default: GameAnalyticsSettings::FromEnvironment).
  static void SetSettings(GameAnalyticsSettings settings);
  static const GameAnalyticsSettings& Settings();
  static void ResetForTests();

  void Start() override;
  void OnDestroy() override;

  void Initialize() override;
  void CustomEvent(const std::string& eventName, const ParameterMap& parameters) override;
  void SetUserProperty(const std::string& propertyName, const std::string& propertyValue) override;
  void SetScreenVisit(const std::string& screenName, const std::string& screenClass) override;
  void MonetizationEvent(const std::string& currency, int32_t amount, const std::string& item_type,
                         const std::string& itemId, const std::string& cart_type, const ParameterMap& fields) override;
  void AdEvent(AdAction adAction, AdType adType, const std::string& adNetwork,
               const std::string& AD_PLACEMENT_OR_UNIT_ID, const ParameterMap& fields) override;
  void ResourceEvent(ResourceFlowType flowType, const std::string& currency, float amount, const std::string& itemType,
                     const std::string& itemId, const ParameterMap& fields) override;
  void ProgressionEvent(ProgressionStatus progressionStatus, const NullableText& progression01,
                        const NullableText& progression02, const NullableText& progression03, int32_t score,
                        const ParameterMap& fields) override;

  // The answers of the platform's tracking-authorization prompt: each starts the service, whatever the answer.
  void GameAnalyticsATTListenerNotDetermined() { StartService(); }
  void GameAnalyticsATTListenerRestricted() { StartService(); }
  void GameAnalyticsATTListenerDenied() { StartService(); }
  void GameAnalyticsATTListenerAuthorized() { StartService(); }

  // Made on first use; started by Initialize.
  GameAnalyticsRecorder& Recorder();

 private:
  void StartService();

  std::unique_ptr<GameAnalyticsRecorder> recorder_;
};

}  // namespace Nubra::Analytics::Example
