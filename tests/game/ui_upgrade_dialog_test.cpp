// The upgrade dialogs through their real templates and zones: opening on the staff tab over the shop's camera and
// closing on leaving, the rows' pips, price button and max state, "FREE" hires with an empty balance, the bonus
// cool-down filling in thirtieths, the rebuild after a purchase, the result reported on closing, and the player
// zone's two-choice dialog.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/stations.h"
#include "game/presentation/arrow_animation.h"
#include "game/progression/upgrade_zones.h"
#include "game/ui/ad_controller.h"
#include "game/ui/dialog_animation.h"
#include "game/ui/dialog_templates.h"
#include "game/ui/my_button.h"
#include "game/ui/settings_dialog.h"
#include "game/ui/ui_extension.h"
#include "game/ui/upgrade_item.h"
#include "game/ui/upgrade_popup.h"
#include "game/ui/window_helper.h"
#include "tests/game/ui_rig.h"
#include "tests/game/upgrades_fixture.h"

namespace {

using namespace Tovaro::UI;
using Nubra::UI::WindowController;
using Nubra::UI::WindowShowType;
using Nubra::UI::WindowType;
using Nubra::UI::Example::UIExtension;
using upgrades_testing::Strings;
using Result = UpgradePopup::Result;

constexpr float kSettle = Nubra::UI::DialogAnimationTuning::kShowSeconds + 0.2f;  // seconds

// The player as the upgrade zones see it.
class FakePlayer : public engine::Component, public Tovaro::Mechanics::IUpgradable {};

engine::SceneObject* FindChild(engine::SceneObject& root, std::string_view name) {
  if (root.name() == name) return &root;
  for (engine::Transform* c : root.transform().children())
    if (auto* f = FindChild(c->gameObject(), name)) return f;
  return nullptr;
}

struct Shops {
  Shop* shop;
  engine::SceneObject* cam;
  Tovaro::Mechanics::StorageUpgradeZone* zone;
};

class UpgradeDialogTest : public ::testing::Test, public ui_testing::DialogRig, public upgrades_testing::UpgradeData {
 public:
  UpgradeDialogTest() {
    Nubra::UI::RegisterDialogTemplates();
    world.Instantiate(Nubra::UI::kUnderlayTemplate);
    clock = world.CreateObject("AdController")->AddComponent<AdController>();
    toyShop = MakeShop("Toy", toy);
    shoeShop = MakeShop("Shoe", shoe);
    engine::SceneObject* p = world.CreateObject("Player");
    p->AddComponent<engine::CircleCollider>();
    p->AddComponent<FakePlayer>();
    playerCollider = p->GetComponent<engine::Collider>();
    engine::SceneObject* c = world.CreateObject("Customer");
    otherCollider = c->AddComponent<engine::CircleCollider>();
    Step();
  }

  Shops MakeShop(const std::string& name, const std::shared_ptr<WorkerUpgradeSystem>& system) {
    auto* shop = world.CreateObject(fmt::format("{}Shop", name))->AddComponent<Shop>();
    shop->upgradeSystem = system;
    engine::SceneObject* cam = world.CreateObject(fmt::format("{}UpgradeCam", name));
    cam->SetActive(false);
    shop->upgradeCam = cam;
    engine::SceneObject* area = world.CreateObject(fmt::format("{}UpgradeArea", name));
    auto* zone = area->AddComponent<Tovaro::Mechanics::StorageUpgradeZone>();
    zone->shop = shop;
    return {shop, cam, zone};
  }

  static UpgradePopup* Popup() { return dynamic_cast<UpgradePopup*>(WindowController::currentWindow.Get()); }
  // Opens the toy shop's dialog the way its zone does, with our own result listener, and lets it settle.
  UpgradePopup* Open(Shop* shop, std::vector<Result>* results = nullptr) {
    WindowHelper::ShowManagerUpgradeDialog(
        "upgrade", "Choose", [results](Result r) { if (results) results->push_back(r); },
        WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING, shop);
    StepFor(kSettle);
    return Popup();
  }

