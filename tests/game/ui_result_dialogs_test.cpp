// The stock result dialogs through their real templates: the result reaching the opener on every way of closing
// (exactly once), FullFill, WindowHelper, the settings sample's question-and-answer flow, and the show/hide
// animation timing of the stock look.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "game/ui/dialog_animation.h"
#include "game/ui/dialog_templates.h"
#include "game/ui/popups.h"
#include "game/ui/sample_windows.h"
#include "game/ui/ui_extension.h"
#include "game/ui/window_helper.h"
#include "game/ui/window_underlay.h"
#include "tests/game/ui_rig.h"

using namespace Nubra::UI;
using Nubra::UI::Example::UIExtension;
using Nubra::UI::Example::WindowHelper;
using ui_testing::DialogRig;

namespace {

engine::SceneObject* FindChild(engine::SceneObject& root, std::string_view name) {
  if (root.name() == name) return &root;
  for (engine::Transform* c : root.transform().children())
    if (auto* f = FindChild(c->gameObject(), name)) return f;
  return nullptr;
}

// Long enough for the show or hide animation of the stock look to finish.
constexpr float kSettle = DialogAnimationTuning::kShowSeconds + 0.2f;

struct StockDialogs : DialogRig {
  StockDialogs() {
    RegisterDialogTemplates();
    world.Instantiate(kUnderlayTemplate);
    Step();
  }
  template <class Popup>
  Popup* Current() {
    return dynamic_cast<Popup*>(WindowController::currentWindow.Get());
  }
  void TapChild(IWindow* w, std::string_view name) {
    engine::SceneObject* o = FindChild(*w->GetInstantiatable(), name);
    ASSERT_NE(o, nullptr) << name;
    Tap(*o);
  }
};

struct ResultDialogTest : ::testing::Test, StockDialogs {};

TEST_F(ResultDialogTest, ResultButtonsReportTheirResultOnce) {
  std::vector<OkPopup::Result> ok;
  WindowHelper::ShowOkDialog("Saved", "Your shop is saved.", [&](OkPopup::Result r) { ok.push_back(r); },
                             WindowShowType::STACK);
  auto* popup = Current<OkPopup>();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(UIExtension::GetText(popup->titleText.Get()), "Saved");
  EXPECT_EQ(UIExtension::GetText(popup->messageText.Get()), "Your shop is saved.");
  StepFor(kSettle);
  TapChild(popup, "OkButton");
  EXPECT_EQ(ok, std::vector<OkPopup::Result>{OkPopup::Result::OK});
  TapChild(popup, "OkButton");  // still on screen while it hides: a second tap reports nothing
  StepFor(kSettle);
  EXPECT_EQ(ok.size(), 1u);
  EXPECT_FALSE(WindowController::IsDialogShowing());

  for (auto [button, expected] : {std::pair{"YesButton", YesNoPopup::Result::Yes},
                                  std::pair{"NoButton", YesNoPopup::Result::No}}) {
    std::vector<YesNoPopup::Result> yn;
    WindowHelper::ShowYesNoDialog("Sell", "Sell the stand?", [&](YesNoPopup::Result r) { yn.push_back(r); },
                                  WindowShowType::STACK);
    StepFor(kSettle);
    TapChild(Current<YesNoPopup>(), button);
    StepFor(kSettle);
    EXPECT_EQ(yn, std::vector<YesNoPopup::Result>{expected}) << button;
  }
}

// Every way of dismissing without a result button reports Close, for both stock forms.
TEST(ResultDialogDismissal, EveryOtherWayOfClosingReportsClose) {
  struct Way {
    const char* name;
    std::function<void(StockDialogs&, WindowType)> close;
  };
  const Way ways[] = {
      {"back key", [](StockDialogs& r, WindowType) { r.BackDown(); }},
      {"underlay", [](StockDialogs& r, WindowType) { r.Tap(glm::vec2(20.0f, 20.0f)); }},
      {"CloseCurrentDialog", [](StockDialogs&, WindowType) { WindowController::CloseCurrentDialog(); }},
      {"CloseDialog", [](StockDialogs&, WindowType t) { WindowController::CloseDialog(t); }},
  };
  for (const Way& way : ways) {
    {
      StockDialogs rig;
      std::vector<OkPopup::Result> got;
      WindowHelper::ShowOkDialog("T", "M", [&](OkPopup::Result r) { got.push_back(r); }, WindowShowType::STACK);
      rig.StepFor(kSettle);
      way.close(rig, WindowType::OkPopup);
      rig.StepFor(kSettle);
      EXPECT_EQ(got, std::vector<OkPopup::Result>{OkPopup::Result::Close}) << way.name;
    }
    {
      StockDialogs rig;
      std::vector<YesNoPopup::Result> got;
      WindowHelper::ShowYesNoDialog("T", "M", [&](YesNoPopup::Result r) { got.push_back(r); },
                                    WindowShowType::STACK);
      rig.StepFor(kSettle);
      way.close(rig, WindowType::YesNoPopup);
      rig.StepFor(kSettle);
      EXPECT_EQ(got, std::vector<YesNoPopup::Result>{YesNoPopup::Result::Close}) << way.name;
    }
  }
}

TEST_F(ResultDialogTest, HoldingTheBackKeyReportsTheResultOnce) {
  int reports = 0;
  WindowHelper::ShowYesNoDialog("T", "M", [&](YesNoPopup::Result) { ++reports; }, WindowShowType::STACK);
  StepFor(kSettle);
  BackDown();
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(CountLine("close YesNoPopup"), 1u);
  EXPECT_FALSE(WindowController::IsDialogShowing());
}

TEST_F(ResultDialogTest, FullFillSetsGivenTextsAndKeepsTheListenerWhenGivenNone) {
  auto* popup = dynamic_cast<OkPopup*>(WindowController::GetDialogAsync(WindowType::OkPopup));
  ASSERT_NE(popup, nullptr);
  std::vector<std::string> heard;
  popup->FullFill("Title", "Message", [&](OkPopup::Result r) { heard.push_back("first " + std::string(ToString(r))); });
  // Absent texts stay; an empty one is set.
  popup->FullFill(std::nullopt, "", nullptr);
  EXPECT_EQ(UIExtension::GetText(popup->titleText.Get()), "Title");
  EXPECT_EQ(UIExtension::GetText(popup->messageText.Get()), "");
  EXPECT_EQ(popup->_resultCallback.Count(), 1u);
  WindowController::ShowDialog(popup, WindowShowType::STACK);
  StepFor(kSettle);
  popup->OkButtonClicked();
  EXPECT_EQ(heard, std::vector<std::string>{"first OK"});

  // A callback replaces the earlier one.
  auto* again = dynamic_cast<OkPopup*>(WindowController::GetDialogAsync(WindowType::OkPopup));
  again->FullFill("A", "B", [&](OkPopup::Result) { heard.push_back("old"); });
  again->FullFill("A", "B", [&](OkPopup::Result) { heard.push_back("new"); });
  WindowController::ShowDialog(again, WindowShowType::STACK);
  again->Close();
  EXPECT_EQ(heard.back(), "new");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "old"), 0);
}

