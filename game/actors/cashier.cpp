#include "game/actors/cashier.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "game/actors/customer.h"
#include "game/analytics/analytics_controller.h"
#include "game/core/factories.h"
#include "game/core/market_model.h"
#include "game/core/strings.h"
#include "game/mechanics/player.h"
#include "game/presentation/feedback.h"
#include "game/tutorial/tutorial_flow.h"
#include "game/progression/level_tables.h"

namespace Tovaro::Mechanics {

using Core::Simulation;
using Gameplay::BagTransportToHolderStart;
using Gameplay::CashierUpgradeSpeed;
using Nubra::Economy::Economy;

namespace {

// A cashier person on the object or below it (the player carries the marker on its root, a worker figure may carry
// it on a child). Leaving objects are searched among switched-off children too.
bool HasCashierPerson(engine::Collider& other, bool includeInactive) {
  return other.gameObject().GetComponentInChildren<ICashier>(includeInactive) != nullptr;
}

// The balance of that currency now (0 when it has none), to tell what a credit added: a balance at its Max takes
// less than the credit's amount.
int64_t BalanceOf(const Nubra::Economy::Model::CurrencyDefinitionPtr& currency) {
  auto balance = currency ? Economy::GetPlayerBalance(currency->Id) : nullptr;
  return balance ? balance->Balance : 0;
}

}  // namespace

// ---- CashierZone ----

CashierZone::~CashierZone() {
  if (watched_) watched_->RemoveStructureObserver(this);
}

void CashierZone::OnStructureChanged(const engine::SceneObject& object) {
  // Only the address is compared: the object may be half made or half torn down.
  for (const Node& n : nodes_)
    if (n.object == &object) {
      seen_.clear();
      nodes_.clear();
      return;
    }
}

// The objects HasCashierPerson(other, false) goes through: the active ones and their children, where a switched-off
// one ends the way down.
void CashierZone::Note(const engine::SceneObject& object) {
  const bool active = object.activeInHierarchy();
  nodes_.push_back({&object, active ? object.transform().childCount() : kNotSearched});
  if (!active) return;
  for (const engine::Transform* child : object.transform().children()) Note(child->gameObject());
}

bool CashierZone::Cashier(engine::Collider& other) {
  if (!watched_) {
    watched_ = &world();
    watched_->AddStructureObserver(this);
  }
  for (const Seen& s : seen_) {
    if (s.collider != &other) continue;
    // A child given to an object of the tree is told of as the child's change, which is not one we watch.
    bool same = true;
    for (size_t i = s.firstNode; same && i < s.endNode; ++i)
      same = nodes_[i].children == kNotSearched || nodes_[i].children == nodes_[i].object->transform().childCount();
    if (same) return s.cashier;
    seen_.clear();
    nodes_.clear();
    break;
  }
  const size_t first = nodes_.size();
  Note(other.gameObject());
  const bool cashier = HasCashierPerson(other, false);
  seen_.push_back({&other, cashier, first, nodes_.size()});
  return cashier;
}

void CashierZone::OnTriggerStay(engine::Collider& other) {
  if (Cashier(other)) hasCashier = true;
}

void CashierZone::OnTriggerExit(engine::Collider& other) {
  if (HasCashierPerson(other, true)) hasCashier = false;
}

// ---- Cashier ----

void Cashier::Initialized(Shop* shop) {
  _shop = shop;
  if (shop) shop->cashier = this;
}

void Cashier::Init() {
  if (Shop* shop = _shop.Get()) shop->cashier = this;
  if (const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>()) _tokenFactory = m->tokenFactory;
  if (BagHolderReceiveZone* zone = bagHolderReceiveZone.Get())
    zone->SetPaperHolder(bagHolder.Get());
  else
    engine::Log::Error("Cashier on \"{}\" has no pay zone: customers can never pay", gameObject().name());
  Register();
  SetWorkerData();
}

void Cashier::Register() {
  Shop* shop = _shop.Get();
  if (!shop) {
    engine::Log::Error("Cashier on \"{}\" has no shop: its pay zone is not registered", gameObject().name());
    return;
  }
  if (BagHolderReceiveZone* zone = bagHolderReceiveZone.Get()) shop->customerRecivedZoneList.emplace_back(zone);
}

CashierData* Cashier::Data() {
  Shop* shop = _shop.Get();
  CashierData* data = (shop && shop->upgradeSystem) ? shop->upgradeSystem->GetCashierData() : nullptr;
  if (!data && !reportedNoData_) {
    reportedNoData_ = true;
    engine::Log::Error("Cashier on \"{}\": the shop has no cashier data; conversion keeps {} s and pays no token",
                       gameObject().name(), convertingDelay);
  }
  return data;
}

void Cashier::SetWorkerData() {
  if (CashierData* data = Data()) convertingDelay = std::max(0.0f, data->speed);
}

void Cashier::OnUpgradeWorkerSpeed(CashierUpgradeSpeed&) { SetWorkerData(); }

void Cashier::OnTokenTransported(BagTransportToHolderStart& obj) {
  if (!bagHolder || obj.ToBagHolder.Get() != bagHolder.Get()) return;
  OnStartConverting.Invoke();
  TokenController* controller = _tokenController.Get();
  StartRoutine(CreateToken(engine::Ref<TokenHolder>(controller ? controller->Holder() : nullptr)));
}

engine::Routine Cashier::CreateToken(engine::Ref<TokenHolder> newHolder) {
  const int32_t counted = bagHolder ? bagHolder->Count() : 0;
  co_await engine::WaitSeconds(convertingDelay);
  for (int32_t i = 0; i < counted; ++i) {
    BagHolder* tray = bagHolder.Get();
    // An earlier routine may have taken some of the bags this one counted: remove only what is left.
    if (!tray || !tray->PopDestroy()) break;
  }
  // Amount is read again on every pass, as the data may change while tokens are made.
  for (int32_t i = 0;; ++i) {
    CashierData* data = Data();
    if (!data || i >= data->Amount) break;
    TokenInstance* token = _tokenFactory ? _tokenFactory->Create() : nullptr;
    if (!token) {
      engine::Log::Error("Cashier on \"{}\" cannot make a money token (no token factory or template)",
                         gameObject().name());
      break;
    }
    TokenHolder* target = newHolder.Get();
    token->transform().SetPosition(transform().position());
    if (target) token->transform().SetRotation(target->transform().rotation());
    if (TokenHolder* own = _tokenHolder.Get()) {
      own->Push(token);
      if (target) Transport(target);
    } else if (target) {
      target->Push(token);
    }
    // The stack's tokens carry their controller and 1-based place.
    if (TokenController* c = _tokenController.Get(); c && target && target->Contains(token)) {
      token->controller = c;
      token->tokenIndex = target->TokensCount();
    }
  }
  OnStopConverting.Invoke();
}

void Cashier::Transport(TokenHolder* newHolder) {
  TokenHolder* own = _tokenHolder.Get();
  if (!own || !newHolder || !own->HasToken()) return;
  if (TokenInstance* token = own->Pop()) newHolder->Push(token);
}

void Cashier::AddCashierWorker() {
  if (engine::SceneObject* w = worker.Get()) w->SetActive(true);
}

void Cashier::Update() {
  BagHolderReceiveZone* zone = bagHolderReceiveZone.Get();
  if (!zone) return;
  const CashierZone* presence = _cashierZone.Get();
  zone->canTransport = presence && presence->hasCashier && !IsMaxCashier;
}

void Cashier::OnEnable() {
  bag_ =
      BagTransportToHolderStart::OnExecute.Subscribe([this](BagTransportToHolderStart& e) { OnTokenTransported(e); });
  speed_ = CashierUpgradeSpeed::OnExecute.Subscribe([this](CashierUpgradeSpeed& e) { OnUpgradeWorkerSpeed(e); });
}

void Cashier::OnDisable() {
  bag_.Reset();
  speed_.Reset();
}

// ---- TokenController ----

void TokenController::RegisterToken(TokenInstance* token) {
  TokenHolder* stack = _tokenHolder.Get();
  if (!stack || !token) return;
  stack->Push(token);
  token->controller = this;
  token->tokenIndex = stack->TokensCount();
}

// ---- TokenHohlderZone ----

void TokenHohlderZone::OnTriggerEnter(engine::Collider& other) {
  Player* player = other.gameObject().GetComponent<Player>();
  if (!player) return;
  isInZone = true;
  StartCollecting(player);
  // The flag is spent only when it ended the "collect the money" hint: a player who walks over the stack before
  // that hint is current keeps the hint able to end at a later visit (ending whatever hint is current instead
  // would skip a hint the player has not done).
  if (useTutorial) {
    if (auto* tutorial = Tovaro::Tutorial::TutorialManager::Instance();
        tutorial && tutorial->EndTutorial(Tovaro::Tutorial::kCollectMoneyHint))
      useTutorial = false;
  }
}

void TokenHohlderZone::OnTriggerExit(engine::Collider& other) {
  if (!other.gameObject().GetComponent<Player>()) return;
  isInZone = false;
  StopCollecting();
}

void TokenHohlderZone::StartCollecting(Player* player) {
  TokenHolder* stack = _tokenHolder.Get();
  if (!stack || !player) return;
  auto& tokens = stack->GetTokenList();
  std::erase_if(tokens, [](const engine::Ref<TokenInstance>& t) { return !t; });
  const int32_t n = int32_t(tokens.size());
  if (n == 0) return;
  currencyExchangeItem = tokens.front()->currency;
  if (!currencyExchangeItem || !currencyExchangeItem->CurrenncyItem) {
    engine::Log::Error("TokenHohlderZone on \"{}\": the token has no currency; nothing is credited",
                       gameObject().name());
    return;
  }
  auto instance = Economy::CreateCurrencyInstance(currencyExchangeItem->CurrenncyItem,
                                                  n * currencyExchangeItem->Amount);
  const int64_t before = BalanceOf(instance->CurrenncyItem);
  Economy::IncrementBalance(instance, [this](Economy::Result r, const std::string& s) { OnCollectToken(r, s); });
  ReportIncome(int32_t(BalanceOf(instance->CurrenncyItem) - before));
  std::vector<engine::Ref<TokenInstance>> list(tokens.begin(), tokens.end());
  StartRoutine(CollectAnim(engine::Ref<Player>(player), std::move(list)));
  tokens.clear();
}

// The income report of a collection, named for the counter's shop: every credit of the stack that added to the
// balance has one, for what it added (a balance at its Max takes less, or nothing), so that the analytics records
// add up to the balance.
void TokenHohlderZone::ReportIncome(int32_t amount) {
  if (amount <= 0 || !currencyExchangeItem || !currencyExchangeItem->CurrenncyItem) return;
  if (Cashier* cashier = gameObject().GetComponentInParent<Cashier>()) {
    Shop* shop = cashier->_shop.Get();
    Nubra::Analytics::AnalyticsController::ItemAcquired(
        std::string(STRINGS::INCOME_GA_RESOURCE), shop ? shop->gameObject().name() : std::string(),
        currencyExchangeItem->CurrenncyItem->Id, float(amount));
  }
}

void TokenHohlderZone::StopCollecting() {
  if (collectRoutine) StopRoutine(collectRoutine);
  collectRoutine = {};
}

engine::Routine TokenHohlderZone::CollectAnim(engine::Ref<Player> player, std::vector<engine::Ref<TokenInstance>> tokens) {
  const int32_t n = int32_t(tokens.size());
  const int32_t full = _tokenHolder ? _tokenHolder->GetFullRawAmount() : 0;
  const int32_t rows = full > 0 ? n / full : 0;
  const int32_t rest = full > 0 ? n % full : n;
  auto fly = [&player](TokenInstance* t) {
    Player* p = player.Get();
    if (!t) return;
    if (!p) {
      t->world().Destroy(&t->gameObject());
      return;
    }
    ObjectStackJuicy::StackAndHide(t->transform(), p->transform().position(), {});
  };
  for (int32_t j = 0; j < rows; ++j) {
    const int32_t top = n - j * full - 1;
    fly(tokens[size_t(top)].Get());
    for (int32_t k = top - 1; k >= n - full * (j + 1); --k)
      if (TokenInstance* t = tokens[size_t(k)].Get()) t->world().Destroy(&t->gameObject());
    co_await engine::WaitSeconds(kRowSeconds);
  }
  for (int32_t k = rest - 1; k >= 0; --k) {
    fly(tokens[size_t(k)].Get());
    co_await engine::WaitSeconds(kRowSeconds);
  }
  Player* p = player.Get();
  const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>();
  if (FeedBackManager* feedback = m ? m->feedBackManager.Get() : nullptr)
    feedback->PlayTokenCollectFeedback(n * kShownPerToken, p ? p->transform().position() : glm::vec3(0.0f));
  collectRoutine = StartRoutine(CollectTokensRoutine(player));
}

engine::Routine TokenHohlderZone::CollectTokensRoutine(engine::Ref<Player> player) {
  if (TokenHolder* stack = _tokenHolder.Get(); stack && stack->HasToken())
    if (TokenInstance* first = stack->Item(0)) currencyExchangeItem = first->currency;
  while (isInZone) {
    co_await engine::WaitSeconds(kCollectSeconds);
    TokenHolder* stack = _tokenHolder.Get();
    if (!stack) continue;
    // A zone that has never collected names its currency with the first token that comes.
    if (!currencyExchangeItem)
      if (TokenInstance* top = stack->Item(stack->TokensCount() - 1)) currencyExchangeItem = top->currency;
    if (!stack->PopDestroy()) continue;
    if (Player* p = player.Get()) PlayTokenCollectEffect(p->transform());
    if (!currencyExchangeItem) continue;
    const int64_t before = BalanceOf(currencyExchangeItem->CurrenncyItem);
    Economy::IncrementBalance(currencyExchangeItem,
                              [this](Economy::Result r, const std::string& s) { OnCollectToken(r, s); });
    ReportIncome(int32_t(BalanceOf(currencyExchangeItem->CurrenncyItem) - before));
  }
}

void TokenHohlderZone::PlayTokenCollectEffect(engine::Transform& target) {
  const Model::MarketModel* m = Simulation::GetModel<Model::MarketModel>();
  TokenInstance* token = (m && m->tokenFactory) ? m->tokenFactory->Create() : nullptr;
  if (!token) return;
  token->transform().SetPosition(transform().position());
  ObjectStackJuicy::StackAndHide(token->transform(), target.position(), {});
}

}  // namespace Tovaro::Mechanics