  static int FilledPips(const UpgradeItem& row) {
    int n = 0;
    for (const auto& f : row.fillImgList) n += f->activeSelf();
    return n;
  }
  static int EmptyPips(const UpgradeItem& row) {
    int n = 0;
    for (const auto& e : row.emptyImgList) n += e->activeSelf();
    return n;
  }
  static bool Shown(const Nubra::UI::MyButton& b) { return b.button->gameObject().activeSelf(); }
  static bool Usable(const Nubra::UI::MyButton& b) { return Shown(b) && b.button->interactable; }
  static std::string Caption(const Nubra::UI::MyButton& b) { return b._text->text; }
  static bool FillShown(const Nubra::UI::MyButton& b) {
    return b._filledImg && b._filledImg->gameObject().activeSelf();
  }

  void TapButton(const Nubra::UI::MyButton& b) { Tap(b.button->gameObject()); }

  engine::PhysicsWorld physics{world};
  AdController* clock = nullptr;
  Shops toyShop{}, shoeShop{};
  engine::Collider* playerCollider = nullptr;
  engine::Collider* otherCollider = nullptr;
};

TEST_F(UpgradeDialogTest, TheShopZoneOpensTheStaffTabOverItsCameraAndLeavingClosesIt) {
  toyShop.zone->OnTriggerEnter(*otherCollider);  // only the player opens it
  EXPECT_FALSE(WindowController::IsDialogShowing());

  toyShop.zone->OnTriggerEnter(*playerCollider);
  ASSERT_TRUE(WindowController::IsDialogShowing(WindowType::Upgrade));
  UpgradePopup* popup = Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(UIExtension::GetText(popup->titleText.Get()), "upgrade");
  EXPECT_EQ(UIExtension::GetText(popup->messageText.Get()), "Choose What You Want To Upgrade");
  EXPECT_TRUE(popup->staffPart->activeSelf());
  EXPECT_FALSE(popup->playerPart->activeSelf());
  EXPECT_EQ(popup->_shop.Get(), toyShop.shop);
  EXPECT_TRUE(toyShop.cam->activeSelf());
  EXPECT_FALSE(shoeShop.cam->activeSelf());
  RunEvents();
  EXPECT_EQ(events.lines, Strings{"DisablePlayerInput"});

  // The tab buttons switch pages.
  StepFor(kSettle);
  Tap(*FindChild(*popup->GetInstantiatable(), "PlayerTab"));
  EXPECT_TRUE(popup->playerPart->activeSelf());
  EXPECT_FALSE(popup->staffPart->activeSelf());
  Tap(*FindChild(*popup->GetInstantiatable(), "StaffTab"));
  EXPECT_TRUE(popup->staffPart->activeSelf());

  toyShop.zone->OnTriggerExit(*otherCollider);
  EXPECT_FALSE(popup->isClosing());
  toyShop.zone->OnTriggerExit(*playerCollider);
  EXPECT_TRUE(popup->isClosing());
  EXPECT_FALSE(toyShop.cam->activeSelf());
  StepFor(kSettle);
  RunEvents();
  EXPECT_FALSE(WindowController::IsDialogShowing());
  EXPECT_EQ(events.lines, Strings{"DisablePlayerInput"});  // leaving gives no EnablePlayerInput
  EXPECT_EQ(CountLine("Close"), 1u);                        // the zone logs the result: nothing was bought
}

// Stepping straight back in while the dialog fades out opens a new one; a dialog that is really showing still
// keeps the zone's dialog out.
TEST_F(UpgradeDialogTest, SteppingBackInWhileTheDialogFadesOutOpensItAgain) {
  toyShop.zone->OnTriggerEnter(*playerCollider);
  StepFor(kSettle);
  toyShop.zone->OnTriggerExit(*playerCollider);
  Step();
  toyShop.zone->OnTriggerEnter(*playerCollider);
  StepFor(2.0f * kSettle);
  UpgradePopup* popup = Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->IsShowing());
  EXPECT_FALSE(popup->isClosing());
  EXPECT_TRUE(toyShop.cam->activeSelf());
  EXPECT_EQ(WindowController::dialogs.size(), 1u);

