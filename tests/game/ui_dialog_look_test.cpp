// The stock look, rendered headless: a Yes/No question opened over the settings window. The question's card is
// drawn at full strength above the dimmed settings and scene; its buttons carry their colours. With
// SHOPGAME_KEEP_RENDERS=DIR the picture is kept there as dialogs_yes_no_over_settings.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "fixtures/display.h"
#include "fixtures/temp_dir.h"
#include "game/ui/dialog_templates.h"
#include "game/ui/sample_windows.h"
#include "platform/frontend.h"
#include "tests/game/ui_rig.h"

using namespace Nubra::UI;

namespace {

constexpr int kW = 540, kH = 960;  // pixels: the game's default portrait window
constexpr glm::vec4 kBackdrop{0.45f, 0.78f, 0.55f, 1.0f};  // a grassy shop floor stand-in

engine::SceneObject* FindChild(engine::SceneObject& root, std::string_view name) {
  if (root.name() == name) return &root;
  for (engine::Transform* c : root.transform().children())
    if (auto* f = FindChild(c->gameObject(), name)) return f;
  return nullptr;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // Screen pixels (origin bottom-left) to the colour there, 0..1.
  glm::vec3 At(glm::vec2 p) const {
    const int x = std::clamp(int(p.x), 0, w - 1), y = std::clamp(h - 1 - int(p.y), 0, h - 1);
    const uint8_t* c = &rgba[size_t(y * w + x) * 4];
    return glm::vec3(c[0], c[1], c[2]) / 255.0f;
  }
};

struct DialogLookTest : ::testing::Test, ui_testing::DialogRig {
  DialogLookTest() {
    RegisterDialogTemplates();
    // The scene behind: a full-screen backdrop with a HUD strip on the bottom layer.
    engine::SceneObject* hud = world.CreateObject("Hud");
    hud->AddComponent<engine::Canvas>()->applySafeArea = false;
    hud->AddComponent<engine::Image>()->color = kBackdrop;
    engine::SceneObject* bar = world.CreateObject("MoneyBar", &hud->transform());
    auto* rt = bar->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
    rt->anchoredPosition = {0.0f, -110.0f};
    rt->sizeDelta = {520.0f, 120.0f};
    auto* img = bar->AddComponent<engine::Image>();
    img->color = {0.15f, 0.15f, 0.25f, 0.85f};
    img->cornerRadius = 60.0f;
    world.Instantiate(kUnderlayTemplate);
    Step();
  }

  // Renders the world headless into `name`.png (kept under SHOPGAME_KEEP_RENDERS, else in a temporary directory)
  // and reads it back. False when this machine has no offscreen GL (the test then skips).
  bool Render(const std::string& name, Picture& pic, std::string& error) {
    const char* keep = std::getenv("SHOPGAME_KEEP_RENDERS");
    const std::filesystem::path file =
        keep && *keep ? std::filesystem::path(keep) / (name + ".png") : tmp / (name + ".png");
    if (keep && *keep) std::filesystem::create_directories(keep);
    if (!platform::RenderScreenshotOffscreen(world, kW, kH, file.string(), error)) return false;
    int channels = 0;
    uint8_t* data = stbi_load(file.string().c_str(), &pic.w, &pic.h, &channels, 4);
    if (!data) {
      error = file.string() + ": cannot be read back";
      ADD_FAILURE() << error;
      return false;
    }
    pic.rgba.assign(data, data + size_t(pic.w * pic.h * 4));
    stbi_image_free(data);
    EXPECT_EQ(pic.w, kW);
    EXPECT_EQ(pic.h, kH);
    return true;
  }

  static engine::Rect RectOf(IWindow* w, std::string_view child) {
    return FindChild(*w->GetInstantiatable(), child)->GetComponent<engine::RectTransform>()->ScreenRect();
  }
  static float Brightness(glm::vec3 c) { return (c.r + c.g + c.b) / 3.0f; }

