/*
 * Checks each reported event, shapes it as a JSON line and holds it in memory until a batch is
 * appended to the file. The public methods for the four kinds validate their values and hand an
 * object to Add, which stamps it with time and session data and queues the text in pending_. Flush
 * empties that queue once it reaches batchSize, on request and in the destructor. Start must come
 * first, since it sets the session values that Add writes.
 */
#include "game/analytics/game_analytics_recorder.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace Nubra::Analytics::Example {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The longest id part the service takes (characters).
constexpr size_t kMaxPartLength = 64;

// An unset variable and an empty one give the same result.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Why a part of an event id would be refused, or empty when it is fine.
std::string PartProblem(std::string_view what, const std::string& part) {
  if (part.empty()) return fmt::format("{} is empty", what);
  if (part.size() > kMaxPartLength) return fmt::format("{} is longer than {} characters", what, kMaxPartLength);
  if (part.find(':') != std::string::npos) return fmt::format("{} \"{}\" contains ':'", what, part);
  return {};
}

// The service's own names of the ad enumerations.
const char* AdActionName(AdAction a) {
  // Undefined falls through to the empty text; AddAdEvent turns it away before asking for a name.
  switch (a) {
    case AdAction::Clicked: return "clicked";
    case AdAction::Show: return "show";
    case AdAction::FailedShow: return "failed_show";
    case AdAction::RewardReceived: return "reward_received";
    case AdAction::Request: return "request";
    case AdAction::Loaded: return "loaded";
    case AdAction::Undefined: break;
  }
  return "";
}

const char* AdTypeName(AdType t) {
  switch (t) {
    case AdType::Video: return "video";
    case AdType::RewardedVideo: return "rewarded_video";
    case AdType::Playable: return "playable";
    case AdType::Interstitial: return "interstitial";
    case AdType::OfferWall: return "offer_wall";
    case AdType::Banner: return "banner";
    case AdType::Undefined: break;
  }
  return "";
}

int64_t WallClockSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// True when the file exists and its last byte is not a newline (a write that failed half-way).
bool EndsMidLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure and 0 for an empty file; in neither case is there a last byte to
  // step back to.
  if (in.tellg() <= 0) return false;
  in.seekg(-1, std::ios::end);
  // Starting from a newline makes a failed read count as a complete line.
  char last = '\n';
  in.get(last);
  return last != '\n';
}

}  // namespace

GameAnalyticsSettings GameAnalyticsSettings::FromEnvironment() {
  GameAnalyticsSettings s;
  s.gameKey = Env("SHOPGAME_GA_GAME_KEY");
  s.secretKey = Env("SHOPGAME_GA_SECRET_KEY");
  // The default build stays in place when the variable is unset or empty.
  if (std::string build = Env("SHOPGAME_GA_BUILD"); !build.empty()) s.build = build;
  return s;
}

std::string GameAnalyticsSettings::DefaultPlatform() {
#if defined(__ANDROID__)
  return "android";
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
  return "ios";
#else
  return "mac_osx";
#endif
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

GameAnalyticsRecorder::GameAnalyticsRecorder(GameAnalyticsSettings settings) : settings_(std::move(settings)) {
  if (settings_.batchSize == 0) settings_.batchSize = 1;
  // The cap must stay below kMaxPending. With a batch size of 6000, Add would trim the queue to
  // 5000 each time and its size test would never trigger a write.
  if (settings_.batchSize > 1000) settings_.batchSize = 1000;
  if (settings_.rotateBytes == 0) settings_.rotateBytes = 1;
}

GameAnalyticsRecorder::~GameAnalyticsRecorder() {
  // An exception leaving a destructor would end the program, so it is caught here. A plain write
  // failure does not throw; Flush logs it itself.
  try {
    Flush();
  } catch (const std::exception& e) {
    engine::Log::Error("GameAnalytics: events lost at shutdown: {}", e.what());
  }
}

std::string GameAnalyticsRecorder::NewSessionId() {
  std::random_device device;
  // Two draws fill the upper and lower 32 bits of the seed.
  std::mt19937_64 gen((uint64_t(device()) << 32) ^ device());
  uint64_t hi = gen(), lo = gen();
  // Clears bits 12 to 15 and sets them to 4: low bits 0xABCD become 0x4BCD. The next line forces
  // the top two bits of lo to 10, so its first hex digit is 8, 9, a or b.
  hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC 4122 variant
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xFFFF, hi & 0xFFFF, lo >> 48,
                     lo & 0xFFFFFFFFFFFFull);
}

