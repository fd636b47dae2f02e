// The game scene's HUD and feel as the level wires them: the tutorial starts with the game and its first hint shows
// where the hint list says, the pause button holds the game under the "paused" card until the card's button, the
// settings button opens the settings dialog whose switches are saved, the toy shop's entrance door opens for the
// player walking in and closes behind, the walking player and customers step, and the loading scene opens
// the game scene.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/actors/cashier.h"
#include "game/core/data_manager.h"
#include "game/core/simulation.h"
#include "game/indicators/offscreen_indicator.h"
#include "game/mechanics/player.h"
#include "game/presentation/feedback_effects.h"
#include "game/presentation/play_audio_clip.h"
#include "game/presentation/player_settings.h"
#include "game/tutorial/tutorial_flow.h"
#include "game/tutorial/tutorial_hints.h"
#include "game/ui/pause_panel.h"
#include "game/ui/settings_dialog.h"
#include "game/ui/window_controller.h"
#include "level/effects_wiring.h"
#include "level/game_scene.h"
#include "level/loading_scene.h"
#include "level/shop_actors.h"

namespace level {
namespace {

glm::vec2 Flat(const glm::vec3& p) { return {p.x, p.z}; }

class GameSceneHudTest : public testing_support::WorldTest {
 protected:
  GameSceneHudTest() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    engine::Input::Reset();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    Nubra::UI::WindowController::ResetForTests();
    Nubra::UI::AssetManager::ResetForTests();
  }
  ~GameSceneHudTest() override {
    engine::Input::Reset();
    for (engine::SceneObject* root : world.RootObjects()) world.DestroyImmediate(root);
    Nubra::UI::WindowController::ResetForTests();
    Nubra::UI::AssetManager::ResetForTests();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }
  void Load() {
    RegisterGameScene();
    world.LoadScene(kGameScene);
    player = world.FindObjectOfType<Tovaro::Mechanics::Player>();
    ASSERT_NE(player, nullptr);
  }
  void Click(const char* name) {
    engine::SceneObject* o = world.Find(name);
    ASSERT_NE(o, nullptr) << name;
    o->GetComponent<engine::Button>()->onClick.Invoke();
  }
  bool WalkTo(glm::vec2 target, float maxSeconds = 10.0f) {
    const double end = world.clock().time + maxSeconds;
    while (world.clock().time < end) {
      const glm::vec2 d = target - Flat(player->transform().position());
      const float len = std::sqrt(d.x * d.x + d.y * d.y);
      if (len < 0.2f) {
        engine::Input::SetGamepadStick({0.0f, 0.0f});
        Frame();
        return true;
      }
      engine::Input::SetGamepadStick(d / len * std::min(1.0f, 0.3f + len));
      Frame();
    }
    engine::Input::SetGamepadStick({0.0f, 0.0f});
    return false;
  }

  fixtures::TempDir dir{"game-scene-hud-test"};
  Tovaro::Mechanics::Player* player = nullptr;
};

TEST_F(GameSceneHudTest, TheTutorialStartsWithTheGameAtItsFirstHintWithAnEdgeArrowReady) {
  engine::LogCapture log;
  Load();
  const Tovaro::Tutorial::TutorialHints hints = Tovaro::Tutorial::LoadTutorialHints();
  ASSERT_FALSE(hints.hints.empty());
  auto* manager = Tovaro::Tutorial::TutorialManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_FALSE(log.Contains("none in the scene"));
  RunFor(hints.hints[0].delay + 0.2f);
  ASSERT_TRUE(manager->CurrentHintPoint().has_value());
  EXPECT_EQ(*manager->CurrentHintPoint(), hints.hints[0].point);
  EXPECT_TRUE(log.Contains(hints.hints[0].text + " is started"));
  auto* arrow = world.FindObjectOfType<Tovaro::Indicators::OffScreenArrow>();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->keepOut.size(), 2u);  // the joystick's band and the HUD's bar
}

