#pragma once
// Our local stand-in for the analytics service's SDK: every event the adapter forwards (business, ad, resource,
// progression) is kept in the service's own event shape and appended as one JSON line to analytics.jsonl in the
// data directory. Lines are written in batches (every `batchSize` events), on Flush and when the recorder goes
// away (quit); before a write that would take the file past `rotateBytes`, the file becomes analytics.1.jsonl
// (replacing the previous one), so the two files hold at most about twice that.
//
// An event the service would refuse (an undefined kind, an empty or over-long id part, a ':' inside a part of the
// event id) is dropped with a warning, as the SDK does. A failed write is logged and retried with the next one.
// The game key and secret, when set, are only held: they never reach a line or the log.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/analytics/analytics_types.h"

namespace Nubra::Analytics::Example {

struct GameAnalyticsSettings {
  std::string gameKey;  // the service's keys; empty until configured
  std::string secretKey;
  std::string build = "0.1.0";  // the game's build, as the service reports it
  std::string platform = DefaultPlatform();
  size_t batchSize = 20;               // events per write, 1..1000
  uint64_t rotateBytes = 1024 * 1024;  // bytes; the file is rotated before it would pass this, >= 1
  std::filesystem::path directory;     // where the files go; empty: the data directory

  // Keys and build from the environment (SHOPGAME_GA_GAME_KEY, SHOPGAME_GA_SECRET_KEY, SHOPGAME_GA_BUILD), the
  // rest as above.
  static GameAnalyticsSettings FromEnvironment();
  static std::string DefaultPlatform();  // "android", "ios", "linux", "windows", "mac_osx"
};

class GameAnalyticsRecorder {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";
  static constexpr const char* kRotatedFileName = "analytics.1.jsonl";
  // Preference key holding the number of sessions started on this device.
  static constexpr const char* kSessionNumKey = "ga_session_num";
  // Lines kept in memory while the file cannot be written; beyond this the oldest are dropped.
  static constexpr size_t kMaxPending = 5000;

  explicit GameAnalyticsRecorder(GameAnalyticsSettings settings = {});
  ~GameAnalyticsRecorder();  // flushes
  GameAnalyticsRecorder(const GameAnalyticsRecorder&) = delete;
  GameAnalyticsRecorder& operator=(const GameAnalyticsRecorder&) = delete;

  // Starts a session: a new random session id and the next session number. A second call does nothing. Events
  // before the start are dropped with a warning.
  void Start();
  bool IsStarted() const { return started_; }

  void AddBusinessEvent(const std::string& currency, int32_t amount, const std::string& itemType,
                        const std::string& itemId, const std::string& cartType, const ParameterMap& fields);
  void AddAdEvent(AdAction action, AdType type, const std::string& adSdkName, const std::string& adPlacement,
                  const ParameterMap& fields);
  void AddResourceEvent(ResourceFlowType flowType, const std::string& currency, float amount,
                        const std::string& itemType, const std::string& itemId, const ParameterMap& fields);
  void AddProgressionEvent(ProgressionStatus status, const NullableText& progression01,
                           const NullableText& progression02, const NullableText& progression03, int32_t score,
                           const ParameterMap& fields);

  // Writes the pending lines now.
  void Flush();
  size_t Pending() const { return pending_.size(); }

  const std::string& SessionId() const { return sessionId_; }
  int64_t SessionNum() const { return sessionNum_; }
  std::filesystem::path File() const;
  std::filesystem::path RotatedFile() const;

  // A random RFC 4122 version-4 identifier ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx") from std::random_device, not
  // from the game's seeded generator: session ids must differ between runs with the same --seed, and drawing them
  // must not shift the game's own random sequence.
  static std::string NewSessionId();

 private:
  void Add(nlohmann::ordered_json event, const ParameterMap& fields);
  void Drop(std::string_view category, std::string_view reason) const;
  std::filesystem::path Directory() const;

  GameAnalyticsSettings settings_;
  bool started_ = false;
  std::string sessionId_;
  int64_t sessionNum_ = 0;
  std::vector<std::string> pending_;
};

}  // namespace Nubra::Analytics::Example