TEST_F(ResultDialogTest, HelperShowsNothingWhenTheTemplateIsOfAnotherKind) {
  ui_testing::RegisterTestWindow("OkPopup");  // a plain Window at the OkPopup address
  bool called = false;
  WindowHelper::ShowOkDialog("T", "M", [&](OkPopup::Result) { called = true; }, WindowShowType::STACK);
  EXPECT_FALSE(WindowController::IsDialogShowing());
  Step();
  EXPECT_EQ(world.Find("OkPopup"), nullptr);  // released, not left in the scene
  EXPECT_FALSE(called);
}

TEST_F(ResultDialogTest, SettingsSampleAsksThenTellsThenClosesItself) {
  WindowController::ShowDialogAsync(WindowType::Settings, WindowShowType::STACK);
  auto* settings = Current<Example::SettingsWindowController>();
  ASSERT_NE(settings, nullptr);
  StepFor(kSettle);

  TapChild(settings, "SaveButton");
  auto* yn = Current<YesNoPopup>();
  ASSERT_NE(yn, nullptr);
  EXPECT_EQ(UIExtension::GetText(yn->titleText.Get()), "Settings");
  EXPECT_EQ(UIExtension::GetText(yn->messageText.Get()), "Are you sure you want to save ?");
  EXPECT_TRUE(settings->gameObject().activeSelf());  // over the settings, which stay visible
  StepFor(kSettle);

  TapChild(yn, "YesButton");
  auto* ok = Current<OkPopup>();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(UIExtension::GetText(ok->messageText.Get()), "You clicked on Yes");
  StepFor(kSettle);
  EXPECT_EQ(WindowController::currentWindow.Get(), ok);

  int cleared = 0;
  WindowController::OnScreenClear.Add([&] { ++cleared; });
  TapChild(ok, "OkButton");
  EXPECT_TRUE(settings->isClosing());
  StepFor(kSettle);
  EXPECT_GE(cleared, 1);
  EXPECT_FALSE(WindowController::IsDialogShowing());
  EXPECT_EQ(Notes(), (std::vector<std::string>{
                         "open Settings", "Show Settings",          // the settings window
                         "open YesNoPopup", "Show YesNoPopup",      // the question over it
                         "close YesNoPopup", "open OkPopup",        // Yes: the answer over the settings
                         "Hide YesNoPopup", "open OkPopup",         // the question goes; the answer shown again
                         "Show OkPopup",                            //
                         "close OkPopup", "close Settings",         // OK closes both
                         "Hide OkPopup", "Hide Settings"}));
}