// The first hints end where the player does what they ask: paying off the first stand's unlock zone, then
// walking into the shelf's tutorial area.
TEST_F(GameSceneHudTest, TheFirstHintsEndWhereThePlayerDoesWhatTheyAsk) {
  engine::LogCapture log;
  Load();
  const Tovaro::Tutorial::TutorialHints hints = Tovaro::Tutorial::LoadTutorialHints();
  ASSERT_GE(hints.hints.size(), 2u);
  auto* manager = Tovaro::Tutorial::TutorialManager::Instance();
  ASSERT_NE(manager, nullptr);
  RunFor(hints.hints[0].delay + 0.2f);
  ASSERT_TRUE(WalkTo(Flat(hints.hints[0].point)));
  RunFor(4.0f);  // standing on the zone while it takes the money
  EXPECT_FALSE(log.Contains("no tutorial manager in the scene"));
  EXPECT_TRUE(log.Contains(hints.hints[0].text + " is finished"));
  EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 1);
  RunFor(hints.hints[1].delay + 0.2f);
  ASSERT_TRUE(manager->CurrentHintPoint().has_value());
  EXPECT_EQ(*manager->CurrentHintPoint(), hints.hints[1].point);
  const Tovaro::Tutorial::AreaPlan* area = nullptr;
  for (const auto& a : hints.areas)
    if (a.hint == hints.hints[1].id) area = &a;
  ASSERT_NE(area, nullptr) << "the second hint ends in an area";
  WalkTo(area->center, 8.0f);  // the shelf may stop the player short of the centre, inside the area
  RunFor(0.5f);
  EXPECT_TRUE(log.Contains(hints.hints[1].text + " is finished"));
  EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 2);
}

TEST_F(GameSceneHudTest, TheMoneyStackEndsTheCollectHintEvenWhenVisitedBeforeIt) {
  // The money stack comes with the counter, which its zone makes as the scene wakes once it is owned.
  engine::Preferences::Instance().SetInt("toy_cashier", 1);
  Load();
  auto* manager = Tovaro::Tutorial::TutorialManager::Instance();
  ASSERT_NE(manager, nullptr);
  auto* zone = world.FindObjectOfType<Tovaro::Mechanics::TokenHohlderZone>();
  ASSERT_NE(zone, nullptr);
  ASSERT_TRUE(zone->useTutorial);
  auto* body = player->gameObject().GetComponent<engine::Collider>();
  ASSERT_NE(body, nullptr);
  RunFor(1.0f);
  // A visit while another hint is current ends nothing and keeps the flag for the visit that counts.
  zone->OnTriggerEnter(*body);
  zone->OnTriggerExit(*body);
  EXPECT_EQ(Tovaro::Tutorial::TutorialCreator::Step(), 0);
  EXPECT_TRUE(zone->useTutorial);
  const Tovaro::Tutorial::TutorialHints hints = Tovaro::Tutorial::LoadTutorialHints();
  int collect = -1;
  for (size_t i = 0; i < hints.hints.size(); ++i)
    if (hints.hints[i].id == Tovaro::Tutorial::kCollectMoneyHint) collect = int(i);
  ASSERT_GE(collect, 0);
  while (Tovaro::Tutorial::TutorialCreator::Step() < collect) manager->EndTutorial();
  zone->OnTriggerEnter(*body);
  EXPECT_EQ(Tovaro::Tutorial::TutorialCreator::Step(), collect + 1);
  EXPECT_FALSE(zone->useTutorial);
}

TEST_F(GameSceneHudTest, ThePauseButtonHoldsTheGameUnderTheCardUntilItsButton) {
  Load();
  RunFor(0.5f);
  auto* panel = world.FindObjectOfType<Tovaro::UI::PausePanel>();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->card);
  EXPECT_FALSE(panel->card->activeSelf());
  Click("PauseButton");
  EXPECT_TRUE(panel->card->activeSelf());
  const glm::vec3 at = player->transform().position();
  const double t = world.clock().time;
  engine::Input::SetGamepadStick({1.0f, 0.0f});  // steering while paused moves nothing
  Frames(30);
  EXPECT_EQ(world.clock().time, t);
  EXPECT_EQ(player->transform().position(), at);
  engine::Input::SetGamepadStick({0.0f, 0.0f});
  Click("ResumeButton");
  EXPECT_FALSE(panel->card->activeSelf());
  Frame();
  EXPECT_GT(world.clock().time, t);
}

TEST_F(GameSceneHudTest, TheSettingsButtonOpensTheSettingsDialogWhoseSwitchesAreSaved) {
  Load();
  Frame();
  Click("SettingsButton");
  Frame();
  EXPECT_TRUE(Nubra::UI::WindowController::IsDialogShowing(Nubra::UI::WindowType::Settings));
  auto* dialog = world.FindObjectOfType<Tovaro::UI::SettingsDialog>();
  ASSERT_NE(dialog, nullptr);
  using Tovaro::Presentation::Setting;
  dialog->Toggle(Setting::Music);
  EXPECT_EQ(engine::Preferences::Instance().GetInt(Tovaro::Presentation::PlayerSettings::kMusicKey, 1), 0);
  const engine::Image* pill = dialog->switches[0].pill.Get();
  ASSERT_NE(pill, nullptr);
  const glm::vec4 off = pill->color;
  dialog->Toggle(Setting::Music);
  EXPECT_NE(pill->color, off);
  EXPECT_EQ(engine::Preferences::Instance().GetInt(Tovaro::Presentation::PlayerSettings::kMusicKey, 0), 1);
}

