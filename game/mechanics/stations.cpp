/*
 * Carries stock through a shop, from produced boxes to goods handed to another holder. A generator
 * makes boxes until the shelf is full, a shelf gives them out one at a time, and a stand turns
 * each box it receives into one item for its display. Shop holds the zones and stands by box type;
 * generators and stands add themselves to it when they start, and GetSendZone uses those lists to
 * find the stand with the fewest goods. A stand learns of a new box from an event seen by every
 * enabled stand, so it has to pick out its own.
 */
#include "game/mechanics/stations.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/core/game_controller.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/player.h"

using Tovaro::Core::Simulation;
using Tovaro::Model::MarketModel;
using Tovaro::Mechanics::BoxHolderReceiveZone;
using Tovaro::Mechanics::BoxType;
using Tovaro::Mechanics::Stand;
using Tovaro::Mechanics::Zone;

// ---- Shop ----

WorkerZone* Shop::Entry(BoxType t) {
  // The first entry of a type wins. The result points into workerZoneList itself, so callers
  // change the stored entry and should not keep the pointer across changes to that list.
  for (WorkerZone& z : workerZoneList)
    if (z.boxType == t) return &z;
  return nullptr;
}

void Shop::Initialized() {
  gameObject().SetActive(true);
  if (upgradeSystem) upgradeSystem->Initialized();
  if (ICustomerSpawner* s = customerSpawner.Get()) s->Initialized(this);
  if (IWorkerHire* h = workerHire.Get()) h->Initialized(this);
}

// The entry for None collects the zones of all types. A type without an entry of its own is
// therefore still found there.
void Shop::AddReciveZone(BoxType t, Zone* zone) {
  if (WorkerZone* e = Entry(t)) e->RecivedList.emplace_back(zone);
  if (WorkerZone* all = Entry(BoxType::None)) all->RecivedList.emplace_back(zone);
}

void Shop::AddSendZone(BoxType t, Stand* stand) {
  if (WorkerZone* e = Entry(t)) e->SendList.emplace_back(stand);
  if (WorkerZone* all = Entry(BoxType::None)) all->SendList.emplace_back(stand);
}

// Hands out the live list, not a copy, or null when the type has no entry. Its Refs can be empty
// if a zone was destroyed, so test each one before use.
std::vector<engine::Ref<Zone>>* Shop::GetReciveList(BoxType t) {
  WorkerZone* e = Entry(t);
  return e ? &e->RecivedList : nullptr;
}

std::vector<engine::Ref<Stand>>* Shop::GetSendList(BoxType t) {
  WorkerZone* e = Entry(t);
  return e ? &e->SendList : nullptr;
}

BoxHolderReceiveZone* Shop::GetSendZone(BoxType t) {
  constexpr int32_t kNoStand = 1000;  // running minimum to start from: fuller stands are never chosen
  std::vector<engine::Ref<Stand>>* list = GetSendList(t);
  if (!list) return nullptr;
  int32_t fewest = kNoStand;
  Stand* chosen = nullptr;
  for (const auto& ref : *list) {
    Stand* s = ref.Get();
    if (!s || !s->_toyHolder) continue;
    const int32_t n = s->_toyHolder->Count();
    // Compares goods on display, not boxes still waiting. The strict comparison keeps the earlier
    // stand on a tie: counts of 4, 2 and 2 choose the second stand.
    if (n < fewest) {
      fewest = n;
      chosen = s;
    }
  }
  return chosen ? chosen->boxHolderReceiveZone.Get() : nullptr;
}

std::string Shop::GetShopSp(BoxType t) const {
  const int32_t i = static_cast<int32_t>(t);
  // Type values start at 1 while the list starts at 0, so value 3 reads index 2. Values below 1
  // must leave here, since i - 1 would turn into a huge index once cast to size_t.
  if (i < 1) return {};
  const MarketModel* m = Simulation::GetModel<MarketModel>();
  if (!m || size_t(i - 1) >= m->shopSp.size()) return {};
  return m->shopSp[size_t(i - 1)];
}