void GameAnalyticsRecorder::Start() {
  if (started_) return;
  started_ = true;
  sessionId_ = NewSessionId();
  auto& prefs = engine::Preferences::Instance();
  // A missing key reads as 0, so the first session gets number 1. The new number is stored at
  // once, so a session that records nothing still uses one up.
  sessionNum_ = prefs.GetInt64(kSessionNumKey, 0) + 1;
  prefs.SetInt64(kSessionNumKey, sessionNum_);
  engine::Log::Info("GameAnalytics started: session {} ({}), build {}, {}", sessionNum_, sessionId_, settings_.build,
                    settings_.gameKey.empty() ? "no game key configured" : "game key configured");
}

fs::path GameAnalyticsRecorder::Directory() const {
  return settings_.directory.empty() ? engine::DataDir::Get() : settings_.directory;
}
fs::path GameAnalyticsRecorder::File() const { return Directory() / kFileName; }
fs::path GameAnalyticsRecorder::RotatedFile() const { return Directory() / kRotatedFileName; }

void GameAnalyticsRecorder::Drop(std::string_view category, std::string_view reason) const {
  engine::Log::Warning("GameAnalytics: {} event dropped: {}", category, reason);
}

void GameAnalyticsRecorder::AddBusinessEvent(const std::string& currency, int32_t amount, const std::string& itemType,
                                             const std::string& itemId, const std::string& cartType,
                                             const ParameterMap& fields) {
  // The first problem in list order is the one logged. The cart type is stored without a check.
  for (auto problem :
       {PartProblem("currency", currency), PartProblem("item type", itemType), PartProblem("item id", itemId)})
    if (!problem.empty()) return Drop("business", problem);
  json e;
  e["category"] = "business";
  // Parts may not contain ':' because it is the separator here: "a:b" with "c" would read the same
  // as "a" with "b:c".
  e["event_id"] = itemType + ":" + itemId;
  e["amount"] = amount;
  e["currency"] = currency;
  e["cart_type"] = cartType;
  Add(std::move(e), fields);
}

void GameAnalyticsRecorder::AddAdEvent(AdAction action, AdType type, const std::string& adSdkName,
                                       const std::string& adPlacement, const ParameterMap& fields) {
  if (action == AdAction::Undefined) return Drop("ads", "ad action is Undefined");
  if (type == AdType::Undefined) return Drop("ads", "ad type is Undefined");
  // The placement has a field of its own and is not joined into an id, so a ':' is allowed in it.
  if (adPlacement.empty() || adPlacement.size() > kMaxPartLength)
    return Drop("ads", fmt::format("ad placement must have 1 to {} characters", kMaxPartLength));
  json e;
  e["category"] = "ads";
  e["ad_action"] = AdActionName(action);
  e["ad_type"] = AdTypeName(type);
  e["ad_sdk_name"] = adSdkName;
  e["ad_placement"] = adPlacement;
  Add(std::move(e), fields);
}

void GameAnalyticsRecorder::AddResourceEvent(ResourceFlowType flowType, const std::string& currency, float amount,
                                             const std::string& itemType, const std::string& itemId,
                                             const ParameterMap& fields) {
  if (flowType == ResourceFlowType::Undefined) return Drop("resource", "flow type is Undefined");
  for (auto problem :
       {PartProblem("currency", currency), PartProblem("item type", itemType), PartProblem("item id", itemId)})
    if (!problem.empty()) return Drop("resource", problem);
  // JSON has no form for NaN or infinity, and the library would write null as the amount.
  if (!std::isfinite(amount)) return Drop("resource", "amount is not a finite number");
  json e;
  e["category"] = "resource";
  // For example, a Source flow of "gems" with type "boost" and item "b1" gives
  // "Source:gems:boost:b1".
  e["event_id"] = fmt::format("{}:{}:{}:{}", ToString(flowType), currency, itemType, itemId);
  e["amount"] = amount;
  Add(std::move(e), fields);
}