TEST_F(GameSceneHudTest, TheEntranceDoorOpensForThePlayerWalkingIn) {
  Load();
  engine::SceneObject* door = world.Find("ToyShopDoor");
  ASSERT_NE(door, nullptr);
  std::vector<Tovaro::Utility::Door*> leaves;
  door->GetComponents(leaves);
  ASSERT_EQ(leaves.size(), 2u);
  const glm::vec2 doorway = Flat(door->transform().position());
  ASSERT_TRUE(WalkTo(doorway + glm::vec2(0.0f, 1.0f)));
  RunFor(0.5f);
  for (auto* d : leaves) EXPECT_TRUE(d->isOpen());
  // (Closing behind the last visitor is the door's own test: customers walk through this doorway too.)
}

TEST_F(GameSceneHudTest, AMissingWallLeavesTheEntranceWithoutADoorAndSaysWhich) {
  Load();
  // The floor's own shoe shop has its front walls: take one away.
  engine::SceneObject* wall = world.Find("ShoeFrontWallLeft");
  ASSERT_NE(wall, nullptr);
  world.DestroyImmediate(wall);
  engine::LogCapture log;
  EXPECT_FALSE(BuildShoeShopDoor(world));
  EXPECT_TRUE(log.Contains("no wall \"ShoeFrontWallLeft\"", engine::LogLevel::Warning));
}

TEST_F(GameSceneHudTest, CustomersStepInEveryWalkingStateAndStandStillQuietly) {
  Load();
  engine::SceneObject* customer = world.Instantiate(kCustomerTemplates[0]);
  ASSERT_NE(customer, nullptr);
  const engine::AnimatorController* c = customer->GetComponent<engine::Animator>()->controller();
  ASSERT_NE(c, nullptr);
  for (const engine::AnimatorState& state : c->states()) {
    SCOPED_TRACE(state.name);
    const bool walks = state.name == "Walk" || state.name == "WalkWithBag" || state.name == "ExitWalk";
    ASSERT_EQ(state.behaviours.size(), walks ? 1u : 0u);
    if (!walks) continue;
    auto b = state.behaviours[0]();
    auto* step = dynamic_cast<PlayAudioClip*>(b.get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->t, 0.5f);
    EXPECT_EQ(step->modulus, 1.0f);  // once per pass of the loop
    EXPECT_NE(step->clip, nullptr);
  }
}

// The player's own footsteps: one per pass of its walking state, at the player, while it walks (with or without
// boxes); none while it stands, however long.
TEST_F(GameSceneHudTest, ThePlayerStepsWhileWalkingAndIsQuietStandingStill) {
  Load();
  RunFor(0.5f);
  const auto& records = engine::Audio::BuiltInNullMixer().records;
  // Steps heard at the player's feet since `from` (customers step too, elsewhere on the floor).
  auto stepsAtPlayer = [&](size_t from) {
    size_t n = 0;
    const glm::vec3 at = player->transform().position();
    for (size_t i = from; i < records.size(); ++i) {
      const auto& r = records[i];
      if (r.call == engine::NullMixer::Call::PlayEffect && r.positioned && glm::length(r.position - at) < 0.5f)
        ++n;
    }
    return n;
  };
  const glm::vec2 start = Flat(player->transform().position());
  // Walk on the spot's neighbourhood frame by frame, counting each frame's new steps where the player is then.
  size_t steps = 0;
  engine::Input::SetGamepadStick({1.0f, 0.0f});
  const double walkEnd = world.clock().time + 4.0 * kStepSeconds + 0.05;
  while (world.clock().time < walkEnd) {
    const size_t before = records.size();
    Frame();
    steps += stepsAtPlayer(before);
  }
  engine::Input::SetGamepadStick({0.0f, 0.0f});
  EXPECT_GT(glm::length(Flat(player->transform().position()) - start), 1.0f) << "the player walked";
  EXPECT_GE(steps, 3u);
  EXPECT_LE(steps, 5u) << "once per pass of the walk, not once per frame";
  RunFor(0.3f);  // coming to a stop
  const size_t still = records.size();
  RunFor(3.0f);
  EXPECT_EQ(stepsAtPlayer(still), 0u);
}

