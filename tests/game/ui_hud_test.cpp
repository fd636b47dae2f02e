// The HUD's own pieces on a fixed clock: the loading bar's fill and its jump from 0.9 to 1, the frame-rate
// read-out, the pause (the player's and the app's kept apart), and the player's settings as the mixer and the
// vibration device see them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/haptics.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/ui/widgets.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/presentation/player_settings.h"
#include "game/ui/frame_rate.h"
#include "game/ui/loading_panel.h"
#include "game/ui/pause_panel.h"

namespace {

using Tovaro::Presentation::PlayerSettings;
using Tovaro::Presentation::Setting;
using Tovaro::UI::FrameRate;
using Tovaro::UI::LoadingPanel;
using Tovaro::UI::PausePanel;

// A load whose progress the test sets; it records when activation is allowed (time of the first allow).
class FakeLoad : public Tovaro::UI::SceneLoadOperation {
 public:
  float value = 0.0f;
  bool allow = true;
  int allowCalls = 0;
  float progress() const override { return value; }
  void SetAllowSceneActivation(bool a) override {
    allow = a;
    if (a) ++allowCalls;
  }
  bool allowSceneActivation() const override { return allow; }
};

class LoadingPanelTest : public testing_support::WorldTest {
 protected:
  LoadingPanelTest() {
    engine::SceneObject* o = world.CreateObject("Loading");
    slider = o->AddComponent<engine::Slider>();
    panel = o->AddComponent<LoadingPanel>();
    panel->slider = slider;
    panel->loader = [this](int index) -> std::shared_ptr<Tovaro::UI::SceneLoadOperation> {
      askedIndex = index;
      return load;
    };
  }
  std::shared_ptr<FakeLoad> load = std::make_shared<FakeLoad>();
  engine::Slider* slider = nullptr;
  LoadingPanel* panel = nullptr;
  int askedIndex = -1;
};

TEST_F(LoadingPanelTest, StartsTheGameSceneHeldBackAndFillsTowardItsProgress) {
  Frame();
  EXPECT_EQ(askedIndex, 1);
  ASSERT_EQ(panel->operation, load);
  EXPECT_FALSE(load->allow);
  load->value = 0.45f;  // half of the way to ready
  Frame();
  // One frame closes frame time x 0.5 of the gap to 0.5.
  EXPECT_NEAR(slider->value(), 0.5f * (kDt * 0.5f), 1e-6f);
  RunFor(30.0f);
  EXPECT_NEAR(slider->value(), 0.5f, 1e-3f);
  EXPECT_FALSE(load->allow);
}

TEST_F(LoadingPanelTest, TheBarJumpsFrom0Point9ToFullAndTheSceneIsLetInASecondLater) {
  load->value = 0.9f;  // ready and held
  Frame();
  float jumpedAt = -1.0f;
  float allowedAt = -1.0f;
  while (Now() < 20.0f && allowedAt < 0.0f) {
    Frame();
    const float v = slider->value();
    EXPECT_FALSE(v > 0.9f && v < 1.0f) << "the bar showed " << v << " at " << Now();
    if (v == 1.0f && jumpedAt < 0.0f) jumpedAt = Now();
    if (load->allow) allowedAt = Now();
  }
  ASSERT_GT(jumpedAt, 0.0f);
  // value(t) = 1 - exp(-0.5 t) reaches 0.9 after about 4.6 s.
  EXPECT_NEAR(jumpedAt, 4.6f, 0.2f);
  ASSERT_GT(allowedAt, 0.0f);
  EXPECT_NEAR(allowedAt - jumpedAt, 1.0f, 2.0f * kDt);
  EXPECT_EQ(slider->value(), 1.0f);
}

TEST_F(LoadingPanelTest, WithoutASceneItSaysSoAndWaits) {
  panel->loader = [](int) { return std::shared_ptr<Tovaro::UI::SceneLoadOperation>(); };
  engine::LogCapture log;
  RunFor(3.0f);
  EXPECT_TRUE(log.Contains("no scene with build index 1", engine::LogLevel::Error));
  EXPECT_EQ(slider->value(), 0.0f);
}

TEST(FrameRateReadout, SmoothsTheFrameTimeAndRoundsTheRateUp) {
  testing_support::WorldRig rig;
  engine::SceneObject* o = rig.world.CreateObject("Fps");
  auto* label = o->AddComponent<engine::Label>();
  auto* fps = o->AddComponent<FrameRate>();
  fps->frameRateTxt = label;
  fps->Step(0.03f);  // from 0: a tenth of the way, 0.003 s: 333.3 rounds up
  EXPECT_FLOAT_EQ(fps->deltaTime, 0.003f);
  EXPECT_EQ(label->text, "FPS: 334");
  for (int i = 0; i < 400; ++i) fps->Step(0.03f);
  EXPECT_EQ(label->text, "FPS: 34");
  fps->Step(0.0f);  // a frame of no duration changes nothing
  EXPECT_EQ(label->text, "FPS: 34");
  fps->Step(0.05f);  // 0.03 + 0.1 x (0.05 - 0.03) = 0.032: 31.25 rounds up
  EXPECT_EQ(label->text, "FPS: 32");
}

TEST(FrameRateReadout, ReadsTheFrameTimeEvenWhileTheGameIsPaused) {
  testing_support::WorldRig rig;
  engine::SceneObject* o = rig.world.CreateObject("Fps");
  auto* fps = o->AddComponent<FrameRate>();
  fps->frameRateTxt = o->AddComponent<engine::Label>();
  rig.world.clock().paused = true;
  rig.Frames(300, 0.03f);
  EXPECT_EQ(rig.world.clock().time, 0.0);
  EXPECT_EQ(fps->frameRateTxt->text, "FPS: 34");
}

class PauseTest : public testing_support::WorldTest {
 protected:
  PauseTest() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    engine::Audio::SetMixer(&mixer);
    engine::SceneObject* root = world.CreateObject("Pause");
    card = world.CreateObject("Card", &root->transform());
    panel = root->AddComponent<PausePanel>();
    panel->card = card;
    panel->Awake();  // the card starts hidden (Awake ran before the field was set)
  }
  ~PauseTest() override {
    for (engine::SceneObject* r : world.RootObjects()) world.DestroyImmediate(r);
    engine::Audio::SetMixer(nullptr);
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }
  fixtures::TempDir dir{"pause-test"};
  engine::NullMixer mixer;
  engine::SceneObject* card = nullptr;
  PausePanel* panel = nullptr;
};