  shoeShop.zone->OnTriggerEnter(*playerCollider);  // the toy shop's dialog is showing: nothing new opens
  StepFor(kSettle);
  EXPECT_EQ(Popup(), popup);
  EXPECT_EQ(WindowController::dialogs.size(), 1u);
}

TEST_F(UpgradeDialogTest, RowsShowPipsPricesAndTheMaxState) {
  // Toy office: hire level 3, worker speed complete (6 of max 5), worker capacity 1.
  DataManager::SetOffice(MarketData(0, 3, 6, 1, 1, 1));
  const WorkerModelSO& staff = *assets.Get<WorkerModelSO>("WorkerModel");
  const int hirePrice = staff.workerHrModelSo->GetHrPrice(3);
  SetMoney(hirePrice);
  UpgradePopup* popup = Open(toyShop.shop);
  ASSERT_NE(popup, nullptr);
  const UpgradeItem& hire = *popup->staffItem[2];
  const UpgradeItem& speed = *popup->staffItem[1];
  const UpgradeItem& capacity = *popup->staffItem[0];

  EXPECT_EQ(UIExtension::GetText(hire.nameTxt.Get()), staff.workerHrModelSo->Name);
  EXPECT_EQ(UIExtension::GetImage(hire.icon.Get()), staff.workerHrModelSo->Icon);
  EXPECT_EQ(FilledPips(hire), 2);
  EXPECT_EQ(EmptyPips(hire), 5);
  EXPECT_EQ(Caption(*hire.price), UIExtension::GetNumber(float(hirePrice)));
  EXPECT_TRUE(Usable(*hire.price));  // the balance equals the price
  EXPECT_TRUE(Shown(*hire.ad));
  EXPECT_FALSE(hire.maxObj->activeSelf());

  EXPECT_EQ(FilledPips(speed), 5);
  EXPECT_FALSE(Shown(*speed.price));
  EXPECT_FALSE(Shown(*speed.ad));
  EXPECT_TRUE(speed.maxObj->activeSelf());

  EXPECT_EQ(FilledPips(capacity), 0);
  EXPECT_EQ(capacity.price->button->interactable, staff.workerCapacityModelSo->GetCapacityPrice(1) <= hirePrice);
}

// The paid button is usable exactly when the balance covers the price; pressing it at an equal balance buys.
TEST(UpgradeDialogPrice, UsableExactlyWhenTheBalanceCoversIt) {
  for (const int delta : {-1, 0, 1}) {
    SCOPED_TRACE(delta);
    struct Rig : UpgradeDialogTest {
      void TestBody() override {}
    } t;
    const int price = t.assets.Get<ManagerSpeedModelSO>("ManagerSpeed")->GetSpeedPrice(1);
    t.SetMoney(price + delta);
    UpgradePopup* popup = t.Open(t.toyShop.shop);
    popup->PlayerTab();
    t.Step();
    UpgradeItem& row = *popup->playerItem[1];
    EXPECT_EQ(row.price->button->interactable, delta >= 0);
    EXPECT_FALSE(t.FillShown(*row.price));

    t.TapButton(*row.price);
    if (delta < 0) {  // a disabled button takes the press and does nothing
      EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 1);
      continue;
    }
    EXPECT_EQ(t.Money(), delta);
    EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 2);
    EXPECT_EQ(t.FilledPips(row), 1);                // rebuilt at once
    EXPECT_FALSE(row.price->button->interactable);  // the next level costs more than is left
    EXPECT_TRUE(row.arrowAnim->gameObject().activeSelf());
    t.RunFor(1.0f);
    EXPECT_FALSE(row.arrowAnim->gameObject().activeSelf());  // the arrow's rise ends it
    EXPECT_TRUE(t.Popup() == popup && !popup->isClosing());  // the dialog stays open
  }
}

