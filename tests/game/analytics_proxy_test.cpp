// The analytics service adapter and our local recorder of the service's events: the lines written for the game's
// resource and progression events, batching, flushing on quit, rotation, the single surviving instance, and the
// refusal of the kinds the service does not take.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/analytics/analytics_controller.h"
#include "game/analytics/analytics_sample.h"
#include "game/analytics/game_analytics_proxy.h"

namespace {

namespace fs = std::filesystem;
using namespace Nubra::Analytics;
using namespace Nubra::Analytics::Example;
using json = nlohmann::json;

// Whole seconds, with the fraction cut off. An event in the same second as a reading gets an equal
// value, so comparisons with it must allow equality.
int64_t WallNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lowercase hex, y one of 8 9 a b.
bool IsUuidV4(const std::string& s) {
  // The length is checked first because the code below reads fixed positions up to index 23.
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Fails in both directions: a dash missing from one of the four places, or a dash anywhere
    // else.
    if (dash != (s[i] == '-')) return false;
    // The cast is needed because the character functions are undefined for negative values, which
    // a plain char may hold. isxdigit also accepts upper case, so that is refused separately on
    // the next line.
    if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i])) ) return false;
    if (!dash && std::isupper(static_cast<unsigned char>(s[i]))) return false;
  }
  // With groups of 8, 4, 4, 4 and 12 characters, the third group starts at index 14 and the fourth
  // at 19. These hold the version and the variant.
  return s[14] == '4' && std::string("89ab").find(s[19]) != std::string::npos;
}

// Reads one JSON value per line. A missing file gives an empty list, so tests can ask for "nothing
// written yet" without knowing whether the file exists. A malformed line is reported as a failure
// but doesn't stop the reading, so the intact lines after it are still returned.
std::vector<json> Lines(const fs::path& file) {
  std::vector<json> out;
  if (!fs::exists(file)) return out;
  std::istringstream in(fixtures::ReadBytes(file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      out.push_back(json::parse(line));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a JSON line: " << line;
    }
  }
  return out;
}

// Gives each test a data directory, a preferences database and controller state of its own.
// Sessions are therefore numbered from 1 in every test, and no lines are left over from another.
class AnalyticsService : public testing_support::WorldTest {
 protected:
  AnalyticsService() {
    // The data directory comes first, before anything that may write to it. The settings leave
    // their own directory unset, and the tests then find the recorder's file in this one.
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    AnalyticsController::ResetForTests();
    GameAnalyticsProxy::ResetForTests();
    GameAnalyticsSettings s;
    s.build = "1.2.3";
    GameAnalyticsProxy::SetSettings(s);
  }
  ~AnalyticsService() override {
    // Objects go first because destroying a proxy writes its pending lines and unsubscribes it,
    // which needs the directory and the controller still in place. Leaving this to the base class
    // would be too late, as dir is already gone when the base destructor runs.
    for (auto* o : world.RootObjects()) world.DestroyImmediate(o);
    AnalyticsController::ResetForTests();
    GameAnalyticsProxy::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }
  // A proxy on its own object, started (its Start runs in the first frame).
  GameAnalyticsProxy* MakeProxy(const char* name = "Analytics") {
    // The returned pointer belongs to the world and is valid only until its object is destroyed.
    auto* proxy = world.CreateObject(name)->AddComponent<GameAnalyticsProxy>();
    Frame();
    return proxy;
  }
  fs::path File() const { return dir / GameAnalyticsRecorder::kFileName; }

  fixtures::TempDir dir{"analytics-test"};
};

