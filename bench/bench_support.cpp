/*
 * Builds up and tears down the game state that the benchmarks measure, and does a player's chores
 * in it. GameStores comes before a scene is loaded, because loading reads the owned items from the
 * preferences it fills. FindFloorShops then reads the shops from the current simulation's market
 * model, and CrowdTheFloor works on that result. The data folder, preferences, simulation and
 * saved game are shared by the whole process, so only one GameStores can be in use at a time.
 */
#include "bench_support.h"

#include <chrono>
#include <ctime>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/storage/storage_thread.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/economy.h"
#include "game/mechanics/stations.h"
#include "game/progression/upgrade_system.h"
#include "level/game_scene.h"
#include "level/layout.h"

namespace bench {

namespace M = Tovaro::Mechanics;

GameStores::GameStores(const std::string& prefix, const std::vector<std::string>& owned, bool storageThread)
    : scratch_(prefix), storageThread_(storageThread) {
  engine::Log::SetStderr(false);
  engine::DataDir::Set(scratch_.path);
  if (storageThread_) engine::StorageThread::Start();
  engine::Preferences::Open(scratch_.path / "prefs.db");
  for (const std::string& item : owned) engine::Preferences::Instance().SetInt(item, 1);
  Tovaro::Core::Simulation::ResetForTests();
  DataManager::ResetForTests();
}

GameStores::~GameStores() {
  // The storage thread stops first, while the store and folder its queued writes go to are still
  // there. The scratch folder itself goes last, as a member destroyed after this body.
  if (storageThread_) engine::StorageThread::Stop(std::chrono::seconds(10));
  engine::Preferences::Close();
  engine::DataDir::Reset();
}

std::vector<std::string> WholeFloor() {
  std::vector<std::string> items;
  for (const level::ShopLayout& shop : level::LoadFloorLayouts())
    for (const level::UnlockZonePlan& z : shop.unlockZones) items.push_back(z.item);
  return items;
}

void ResetGame() {
  Tovaro::Core::Simulation::ResetForTests();
  DataManager::ResetForTests();
  Nubra::Economy::Economy::ResetForTests();
}

GameScene::GameScene(std::optional<glm::ivec2> screen) {
  world.MakeCurrent();
  if (screen) engine::Camera::SetScreenSize(screen->x, screen->y);
  level::RegisterGameScene();
  world.LoadScene(level::kGameScene);
}

GameScene::~GameScene() {
  for (engine::SceneObject* root : world.RootObjects()) world.DestroyImmediate(root);
}

FloorShops FindFloorShops() {
  FloorShops floor;
  const auto* model = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  // A missing shop still adds a null to all four lists, so one index means the same shop in each
  // of them.
  for (Shop* shop : {model ? model->toyShop.Get() : nullptr, model ? model->shoeShop.Get() : nullptr}) {
    floor.shops.push_back(shop);
    floor.spawners.push_back(shop ? dynamic_cast<M::CustomerSpawner*>(shop->customerSpawner.Get()) : nullptr);
    floor.cashiers.push_back(shop ? shop->cashier.Get() : nullptr);
    floor.hires.push_back(shop ? dynamic_cast<M::WorkerHire*>(shop->workerHire.Get()) : nullptr);
  }
  return floor;
}

void CrowdTheFloor(const FloorShops& floor, int customers, int workers) {
  const size_t shops = floor.spawners.size();
  for (size_t s = 0; s < shops; ++s) {
    // Whole-number division: 50 customers over two shops give 25 each, and 51 would also give 25,
    // the remainder being dropped.
    floor.spawners[s]->total = customers / int(shops);
    floor.spawners[s]->createTime = 0.2f;
    floor.spawners[s]->w = 0.2f;
    // Hired through the shop's own staff upgrade, as a player hires: the hire level then says how many the shop
    // has, and a bot playing the floor cannot hire more than the game allows on top of them. Past the table's
    // last level the rest are made directly.
    auto* staff = floor.shops[s] ? dynamic_cast<WorkerUpgradeSystem*>(floor.shops[s]->upgradeSystem.get()) : nullptr;
    const int share = workers / int(floor.hires.size());
    int hired = 0;
    // An upgrade that leaves the stored level unchanged hired nobody, so the loop breaks before
    // counting it. With a share of 5 and a level that stops rising after three upgrades, hired
    // stays 3 and the loop below spawns the other 2.
    for (; staff && hired < share; ++hired) {
      const int level = DataManager::GetOfficeInt(staff->GetShopIndex(), MarketDataName::HelperHireLevel);
      staff->UpgradeWorkerHire(false);
      if (DataManager::GetOfficeInt(staff->GetShopIndex(), MarketDataName::HelperHireLevel) == level) break;
    }
    for (; hired < share; ++hired) floor.hires[s]->SpawnHelper();
  }
}

void Restock(engine::World& world) {
  auto* model = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  for (M::Stand* s : world.FindObjectsOfType<M::Stand>()) {
    M::ToyHolder* goods = s->_toyHolder.Get();
    // At most one toy per stand and call, so a stand with three free places takes three calls to
    // fill. The room is checked before Create, so no toy is made without a place for it.
    if (goods && goods->Count() < goods->capacity && model->toyFactory) goods->Push(model->toyFactory->Create());
  }
}

void ClearMoney(M::Cashier* cashier, int keep) {
  M::TokenController* c = cashier ? cashier->_tokenController.Get() : nullptr;
  M::TokenHolder* stack = c ? c->Holder() : nullptr;
  while (stack && stack->TokensCount() > keep) stack->PopDestroy();
}

std::unique_ptr<platform::GlWindow> OffscreenWindow(std::string& error, std::optional<platform::GlApi> api) {
  platform::WindowConfig cfg;
  cfg.width = 64;
  cfg.height = 64;
  cfg.offscreen = true;
  if (api) {
    cfg.api = *api;
    // Otherwise a benchmark that names one API could report figures measured on the other.
    cfg.fallbackToOtherApi = false;
  }
  return platform::GlWindow::Create(cfg, error);
}

double ThreadCpuMs() {
  timespec t{};
  // Only the difference between two readings taken on the same thread means anything.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2500.
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

}  // namespace bench