TEST_F(UpgradeDialogTest, AHireWhoseNextPriceIsZeroIsFreeWithAnEmptyBalance) {
  assets.Get<WorkerHrModelSO>("WorkerHire")->list.at(0).NextPrice = 0;  // level 1's row: the first hire is free
  SetMoney(0);
  std::vector<Result> results;
  UpgradePopup* popup = Open(shoeShop.shop, &results);
  UpgradeItem& hire = *popup->staffItem[2];
  EXPECT_EQ(Caption(*hire.price), "FREE");
  EXPECT_TRUE(Usable(*hire.price));
  EXPECT_FALSE(Usable(*popup->staffItem[1]->price));  // a paid row with an empty balance

  TapButton(*hire.price);
  EXPECT_EQ(Money(), 0);
  EXPECT_EQ(shoe->HiredCount, assets.Get<WorkerHrModelSO>("WorkerHire")->GetDataInList(2)->HrCount);
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::HelperHireLevel), 2);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperHireLevel), 1);  // the toy shop's stays
  EXPECT_NE(Caption(*hire.price), "FREE");  // level 2 has a price
  EXPECT_FALSE(Usable(*hire.price));
  RunEvents();
  EXPECT_EQ(events.lines, Strings{"WorkerUpgradeHire 1"});
  EXPECT_EQ(flows.lines, Strings{"spent upgrade HelperHireLevel moneycurrency 0"});

  popup->ClosePopup();
  StepFor(kSettle);
  RunEvents();
  EXPECT_EQ(results, std::vector<Result>{Result::HireWithCurrency});
  EXPECT_EQ(events.lines, (Strings{"WorkerUpgradeHire 1", "EnablePlayerInput"}));
}

// A bonus upgrade is free and restarts the cool-down: every row's bonus button waits again, its fill growing by
// one thirtieth each second, and becomes usable in the cool-down's last second.
TEST_F(UpgradeDialogTest, TheBonusIsFreeAndItsCoolDownFillsInThirtieths) {
  SetMoney(1000);
  RunFor(1.0f);  // the first bonus is ready from the start
  UpgradePopup* popup = Open(toyShop.shop);
  UpgradeItem& capacity = *popup->staffItem[0];
  ASSERT_TRUE(Usable(*capacity.ad));
  EXPECT_FALSE(FillShown(*capacity.ad));
  EXPECT_EQ(Caption(*capacity.ad), assets.Get<WorkerCapacityModelSO>("WorkerCapacity")->AdTxt);

  TapButton(*capacity.ad);
  EXPECT_EQ(Money(), 1000);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperCapacityLevel), 2);
  EXPECT_EQ(flows.lines, Strings{"spent upgrade HelperCapacityLevel moneycurrency 0"});
  const double timerSetAt = clock->readyTime - AdController::kDefaultCooldownSeconds;
  EXPECT_LE(timerSetAt, Now());
  for (const auto& list : {popup->staffItem, popup->playerItem})
    for (const auto& row : list) {
      EXPECT_FALSE(row->ad->button->interactable) << row->gameObject().name();
      EXPECT_TRUE(FillShown(*row->ad)) << row->gameObject().name();
    }

  // Halfway through each second of the cool-down the fill is (seconds passed + 1) / 30.
  for (int k = 0; k < 29; ++k) {
    while (Now() < timerSetAt + k + 0.5) Step();
    EXPECT_NEAR(capacity.ad->_filledImg->fillAmount, float(k + 1) / 30.0f, 1e-6f) << k;
    EXPECT_FALSE(capacity.ad->button->interactable) << k;
  }
  while (Now() < timerSetAt + 29.5) Step();
  EXPECT_FALSE(clock->IsAdReady());
  EXPECT_TRUE(Usable(*capacity.ad));  // full in the last second
  EXPECT_FALSE(FillShown(*capacity.ad));

  // The player tab's rows were not on screen while it filled; they catch up as soon as they are.
  RunFor(1.0f);
  popup->PlayerTab();
  Step();
  for (const auto& row : popup->playerItem) EXPECT_TRUE(Usable(*row->ad)) << row->gameObject().name();
}