// Every window shape keeps the HUD's controls, the joystick's band, an open dialog and the edge arrow inside the
// safe area, and the camera keeps the player on screen.
TEST_F(GameSceneHudTest, EveryWindowShapeKeepsTheControlsInTheSafeAreaAndThePlayerInView) {
  struct Shape {
    const char* name;
    int w, h;
    float left, right, top, bottom;  // safe-area insets, pixels
  };
  const Shape shapes[] = {
      {"portrait", 540, 960, 0, 0, 0, 0},
      {"landscape", 960, 540, 0, 0, 0, 0},
      {"tall phone with a notch", 1080, 2400, 0, 0, 120, 60},
      {"landscape phone with a notch", 2400, 1080, 120, 120, 0, 50},
      {"short landscape", 800, 480, 0, 0, 0, 0},
  };
  Load();
  RunFor(1.0f);
  Click("SettingsButton");
  Frame();
  auto* dialog = world.FindObjectOfType<Tovaro::UI::SettingsDialog>();
  ASSERT_NE(dialog, nullptr);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    engine::Camera::SetScreenSize(s.w, s.h);
    engine::Canvas::SetSafeAreaInsets(s.left, s.right, s.top, s.bottom);
    RunFor(1.0f);
    const engine::Rect safe = engine::Canvas::SafeArea();
    auto inside = [&](const char* name) {
      engine::SceneObject* o = world.Find(name);
      ASSERT_NE(o, nullptr) << name;
      const engine::Rect r = o->GetComponent<engine::RectTransform>()->ScreenRect();
      EXPECT_GE(r.min.x, safe.min.x - 0.5f) << name;
      EXPECT_GE(r.min.y, safe.min.y - 0.5f) << name;
      EXPECT_LE(r.max.x, safe.max.x + 0.5f) << name;
      EXPECT_LE(r.max.y, safe.max.y + 0.5f) << name;
    };
    inside("PauseButton");
    inside("SettingsButton");
    inside("MoneyPanel");
    inside("ArrowKeepOutJoystick");
    inside("ArrowKeepOutHud");
    // The dialog's card, whatever scale the shape gives it.
    engine::SceneObject* card = nullptr;
    for (engine::Transform* t : dialog->gameObject().transform().children())
      if (t->gameObject().name() == "Panel") card = &t->gameObject();
    ASSERT_NE(card, nullptr);
    const engine::Rect c = card->GetComponent<engine::RectTransform>()->ScreenRect();
    EXPECT_GE(c.min.x, safe.min.x - 0.5f);
    EXPECT_LE(c.max.x, safe.max.x + 0.5f);
    EXPECT_GE(c.min.y, safe.min.y - 0.5f);
    EXPECT_LE(c.max.y, safe.max.y + 0.5f);
    const auto* arrow = world.FindObjectOfType<Tovaro::Indicators::OffScreenArrow>();
    ASSERT_NE(arrow, nullptr);
    if (arrow->placement().visible) {
      const glm::vec2 p = arrow->placement().position;
      EXPECT_TRUE(p.x >= safe.min.x && p.x <= safe.max.x && p.y >= safe.min.y && p.y <= safe.max.y);
    }
    const engine::Camera* cam = engine::Camera::Main(world);
    ASSERT_NE(cam, nullptr);
    const glm::vec3 at = cam->WorldToScreenPoint(player->transform().position());
    EXPECT_GT(at.z, 0.0f);
    EXPECT_TRUE(at.x > 0.0f && at.x < float(s.w) && at.y > 0.0f && at.y < float(s.h)) << at.x << ", " << at.y;
    // The "paused" card's button, the only way back for a player who paused.
    Click("PauseButton");
    Frame();
    inside("ResumeButton");
    Click("ResumeButton");
    Frame();
  }
  engine::Canvas::SetSafeAreaInsets(0, 0, 0, 0);
  engine::Camera::SetScreenSize(540, 960);
}

TEST_F(GameSceneHudTest, TheLoadingSceneShowsTheNameAndOpensTheGameScene) {
  RegisterLoadingScene();
  world.LoadScene(kLoadingScene);
  EXPECT_EQ(world.sceneName(), std::string(kLoadingScene));
  bool named = false;
  for (auto* label : world.FindObjectsOfType<engine::Label>()) named |= label->text == kGameName;
  EXPECT_TRUE(named);
  RunFor(4.0f);
  EXPECT_EQ(world.sceneName(), std::string(kLoadingScene));  // the bar is still filling
  RunFor(4.0f);
  EXPECT_EQ(world.sceneName(), std::string(kGameScene));
  EXPECT_NE(world.FindObjectOfType<Tovaro::Mechanics::Player>(), nullptr);
}

}  // namespace
}  // namespace level