// Follows three events from the controller through the proxy and its recorder to the file, then
// checks the fields that all lines share.
TEST_F(AnalyticsService, TheGamesResourceAndProgressionEventsBecomeServiceEventLines) {
  GameAnalyticsProxy* proxy = MakeProxy();
  ASSERT_TRUE(AnalyticsController::IsSubscribed(*proxy));
  engine::LogCapture log;
  // This reading and the one after the flush enclose the events, so each client_ts must lie
  // between them, ends included.
  const int64_t before = WallNow();

  AnalyticsController::ItemSpent("upgrade", "ManagerMoveSpeedLevel", "moneycurrency", 200);
  AnalyticsController::ItemAcquired("income", "ToyShop", "moneycurrency", 100);
  AnalyticsController::LevelComplete("1", "jungle", std::nullopt, 12);
  EXPECT_TRUE(log.Contains("GameAnalytics ResourceEvent", engine::LogLevel::Info));
  EXPECT_TRUE(log.Contains("GameAnalytics ProgressionEvent", engine::LogLevel::Info));
  // Three events are fewer than a batch, so without this call the file would still be empty.
  proxy->Recorder().Flush();
  const int64_t after = WallNow();

  auto lines = Lines(File());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["category"], "resource");
  // The id joins flow, currency, item type and item id with colons, while the amount stays a
  // separate number. For progression it joins the status and the parts that are present, so the
  // absent third part gives "Complete:1:jungle" with no trailing colon.
  EXPECT_EQ(lines[0]["event_id"], "Sink:moneycurrency:upgrade:ManagerMoveSpeedLevel");
  EXPECT_EQ(lines[0]["amount"], 200.0);
  EXPECT_EQ(lines[1]["event_id"], "Source:moneycurrency:income:ToyShop");
  EXPECT_EQ(lines[1]["amount"], 100.0);
  EXPECT_EQ(lines[2]["category"], "progression");
  EXPECT_EQ(lines[2]["event_id"], "Complete:1:jungle");
  EXPECT_EQ(lines[2]["score"], 12);

  for (auto& l : lines) {
    EXPECT_GE(l["client_ts"].get<int64_t>(), before);
    EXPECT_LE(l["client_ts"].get<int64_t>(), after);
    EXPECT_EQ(l["session_id"], proxy->Recorder().SessionId());
    EXPECT_TRUE(IsUuidV4(l["session_id"].get<std::string>())) << l["session_id"];
    EXPECT_EQ(l["session_num"], 1);
    EXPECT_EQ(l["build"], "1.2.3");
    EXPECT_EQ(l["platform"], "linux");
    // Without custom fields the key is left out altogether, not written as null or as an empty
    // object.
    EXPECT_FALSE(l.contains("custom_fields"));
  }
}

// The sample component supplies most of the events: one business, two ad and three progression
// lines at indexes 0 to 5. The resource event sent directly is the seventh.
TEST_F(AnalyticsService, BusinessAndAdEventsAndCustomFieldsKeepTheServiceShape) {
  GameAnalyticsProxy* proxy = MakeProxy();
  AnalyticsTest* sample = proxy->gameObject().AddComponent<AnalyticsTest>();
  engine::LogCapture log;
  sample->SendSampleMonetizationEvent();
  sample->SendSampleAdEvent();
  sample->SendSampleProgressionEvent();
  AnalyticsController::ResourceEvent(ResourceFlowType::Source, "moneycurrency", 5, "income", "ShoeShop",
                                     ParameterMap{{"office", 1}});
  EXPECT_TRUE(log.Contains("GameAnalytics MonetizationEvent", engine::LogLevel::Info));
  EXPECT_TRUE(log.Contains("GameAnalytics AdEvent RewardReceived", engine::LogLevel::Info));
  EXPECT_TRUE(log.Contains("GameAnalytics AdEvent Show", engine::LogLevel::Info));
  proxy->Recorder().Flush();

  auto lines = Lines(File());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0]["category"], "business");
  // A business id is made of the item type and the item id only. Currency, amount and cart type
  // are fields of their own.
  EXPECT_EQ(lines[0]["event_id"], "gold_pack:123");
  EXPECT_EQ(lines[0]["amount"], 1);
  EXPECT_EQ(lines[0]["currency"], "USD");
  EXPECT_EQ(lines[0]["cart_type"], "special_offer");
  EXPECT_EQ(lines[1]["category"], "ads");
  // Actions and ad types are written in lower case with underscores, unlike the log text, which
  // says RewardReceived for the same event.
  EXPECT_EQ(lines[1]["ad_action"], "reward_received");
  EXPECT_EQ(lines[1]["ad_type"], "rewarded_video");
  EXPECT_EQ(lines[1]["ad_sdk_name"], "admob");
  EXPECT_EQ(lines[1]["ad_placement"], "asaxsa");
  EXPECT_EQ(lines[2]["ad_action"], "show");
  EXPECT_EQ(lines[3]["event_id"], "Start:1:jungle") << "an absent part is left out of the id";
  EXPECT_EQ(lines[3]["score"], 0);
  EXPECT_EQ(lines[4]["event_id"], "Complete:1:jungle");
  EXPECT_EQ(lines[5]["event_id"], "Fail:1:jungle");
  // The outer parentheses keep the comma inside the braces from splitting the macro's argument.
  EXPECT_EQ(lines[6]["custom_fields"], (json{{"office", 1}}));
}

