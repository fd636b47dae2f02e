/*
 * Connects the analytics dispatcher to a recorder owned by this component. Start lets one instance
 * through, opens the recorder's session and then subscribes; from there events come in through the
 * overridden methods and go on to Recorder(), or end in an error log when the kind is not
 * supported. The settings live in a static slot shared by all instances and are read when the
 * recorder is made.
 */
#include "game/analytics/game_analytics_proxy.h"

#include <optional>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/analytics/analytics_controller.h"

namespace Nubra::Analytics::Example {
namespace {
std::optional<GameAnalyticsSettings>& SettingsSlot() {
  static std::optional<GameAnalyticsSettings> settings;
  return settings;
}
}  // namespace

void GameAnalyticsProxy::SetSettings(GameAnalyticsSettings settings) { SettingsSlot() = std::move(settings); }

// The environment is read at the first call only, unless SetSettings filled the slot earlier. The
// reference points into the slot, so it must not be kept across ResetForTests.
const GameAnalyticsSettings& GameAnalyticsProxy::Settings() {
  auto& slot = SettingsSlot();
  if (!slot) slot = GameAnalyticsSettings::FromEnvironment();
  return *slot;
}

void GameAnalyticsProxy::ResetForTests() {
  gameAnalyticsProxy.Reset();
  SettingsSlot().reset();
}

void GameAnalyticsProxy::Start() {
  // Without the return, a second instance would go on to take the winner's place and subscribe as
  // well, although its object is already marked for destruction.
  if (GameAnalyticsProxy* winner = gameAnalyticsProxy.Get(); winner != nullptr && winner != this) {
    world().Destroy(&gameObject());
    return;
  }
  gameAnalyticsProxy = this;
  // The session opens before the subscription because the recorder drops events that reach it
  // before its start.
  Initialize();
  AnalyticsController::SubscribeAnalytics(*this);
  world().DontDestroyOnLoad(&gameObject());
}

// The recorder is null in an instance that never used it, such as one that lost the start-up.
void GameAnalyticsProxy::OnDestroy() {
  if (recorder_) recorder_->Flush();  // quitting: nothing recorded may stay behind in memory
  AnalyticsBase::OnDestroy();
}

// The recorder gets its own copy of the settings, so a SetSettings call after this point does not
// change it.
GameAnalyticsRecorder& GameAnalyticsProxy::Recorder() {
  if (!recorder_) recorder_ = std::make_unique<GameAnalyticsRecorder>(Settings());
  return *recorder_;
}

// No platform we ship on has a tracking-authorization prompt, so the service starts at once.
void GameAnalyticsProxy::Initialize() { StartService(); }

void GameAnalyticsProxy::StartService() { Recorder().Start(); }

// Refusing with a log line instead of an exception means SafeInvoke does not count the call as a
// failed handler.
void GameAnalyticsProxy::CustomEvent(const std::string&, const ParameterMap&) {
  engine::Log::Error("GameAnalytics Does not support Custom Events)");
}

void GameAnalyticsProxy::SetUserProperty(const std::string&, const std::string&) {
  engine::Log::Error("GameAnalytics Does not support Set User Property");
}

void GameAnalyticsProxy::SetScreenVisit(const std::string&, const std::string&) {
  engine::Log::Error("GameAnalytics Does not support Set Screen Visit");
}

void GameAnalyticsProxy::MonetizationEvent(const std::string& currency, int32_t amount, const std::string& item_type,
                                           const std::string& itemId, const std::string& cart_type,
                                           const ParameterMap& fields) {
  // Logged before the recorder checks the values, so this line alone does not prove that the event
  // was kept.
  engine::Log::Info("GameAnalytics MonetizationEvent");
  Recorder().AddBusinessEvent(currency, amount, item_type, itemId, cart_type, fields);
}

void GameAnalyticsProxy::AdEvent(AdAction adAction, AdType adType, const std::string& adNetwork,
                                 const std::string& AD_PLACEMENT_OR_UNIT_ID, const ParameterMap& fields) {
  engine::Log::Info("GameAnalytics AdEvent {}", ToString(adAction));
  Recorder().AddAdEvent(adAction, adType, adNetwork, AD_PLACEMENT_OR_UNIT_ID, fields);
}

void GameAnalyticsProxy::ResourceEvent(ResourceFlowType flowType, const std::string& currency, float amount,
                                       const std::string& itemType, const std::string& itemId,
                                       const ParameterMap& fields) {
  engine::Log::Info("GameAnalytics ResourceEvent");
  Recorder().AddResourceEvent(flowType, currency, amount, itemType, itemId, fields);
}

void GameAnalyticsProxy::ProgressionEvent(ProgressionStatus progressionStatus, const NullableText& progression01,
                                          const NullableText& progression02, const NullableText& progression03,
                                          int32_t score, const ParameterMap& fields) {
  engine::Log::Info("GameAnalytics ProgressionEvent");
  Recorder().AddProgressionEvent(progressionStatus, progression01, progression02, progression03, score, fields);
}

}  // namespace Nubra::Analytics::Example
