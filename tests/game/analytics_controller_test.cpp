// The analytics dispatcher: subscription by back-end class, the named operations and what each one sends, and
// the aggregate error of a dispatch in which back-ends fail.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/analytics/analytics_controller.h"

namespace {

using namespace Nubra::Analytics;

// An absent text gets a visible mark of its own, so an expected line can tell it from an empty
// string, which would leave nothing between the separators. TutorialStart("intro") therefore reads
// "intro|<absent>|<absent>".
std::string Text(const NullableText& t) { return t ? *t : "<absent>"; }
std::string Fields(const ParameterMap& p) { return p.is_null() ? "<none>" : p.dump(); }

// Writes every call it gets, as one line, to a shared journal.
class Journal : public IAnalytics {
 public:
  // The journal is held by reference and must outlive the back-end. The tag goes in front of each
  // line, so several back-ends can write to one journal and a test can check both who was called
  // and in which order.
  explicit Journal(std::vector<std::string>& out, std::string tag = "") : out_(out), tag_(std::move(tag)) {}
  void Initialize() override { Note("init"); }
  void CustomEvent(const std::string& name, const ParameterMap& p) override { Note("custom " + name + " " + Fields(p)); }
  void SetUserProperty(const std::string& n, const std::string& v) override { Note("property " + n + "=" + v); }
  void SetScreenVisit(const std::string& n, const std::string& c) override { Note("screen " + n + "|" + c); }
  void MonetizationEvent(const std::string& currency, int32_t amount, const std::string& type, const std::string& id,
                         const std::string& cart, const ParameterMap& f) override {
    Note("business " + currency + " " + std::to_string(amount) + " " + type + " " + id + " " + cart + " " + Fields(f));
  }
  void AdEvent(AdAction a, AdType t, const std::string& network, const std::string& placement,
               const ParameterMap& f) override {
    Note("ad " + std::string(ToString(a)) + " " + std::string(ToString(t)) + " " + network + " " + placement + " " +
         Fields(f));
  }
  void ResourceEvent(ResourceFlowType flow, const std::string& currency, float amount, const std::string& type,
                     const std::string& id, const ParameterMap& f) override {
    // The amount is cut to a whole number to keep the expected lines short: 100.0f prints as
    // "100", and 1.9f would print as "1". A test that depends on fractions can't use this line.
    Note("resource " + std::string(ToString(flow)) + " " + currency + " " + std::to_string(int(amount)) + " " + type +
         " " + id + " " + Fields(f));
  }
  void ProgressionEvent(ProgressionStatus s, const NullableText& p1, const NullableText& p2, const NullableText& p3,
                        int32_t score, const ParameterMap& f) override {
    Note("progression " + std::string(ToString(s)) + " " + Text(p1) + "|" + Text(p2) + "|" + Text(p3) + " " +
         std::to_string(score) + " " + Fields(f));
  }

 protected:
  // Each of the overrides above ends here, so a subclass can change what happens on every call by
  // overriding this one method.
  virtual void Note(const std::string& line) { out_.push_back(tag_ + line); }
  std::vector<std::string>& out_;
  std::string tag_;
};

// Behaves just like Journal but is a class of its own. Subscription admits one back-end per class,
// so a test that needs two working back-ends at once needs two types.
class OtherJournal : public Journal {
 public:
  using Journal::Journal;
};

// Notes the call, then fails.
class FailingJournal : public Journal {
 public:
  FailingJournal(std::vector<std::string>& out, std::string message) : Journal(out, "failing "), message_(message) {}