TEST_F(PauseTest, ThePauseButtonStopsTheClockAndTheSoundAndShowsTheCardUntilResumed) {
  Frames(3);
  EXPECT_FALSE(card->activeSelf());
  const double before = world.clock().time;
  panel->PauseGame();
  EXPECT_TRUE(card->activeSelf());
  EXPECT_TRUE(mixer.paused());
  Frames(60);
  EXPECT_EQ(world.clock().time, before);
  EXPECT_EQ(world.clock().deltaTime, 0.0f);
  panel->ResumeGame();
  EXPECT_FALSE(card->activeSelf());
  EXPECT_FALSE(mixer.paused());
  Frame();
  EXPECT_GT(world.clock().time, before);
}

TEST_F(PauseTest, ThePlayersPauseOutlastsTheAppComingBackAndTheAppsPauseEndsWithIt) {
  // The app goes to the background and back while the player's pause holds: still paused after.
  panel->PauseGame();
  panel->SetAppPaused(true);
  panel->SetAppPaused(false);
  EXPECT_TRUE(panel->paused());
  EXPECT_TRUE(world.clock().paused);
  EXPECT_TRUE(mixer.paused());  // held again after the frontend let it go
  EXPECT_TRUE(card->activeSelf());
  panel->ResumeGame();
  EXPECT_FALSE(panel->paused());
  // The app's own pause shows the same card and goes with the app's return.
  panel->SetAppPaused(true);
  EXPECT_TRUE(card->activeSelf());
  EXPECT_TRUE(world.clock().paused);
  panel->ResumeGame();  // the card's button does not end a pause the app holds
  EXPECT_TRUE(world.clock().paused);
  panel->SetAppPaused(false);
  EXPECT_FALSE(world.clock().paused);
  EXPECT_FALSE(card->activeSelf());
}

