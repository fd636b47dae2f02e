// The shop upgrade dialog drawn by the GL renderer: both tabs show their rows (the green price buttons of what the
// balance covers), switching tabs changes what is drawn, and the bonus buttons grey out while they recharge. With
// SHOPGAME_KEEP_RENDERS=DIR the pictures are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/display.h"
#include "game/mechanics/stations.h"
#include "game/ui/ad_controller.h"
#include "game/ui/dialog_animation.h"
#include "game/ui/dialog_templates.h"
#include "game/ui/upgrade_popup.h"
#include "game/ui/window_helper.h"
#include "tests/game/ui_rig.h"
#include "tests/game/upgrades_fixture.h"
#include "tests/platform/gl_rig.h"

namespace {

constexpr glm::ivec2 kSize{540, 960};

struct Dialog : ui_testing::DialogRig, upgrades_testing::UpgradeData {
  Dialog() {
    Nubra::UI::RegisterDialogTemplates();
    world.Instantiate(Nubra::UI::kUnderlayTemplate);
    world.CreateObject("AdController")->AddComponent<Tovaro::UI::AdController>();
    shop = world.CreateObject("ToyShop")->AddComponent<Shop>();
    shop->upgradeSystem = toy;
    Step();
  }
  Shop* shop = nullptr;
};

// Pixels close to the price buttons' green face (RGB 0..255).
size_t GreenPixels(const std::vector<uint8_t>& px) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    n += px[i] < 120 && px[i + 1] > 170 && px[i + 2] < 110;
  return n;
}
// Pixels close to the bonus buttons' purple face.
size_t PurplePixels(const std::vector<uint8_t>& px) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    n += px[i] > 130 && px[i] < 185 && px[i + 1] > 80 && px[i + 1] < 125 && px[i + 2] > 210;
  return n;
}

TEST(UpgradeDialogRender, BothTabsDrawTheirRows) {
  std::string error;
  std::unique_ptr<testing_support::GlRig> gl = testing_support::GlRig::Make(platform::GlApi::Core33, kSize, error);
  if (!gl) NO_DISPLAY_SKIP("no GL context can be created through SDL's offscreen driver: " << error);

  Dialog d;
  // Toy office: hire level 2, worker speed 1, worker capacity 3, cashier speed 6 (complete).
  d.SetMoney(650);
  DataManager::SetOffice(MarketData(0, 2, 1, 3, 6, 1));
  Tovaro::UI::WindowHelper::ShowManagerUpgradeDialog("upgrade", "Choose What You Want To Upgrade", nullptr,
                                                     Nubra::UI::WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING, d.shop);
  d.StepFor(Nubra::UI::DialogAnimationTuning::kShowSeconds + 0.2f);
  auto* popup = dynamic_cast<Tovaro::UI::UpgradePopup*>(Nubra::UI::WindowController::currentWindow.Get());
  ASSERT_NE(popup, nullptr);

  engine::Camera::SetScreenSize(kSize.x, kSize.y);
  const std::vector<uint8_t> staff = gl->Render(d.world);
  testing_support::KeepRender("upgrade_dialog_staff", kSize, staff);
  popup->PlayerTab();
  d.Step();
  const std::vector<uint8_t> player = gl->Render(d.world);
  testing_support::KeepRender("upgrade_dialog_player", kSize, player);

  // Staff: the hire (400) and the speed (200) are green, the capacity (800) greyed. Player: capacity and speed (200)
  // green, the complete cashier row shows its marker instead of buttons.
  EXPECT_GT(GreenPixels(staff), 2000u);
  EXPECT_GT(GreenPixels(player), 2000u);
  size_t differing = 0;
  for (size_t i = 0; i < staff.size(); ++i) differing += staff[i] != player[i];
  EXPECT_GT(differing, staff.size() / 50) << "the two tabs should not look alike";

  // A bonus used: every bonus button greys out and shows its recharge bar.
  popup->StaffTab();
  popup->HireWithAdButtonClicked();
  d.RunFor(10.0f);
  const std::vector<uint8_t> recharging = gl->Render(d.world);
  testing_support::KeepRender("upgrade_dialog_recharging", kSize, recharging);
  EXPECT_GT(PurplePixels(staff), 3000u);
  EXPECT_LT(PurplePixels(recharging), PurplePixels(staff) / 10);
}

}  // namespace