TEST_F(AnalyticsService, UnsupportedKindsOnlyLogAnError) {
  GameAnalyticsProxy* proxy = MakeProxy();
  engine::LogCapture log;
  AnalyticsController::Upgrade("Speed", 3, false);
  AnalyticsController::ItemUnlock("toy_cross_stand");
  AnalyticsController::SetUserProperty("test_prop", "test_prop_val");
  AnalyticsController::ScreenVisit("test_screen_name", "test_screen_class");
  // Four calls but only three different messages, since Upgrade and ItemUnlock both arrive as
  // custom events.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 4u);
  EXPECT_TRUE(log.Contains("GameAnalytics Does not support Custom Events)", engine::LogLevel::Error));
  EXPECT_TRUE(log.Contains("GameAnalytics Does not support Set User Property", engine::LogLevel::Error));
  EXPECT_TRUE(log.Contains("GameAnalytics Does not support Set Screen Visit", engine::LogLevel::Error));
  // Flushing first makes the empty file meaningful: otherwise the lines could simply be waiting
  // for a full batch.
  proxy->Recorder().Flush();
  EXPECT_TRUE(Lines(File()).empty());
}

// The default batch is 20 lines. The loop leaves 19 pending, and the next event completes the
// batch and writes all 20 at once.
TEST_F(AnalyticsService, LinesAreWrittenInBatchesAndEverythingLeftOnQuit) {
  GameAnalyticsProxy* proxy = MakeProxy();
  for (int i = 0; i < 19; ++i) AnalyticsController::ItemAcquired("income", "ToyShop", "moneycurrency", float(i));
  EXPECT_TRUE(Lines(File()).empty()) << "below one batch nothing is written yet";
  AnalyticsController::ItemAcquired("income", "ToyShop", "moneycurrency", 19);
  EXPECT_EQ(Lines(File()).size(), 20u);
  EXPECT_EQ(proxy->Recorder().Pending(), 0u);

  AnalyticsController::ItemSpent("inventory", "toy_cross_stand", "moneycurrency", 500);
  AnalyticsController::LevelStart("1", std::nullopt, std::nullopt);
  // The two events just sent are below a batch, so only the destruction of the proxy can bring the
  // file from 20 to 22 lines. It happens at once, so the file can be read on the next line, and
  // proxy must not be used after it.
  world.DestroyImmediate(&proxy->gameObject());  // quitting
  auto lines = Lines(File());
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[20]["event_id"], "Sink:moneycurrency:inventory:toy_cross_stand");
  EXPECT_EQ(lines[21]["event_id"], "Start:1");
  EXPECT_TRUE(AnalyticsController::ResourceEventTrackers.Empty()) << "unsubscribed when destroyed";
}

// Uses a recorder directly, without proxy or controller, to set its limits freely.
TEST_F(AnalyticsService, TheFileIsRotatedBySizeAndEveryLineStaysWhole) {
  GameAnalyticsSettings s;
  s.directory = dir.Path();
  // With a batch of one, each event reaches the file during its own call, so no Flush is needed in
  // this test. The limit of 1000 bytes is small enough for twelve lines to pass it.
  s.batchSize = 1;
  s.rotateBytes = 1000;
  GameAnalyticsRecorder recorder(s);
  recorder.Start();
  for (int i = 0; i < 12; ++i) recorder.AddResourceEvent(ResourceFlowType::Sink, "moneycurrency", float(i), "upgrade",
                                                         "ManagerMoveSpeedLevel", {});
  ASSERT_TRUE(fs::exists(recorder.RotatedFile()));
  // The limit holds for both files, so a line that would pass it has to go into a fresh file.
  EXPECT_LE(fs::file_size(File()), 1000u);
  EXPECT_LE(fs::file_size(recorder.RotatedFile()), 1000u);
  // Reading both files also checks that no line was cut in two by the rotation, because Lines
  // reports each one that doesn't parse. The amounts run from 0 to 11, so the last line of the
  // current file must hold 11.
  const size_t total = Lines(File()).size() + Lines(recorder.RotatedFile()).size();
  EXPECT_GT(total, 2u);
  EXPECT_EQ(Lines(File()).back()["amount"], 11.0) << "the newest line is in the current file";

  // A write that stopped half-way leaves a partial line: the next lines still start on a line of their own.
  fs::remove(recorder.RotatedFile());
  // Replaces the file with an unfinished line that has no line break at its end, as an interrupted
  // write would leave it.
  fixtures::WriteBytes(File(), R"({"category":"resource","event_id":"Sink:mo)");
  recorder.AddProgressionEvent(ProgressionStatus::Start, "2", std::nullopt, std::nullopt, 0, {});
  std::istringstream in(fixtures::ReadBytes(File()));
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // The first line is the broken remainder and isn't parsed. Had the new event been appended
  // straight to it, second would be empty and parse would throw.
  EXPECT_EQ(json::parse(second)["event_id"], "Start:2");
}