 protected:
  // The line is written before the throw, so the journal proves that the failing back-end was
  // reached. Since every event passes through Note, each of them fails with message_.
  void Note(const std::string& line) override {
    Journal::Note(line);
    throw std::runtime_error(message_);
  }
  std::string message_;
};
// A second failing type, needed for the same one-per-class rule. It shares the "failing " tag with
// its base, so only the message and the position in the journal tell the two apart.
class OtherFailingJournal : public FailingJournal {
 public:
  using FailingJournal::FailingJournal;
};

// The controller's state is static and outlasts a test body. Resetting it both before and after
// keeps the back-ends of one test, which are locals of its body, out of the next test's
// dispatches.
class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() { AnalyticsController::ResetForTests(); }
  ~Dispatcher() override { AnalyticsController::ResetForTests(); }
  // Lives in the fixture, so it outlasts the back-ends in the test body that hold a reference to
  // it.
  std::vector<std::string> journal;
};

// Covers both a named operation and a primitive called directly, because an empty subscription
// list must be harmless on either path.
TEST_F(Dispatcher, WithoutBackEndsEventsAreDropped) {
  EXPECT_NO_THROW(AnalyticsController::ItemSpent("upgrade", "Speed", "moneycurrency", 10));
  EXPECT_NO_THROW(AnalyticsController::CustomEvent("x"));
}

TEST_F(Dispatcher, EveryBackEndGetsEachEventInSubscriptionOrder) {
  Journal first(journal, "1 ");
  OtherJournal second(journal, "2 ");
  AnalyticsController::SubscribeAnalytics(first);
  AnalyticsController::SubscribeAnalytics(second);
  AnalyticsController::ItemAcquired("income", "ToyShop", "moneycurrency", 100);
  // A single call yields one line from each back-end, with equal content after the tags. Comparing
  // the whole vector checks order, content and the lack of extra lines together.
  EXPECT_EQ(journal, (std::vector<std::string>{"1 resource Source moneycurrency 100 income ToyShop <none>",
                                               "2 resource Source moneycurrency 100 income ToyShop <none>"}));
}

// Follows two instances of one class through refusal, a mistaken unsubscription, a proper one and
// a new subscription. The steps build on each other, so their order matters.
TEST_F(Dispatcher, OneBackEndPerClassAndOnlyTheSubscribedOneCanLeave) {
  Journal first(journal, "1 ");
  Journal twin(journal, "twin ");
  engine::LogCapture log;
  AnalyticsController::SubscribeAnalytics(first);
  AnalyticsController::SubscribeAnalytics(twin);
  // The message carries the full type name, including the anonymous namespace. Moving or renaming
  // Journal changes this text and the one expected below.
  EXPECT_TRUE(log.Contains("(anonymous namespace)::Journal already subscribed !", engine::LogLevel::Info));
  // A back-end is listed separately for each kind of event, so a refusal has to hold in each list.
  // A count of 2 here would mean that twin slipped in beside first.
  EXPECT_EQ(AnalyticsController::ResourceEventTrackers.Count(), 1u);
  EXPECT_EQ(AnalyticsController::ProgressionEventTrackers.Count(), 1u);

  // The refused twin leaving must not take the first one's registration with it.
  AnalyticsController::UnSubscribeAnalytics(twin);
  EXPECT_TRUE(log.Contains("There is no subscribed analytics named (anonymous namespace)::Journal",
                           engine::LogLevel::Error));
  EXPECT_TRUE(AnalyticsController::IsSubscribed(first));
  AnalyticsController::TutorialStart("intro");
  // Only the line tagged "1 " appears: first still receives events after twin's failed
  // unsubscription, and twin receives none.
  EXPECT_EQ(journal, (std::vector<std::string>{"1 progression Start intro|<absent>|<absent> 0 <none>"}));

  // The error caused by twin is dropped here, so the counts below start at 0 and measure only the
  // unsubscriptions of first.
  log.Clear();
  AnalyticsController::UnSubscribeAnalytics(first);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  EXPECT_TRUE(AnalyticsController::CustomEventTrackers.Empty());
  EXPECT_TRUE(AnalyticsController::AdEventTrackers.Empty());
  AnalyticsController::UnSubscribeAnalytics(first);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u) << "the second unsubscription is an error";

  // Free again: another instance of the class may subscribe now.
  AnalyticsController::SubscribeAnalytics(twin);
  EXPECT_TRUE(AnalyticsController::IsSubscribed(twin));
}

