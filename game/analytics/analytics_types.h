#pragma once
// The analytics vocabulary: the enumerations that reach the service unchanged, parameter maps, and the contract
// of a back-end (IAnalytics).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Nubra::Analytics {

enum class AdAction {
  Undefined = 0,
  Clicked = 1,
  Show = 2,
  FailedShow = 3,
  RewardReceived = 4,
  Request = 5,
  Loaded = 6
};
enum class AdType {
  Undefined = 0,
  Video = 1,
  RewardedVideo = 2,
  Playable = 3,
  Interstitial = 4,
  OfferWall = 5,
  Banner = 6
};
enum class ResourceFlowType { Undefined = 0, Source = 1, Sink = 2 };
enum class ProgressionStatus { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };

// Member names, as written in logs.
std::string_view ToString(AdAction value);
std::string_view ToString(AdType value);
std::string_view ToString(ResourceFlowType value);
std::string_view ToString(ProgressionStatus value);

// Text keys to values of any kind, in insertion order. A null value is an absent map (or an absent entry value).
using ParameterMap = nlohmann::ordered_json;
// A text that may be absent (nullopt), as distinct from empty.
using NullableText = std::optional<std::string>;

// A back-end: receives every primitive event while it is subscribed to AnalyticsController.
class IAnalytics {
 public:
  virtual ~IAnalytics() = default;

  virtual void Initialize() = 0;
  virtual void CustomEvent(const std::string& eventName, const ParameterMap& parameters) = 0;
  virtual void SetUserProperty(const std::string& propertyName, const std::string& propertyValue) = 0;
  virtual void SetScreenVisit(const std::string& screenName, const std::string& screenClass) = 0;
  virtual void MonetizationEvent(const std::string& currency, int32_t amount, const std::string& item_type,
                                 const std::string& itemId, const std::string& cart_type,
                                 const ParameterMap& fields) = 0;
  virtual void AdEvent(AdAction adAction, AdType adType, const std::string& adNetwork,
                       const std::string& AD_PLACEMENT_OR_UNIT_ID, const ParameterMap& fields) = 0;
  virtual void ResourceEvent(ResourceFlowType flowType, const std::string& currency, float amount,
                             const std::string& itemType, const std::string& itemId, const ParameterMap& fields) = 0;
  virtual void ProgressionEvent(ProgressionStatus progressionStatus, const NullableText& progression01,
                                const NullableText& progression02, const NullableText& progression03, int32_t score,
                                const ParameterMap& fields) = 0;
};

}  // namespace Nubra::Analytics
