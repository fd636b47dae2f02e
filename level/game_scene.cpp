#include "level/game_scene.h"

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/scene/scene_object.h"
#include "game/analytics/game_analytics_proxy.h"
#include "game/core/game_controller.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/sound_set.h"
#include "game/progression/level_tables.h"
#include "game/progression/upgrade_system.h"
#include "game/core/strings.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/ui/dialog_templates.h"
#include "game/ui/settings_dialog.h"
#include "level/effects_wiring.h"
#include "level/hud.h"
#include "level/toy_shop.h"
#include "level/tutorial_wiring.h"

namespace level {

namespace {

// Starts the ambient loop when the scene starts.
class MusicOnStart : public engine::Component {
 public:
  void Start() override {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlayMusic();
  }
};

// Fills the registry's one MarketModel with what the level provides so far. Runs before any component of the
// scene wakes, so that every reader of the model finds it filled.
void FillMarketModel(const UpgradeAssets& upgrades) {
  Tovaro::Model::MarketModel& model = *Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  model.upgradeSystem = upgrades.Get<UpgradeSystem>("UpgradeSystem");
}

// The game's sounds by kind: the synthesised set, one clip for every kind.
void MakeAudioManager(engine::World& world) {
  engine::SceneObject* o = world.CreateObject("AudioManager");
  auto* effects = o->AddComponent<engine::AudioSource>();
  auto* music = o->AddComponent<engine::AudioSource>();
  music->channel = engine::AudioChannel::Music;
  music->volume = 0.5f;  // 0..1: the loop sits under the effects
  auto* audio = o->AddComponent<AudioManager>();
  audio->soundEffectAudioSource = effects;
  audio->musicAudioSource = music;
  audio->sounds = SynthesisedSounds();
  o->AddComponent<MusicOnStart>();
}

}  // namespace

void BuildGameScene(engine::World& world) {
  // The data first: a malformed file stops the scene before anything has started.
  const UpgradeAssets upgrades = UpgradeAssets::Load();
  // The economy catalogue too, before the saved game is touched: without it every balance reads 0 for the whole
  // run and the first purchase fails, so a malformed catalogue must stop the start with its file named.
  Nubra::Economy::Configuration::Load();
  FillMarketModel(upgrades);

  // One build for the whole scene: every component wakes at its end, in the order made. The tutorial's manager
  // comes before the game controller, whose start-up starts the tutorial; the floor's components after it, so
  // that they find the saved game loaded.
  engine::BuildScope build(world);
  MakeAudioManager(world);
  MakeTutorialHost(world);
  // The analytics back-end: it starts the service and subscribes itself when the scene starts, so the game's
  // resource reports (the cashier's "income" among them) reach analytics.jsonl in the data folder.
  world.CreateObject("GameAnalytics")->AddComponent<Nubra::Analytics::Example::GameAnalyticsProxy>();
  world.CreateObject("GameController")->AddComponent<Tovaro::Core::GameController>();
  BuildToyShop(world);
  BuildToyShopDoor(world);
  BuildShoeShopDoor(world);
  BuildTutorial(world, world.Find("HUD"));
  BuildHudControls(world, world.Find("HUD"));
  // Dialogs: their templates, and the one dimmed underlay that they share.
  Nubra::UI::RegisterDialogTemplates();
  Tovaro::UI::RegisterSettingsDialog();  // the game's own settings window in the sample's place
  world.Instantiate(Nubra::UI::kUnderlayTemplate);
}

void RegisterGameScene() {
  const std::string name(kGameScene);
  if (!engine::Scenes::Has(name)) engine::Scenes::Register(name, BuildGameScene);
}

void StartGame(engine::World& world) {
  RegisterGameScene();
  world.LoadScene(kGameScene);
}

}  // namespace level