namespace Tovaro::Mechanics {

using namespace Gameplay;

// ---- ShopZone ----

void ShopZone::OnTriggerEnter(engine::Collider& other) {
  Player* player = other.gameObject().GetComponent<Player>();
  if (!player) return;
  // Coming back in hides the ring and so saves the carried boxes; the rest makes this shop the
  // controller's current one.
  player->EnterShopZone();
  Core::GameController* controller = Core::GameController::Instance();
  if (!controller) controller = Simulation::GetModel<Core::GameController>();
  if (controller) controller->_shop = _shop;
}

void ShopZone::OnTriggerExit(engine::Collider& other) {
  if (Player* player = other.gameObject().GetComponent<Player>()) player->ExitShopZone();
}

// ---- BoxGenerator ----

void BoxGenerator::Transport(BoxHolder* receiver) {
  BoxHolder* own = boxHolder.Get();
  if (!own || !receiver || !own->HasBox()) return;
  auto* ev = Simulation::Schedule<BoxTransportToHolderFinish>(0.0f);
  BoxInstance* box = own->Pop();
  ev->paper = box;
  ev->FromBoxHolder = own;
  ev->ToBoxHolder = receiver;
  receiver->Push(box);
}

// The pick-up zone is filed under the type the holder has at this moment, so boxType must be set
// before Start.
void BoxGenerator::Start() {
  BoxShelf* shelf = _shelf.Get();
  BoxHolder* own = boxHolder.Get();
  if (Shop* shop = _shop.Get(); shop && shelf && own) {
    if (Zone* pickUp = shelf->gameObject().GetComponentInChildren<Zone>(true))
      shop->AddReciveZone(own->boxType, pickUp);
  }
  if (!shelf || !own) {
    engine::Log::Error("BoxGenerator on \"{}\" has no shelf or box holder: it makes nothing", gameObject().name());
    return;
  }
  StartRoutine(Produce());
}

// Endless loop that makes one box per kProduceSeconds plus two frames. References are read again
// after each wait because their objects may be destroyed in between; a missing shelf or holder
// ends production for good.
engine::Routine BoxGenerator::Produce() {
  while (true) {
    BoxShelf* shelf = _shelf.Get();
    BoxHolder* shelfHolder = shelf ? shelf->boxHolder.Get() : nullptr;
    if (!shelfHolder || !boxHolder) co_return;
    // A full shelf is checked again every frame, so production resumes as soon as a box is taken,
    // without a further pause.
    if (shelfHolder->ReachMaxBox()) {
      co_await engine::NextFrame();
      continue;
    }
    BoxInstance* made = boxFactory ? boxFactory->Create() : nullptr;
    if (!made) {
      // Logged by the factory (or here, once per try): try again after the usual pause instead of every frame.
      if (!boxFactory) engine::Log::Error("BoxGenerator on \"{}\" has no boxFactory", gameObject().name());
      co_await engine::WaitSeconds(kProduceSeconds);
      continue;
    }
    // At scale zero the box cannot be seen during the frame it waits before being pushed.
    made->transform().SetLocalScale(glm::vec3(0.0f));
    engine::Ref<BoxInstance> box(made);
    co_await engine::NextFrame();
    if (BoxHolder* into = boxHolder.Get()) into->Push(box.Get());
    co_await engine::WaitSeconds(kProduceSeconds);
    co_await engine::NextFrame();
  }
}

// ---- BoxShelf ----

void BoxShelf::Awake() {
  // The zone is given the holder as it is now, so boxHolder has to be wired before the shelf
  // wakes.
  if (BoxHolderZoneSend* zone = _boxSendHolderZone.Get())
    zone->SetTransporter(this, boxHolder.Get());
  else
    engine::Log::Error("BoxShelf on \"{}\" has no send zone", gameObject().name());
}

void BoxShelf::Transport(BoxHolder* newBoxHolder) {
  BoxHolder* own = boxHolder.Get();
  // Testing for stock first means an empty shelf raises no PrinterInteraction event.
  if (!own || !newBoxHolder || !own->HasBox()) return;
  auto* ev = Simulation::Schedule<PrinterInteraction>(0.0f);
  ev->printer = this;
  newBoxHolder->Push(own->Pop());
}

// ---- Stand ----

void Stand::Initialized(Shop* shop, StandType type, BoxType boxType) {
  // Only stores the values; Init reads them, so this call has to come before Start.
  _shop = shop;
  _standType = type;
  _boxType = boxType;
}

void Stand::Start() {
  // Only an unlocked stand raises the shop's customer total, but a locked one is still set up and
  // registered below.
  if (isUnlocked)
    if (Shop* shop = _shop.Get())
      if (ICustomerSpawner* spawner = shop->customerSpawner.Get()) spawner->AddTotalCustomer(addCustomerCount);
  Init();
}

void Stand::Init() {
  BoxHolder* boxes = boxHolder.Get();
  ToyHolder* goods = _toyHolder.Get();
  if (!boxes || !goods) {
    engine::Log::Error("Stand on \"{}\" has no box holder or toy holder", gameObject().name());
    return;
  }
  // The type must reach the holder before Register and GetItemFactory, since both read it from
  // there and not from _boxType when a holder exists.
  boxes->boxType = _boxType;
  Register();
  goods->standType = _standType;
  goods->posCounter = 0;
  _shopItemFactory = GetItemFactory();
  if (BoxHolderReceiveZone* zone = boxHolderReceiveZone.Get()) zone->SetBoxHolder(boxes);
  else engine::Log::Error("Stand on \"{}\" has no box receive zone", gameObject().name());
  if (ToyHolderZoneSend* zone = toySendHolderZone.Get()) zone->SetTransporter(this);
  else engine::Log::Error("Stand on \"{}\" has no goods send zone", gameObject().name());
}

void Stand::Register() {
  Shop* shop = _shop.Get();
  if (!shop) {
    engine::Log::Error("Stand on \"{}\" has no shop: not registered", gameObject().name());
    return;
  }
  // Appends without looking for an earlier entry, so a stand should register only once.
  shop->customerSendZoneList.emplace_back(this);
  shop->AddSendZone(boxHolder ? boxHolder->boxType : _boxType, this);
}

std::shared_ptr<Factory::ShopItemFactory> Stand::GetItemFactory() const {
  const MarketModel* m = Simulation::GetModel<MarketModel>();
  if (!m) return nullptr;
  switch (boxHolder ? boxHolder->boxType : _boxType) {
    case BoxType::BoyShoe: return m->boyShoeFactory;
    case BoxType::GirlShoe: return m->girlShoeFactory;
    // Every type other than the two shoe types, None included, gets the toy factory.
    default: return m->toyFactory;
  }
}

glm::vec3 Stand::GetToyPos() {
  ToyHolder* goods = _toyHolder.Get();
  return goods ? goods->GetPos() : transform().position();
}

void Stand::Transport(ToyHolder* targetHolder) {
  ToyHolder* goods = _toyHolder.Get();
  if (!goods || !targetHolder) return;
  // All refusals come before Pop, so an item is not taken off the display unless the target can
  // accept it.
  if (!goods->HasToy() || !targetHolder->canPush() || targetHolder->ReachMaxToy()) return;
  ShopItemInstance* item = goods->Pop();
  if (!item) return;
  auto* ev = Simulation::Schedule<ToyTransportToHolderFinish>(0.0f);
  ev->ShopItem = item;
  ev->FromToyHolder = goods;
  ev->ToToyHolder = targetHolder;
  item->gameObject().SetActive(false);
  // The sale leaves the stand's stock (boxes waiting plus goods shown), which its box holder counts.
  if (BoxHolder* boxes = boxHolder.Get()) boxes->popAction.Invoke();
  targetHolder->pushAction.Invoke();
  targetHolder->Push(item);
}

void Stand::OnEnable() {
  boxSubscription_ =
      BoxTransportToHolderStart::OnExecute.Subscribe([this](BoxTransportToHolderStart& e) { OnBoxArrived(e); });
}

void Stand::OnDisable() {
  boxSubscription_.Reset();
  // Switched off with its object, the unpacking routine has ended: the next box starts a new one.
  if (!gameObject().activeInHierarchy()) _converting = false;
}

void Stand::OnBoxArrived(BoxTransportToHolderStart& e) {
  // A running CreateToy loops until no box is left and so picks up this one too; a second routine
  // would compete for the same boxes.
  if (_converting || !boxHolder || e.ToBoxHolder.Get() != boxHolder.Get()) return;
  if (!gameObject().activeInHierarchy()) return;
  StartRoutine(CreateToy());
}

// Turns boxes into goods one for one. With three boxes and room for all, three frames each use up
// one box and the next check ends the loop. With room for two, the third box waits and _converting
// stays true until an item is sold.
engine::Routine Stand::CreateToy() {
  _converting = true;
  OnStartConverting.Invoke();
  while (true) {
    BoxHolder* boxes = boxHolder.Get();
    ToyHolder* goods = _toyHolder.Get();
    if (!boxes || !goods || !boxes->HasBox()) break;
    co_await engine::NextFrame();  // one frame per box, whatever convertingDelay says
    boxes = boxHolder.Get();
    goods = _toyHolder.Get();
    if (!boxes || !goods) break;
    // Going back to the top leads to the frame wait again, so a full display is polled once per
    // frame and does not block the game.
    if (goods->ReachMaxToy()) continue;  // the display is full: the boxes wait
    // The box is used up before the item is made, so it is gone even when the factory returns
    // nothing.
    boxes->PopDestroy();
    ShopItemInstance* item = _shopItemFactory ? _shopItemFactory->Create() : nullptr;
    if (item) goods->Push(item);
    else engine::Log::Error("Stand on \"{}\" could not make goods", gameObject().name());
  }
  // Cleared before the event, so listeners already find the stand idle.
  _converting = false;
  OnStopConverting.Invoke();
}

}  // namespace Tovaro::Mechanics