TEST_F(PauseTest, ThePauseSavesAndAPausedSceneThatGoesLeavesTheClockRunning) {
  engine::Preferences::Instance().SetInt("probe", 7);
  panel->PauseGame();
  engine::Preferences::Close();  // what was committed is what a reopened store reads
  engine::Preferences::Open(dir / "prefs.db");
  EXPECT_EQ(engine::Preferences::Instance().GetInt("probe", 0), 7);
  world.DestroyImmediate(&panel->gameObject());
  EXPECT_FALSE(world.clock().paused);
  EXPECT_FALSE(mixer.paused());
}

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    engine::Audio::SetMixer(&mixer);
    haptics.available = true;
    engine::Haptics::SetDevice(&haptics);
  }
  ~SettingsTest() override {
    engine::Haptics::SetDevice(nullptr);
    engine::Audio::SetMixer(nullptr);
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }
  fixtures::TempDir dir{"settings-test"};
  engine::NullMixer mixer;
  engine::NullHaptics haptics;
};

TEST_F(SettingsTest, FirstStartHasSoundMusicAndVibrationOnAndNoFrameRate) {
  EXPECT_TRUE(PlayerSettings::Get(Setting::Music));
  EXPECT_TRUE(PlayerSettings::Get(Setting::SoundEffects));
  EXPECT_TRUE(PlayerSettings::Get(Setting::Vibration));
  EXPECT_FALSE(PlayerSettings::Get(Setting::ShowFrameRate));
}

TEST_F(SettingsTest, EachSwitchIsAppliedAtOnceAndAgainAtTheNextStart) {
  PlayerSettings::Set(Setting::Music, false);
  EXPECT_EQ(mixer.channelVolume[int(engine::AudioChannel::Music)], 0.0f);
  EXPECT_EQ(mixer.channelVolume[int(engine::AudioChannel::Effects)], 1.0f);
  PlayerSettings::Set(Setting::SoundEffects, false);
  EXPECT_EQ(mixer.channelVolume[int(engine::AudioChannel::Effects)], 0.0f);
  // A new run: a fresh mixer and the store reopened from disk.
  engine::Preferences::Close();
  engine::Preferences::Open(dir / "prefs.db");
  engine::NullMixer next;
  engine::Audio::SetMixer(&next);
  PlayerSettings::ApplyAll();
  EXPECT_EQ(next.channelVolume[int(engine::AudioChannel::Music)], 0.0f);
  EXPECT_EQ(next.channelVolume[int(engine::AudioChannel::Effects)], 0.0f);
  PlayerSettings::Toggle(Setting::Music);
  EXPECT_EQ(next.channelVolume[int(engine::AudioChannel::Music)], 1.0f);
  engine::Audio::SetMixer(&mixer);
}

TEST_F(SettingsTest, VibrationPulsesOnlyWhenSwitchedOnAndOnlyOnADeviceWithAMotor) {
  PlayerSettings::Vibrate(0.5f, 40);
  ASSERT_EQ(haptics.calls.size(), 1u);
  PlayerSettings::Set(Setting::Vibration, false);
  PlayerSettings::Vibrate(0.5f, 40);
  EXPECT_EQ(haptics.calls.size(), 1u);
  PlayerSettings::Set(Setting::Vibration, true);  // switching it on is felt
  EXPECT_EQ(haptics.calls.size(), 2u);
  haptics.available = false;
  PlayerSettings::Vibrate(0.5f, 40);
  EXPECT_EQ(haptics.calls.size(), 2u);
  haptics.available = true;
  PlayerSettings::Vibrate(7.0f, 100000);  // clamped as a device would
  ASSERT_EQ(haptics.calls.size(), 3u);
  EXPECT_EQ(haptics.calls.back().strength, 1.0f);
  EXPECT_EQ(haptics.calls.back().milliseconds, 2000);
}

}  // namespace