TEST_F(UpgradeDialogTest, TheCloseButtonReportsTheLastPurchaseAndGivesInputBack) {
  SetMoney(100000);
  std::vector<Result> results;
  UpgradePopup* popup = Open(toyShop.shop, &results);
  popup->PlayerSpeedWithAdButtonClicked();
  popup->WorkerSpeedWithCurrencyButtonClicked();  // the cashier's speed
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 2);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::WorkerSpeedLevel), 2);
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::WorkerSpeedLevel), 1);
  Tap(*FindChild(*popup->GetInstantiatable(), "CloseButton"));
  StepFor(kSettle);
  RunEvents();
  EXPECT_EQ(results, std::vector<Result>{Result::WorkerSpeedWithCurrency});
  EXPECT_EQ(events.lines, (Strings{"ManagerUpgradeSpeed", "CashierUpgradeSpeed 0", "EnablePlayerInput"}));
  EXPECT_FALSE(WindowController::IsDialogShowing());
}

TEST_F(UpgradeDialogTest, ThePlayerZoneOffersTwoChoicesAndBuysNothing) {
  auto* zone = world.CreateObject("PlayerUpgradeArea")->AddComponent<Tovaro::Mechanics::UpgradeZone>();
  zone->OnTriggerEnter(*playerCollider);
  auto* popup = dynamic_cast<UpgradePlayerPopup*>(WindowController::currentWindow.Get());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Type(), WindowType::UpgradePlayer);
  EXPECT_EQ(UIExtension::GetText(popup->titleText.Get()), "Upgrade");
  EXPECT_EQ(UIExtension::GetText(popup->messageText.Get()), "Choose What You Want To Upgrade");
  StepFor(kSettle);
  Tap(*FindChild(*popup->GetInstantiatable(), "SuiteButton"));
  StepFor(kSettle);
  EXPECT_FALSE(WindowController::IsDialogShowing());
  EXPECT_EQ(CountLine("Suite"), 1u);
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 1);
  EXPECT_TRUE(flows.lines.empty());

  zone->OnTriggerEnter(*playerCollider);
  ASSERT_TRUE(WindowController::IsDialogShowing(WindowType::UpgradePlayer));
  zone->OnTriggerExit(*playerCollider);
  StepFor(kSettle);
  EXPECT_FALSE(WindowController::IsDialogShowing());
  EXPECT_EQ(CountLine("None"), 1u);
}

// The cool-down's arithmetic on the game clock, including a cool-down above a minute, which fills evenly.
TEST_F(UpgradeDialogTest, TheCoolDownCountsWholeSecondsLeft) {
  RunFor(0.5f);
  EXPECT_TRUE(clock->IsAdReady());
  clock->SetTimer();
  EXPECT_FALSE(clock->IsAdReady());
  RunFor(0.1f);
  EXPECT_FLOAT_EQ(clock->GetReadyPercent(), 1.0f - 29.0f / 30.0f);  // 29.9 s left count as 29
  RunFor(1.0f);
  EXPECT_FLOAT_EQ(clock->GetReadyPercent(), 1.0f - 28.0f / 30.0f);
  RunFor(29.0f);
  EXPECT_TRUE(clock->IsAdReady());
  RunFor(1.0f);
  EXPECT_GT(clock->GetReadyPercent(), 1.0f);

  clock->readySecondTime = 90.0f;
  clock->SetTimer();
  RunFor(15.1f);  // 74.9 s left
  EXPECT_FLOAT_EQ(clock->GetReadyPercent(), 1.0f - 74.0f / 90.0f);
}