  fixtures::TempDir tmp{"dialogs-look"};
};

TEST_F(DialogLookTest, YesNoOverSettingsDimsEverythingButTheQuestion) {
  engine::Camera::SetScreenSize(kW, kH);
  WindowController::ShowDialogAsync(WindowType::Settings, WindowShowType::STACK);
  auto* settings = dynamic_cast<Example::SettingsWindowController*>(WindowController::currentWindow.Get());
  ASSERT_NE(settings, nullptr);
  StepFor(0.6f);
  settings->ShowYesNoPoup();
  IWindow* yn = WindowController::currentWindow.Get();
  ASSERT_EQ(yn->Type(), WindowType::YesNoPopup);
  StepFor(0.6f);

  Picture pic;
  std::string error;
  if (!Render("dialogs_yes_no_over_settings", pic, error)) NO_DISPLAY_SKIP("no offscreen GL here: " << error);

  // The scene at the screen's edge is dimmed well below the backdrop.
  const glm::vec3 edge = pic.At({6.0f, 300.0f});
  EXPECT_LT(Brightness(edge), Brightness(glm::vec3(kBackdrop)) * 0.55f) << edge.r << " " << edge.g << " " << edge.b;
  // The question's card is at full strength: cream, bright.
  const engine::Rect card = RectOf(yn, "Card");
  const glm::vec3 cream = pic.At({card.min.x + 40.0f, card.center().y - 20.0f});
  EXPECT_GT(Brightness(cream), 0.85f);
  // The settings card below it, where the question does not cover it (near its bottom), is dimmed cream.
  const engine::Rect settingsCard = RectOf(settings, "Card");
  ASSERT_LT(settingsCard.min.y + 60.0f, card.min.y);
  const glm::vec3 dimCream = pic.At({settingsCard.min.x + 30.0f, settingsCard.min.y + 60.0f});
  EXPECT_LT(Brightness(dimCream), 0.55f);
  EXPECT_GT(Brightness(dimCream), 0.2f);
  // The answers keep their colours: YES green, NO red.
  const glm::vec3 yes = pic.At(RectOf(yn, "YesButton").center() + glm::vec2(-60.0f, -20.0f));
  const glm::vec3 no = pic.At(RectOf(yn, "NoButton").center() + glm::vec2(-60.0f, -20.0f));
  EXPECT_GT(yes.g, yes.r + 0.2f);
  EXPECT_GT(no.r, no.g + 0.3f);
}

TEST_F(DialogLookTest, SettingsAloneIsBrightOverTheDimmedScene) {
  engine::Camera::SetScreenSize(kW, kH);
  WindowController::ShowDialogAsync(WindowType::Settings, WindowShowType::STACK);
  IWindow* settings = WindowController::currentWindow.Get();
  StepFor(0.6f);
  Picture pic;
  std::string error;
  if (!Render("dialogs_settings", pic, error)) NO_DISPLAY_SKIP("no offscreen GL here: " << error);

  const engine::Rect card = RectOf(settings, "Card");
  EXPECT_GT(Brightness(pic.At({card.min.x + 30.0f, card.center().y})), 0.85f);
  EXPECT_LT(Brightness(pic.At({6.0f, 300.0f})), Brightness(glm::vec3(kBackdrop)) * 0.55f);
  const glm::vec3 save = pic.At(RectOf(settings, "SaveButton").center() + glm::vec2(-80.0f, -20.0f));
  EXPECT_GT(save.g, save.r + 0.2f);
  // The sound slider's fill is blue up to its value, its track beyond it greyish.
  const engine::Rect slider = RectOf(settings, "Slider");
  const glm::vec3 fill = pic.At({slider.min.x + slider.width() * 0.2f, slider.center().y});
  EXPECT_GT(fill.b, fill.r + 0.3f);
  const glm::vec3 close = pic.At(RectOf(settings, "CloseButton").center() + glm::vec2(-20.0f, -20.0f));
  EXPECT_GT(close.r, close.g + 0.3f);
}

}  // namespace