// Working and failing back-ends alternate, so one test covers a healthy back-end after a failure
// as well as a failure in last place.
TEST_F(Dispatcher, FailingBackEndsDoNotStopTheOthersAndTheCallerGetsOneAggregateError) {
  Journal ok(journal, "ok ");
  FailingJournal bad(journal, "first failure");
  OtherJournal ok2(journal, "ok2 ");
  OtherFailingJournal bad2(journal, "second failure");
  // All four are subscribed through IAnalytics references, yet each must count as its own class.
  // This works only if the controller looks at the dynamic type and not at the type of the
  // reference.
  for (IAnalytics* a : std::vector<IAnalytics*>{&ok, &bad, &ok2, &bad2}) AnalyticsController::SubscribeAnalytics(*a);

  // Written as try and catch because the content of the error is inspected, not just its type.
  // FAIL() covers the case in which the call returns normally.
  try {
    AnalyticsController::ItemSpent("inventory", "toy_cross_stand", "moneycurrency", 500);
    FAIL() << "no aggregate error";
  } catch (const AggregateError& e) {
    // The messages keep subscription order, and what() below puts the same two, each in
    // parentheses, after a fixed sentence.
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{"first failure", "second failure"}));
    EXPECT_EQ(e.InnerExceptions().size(), 2u);
    EXPECT_STREQ(e.what(), "One or more errors occurred. (first failure) (second failure)");
  }
  const std::string line = "resource Sink moneycurrency 500 inventory toy_cross_stand <none>";
  // All four lines are present, so the dispatch ran to its end before the aggregate error was
  // thrown.
  EXPECT_EQ(journal, (std::vector<std::string>{"ok " + line, "failing " + line, "ok2 " + line, "failing " + line}));
}

// One row of the table below: the call to make and the exact lines it must send. The name becomes
// part of the test name, so it must be unique and hold only letters, digits and underscores.
struct NamedCase {
  const char* name;
  std::function<void()> call;
  std::vector<std::string> sent;
};
// GoogleTest finds this by argument lookup and prints the case name in its reports, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }

class NamedEvents : public Dispatcher, public ::testing::WithParamInterface<NamedCase> {};

// The whole journal is compared, so an extra event fails the test as surely as a missing one, and
// an empty list in "sent" demands silence.
TEST_P(NamedEvents, SendTheirPrimitiveWithTheirArguments) {
  Journal backEnd(journal);
  AnalyticsController::SubscribeAnalytics(backEnd);
  GetParam().call();
  EXPECT_EQ(journal, GetParam().sent);
}

