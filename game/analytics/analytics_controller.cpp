/*
 * Keeps the registry of analytics back-ends and passes game events on to them. Subscribing writes
 * to two places, a map from dynamic class to instance and seven trackers of handlers, and Forget
 * clears an instance from both; raising an event reads only the trackers. Named events such as
 * LevelStart or ItemSpent rearrange their arguments and call one primitive, which hands them to
 * its own tracker. The state is static and shared by the whole program, so a back-end must be
 * subscribed before an event is raised in order to receive it. The ToString overloads turn the
 * event enums into text.
 */
#include "game/analytics/analytics_controller.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <typeindex>

#include "engine/core/diagnostics.h"
#include "engine/core/log.h"

namespace Nubra::Analytics {
namespace {

// The subscribed back-end of each class.
std::map<std::type_index, IAnalytics*>& Services() {
  // Built on the first call, so a subscription made during static initialisation still finds a
  // constructed map.
  static std::map<std::type_index, IAnalytics*> services;
  return services;
}

// An absent text becomes an explicit null value, so the key stays in the map and differs from an
// empty string.
ParameterMap Value(const NullableText& text) { return text ? ParameterMap(*text) : ParameterMap(nullptr); }

}  // namespace

std::string_view ToString(AdAction value) {
  switch (value) {
    case AdAction::Undefined: return "Undefined";
    case AdAction::Clicked: return "Clicked";
    case AdAction::Show: return "Show";
    case AdAction::FailedShow: return "FailedShow";
    case AdAction::RewardReceived: return "RewardReceived";
    case AdAction::Request: return "Request";
    case AdAction::Loaded: return "Loaded";
  }
  // Reached only by a value outside the enumerators, for instance one cast from an integer.
  // Leaving out a default case lets compilers warn when a new enumerator is not handled.
  return "Undefined";
}

std::string_view ToString(AdType value) {
  switch (value) {
    case AdType::Undefined: return "Undefined";
    case AdType::Video: return "Video";
    case AdType::RewardedVideo: return "RewardedVideo";
    case AdType::Playable: return "Playable";
    case AdType::Interstitial: return "Interstitial";
    case AdType::OfferWall: return "OfferWall";
    case AdType::Banner: return "Banner";
  }
  return "Undefined";
}

std::string_view ToString(ResourceFlowType value) {
  switch (value) {
    case ResourceFlowType::Undefined: return "Undefined";
    case ResourceFlowType::Source: return "Source";
    case ResourceFlowType::Sink: return "Sink";
  }
  return "Undefined";
}

std::string_view ToString(ProgressionStatus value) {
  switch (value) {
    case ProgressionStatus::Undefined: return "Undefined";
    case ProgressionStatus::Start: return "Start";
    case ProgressionStatus::Complete: return "Complete";
    case ProgressionStatus::Fail: return "Fail";
  }
  return "Undefined";
}

void AnalyticsController::SubscribeAnalytics(IAnalytics& analytics) {
  // typeid on a reference to a polymorphic object gives the class of the actual instance, so two
  // different back-ends get different keys although both arrive as IAnalytics.
  const std::type_index type(typeid(analytics));
  auto& services = Services();
  if (services.count(type)) {
    engine::Log::Info("{} already subscribed !", engine::TypeName(typeid(analytics)));
    return;
  }
  services.emplace(type, &analytics);
  // The handlers capture this raw pointer and do not keep the back-end alive, so it must be
  // forgotten before it is freed. The same pointer is the owner key under which Forget later
  // removes the handlers.
  IAnalytics* a = &analytics;
  CustomEventTrackers.Add(a, [a](const std::string& name, const ParameterMap& p) { a->CustomEvent(name, p); });
  UserPropertiesTracker.Add(a, [a](const std::string& n, const std::string& v) { a->SetUserProperty(n, v); });
  ScreenVisitTracker.Add(a, [a](const std::string& n, const std::string& c) { a->SetScreenVisit(n, c); });
  MonetizationEventTrackers.Add(a, [a](const std::string& currency, int32_t amount, const std::string& type,
                                       const std::string& id, const std::string& cart, const ParameterMap& fields) {
    a->MonetizationEvent(currency, amount, type, id, cart, fields);
  });
  AdEventTrackers.Add(a, [a](AdAction action, AdType adType, const std::string& network, const std::string& placement,
                             const ParameterMap& fields) { a->AdEvent(action, adType, network, placement, fields); });
  ResourceEventTrackers.Add(a, [a](ResourceFlowType flow, const std::string& currency, float amount,
                                   const std::string& type, const std::string& id, const ParameterMap& fields) {
    a->ResourceEvent(flow, currency, amount, type, id, fields);
  });
  // The score is a plain integer here because ProgressionEvent has already replaced an absent one.
  ProgressionEventTrackers.Add(
      a, [a](ProgressionStatus status, const NullableText& p1, const NullableText& p2, const NullableText& p3,
             int32_t score, const ParameterMap& fields) { a->ProgressionEvent(status, p1, p2, p3, score, fields); });
}

void AnalyticsController::UnSubscribeAnalytics(IAnalytics& analytics) {
  auto& services = Services();
  auto it = services.find(std::type_index(typeid(analytics)));
  // Only the subscribed instance may take its class's registration away: a second instance that was refused at
  // subscription must not unregister the first, whose handlers would then stay behind without a registration.
  if (it == services.end() || it->second != &analytics) {
    engine::Log::Error("There is no subscribed analytics named {}", engine::TypeName(typeid(analytics)));
    return;
  }
  // The check above has proved that this instance is the registered one, so Forget will find it
  // and drop both its handlers and its map entry.
  Forget(&analytics);
}

// Compares addresses instead of looking up the class, so a second instance that was refused at
// subscription gives false. AnalyticsBase::OnDestroy relies on this to avoid the error that
// UnSubscribeAnalytics would log.
bool AnalyticsController::IsSubscribed(const IAnalytics& analytics) {
  for (auto& [type, subscribed] : Services())
    if (subscribed == &analytics) return true;
  return false;
}

// Searches by address because typeid inside a base destructor names the base, not the class used
// as key. An unregistered pointer matches nothing and leaves everything as it was, so calling this
// again after OnDestroy has unsubscribed is harmless.
void AnalyticsController::Forget(const IAnalytics* analytics) {
  auto& services = Services();
  for (auto it = services.begin(); it != services.end(); ++it) {
    if (it->second != analytics) continue;
    // Taken from the IAnalytics pointer, the same one SubscribeAnalytics used as key. With
    // multiple inheritance the address of the complete object can differ, and would then match no
    // handler.
    const void* a = analytics;
    // These removals mirror the Add calls in SubscribeAnalytics. A new tracker needs a line there,
    // here and in ResetForTests, or its handler would outlive the back-end.
    CustomEventTrackers.Remove(a);
    UserPropertiesTracker.Remove(a);
    ScreenVisitTracker.Remove(a);
    MonetizationEventTrackers.Remove(a);
    AdEventTrackers.Remove(a);
    ResourceEventTrackers.Remove(a);
    ProgressionEventTrackers.Remove(a);
    services.erase(it);
    // Erasing invalidates the iterator, so the loop must end here. An instance has one dynamic
    // class and therefore at most one entry.
    return;
  }
}

// Clears registrations without touching the back-ends themselves. One destroyed afterwards finds
// itself unsubscribed and logs no error.
void AnalyticsController::ResetForTests() {
  Services().clear();
  CustomEventTrackers.Clear();
  UserPropertiesTracker.Clear();
  ScreenVisitTracker.Clear();
  MonetizationEventTrackers.Clear();
  AdEventTrackers.Clear();
  ResourceEventTrackers.Clear();
  ProgressionEventTrackers.Clear();
}

// ---- Primitives ----

void AnalyticsController::CustomEvent(const std::string& eventName, const ParameterMap& parameters) {
  if (!CustomEventTrackers.Empty()) DelegateExtensions::SafeInvoke(CustomEventTrackers, eventName, parameters);
}

void AnalyticsController::SetUserProperty(const std::string& propertyName, const std::string& propertyValue) {
  if (!UserPropertiesTracker.Empty())
    DelegateExtensions::SafeInvoke(UserPropertiesTracker, propertyName, propertyValue);
}

void AnalyticsController::SetScreenVisit(const std::string& screenName, const std::string& screenClass) {
  if (!ScreenVisitTracker.Empty()) DelegateExtensions::SafeInvoke(ScreenVisitTracker, screenName, screenClass);
}

void AnalyticsController::MonetizationEvent(const std::string& currency, int32_t amount, const std::string& item_type,
                                            const std::string& item_id, const std::string& cart_type,
                                            const ParameterMap& fields) {
  // Type, id and cart are adjacent strings matched by position alone, so the compiler would not
  // notice if two were swapped.
  if (!MonetizationEventTrackers.Empty())
    DelegateExtensions::SafeInvoke(MonetizationEventTrackers, currency, amount, item_type, item_id, cart_type, fields);
}

void AnalyticsController::AdEvent(AdAction adAction, AdType adType, const std::string& AdNetwork,
                                  const std::string& AD_PLACEMENT_OR_UNIT_ID, const ParameterMap& fields) {
  if (!AdEventTrackers.Empty())
    DelegateExtensions::SafeInvoke(AdEventTrackers, adAction, adType, AdNetwork, AD_PLACEMENT_OR_UNIT_ID, fields);
}

void AnalyticsController::ResourceEvent(ResourceFlowType flowType, const std::string& currency, float amount,
                                        const std::string& itemType, const std::string& itemId,
                                        const ParameterMap& fields) {
  if (!ResourceEventTrackers.Empty())
    DelegateExtensions::SafeInvoke(ResourceEventTrackers, flowType, currency, amount, itemType, itemId, fields);
}

void AnalyticsController::ProgressionEvent(ProgressionStatus progressionStatus, const NullableText& progression01,
                                           const NullableText& progression02, const NullableText& progression03,
                                           std::optional<int32_t> score, const ParameterMap& fields) {
  // Back-ends cannot tell an absent score from a real score of 0.
  if (!ProgressionEventTrackers.Empty())
    DelegateExtensions::SafeInvoke(ProgressionEventTrackers, progressionStatus, progression01, progression02,
                                   progression03, score.value_or(0), fields);
}

// ---- Named events ----

void AnalyticsController::ScreenVisit(const std::string& screen_name, const std::string& screen_part) {
  SetScreenVisit(screen_name, screen_part);
}

void AnalyticsController::LevelStart(const NullableText& index, const NullableText& sub_world,
                                     const NullableText& world) {
  // The level index fills the first progression slot and the world the last: index "3", sub-world
  // "b", world "a" arrives as Start, "3", "b", "a" with score 0.
  ProgressionEvent(ProgressionStatus::Start, index, sub_world, world);
}

void AnalyticsController::LevelComplete(const NullableText& index, const NullableText& sub_world,
                                        const NullableText& world, std::optional<int32_t> score) {
  // The one named event that forwards a score.
  ProgressionEvent(ProgressionStatus::Complete, index, sub_world, world, score);
}

void AnalyticsController::LevelFail(const NullableText& index, const NullableText& sub_world,
                                    const NullableText& world) {
  ProgressionEvent(ProgressionStatus::Fail, index, sub_world, world);
}

// ProgressionStatus has no value for quitting, so this travels as a custom event. Index "3"
// without a sub-world in world "a" gives world "a", sub_world null and level "3".
void AnalyticsController::LevelQuit(const NullableText& index, const NullableText& sub_world,
                                    const NullableText& world) {
  ParameterMap p = ParameterMap::object();
  p["world"] = Value(world);
  p["sub_world"] = Value(sub_world);
  p["level"] = Value(index);
  CustomEvent("level_quit", p);
}

void AnalyticsController::LevelSkip(const NullableText& index, const NullableText& sub_world,
                                    const NullableText& world) {
  ParameterMap p = ParameterMap::object();
  p["world"] = Value(world);
  p["sub_world"] = Value(sub_world);
  p["level"] = Value(index);
  CustomEvent("level_skip", p);
}

void AnalyticsController::TutorialStart(const NullableText& tutorial_ID) {
  // The tutorial ID takes the slot that LevelStart uses for the level index, with the other two
  // absent. Back-ends therefore receive tutorials and levels through the same operation.
  ProgressionEvent(ProgressionStatus::Start, tutorial_ID, std::nullopt, std::nullopt);
}

void AnalyticsController::TutorialComplete(const NullableText& tutorial_ID) {
  ProgressionEvent(ProgressionStatus::Complete, tutorial_ID, std::nullopt, std::nullopt);
}

// Sent as a custom event like LevelSkip, with both keys present even when a text is absent.
void AnalyticsController::TutorialSkip(const NullableText& tutorial_ID, const NullableText& tutorial_step) {
  ParameterMap p = ParameterMap::object();
  p["tutorial_ID"] = Value(tutorial_ID);
  p["tutorial_step"] = Value(tutorial_step);
  CustomEvent("tutorial_skip", p);
}

void AnalyticsController::ItemAcquired(const std::string& item_type, const std::string& item_id,
                                       const std::string& currency, float amount) {
  // The argument order changes here: callers give type, id, currency, amount, while the primitive
  // takes currency and amount first.
  ResourceEvent(ResourceFlowType::Source, currency, amount, item_type, item_id);
}

void AnalyticsController::ItemSpent(const std::string& item_type, const std::string& item_id,
                                    const std::string& currency, float amount) {
  // The amount is passed on unchanged; only the Sink flow type marks it as spending. Spending 5 of
  // "c" on type "t", id "i" arrives as Sink, "c", 5, "t", "i".
  ResourceEvent(ResourceFlowType::Sink, currency, amount, item_type, item_id);
}

void AnalyticsController::DoubleRewardAdOffer(const std::string& ad_network, const std::string& ad_unit) {
  // An offer is reported as Show, and DoubleRewardAd reports RewardReceived for the same ad type,
  // so the action alone separates the two.
  AdEvent(AdAction::Show, AdType::RewardedVideo, ad_network, ad_unit);
}

void AnalyticsController::DoubleRewardAd(const std::string& ad_network, const std::string& ad_unit) {
  AdEvent(AdAction::RewardReceived, AdType::RewardedVideo, ad_network, ad_unit);
}

void AnalyticsController::AdClick(const NullableText& source) {
  if (!source || source->empty()) return;
  [[maybe_unused]] const std::string eventName = *source + "_" + "ad_click";  // passed nowhere
}

void AnalyticsController::AdOffer(const NullableText& source) {
  if (!source || source->empty()) return;
  [[maybe_unused]] const std::string eventName = *source + "_" + "ad_offer";  // passed nowhere
}

// The id is part of the event name, so each different item produces its own event.
void AnalyticsController::ItemUnlock(const std::string& itemId) { CustomEvent(itemId + " unlocked"); }

void AnalyticsController::Upgrade(const std::string& name, int lvl, bool withMoney) {
  // The suffixes carry their own leading space. Name "Speed", level 3 and withMoney false give
  // "Speed Upgraded Level 3 With Ad", so every level and payment kind is a separate event name.
  CustomEvent(name + " Upgraded Level " + std::to_string(lvl) + (withMoney ? " With Money" : " With Ad"));
}

}  // namespace Nubra::Analytics