// The newcomer is of the same class as the first proxy, so a careless start or destruction would
// touch the first one's subscription.
TEST_F(AnalyticsService, ASecondProxyDestroysItselfAndTheFirstStaysSubscribed) {
  GameAnalyticsProxy* first = MakeProxy("First");
  EXPECT_TRUE(first->gameObject().surviveSceneLoad());
  engine::LogCapture log;
  auto* secondObject = world.CreateObject("Second");
  secondObject->AddComponent<GameAnalyticsProxy>();
  Frame();  // the newcomer starts, asks for its own destruction, and is gone at the end of the frame
  Frame();
  // Neither message may appear: the second proxy must not try to subscribe when it starts, nor to
  // unsubscribe when it is destroyed.
  EXPECT_FALSE(log.Contains("already subscribed !"));
  EXPECT_FALSE(log.Contains("There is no subscribed analytics named"));
  EXPECT_EQ(world.Find("Second"), nullptr);
  EXPECT_EQ(GameAnalyticsProxy::gameAnalyticsProxy.Get(), first);
  EXPECT_TRUE(AnalyticsController::IsSubscribed(*first));

  AnalyticsController::ItemSpent("upgrade", "Speed", "moneycurrency", 1);
  first->Recorder().Flush();
  EXPECT_EQ(Lines(File()).size(), 1u) << "recorded once";
}

TEST_F(AnalyticsService, KeysNeverReachTheLogOrTheLines) {
  GameAnalyticsSettings s;
  s.gameKey = "GK-0123456789abcdef";
  s.secretKey = "SK-fedcba9876543210";
  GameAnalyticsProxy::SetSettings(s);
  // The capture starts before the proxy is made, so whatever is logged while it starts is searched
  // too.
  engine::LogCapture log;
  GameAnalyticsProxy* proxy = MakeProxy();
  AnalyticsController::ItemSpent("upgrade", "Speed", "moneycurrency", 1);
  // The colon separates the parts of an event id, so an item id that contains one would make the
  // parts ambiguous.
  AnalyticsController::ItemSpent("upgrade", "bad:id", "moneycurrency", 1);  // dropped with a warning
  AnalyticsController::CustomEvent("x");
  proxy->Recorder().Flush();

  EXPECT_TRUE(log.Contains("bad:id", engine::LogLevel::Warning));
  // Makes sure that the loop below has lines to search, as it would pass trivially on an empty
  // log.
  EXPECT_GT(log.Lines().size(), 2u);
  for (auto& line : log.Lines()) {
    // Only the beginning of each key is searched for, so a shortened key in the log would be found
    // as well.
    EXPECT_EQ(line.text.find("GK-0123"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("SK-fedc"), std::string::npos) << line.text;
  }
  const std::string bytes = fixtures::ReadBytes(File());
  EXPECT_EQ(bytes.find("GK-0123"), std::string::npos);
  EXPECT_EQ(bytes.find("SK-fedc"), std::string::npos);
  // Of the three events sent, one has a refused id and one is an unsupported kind, which leaves a
  // single line.
  EXPECT_EQ(Lines(File()).size(), 1u);
}

TEST_F(AnalyticsService, EachStartIsANewSessionWithTheNextNumber) {
  GameAnalyticsSettings s;
  s.directory = dir.Path();
  std::string firstId;
  {
    GameAnalyticsRecorder a(s);
    a.Start();
    a.Start();  // a second start of the same recorder changes nothing
    EXPECT_EQ(a.SessionNum(), 1);
    firstId = a.SessionId();
  }
  // Closing and reopening the database makes the next number come from the stored file and not
  // from values held in memory.
  engine::Preferences::Close();
  engine::Preferences::Open(dir / "prefs.db");
  GameAnalyticsRecorder b(s);
  engine::LogCapture log;
  // An event before Start only brings a warning. It doesn't use up a session number either: the
  // stored 1 still leads to 2 below.
  b.AddResourceEvent(ResourceFlowType::Sink, "moneycurrency", 1, "upgrade", "Speed", {});
  EXPECT_TRUE(log.Contains("has not started", engine::LogLevel::Warning));
  b.Start();
  EXPECT_EQ(b.SessionNum(), 2);
  EXPECT_NE(b.SessionId(), firstId);
}

}  // namespace
