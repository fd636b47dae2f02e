// The gameplay events: clips played through the audio manager (and the stale clip of a reused event), the unlock
// event's sound, confetti and analytics, subscribers that are switched off.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/synth.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "fixtures/resource_flows.h"
#include "fixtures/world_fixture.h"
#include "game/analytics/analytics_controller.h"
#include "game/core/gameplay_events.h"
#include "game/core/simulation.h"
#include "game/economy/model.h"
#include "game/presentation/audio_manager.h"

namespace {

using namespace Tovaro;
using Core::Simulation;

// Shared setup for the event tests: a world with one AudioManager whose effect source reports to
// the null mixer. A test schedules an event, fills in its fields, ticks the simulation and then
// reads from the mixer's records which clips were started.
class EventsTest : public testing_support::WorldTest {
 protected:
  EventsTest() {
    Simulation::ResetForTests();
    Gameplay::UnlockNewItem::ResetForTests();
    // The tests read the built-in null mixer, so no mixer set elsewhere may take the calls. Its
    // records are cleared too, since they outlive a single test.
    engine::Audio::SetMixer(nullptr);
    mixer().Clear();
    engine::SceneObject* o = world.CreateObject("AudioManager");
    effects = o->AddComponent<engine::AudioSource>();
    audio = o->AddComponent<AudioManager>();
    audio->soundEffectAudioSource = effects;
    // OpenDoor has no entry here, and the missing-clip test depends on that.
    audio->sounds = {{AudioType::Unlock, engine::Synth::Get("unlock")},
                     {AudioType::Upgrade, engine::Synth::Get("upgrade")},
                     {AudioType::PutPaper, engine::Synth::Get("putdown")}};
  }
  // Pooled events keep raw clip pointers and other old fields, so they must not reach the next
  // test.
  ~EventsTest() override { Simulation::ResetForTests(); }

  static engine::NullMixer& mixer() { return engine::Audio::BuiltInNullMixer(); }
  // The clips played on the effect channel so far, by name.
  static std::vector<std::string> Played() {
    // The list is cumulative: it holds every effect since the last Clear, so a later expectation
    // repeats the earlier names.
    std::vector<std::string> out;
    for (const auto& r : mixer().records)
      if (r.call == engine::NullMixer::Call::PlayEffect) out.push_back(r.clip);
    return out;
  }
  const engine::AudioClip* Clip(AudioType t) { return audio->GetClip(t); }