TEST_F(ResultDialogTest, StockLookFadesAndScalesInAndOutOverItsAnimationLengths) {
  using T = DialogAnimationTuning;
  int animatedIn = 0;
  WindowController::onAnimationIn.Add([&](IWindow*) { ++animatedIn; });
  WindowController::ShowDialogAsync(WindowType::YesNoPopup, WindowShowType::STACK);
  auto* yn = Current<YesNoPopup>();
  auto* pose = yn->gameObject().GetComponent<DialogTransition>();
  auto* card = FindChild(yn->gameObject(), "Card")->GetComponent<engine::Image>();
  EXPECT_EQ(pose->appliedAlpha(), 0.0f);  // hidden until the show animation starts
  EXPECT_EQ(card->color.a, 0.0f);
  Step();
  Step();
  Step();
  EXPECT_GT(pose->appliedAlpha(), 0.0f);
  EXPECT_LT(pose->appliedScale(), 1.0f);
  StepFor(T::kShowSeconds + 0.05f);
  EXPECT_EQ(animatedIn, 1);
  EXPECT_EQ(pose->appliedAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(pose->appliedScale(), 1.0f);
  EXPECT_EQ(card->color.a, 1.0f);

  engine::Ref<engine::SceneObject> obj(&yn->gameObject());
  yn->Close();
  StepFor(T::kHideSeconds * 0.5f);
  EXPECT_TRUE(obj);
  EXPECT_LT(pose->appliedAlpha(), 1.0f);
  StepFor(T::kHideSeconds * 0.5f + 0.05f);
  EXPECT_FALSE(obj);
}

}  // namespace

namespace {

// A dialog closed before its show animation began (the back key or a replacing dialog in its first two frames)
// goes without ever appearing: it does not jump to full size and fade out, and its close waits for no fade.
TEST_F(ResultDialogTest, StockDialogClosedBeforeItsShowAnimationNeverAppears) {
  WindowController::ShowDialogAsync(WindowType::OkPopup, WindowShowType::STACK);
  auto* ok = Current<OkPopup>();
  ASSERT_NE(ok, nullptr);
  auto* pose = ok->gameObject().GetComponent<DialogTransition>();
  engine::Ref<engine::SceneObject> obj(&ok->gameObject());
  ok->Close();
  EXPECT_EQ(pose->appliedAlpha(), 0.0f);
  Step();
  EXPECT_FALSE(obj) << "no hide animation to wait for";
  EXPECT_EQ(WindowController::currentWindow.Get(), nullptr);

  // The same template shown afterwards still animates in: no "hide" is left pending on the controller.
  WindowController::ShowDialogAsync(WindowType::OkPopup, WindowShowType::STACK);
  auto* next = Current<OkPopup>();
  ASSERT_NE(next, nullptr);
  StepFor(kSettle);
  EXPECT_EQ(next->gameObject().GetComponent<DialogTransition>()->appliedAlpha(), 1.0f);
}

}  // namespace