using AC = AnalyticsController;
// Each row ties a named operation to its primitive. LevelQuit("3", "forest", "earth") takes level,
// sub-world and world, but its fields come out as world, sub_world and level. An absent argument
// becomes null in a custom event and "<absent>" in a progression event. A level completed without
// a score sends 0. In Upgrade the flag picks the wording: false gives "With Ad", true gives "With
// Money".
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedEvents,
    ::testing::Values(
        NamedCase{"ScreenVisit", [] { AC::ScreenVisit("shop", "top"); }, {"screen shop|top"}},
        NamedCase{"LevelStart", [] { AC::LevelStart("1", "jungle", std::nullopt); },
                  {"progression Start 1|jungle|<absent> 0 <none>"}},
        NamedCase{"LevelCompleteWithoutScore", [] { AC::LevelComplete("1", "jungle", "earth"); },
                  {"progression Complete 1|jungle|earth 0 <none>"}},
        NamedCase{"LevelCompleteWithScore", [] { AC::LevelComplete("1", "jungle", "earth", 12); },
                  {"progression Complete 1|jungle|earth 12 <none>"}},
        NamedCase{"LevelFail", [] { AC::LevelFail("2", std::nullopt, std::nullopt); },
                  {"progression Fail 2|<absent>|<absent> 0 <none>"}},
        NamedCase{"LevelQuit", [] { AC::LevelQuit("3", "forest", "earth"); },
                  {R"(custom level_quit {"world":"earth","sub_world":"forest","level":"3"})"}},
        NamedCase{"LevelSkip", [] { AC::LevelSkip("3", std::nullopt, "earth"); },
                  {R"(custom level_skip {"world":"earth","sub_world":null,"level":"3"})"}},
        NamedCase{"TutorialStart", [] { AC::TutorialStart("intro"); },
                  {"progression Start intro|<absent>|<absent> 0 <none>"}},
        NamedCase{"TutorialComplete", [] { AC::TutorialComplete("intro"); },
                  {"progression Complete intro|<absent>|<absent> 0 <none>"}},
        NamedCase{"TutorialSkipWithAbsentStep", [] { AC::TutorialSkip("intro", std::nullopt); },
                  {R"(custom tutorial_skip {"tutorial_ID":"intro","tutorial_step":null})"}},
        NamedCase{"ItemAcquired", [] { AC::ItemAcquired("income", "ToyShop", "moneycurrency", 100); },
                  {"resource Source moneycurrency 100 income ToyShop <none>"}},
        NamedCase{"ItemSpent", [] { AC::ItemSpent("upgrade", "ManagerMoveSpeedLevel", "moneycurrency", 200); },
                  {"resource Sink moneycurrency 200 upgrade ManagerMoveSpeedLevel <none>"}},
        NamedCase{"DoubleRewardAdOffer", [] { AC::DoubleRewardAdOffer("admob", "unit7"); },
                  {"ad Show RewardedVideo admob unit7 <none>"}},
        NamedCase{"DoubleRewardAd", [] { AC::DoubleRewardAd("admob", "unit7"); },
                  {"ad RewardReceived RewardedVideo admob unit7 <none>"}},
        NamedCase{"ItemUnlock", [] { AC::ItemUnlock("toy_cross_stand"); }, {"custom toy_cross_stand unlocked <none>"}},
        NamedCase{"UpgradeWithAd", [] { AC::Upgrade("Speed", 3, false); }, {"custom Speed Upgraded Level 3 With Ad <none>"}},
        NamedCase{"UpgradeWithMoney", [] { AC::Upgrade("Capacity", 12, true); },
                  {"custom Capacity Upgraded Level 12 With Money <none>"}},
        NamedCase{"PrimitivesPassThrough",
                  [] {
                    // The double braces make an object with one key, which is why both expected
                    // lines show {"where":"shop"}.
                    ParameterMap f = {{"where", "shop"}};
                    AC::CustomEvent("opened", f);
                    AC::SetUserProperty("tier", "gold");
                    AC::MonetizationEvent("USD", 99, "pack", "p1", "offer", f);
                  },
                  {R"(custom opened {"where":"shop"})", "property tier=gold",
                   R"(business USD 99 pack p1 offer {"where":"shop"})"}},
        NamedCase{"TheSilentOnesSendNothing",
                  [] {
                    // The comma operator runs these calls from left to right in one statement.
                    // AdClick and AdOffer are also tried with an absent or an empty placement, to
                    // show that these send nothing either.
                    AC::CutSceneStarted(), AC::CuSceneSkipped(), AC::GameStart(), AC::GameOver(), AC::LevelUp();
                    AC::FirstInteraction(true), AC::PushNotificationEnable(), AC::PushNotificationClick();
                    AC::AchievementUnlock(), AC::AchievementStep(), AC::SocialSharePlayer(), AC::SocialAcceptPlayer();
                    AC::StoreOpened(), AC::StoreItemClicked("x"), AC::IAP_Transaction("x");
                    AC::AdClick("menu"), AC::AdOffer("menu"), AC::AdClick(std::nullopt), AC::AdOffer("");
                    AC::AdStart(), AC::AdOpen(), AC::AdClose(), AC::AdComplete(), AC::AdSkip(), AC::AdFail();
                    AC::PostAdAction();
                  },
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