// Every dialog of the game, laid out on every window shape a player may have: each of its buttons lies inside the
// safe area (a button off the screen cannot be pressed), also when the window changes shape while it shows, and a
// window with room to spare draws the card at its authored size.
TEST_F(UpgradeDialogTest, EveryDialogKeepsEveryButtonInsideTheSafeAreaOfEveryWindowShape) {
  Tovaro::UI::RegisterSettingsDialog();
  struct Shape {
    const char* name;
    int w, h;                         // pixels
    float left, right, top, bottom;   // safe-area insets, pixels
    bool roomy;                       // every card fits at about its authored size
  };
  const Shape shapes[] = {
      {"portrait 720x1280", 720, 1280, 0, 0, 0, 0, true},
      {"default portrait", 540, 960, 0, 0, 0, 0, true},
      {"landscape 1280x600", 1280, 600, 0, 0, 0, 0, false},
      {"landscape 800x480", 800, 480, 0, 0, 0, 0, false},
      {"landscape phone with a notch", 2400, 1080, 120, 120, 0, 50, false},
      {"tall phone with a notch", 1080, 2400, 0, 0, 120, 60, false},
  };
  struct Opener {
    const char* name;
    std::function<void()> open;
  };
  const Opener dialogs[] = {
      {"shop upgrade, staff tab", [&] { Open(toyShop.shop); }},
      {"shop upgrade, player tab",
       [&] {
         Open(toyShop.shop);
         Popup()->PlayerTab();
       }},
      {"player upgrade",
       [] {
         WindowHelper::ShowPlayerUpgradeDialog("Upgrade", "Choose", nullptr,
                                               WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING);
       }},
      {"settings", [] { Tovaro::UI::ShowSettingsDialog(); }},
      {"ok", [] { WindowHelper::ShowOkDialog("Note", "Something happened", nullptr, WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING); }},
      {"yes or no",
       [] {
         WindowHelper::ShowYesNoDialog("Sure?", "Really do it", nullptr, WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING);
       }},
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    auto* window = dynamic_cast<Nubra::UI::Window*>(WindowController::currentWindow.Get());
    ASSERT_NE(window, nullptr);
    const engine::Rect safe = engine::Canvas::SafeArea();
    int buttons = 0;
    for (const engine::Button* b : window->gameObject().GetComponentsInChildren<engine::Button>()) {
      const engine::Rect r = b->gameObject().GetComponent<engine::RectTransform>()->ScreenRect();
      EXPECT_GE(r.min.x, safe.min.x) << b->gameObject().name();
      EXPECT_GE(r.min.y, safe.min.y) << b->gameObject().name();
      EXPECT_LE(r.max.x, safe.max.x) << b->gameObject().name();
      EXPECT_LE(r.max.y, safe.max.y) << b->gameObject().name();
      ++buttons;
    }
    EXPECT_GE(buttons, 1);
  };
  for (const Opener& d : dialogs) {
    SCOPED_TRACE(d.name);
    for (const Shape& s : shapes) {
      SCOPED_TRACE(s.name);
      engine::Camera::SetScreenSize(s.w, s.h);
      engine::Canvas::SetSafeAreaInsets(s.left, s.right, s.top, s.bottom);
      d.open();
      StepFor(kSettle);
      check("opened on this shape");
      auto* window = dynamic_cast<Nubra::UI::Window*>(WindowController::currentWindow.Get());
      ASSERT_NE(window, nullptr);
      const auto* pose = window->gameObject().GetComponent<Nubra::UI::DialogTransition>();
      ASSERT_NE(pose, nullptr);
      // The shop's card is a little wider than the portrait canvas once its corner button is counted.
      if (s.roomy) {
        EXPECT_GE(pose->fitScale(), 0.9f) << "no more than a trim where the card nearly fits";
      }
      // The player turns the phone while the dialog shows.
      engine::Camera::SetScreenSize(s.h, s.w);
      engine::Canvas::SetSafeAreaInsets(s.bottom, s.top, s.left, s.right);
      Step();
      check("turned while it shows");
      WindowController::CloseCurrentDialog();
      StepFor(kSettle);
      ASSERT_FALSE(WindowController::IsDialogShowing());
    }
  }
  engine::Canvas::SetSafeAreaInsets(0, 0, 0, 0);
  engine::Camera::SetScreenSize(540, 960);
}

}  // namespace