  engine::AudioSource* effects = nullptr;
  AudioManager* audio = nullptr;
};

using Strings = std::vector<std::string>;

// Setting the clip after Schedule works because Schedule only queues the event; Execute waits for
// Tick. As a plain function per event type, it also fits in a table of function pointers.
template <class E>
void ScheduleWithClip(const engine::AudioClip* clip) {
  Simulation::Schedule<E>(0.0f)->clip = clip;
}

TEST_F(EventsTest, EveryClipEventPlaysItsClipOnlyWhenItHasOne) {
  using Scheduler = void (*)(const engine::AudioClip*);
  const Scheduler kinds[] = {
      ScheduleWithClip<Gameplay::BoxTransportToHolderStart>, ScheduleWithClip<Gameplay::CashierUpgradeSpeed>,
      ScheduleWithClip<Gameplay::ManagerUpgradeCapacity>,    ScheduleWithClip<Gameplay::ManagerUpgradeSpeed>,
      ScheduleWithClip<Gameplay::VendingMachineUpgradeCapacity>, ScheduleWithClip<Gameplay::WorkerUpgradeCapacity>,
      ScheduleWithClip<Gameplay::WorkerUpgradeHire>,         ScheduleWithClip<Gameplay::WorkerUpgradeSpeed>,
  };
  for (size_t i = 0; i < std::size(kinds); ++i) {
    // A failure message then carries the index of the event type in kinds.
    SCOPED_TRACE(i);
    mixer().Clear();
    kinds[i](Clip(AudioType::Upgrade));
    Simulation::Tick();
    EXPECT_EQ(Played(), Strings{"upgrade"});
    // Null has to be written explicitly, because the pooled object comes back with the clip of the
    // first round. The record list staying at one "upgrade" shows that nothing was added.
    kinds[i](nullptr);
    Simulation::Tick();
    EXPECT_EQ(Played(), Strings{"upgrade"});
  }
}

TEST_F(EventsTest, AWorkersHandOverSoundsOnlyIfTheReusedEventLastCarriedTheClip) {
  auto workerHandsOver = [] {
    auto* e = Simulation::Schedule<Gameplay::BoxTransportToHolderStart>(0.0f);
    e->paper = nullptr;  // the worker sets the box and holders, never the clip
  };
  workerHandsOver();  // a fresh object: no clip
  Simulation::Tick();
  EXPECT_TRUE(Played().empty());
  Simulation::Schedule<Gameplay::BoxTransportToHolderStart>(0.0f)->clip = Clip(AudioType::PutPaper);  // the player
  Simulation::Tick();
  workerHandsOver();  // the same pooled object, still carrying the player's clip
  Simulation::Tick();
  // Three events ran but only two sounded: the first hand-over was silent, the player's event
  // played, and the second hand-over repeated the player's clip.
  EXPECT_EQ(Played(), (Strings{"putdown", "putdown"}));
}

TEST_F(EventsTest, TwoUpgradesInOneFrameEachRunWithTheirOwnFields) {
  std::vector<int> shops;
  engine::EventToken t = Gameplay::WorkerUpgradeSpeed::OnExecute.Add(
      [&shops](Gameplay::WorkerUpgradeSpeed& e) { shops.push_back(e.shopIndex); });
  // Both are scheduled before the tick, so the first object is not back in the pool when the
  // second is requested. If they shared one object, shopIndex would read 1 in both runs.
  auto* a = Simulation::Schedule<Gameplay::WorkerUpgradeSpeed>(0.0f);
  a->clip = Clip(AudioType::Upgrade);
  a->shopIndex = 0;
  auto* b = Simulation::Schedule<Gameplay::WorkerUpgradeSpeed>(0.0f);
  b->clip = Clip(AudioType::Upgrade);
  b->shopIndex = 1;
  EXPECT_NE(a, b);
  Simulation::Tick();
  // Two events due at the same time run in the order they were scheduled. This does not hold for
  // larger groups: four would run as first, third, second, fourth.
  EXPECT_EQ(shops, (std::vector<int>{0, 1}));
  EXPECT_EQ(Played(), (Strings{"upgrade", "upgrade"}));
  // The callback holds a reference to the local shops, so it must be gone before the test returns.
  Gameplay::WorkerUpgradeSpeed::OnExecute.Remove(t);
}

TEST_F(EventsTest, WithoutAnAudioManagerNothingPlays) {
  // Fetched first, because Clip goes through audio, which dangles once its object is destroyed.
  // With a real clip on the event, the silence can only come from the absent manager.
  const engine::AudioClip* clip = Clip(AudioType::Upgrade);
  world.DestroyImmediate(&audio->gameObject());
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  Simulation::Schedule<Gameplay::ManagerUpgradeSpeed>(0.0f)->clip = clip;
  Simulation::Tick();
  EXPECT_TRUE(Played().empty());
}

TEST_F(EventsTest, AudioManagerLooksUpClipsAndReportsAMissingOneOnce) {
  EXPECT_EQ(AudioManager::Instance(), audio);
  engine::LogCapture log;
  EXPECT_EQ(audio->GetClip(AudioType::OpenDoor), nullptr);
  EXPECT_EQ(audio->GetClip(AudioType::OpenDoor), nullptr);
  // Two failed lookups, one error: the second miss returns null without logging again.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  audio->PlaySoundEffect(AudioType::Upgrade);
  audio->PlaySoundEffect(AudioType::Unlock);
  EXPECT_EQ(mixer().PlayingCount(), 2u);  // both sound at once
  audio->StopSoundEffect();
  EXPECT_EQ(mixer().PlayingCount(), 0u);
}

using Resources = fixtures::ResourceFlows;

// Builds the chain the spending report reads: item id, then currency id, then amount. These come
// out as "cross_stand moneycurrency 500".
std::shared_ptr<Nubra::Economy::Model::PlayerInventoryItem> Item() {
  auto currency = std::make_shared<Nubra::Economy::Model::CurrencyDefinition>();
  currency->Id = "moneycurrency";
  auto price = std::make_shared<Nubra::Economy::Model::CurrencyExchangeItem>();
  price->CurrenncyItem = currency;
  price->Amount = 500;
  auto item = std::make_shared<Nubra::Economy::Model::PlayerInventoryItem>();
  item->Id = "cross_stand";
  item->Price = price;
  return item;
}

TEST_F(EventsTest, UnlockNewItemSoundsThrowsConfettiAndReportsTheSpending) {
  engine::Templates::Register("ConfettiParticle", [](engine::World& w) { return w.CreateObject("Confetti"); });
  Resources analytics;
  Nubra::Analytics::AnalyticsController::SubscribeAnalytics(analytics);
  auto* e = Simulation::Schedule<Gameplay::UnlockNewItem>(0.0f);
  e->position = {4.0f, 0.0f, -2.0f};
  e->item = Item();
  Simulation::Tick();
  // Unsubscribes before the ASSERT below, which leaves the test at once on failure, while
  // analytics is still alive.
  Nubra::Analytics::AnalyticsController::ResetForTests();

  EXPECT_EQ(Played(), Strings{"unlock"});
  EXPECT_EQ(analytics.lines, Strings{"spent inventory cross_stand moneycurrency 500"});
  engine::SceneObject* confetti = world.Find("Confetti");
  ASSERT_NE(confetti, nullptr);
  EXPECT_EQ(confetti->transform().position(), glm::vec3(4.0f, 0.0f, -2.0f));
  // The raw pointer cannot tell that its object is gone; the Ref turns false when it is destroyed.
  engine::Ref<engine::SceneObject> handle(confetti);
  RunFor(1.9f);
  EXPECT_TRUE(handle);
  // 1.9 + 0.2 = 2.1 seconds in total, so the two checks lie on either side of the 2-second
  // lifetime.
  RunFor(0.2f);
  EXPECT_FALSE(handle);  // gone 2 seconds later
}

TEST_F(EventsTest, UnlockWithoutTheConfettiTemplateSaysSoOnceAndGoesOn) {
  Resources analytics;
  Nubra::Analytics::AnalyticsController::SubscribeAnalytics(analytics);
  engine::LogCapture log;
  // Both unlocks run in the same tick without a template. The warning comes once, yet each still
  // plays its sound and reports its spending.
  for (int i = 0; i < 2; ++i) {
    auto* e = Simulation::Schedule<Gameplay::UnlockNewItem>(0.0f);
    e->item = Item();
  }
  Simulation::Tick();
  Nubra::Analytics::AnalyticsController::ResetForTests();
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
  EXPECT_TRUE(log.Contains("ConfettiParticle"));
  EXPECT_EQ(analytics.lines.size(), 2u);
  EXPECT_EQ(Played(), (Strings{"unlock", "unlock"}));
}

// Subscribes while enabled, as the game's components do.
class Hears : public engine::Component {
 public:
  void OnEnable() override {
    token = Gameplay::WorkerUpgradeHire::OnExecute.Add(
        [this](Gameplay::WorkerUpgradeHire& e) { heard.push_back(e.shopIndex); });
  }
  // The callback captures this, so it is removed by the token that the latest OnEnable stored.
  void OnDisable() override { Gameplay::WorkerUpgradeHire::OnExecute.Remove(token); }
  engine::EventToken token = 0;
  std::vector<int> heard;
};

TEST_F(EventsTest, ASwitchedOffSubscriberIsNotReached) {
  auto* on = world.CreateObject("on")->AddComponent<Hears>();
  auto* off = world.CreateObject("off")->AddComponent<Hears>();
  off->SetEnabled(false);
  Simulation::Schedule<Gameplay::WorkerUpgradeHire>(0.0f)->shopIndex = 1;
  Simulation::Tick();
  // Proves the event really ran, so the empty list of the other component means it was skipped.
  EXPECT_EQ(on->heard, std::vector<int>{1});
  EXPECT_TRUE(off->heard.empty());
}

TEST_F(EventsTest, ModelFieldsPointAtTheSharedModel) {
  auto* e = Simulation::Schedule<Gameplay::EnablePlayerInput>(0.0f);
  EXPECT_EQ(e->model, Simulation::GetModel<Model::MarketModel>());
  auto* s = Simulation::Schedule<Gameplay::PlayerSpawn>(0.0f);
  const float now = Now();
  Simulation::Tick();
  (void)s;
  EXPECT_EQ(Simulation::PendingCount(), 1);  // the spawn's EnablePlayerInput, 2 s on
  Frame(1.5f);
  // Tick returns how many events are still queued: at 1.5 of 2 seconds the follow-up is not yet
  // due.
  EXPECT_EQ(Simulation::Tick(), 1);
  Frame(0.5f);
  EXPECT_GE(Now(), now + 2.0f);
  // At exactly 2 seconds it is due, since an event whose time equals the clock runs.
  EXPECT_EQ(Simulation::Tick(), 0);
}

}  // namespace
