/*
 * Builds and tears down the shared state the tutorial runs on, and gives tests short ways to drive
 * it and read it back. The constructor installs the process-wide stores, templates and market
 * model, and the destructor clears them so that no test sees another's state. A test calls Build
 * to make the creator and manager, then Start, and then advances frames. Results are read from the
 * chain's markers, the saved step and the captured log; the helpers that look at hints go through
 * the creator's chain and so belong after Start.
 */
#pragma once
// A scene for the tutorial: a fresh data directory, preference store, saved game and economy (currency
// "moneycurrency", the cashier-worker item at 1000, "shoeshopzone" at 3000, a toy shop hire table whose level-1
// price is 200), a hint template (marker and camera rig, both off) and a chain template, and a manager with its
// creator. Frames tick the gameplay events as the game controller does.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/camera_follow.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/ui/widgets.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/progression/level_tables.h"
#include "game/tutorial/tutorial_chain.h"
#include "game/tutorial/tutorial_flow.h"

namespace tutorial_testing {

using Nubra::Economy::Economy;
using Nubra::Tutorial::Tutorial;
using Nubra::Tutorial::TutorialModel;
using Tovaro::Core::Simulation;
using Tovaro::Tutorial::TutorialCreator;
using Tovaro::Tutorial::TutorialManager;

// This price and the next repeat the amounts in kCatalogue and have to change together with them,
// or the gate tests would probe the wrong balance.
inline constexpr int kCashierWorkerPrice = 1000;
inline constexpr int kShoeShopPrice = 3000;
inline constexpr int kHirePrice = 200;

// Entries refer to each other by id: "cashierworker" costs "price_worker", which is 1000 of
// "moneycurrency", and grants "worker". Renaming an id means changing each reference to it.
inline constexpr const char* kCatalogue = R"({
  "EconomyItems": [
    {"Type": "CURRENCY", "Id": "moneycurrency", "Name": "Money", "Initial": 0, "Max": 1000000, "Infinite": false},
    {"Type": "INVENTORY_ITEM", "Id": "worker", "Name": "Cashier worker"},
    {"Type": "INVENTORY_ITEM", "Id": "shop", "Name": "Shoe shop"}
  ],
  "EconomyExchangeItems": [
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "price_worker", "Name": "p", "CurrenncyItem": "moneycurrency", "Amount": 1000},
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "price_shop", "Name": "p", "CurrenncyItem": "moneycurrency", "Amount": 3000},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "cashierworker", "Name": "w", "Price": "price_worker", "ItemDeifnition": "worker"},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "shoeshopzone", "Name": "s", "Price": "price_shop", "ItemDeifnition": "shop"}
  ]
})";

// Ticking from a component ties Simulation to the world's own updates, so running frames moves the
// scene and the scheduled events forward together.
class Ticker : public engine::Component {
 public:
  void Update() override { Simulation::Tick(); }
};

// One hint as a test declares it.
struct HintDef {
  // Tests fill these fields by position, as in {"a", 0.0f, false} for a hint without a point, so a
  // new field belongs at the end.
  std::string id;
  float delay = 0.0f;
  bool withPoint = true;
  bool camera = true;
};

