#pragma once
// A small shop on the fixed clock for the customer and cashier tests: one stand (its drop zone and goods zone on the
// same patch), a counter with its tray, pay zone, cashier zone, line and money stack, a customer template
// ("customer": holders, a trigger footprint on a driven body, no navigation agent, so tests move it by hand), faces,
// and a known catalogue whose "big" currency the tokens are worth.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/customer_states.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/mechanics/organizers.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/progression/level_tables.h"
#include "game/progression/upgrade_system.h"
#include "mechanics_fixture.h"

namespace actors_testing {

using namespace mechanics_testing;

inline constexpr const char* kCatalogue = R"({
  "EconomyItems": [
    {"Type": "CURRENCY", "Id": "big", "Name": "Big", "Initial": 0, "Max": 30000000, "Infinite": false},
    {"Type": "CURRENCY", "Id": "other", "Name": "Other", "Initial": 0, "Max": 1000, "Infinite": false}
  ],
  "EconomyExchangeItems": []
})";

struct StaffData : IShopUpgradeSystem {
  CashierData cashier{1.5f, 2, 0.5f};
  void Initialized() override {}
  CashierData* GetCashierData() override { return &cashier; }
};

class ShopActorsTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    Nubra::Economy::Configuration::SetInstanceForTests(
        Nubra::Economy::Configuration::FromJson(nlohmann::json::parse(kCatalogue), "test-catalogue.json"));
    Nubra::Economy::Economy::ResetForTests();

    Object("ticker")->AddComponent<EventTicker>();
    engine::Templates::Register("customer", [](engine::World& w) { return BuildCustomer(w); });
    engine::Templates::Register("face", [](engine::World& w) { return w.CreateObject("face"); });
    engine::Templates::Register("token", [](engine::World& w) {
      engine::SceneObject* root = BuildItem<M::TokenInstance>(w, "token", 0.2f);
      auto* t = root->GetComponent<M::TokenInstance>();
      t->_renderer = root->GetComponent<engine::MeshRenderer>();
      t->currency = Nubra::Economy::Economy::CreateCurrencyInstance(
          Nubra::Economy::Configuration::Load().GetCurrency("big"), 50);
      return root;
    });

    upgrades = std::make_shared<UpgradeSystem>();
    upgrades->customerData = std::make_shared<CustomerData>(CustomerData{3.0f, 1});
    upgrades->playerData = std::make_shared<PlayerData>(PlayerData{250.0f, 3});
    market->upgradeSystem = upgrades;
    auto cf = std::make_shared<Tovaro::Factory::CustomerFactory>();
    cf->customer = "customer";
    market->customerFactory = {cf};
    auto face = std::make_shared<Tovaro::Factory::EmojiFactory>();
    face->emoji = "face";
    market->happyEmojiFactory = {face};
    market->sadEmojiFactory = {face};
    market->CustomerSpawnPoint = Object("spawn point", {0, 0, -20});

    shop = Object("shop")->AddComponent<Shop>();
    shop->workerZoneList.push_back(WorkerZone{M::BoxType::None, {}, {}});
    staff = std::make_shared<StaffData>();
    shop->upgradeSystem = staff;
  }

  void TearDown() override {
    Nubra::Economy::Economy::ResetForTests();
    Nubra::Economy::Configuration::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
    MechanicsTest::TearDown();
  }

  static engine::SceneObject* BuildCustomer(engine::World& w) {
    engine::SceneObject* root = w.CreateObject("customer");
    root->AddComponent<engine::Rigidbody>(engine::BodyKind::Driven);
    auto* foot = root->AddComponent<engine::CircleCollider>();
    foot->isTrigger = true;
    foot->radius = 0.3f;
    auto* goods = w.CreateObject("goods", &root->transform())->AddComponent<M::ToyHolder>();
    goods->standType = M::StandType::StraightXMode;
    goods->_toyHolderModel.organizerXMode = Organizer(1, 1, 20);
    auto* bags = w.CreateObject("bags", &root->transform())->AddComponent<M::BagHolder>();
    auto* c = root->AddComponent<M::Customer>();
    auto* machine = root->AddComponent<M::CustomerStateMachine>();
    c->toyHolder = goods;
    c->bagHolder = bags;
    c->stateMachine = machine;
    c->emojiPos = w.CreateObject("emoji", &root->transform());
    machine->customer = c;
    return root;
  }

  // A straight stand at `at` showing `goods` items; its drop zone and goods zone share one 2 x 2 patch.
  M::Stand* MakeStand(int goods, glm::vec3 at = {0, 0, 0}) {
    M::Stand* stand = nullptr;
    {
      engine::BuildScope scope(world);
      engine::SceneObject* root = Object("stand", at);
      stand = root->AddComponent<M::Stand>();
      stand->boxHolder = MakeBoxHolder("boxes", 20, at, root);
      auto* shown = Object("goods", at, root)->AddComponent<M::ToyHolder>();
      shown->capacity = 20;
      shown->boxType = M::BoxType::Toy;
      shown->_toyHolderModel.organizerXMode = Organizer(1, 20, 1);
      stand->_toyHolder = shown;
      engine::SceneObject* drop = Object("drop", at, root);
      drop->AddComponent<engine::BoxCollider>()->isTrigger = true;
      drop->GetComponent<engine::BoxCollider>()->size = {2, 2, 2};
      stand->boxHolderReceiveZone = drop->AddComponent<M::BoxHolderReceiveZone>();
      engine::SceneObject* take = Object("take", at, root);
      take->AddComponent<engine::BoxCollider>()->isTrigger = true;
      take->GetComponent<engine::BoxCollider>()->size = {2, 2, 2};
      stand->toySendHolderZone = take->AddComponent<M::ToyHolderZoneSend>();
      stand->_shop = shop;
      stand->_standType = M::StandType::StraightXMode;
      stand->_boxType = M::BoxType::Toy;
    }
    for (int i = 0; i < goods; ++i) stand->_toyHolder->Push(NewToy());
    return stand;
  }

  // The counter at `at`: pay zone at at + (-2, 0, 0), cashier zone at at + (2, 0, 0), money stack at at + (0, 0, 3)
  // (4 tokens per layer), the line from the pay zone toward -x, 1 unit per place.
  M::Cashier* MakeCashier(glm::vec3 at = {10, 0, 0}) {
    engine::BuildScope scope(world);
    engine::SceneObject* root = Object("cashier", at);
    auto* c = root->AddComponent<M::Cashier>();
    auto* tray = Object("tray", at, root)->AddComponent<M::BagHolder>();
    tray->_isUnlimitCapacity = true;
    auto* pass = Object("pass", at, root)->AddComponent<M::TokenHolder>();
    auto tokens = std::make_shared<Tovaro::Utility::TokenOrganizer>();
    tokens->_col = 2;
    tokens->_row = 2;
    tokens->_page = 50;
    pass->_tokenHolderModel.organizer = tokens;
    engine::SceneObject* payObj = Object("pay", at + glm::vec3(-2, 0, 0), root);
    payObj->AddComponent<engine::BoxCollider>()->isTrigger = true;
    auto* pay = payObj->AddComponent<M::BagHolderReceiveZone>();
    engine::SceneObject* workObj = Object("work", at + glm::vec3(2, 0, 0), root);
    workObj->AddComponent<engine::BoxCollider>()->isTrigger = true;
    auto* work = workObj->AddComponent<M::CashierZone>();
    engine::SceneObject* stackObj = Object("stack", at + glm::vec3(0, 0, 3), root);
    auto* stack = stackObj->AddComponent<M::TokenHolder>();
    stack->_tokenHolderModel.organizer = tokens;
    auto* controller = stackObj->AddComponent<M::TokenController>();
    controller->_tokenHolder = stack;
    stackObj->AddComponent<engine::BoxCollider>()->isTrigger = true;
    auto* collect = stackObj->AddComponent<M::TokenHohlderZone>();
    collect->_tokenHolder = stack;
    engine::SceneObject* lineObj = Object("line", at + glm::vec3(-2, 0, 0), root);
    auto* queue = lineObj->AddComponent<M::CustomerQueue>();
    auto line = std::make_shared<Tovaro::Utility::CharacterOrganizer>();
    line->_col = 20;
    line->_row = 1;
    line->_page = 0;
    line->_offset = {-1.0f, 0.0f, 0.0f};  // against +x: the figure has no renderer, so the step is -1
    queue->_customerHolderModel.organizer = line;
    queue->_customerHolderModel.firstItemPosition = lineObj;
    c->bagHolder = tray;
    c->_tokenHolder = pass;
    c->bagHolderReceiveZone = pay;
    c->_tokenController = controller;
    c->_cashierZone = work;
    c->customerQueue = queue;
    c->Initialized(shop);
    return c;
  }

  // The player: a dynamic body with the Player component (an ICashier), no input.
  M::Player* MakePlayer(glm::vec3 at) {
    engine::BuildScope scope(world);
    engine::SceneObject* o = Object("player", at);
    o->AddComponent<engine::Rigidbody>(engine::BodyKind::Dynamic);
    o->AddComponent<engine::CircleCollider>()->radius = 0.3f;
    return o->AddComponent<M::Player>();
  }

  // A customer of the shop at `at`, started (one frame), wanting `wanted` items.
  M::Customer* NewCustomer(glm::vec3 at, int wanted = 1) {
    M::Customer* c = market->customerFactory.front()->Create();
    c->transform().SetPosition(at);
    c->Initialized(shop);
    Frame();  // its Start draws the wanted count again: set it after
    c->toyHolder->capacity = wanted;
    c->bagHolder->capacity = wanted;
    return c;
  }

  // The customer's current state, as its machine shows it (read after a frame).
  static std::string StateOf(M::Customer* c) { return c->stateMachine->currentState; }

  static int64_t Balance(std::string_view currency = "big") {
    auto b = Nubra::Economy::Economy::GetPlayerBalance(currency);
    return b ? b->Balance : -1;
  }

  fixtures::TempDir dir{"actors-test"};
  std::shared_ptr<UpgradeSystem> upgrades;
  std::shared_ptr<StaffData> staff;
  Shop* shop = nullptr;
};

}  // namespace actors_testing