void GameAnalyticsRecorder::AddProgressionEvent(ProgressionStatus status, const NullableText& progression01,
                                                const NullableText& progression02, const NullableText& progression03,
                                                int32_t score, const ParameterMap& fields) {
  if (status == ProgressionStatus::Undefined) return Drop("progression", "status is Undefined");
  // Absent and empty texts are treated alike from here on.
  auto given = [](const NullableText& t) { return t && !t->empty(); };
  if (!given(progression01)) return Drop("progression", "progression01 is empty");
  // The id skips parts that are not given, so a third part without a second would slide into the
  // second position and change its meaning.
  if (given(progression03) && !given(progression02))
    return Drop("progression", "progression03 is given without progression02");
  std::string id(ToString(status));
  // Counts positions only to name the argument in a warning. Start with "1", "jungle" and no third
  // part gives "Start:1:jungle".
  int part = 1;
  for (const NullableText* p : {&progression01, &progression02, &progression03}) {
    if (given(*p)) {
      if (auto problem = PartProblem(fmt::format("progression0{}", part), **p); !problem.empty())
        return Drop("progression", problem);
      id += ":" + **p;
    }
    ++part;
  }
  json e;
  e["category"] = "progression";
  e["event_id"] = id;
  e["score"] = score;
  Add(std::move(e), fields);
}

void GameAnalyticsRecorder::Add(json event, const ParameterMap& fields) {
  // Callers must have set the category, since get would throw on a missing one.
  if (!started_) return Drop(event["category"].get<std::string>(), "the analytics session has not started");
  event["client_ts"] = WallClockSeconds();
  event["session_id"] = sessionId_;
  event["session_num"] = sessionNum_;
  event["build"] = settings_.build;
  event["platform"] = settings_.platform;
  // A null or empty map leaves the key out altogether.
  if (fields.is_object() && !fields.empty()) event["custom_fields"] = fields;
  // One line per event: dump() escapes newlines; bad UTF-8 in a text is replaced rather than thrown.
  pending_.push_back(event.dump(-1, ' ', false, json::error_handler_t::replace));
  // Reached only after failed writes, because batchSize is at most 1000. The newest line is
  // already in the queue, so 5001 lines become 5000 and the oldest one goes.
  if (pending_.size() > kMaxPending) {
    pending_.erase(pending_.begin());
    engine::Log::Warning("GameAnalytics: more than {} events wait to be written; the oldest was dropped", kMaxPending);
  }
  // After a failed write the queue stays at or above the limit, so the next event tries again:
  // with a batch of 20, a failure at the 20th is retried at the 21st.
  if (pending_.size() >= settings_.batchSize) Flush();
}

void GameAnalyticsRecorder::Flush() {
  if (pending_.empty()) return;
  const fs::path file = File();
  std::string batch;
  if (EndsMidLine(file)) batch += '\n';  // keep every line whole after an earlier write that failed half-way
  for (const std::string& line : pending_) batch += line + '\n';

  std::error_code ec;
  const uint64_t size = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
  // On an error file_size returns a huge value, so ec is tested first, and the batch is then
  // appended without rotation. An empty file is not rotated, so a batch larger than the limit is
  // still written. With the default limit of 1048576, a size of 1048000 and a batch of 600 bytes
  // make 1048600, and the file rotates.
  if (!ec && size > 0 && size + batch.size() > settings_.rotateBytes) {
    // After a successful rename the batch opens a new file, so the newline meant to close a broken
    // line is removed. If the rename fails, the batch goes to the old file, past the limit.
    fs::rename(file, RotatedFile(), ec);
    if (ec)
      engine::Log::Warning("GameAnalytics: cannot rotate {}: {}", file.string(), ec.message());
    else if (batch.front() == '\n')
      batch.erase(0, 1);
  }

  // The result is not checked, because a missing directory shows up as a failed open below.
  fs::create_directories(file.parent_path(), ec);
  // Binary mode keeps '\n' as one byte on every platform, so the size computed above matches what
  // is written.
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (out) out.write(batch.data(), std::streamsize(batch.size()));
  // Buffered data may fail only when it is pushed out, so this must happen before the check that
  // decides whether the lines can be forgotten.
  if (out) out.flush();
  if (!out) {
    engine::Log::Warning("GameAnalytics: cannot write {}: {}; {} events kept for the next try", file.string(),
                         std::strerror(errno), pending_.size());
    return;
  }
  // Reached only when the stream reported no error; until then the queue holds the only complete
  // copy of the lines.
  pending_.clear();
}

}  // namespace Nubra::Analytics::Example