class TutorialTest : public testing_support::WorldTest {
 protected:
  // The data directory and preference store come first because the stores set up after them may
  // read from them. The market model is set after the Simulation reset, so the reset cannot remove
  // it.
  TutorialTest() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    Nubra::Economy::Configuration::SetInstanceForTests(
        Nubra::Economy::Configuration::FromJson(nlohmann::json::parse(kCatalogue), "tutorial-catalogue.json"));
    Economy::ResetForTests();
    DataManager::ResetForTests();
    DataManager::Initialized();
    Simulation::ResetForTests();
    // The hint component sits on the root, with marker and rig as separate children, so each can
    // be switched while the root stays active.
    engine::Templates::Register("Hint", [](engine::World& w) {
      engine::SceneObject* root = w.CreateObject("Hint");
      auto* hint = root->AddComponent<Tutorial>();
      engine::SceneObject* marker = w.CreateObject("Marker", &root->transform());
      auto* point = marker->AddComponent<Nubra::Tutorial::TutorialPoint>();
      point->pointTransform = marker;
      point->_text = marker->AddComponent<engine::WorldLabel>();
      marker->SetActive(false);
      engine::SceneObject* rig = w.CreateObject("Rig", &root->transform());
      engine::SceneObject* cam = w.CreateObject("RigCamera", &rig->transform());
      cam->AddComponent<engine::Camera>();
      cam->AddComponent<engine::CameraFollow>();
      // An active rig camera could be taken for the main camera, so the rig stays off until a hint
      // asks for its glance.
      rig->SetActive(false);
      hint->_point = point;
      hint->_cameraBlender = rig;
      return root;
    });
    // A test may register this name again before Start to put another hint template behind the
    // chain.
    engine::Templates::Register("Chain", [](engine::World& w) {
      engine::SceneObject* root = w.CreateObject("Chain");
      root->AddComponent<Nubra::Tutorial::TutorialChain>()->tutorialTemplate = "Hint";
      return root;
    });
    auto model = std::make_shared<Tovaro::Model::MarketModel>();
    model->tutorialChainFactory = std::make_shared<Tovaro::Factory::TutorialChainFactory>();
    model->tutorialChainFactory->tutorialChain = "Chain";
    Simulation::SetModel<Tovaro::Model::MarketModel>(model);
    world.CreateObject("Ticker")->AddComponent<Ticker>();
  }
  // The body clears the game state before it closes the preference store. Members are destroyed
  // after the body, so the temporary directory goes only once the store in it is closed.
  ~TutorialTest() override {
    Simulation::ResetForTests();
    Economy::ResetForTests();
    Nubra::Economy::Configuration::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  static Nubra::Economy::Model::PlayerInventoryItemPtr Item(std::string_view id) {
    return Nubra::Economy::Configuration::Load().GetPlayerInventoryItem(id);
  }

  // The manager and creator with these hints; each hint gets a point object and one object of each list.
  void Build(const std::vector<HintDef>& defs) {
    // Creator and manager share one object, so destroying it removes both. A test that builds
    // twice must do that first and also clear justObjects and afterObjects, since Build appends to
    // them.
    engine::SceneObject* host = world.CreateObject("Tutorial");
    creator = host->AddComponent<TutorialCreator>();
    manager = host->AddComponent<TutorialManager>();
    manager->TutorialCreator = creator;
    manager->cashierWorker = Item("cashierworker");
    manager->shoeShop = Item("shoeshopzone");
    hireTable = std::make_shared<WorkerHrModelSO>();
    hireTable->id = "ToyHire";
    // The first row's price is what the "upgrade" hint waits for: it stays closed at 199 and opens
    // at 200.
    hireTable->list = {{1, 1, kHirePrice}, {2, 2, 400}};
    manager->toyShopHireTable = hireTable;
    for (size_t i = 0; i < defs.size(); ++i) {
      TutorialModel m;
      m.Id = defs[i].id;
      m.tutorialText = "text " + defs[i].id;
      m.befourTutWaitTime = defs[i].delay;
      m.cameraMovement = defs[i].camera;
      // Without a point tutorialPoint stays null, and the flow then counts the hint as done
      // without showing it.
      if (defs[i].withPoint) {
        engine::SceneObject* p = world.CreateObject("Point " + defs[i].id);
        // Hints stand 3 units apart, so index 2 is at (6, 0, 5) and a position identifies its
        // hint.
        p->transform().SetPosition({float(i) * 3.0f, 0.0f, 5.0f});
        m.tutorialPoint = p;
      }
      engine::SceneObject* just = world.CreateObject("Just " + defs[i].id);
      engine::SceneObject* after = world.CreateObject("After " + defs[i].id);
      m.ShowJustInThisTutorialObj = {just};
      m.ShowAfterThisTutorial = {after};
      // Both lists follow the order of defs, so entry i belongs to hint i.
      justObjects.push_back(just);
      afterObjects.push_back(after);
      creator->tutorialModels.push_back(std::move(m));
    }
  }
  // Resumes from the saved step, so a test of a restart must store that step before calling this.
  void Start() { Tovaro::Tutorial::StartTutorial(); }

  // Read from the saved game, not from the manager. It is the index of the current hint and equals
  // the number of hints once all are done.
  static int Step() { return DataManager::GetInt(DataName::TutorialStep); }
  Tutorial* Hint(int i) const { return creator->tutorialChain->Current(i); }
  // Looks at the marker because IsShown stays set after Hide. A null hint counts as not showing.
  bool Showing(int i) const {
    const Tutorial* h = Hint(i);
    return h && h->_point->gameObject().activeSelf();
  }
  // The index of the one hint whose marker is on, or -1 (and a failure when more than one is).
  int ShowingIndex() const {
    int found = -1;
    // The loop goes on after a match so that a second visible marker is noticed; with hints 1 and
    // 3 both on, the test fails and 3 is returned.
    for (int i = 0; i < creator->Count(); ++i)
      if (Showing(i)) {
        EXPECT_EQ(found, -1) << "two hints show at once";
        found = i;
      }
    return found;
  }
  static void SetBalance(int64_t amount) {
    auto balance = Economy::GetPlayerBalance("moneycurrency");
    // Applies the difference: going from 1000 to 10 takes 990 away. An equal amount makes no call,
    // so it causes no balance change for a gate to react to. The difference is narrowed to 32 bits
    // and must fit.
    const int64_t delta = amount - (balance ? balance->Balance : 0);
    auto def = Nubra::Economy::Configuration::Load().GetCurrency("moneycurrency");
    if (delta > 0) Economy::IncrementBalance(Economy::CreateCurrencyInstance(def, int32_t(delta)));
    if (delta < 0) Economy::DecrementBalance(Economy::CreateCurrencyInstance(def, int32_t(-delta)));
  }
  size_t CountLines(std::string_view text) const {
    size_t n = 0;
    // Compares whole lines, so a longer line that merely contains the text is not counted.
    for (const auto& l : log.Lines()) n += l.text == text;
    return n;
  }

  fixtures::TempDir dir{"tutorial-test"};
  // Exists before the constructor body runs, so lines logged during set-up are captured too.
  engine::LogCapture log;
  // This and manager point to components owned by the world. They are null until Build and must
  // not be used after their object is destroyed, until Build sets them again.
  TutorialCreator* creator = nullptr;
  TutorialManager* manager = nullptr;
  std::shared_ptr<WorkerHrModelSO> hireTable;
  std::vector<engine::SceneObject*> justObjects, afterObjects;
};

}  // namespace tutorial_testing
