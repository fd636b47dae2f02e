// The dialog manager: every show option with and without a dialog on screen, the closing paths (close current,
// close by type, the back key, the underlay), the notification logs in order, the stack and the sorting order,
// the controller object's life, and the delayed steps of a window (Timer).
#include <gtest/gtest.h>

#include "game/ui/dialog_templates.h"
#include "game/ui/timer.h"
#include "game/ui/window_underlay.h"
#include "tests/game/ui_rig.h"

using namespace Nubra::UI;
using ui_testing::DialogRig;
using ui_testing::FakeAnimator;
using ui_testing::RegisterTestWindow;
using ui_testing::TestWindowOptions;
using Strings = std::vector<std::string>;

namespace {

struct ManagerTest : ::testing::Test, DialogRig {
  ManagerTest() {
    RegisterTestWindow("Settings");
    RegisterTestWindow("OkPopup");
    RegisterTestWindow("YesNoPopup");
  }
  // A dialog of that type, shown with the option.
  Window* Open(WindowType type, WindowShowType option) {
    IWindow* w = WindowController::GetDialogAsync(type);
    EXPECT_NE(w, nullptr);
    WindowController::ShowDialog(w, option);
    return AsWindow(w);
  }
  static int Order(Window* w) { return w->GetCanvas()->sortingOrder; }
  static FakeAnimator* Anim(Window* w) { return w->gameObject().GetComponent<FakeAnimator>(); }
};

TEST_F(ManagerTest, FirstDialogIsPushedShownAndAnimatedIn) {
  int animatedIn = 0;
  WindowController::onAnimationIn.Add([&](IWindow*) { ++animatedIn; });
  Step();  // a frame has run, so "twice the frame" is two frames of 1/60 s
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  EXPECT_EQ(s->Type(), WindowType::Settings);
  EXPECT_EQ(Stack(), std::vector<IWindow*>{s});
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
  EXPECT_TRUE(WindowController::IsDialogShowing());
  EXPECT_TRUE(WindowController::IsDialogShowing(WindowType::Settings));
  EXPECT_FALSE(WindowController::IsDialogShowing(WindowType::OkPopup));
  EXPECT_EQ(Order(s), 1);
  EXPECT_TRUE(s->IsShowing());
  EXPECT_EQ(Notes(), Strings{"open Settings"});
  // "show" two frames on, the end of its animation 0.5 s after that.
  Step();
  EXPECT_TRUE(Anim(s)->fired.empty());
  Step();
  Step();
  EXPECT_EQ(Anim(s)->fired, Strings{"show"});
  StepFor(0.45f);
  EXPECT_EQ(animatedIn, 0);
  StepFor(0.1f);
  EXPECT_EQ(animatedIn, 1);
  EXPECT_EQ(Notes(), (Strings{"open Settings", "Show Settings"}));
  // The factory object was made once, with the controller beside it.
  ASSERT_NE(world.Find("UIController"), nullptr);
  EXPECT_NE(world.Find("UIController")->GetComponent<WindowController>(), nullptr);
}

TEST_F(ManagerTest, StackHidesTheCoveredDialogAndBringsItBackWhenTheTopGoes) {
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  StepFor(1.0f);
  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);
  EXPECT_EQ(Order(ok), 2);
  EXPECT_FALSE(s->IsShowing());
  EXPECT_EQ(Anim(s)->fired.back(), "hide");
  EXPECT_EQ(Stack(), (std::vector<IWindow*>{s, ok}));
  StepFor(0.6f);  // the hide animation's length
  EXPECT_FALSE(s->gameObject().activeSelf());
  log.Clear();

  WindowController::CloseCurrentDialog();
  EXPECT_EQ(Stack(), std::vector<IWindow*>{s});
  EXPECT_EQ(WindowController::currentWindow.Get(), ok);  // until it is released
  StepFor(0.6f);
  EXPECT_EQ(Notes(), (Strings{"close OkPopup", "Hide OkPopup", "open Settings"}));
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
  EXPECT_TRUE(s->gameObject().activeSelf());
  EXPECT_EQ(Stack(), std::vector<IWindow*>{s});  // shown again, not pushed twice
  EXPECT_EQ(Order(s), 1);
}

TEST_F(ManagerTest, OverCurrentLeavesTheCoveredDialogVisibleAndShowsItAgainAfterwards) {
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  StepFor(1.0f);
  Window* yn = Open(WindowType::YesNoPopup, WindowShowType::OVER_CURRENT);
  StepFor(1.0f);
  EXPECT_TRUE(s->gameObject().activeSelf());
  EXPECT_TRUE(s->IsShowing());
  EXPECT_EQ(Order(s), 1);
  EXPECT_EQ(Order(yn), 2);
  const size_t showsBefore = std::count(Anim(s)->fired.begin(), Anim(s)->fired.end(), "show");
  log.Clear();

  yn->Close();
  StepFor(1.5f);  // its hide (0.5 s), then Settings' show (two frames and 0.5 s)
  EXPECT_EQ(Notes(), (Strings{"close YesNoPopup", "Hide YesNoPopup", "open Settings", "Show Settings"}));
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
  // Its show animation replays.
  EXPECT_EQ(std::count(Anim(s)->fired.begin(), Anim(s)->fired.end(), "show"), long(showsBefore + 1));
}

TEST_F(ManagerTest, ReplaceCurrentClosesTheOldOneAndShowsTheNewOneAgainWhenTheOldIsReleased) {
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  StepFor(1.0f);
  log.Clear();
  Window* ok = Open(WindowType::OkPopup, WindowShowType::REPLACE_CURRENT);
  EXPECT_EQ(Stack(), std::vector<IWindow*>{ok});
  EXPECT_EQ(Order(ok), 1);
  EXPECT_EQ(Notes(), (Strings{"close Settings", "open OkPopup"}));
  engine::Ref<engine::SceneObject> old(&s->gameObject());
  StepFor(0.6f);
  EXPECT_FALSE(old);
  EXPECT_EQ(Notes(), (Strings{"close Settings", "open OkPopup", "Hide Settings", "open OkPopup"}));
  EXPECT_EQ(WindowController::currentWindow.Get(), ok);
  EXPECT_EQ(Stack(), std::vector<IWindow*>{ok});
}

TEST_F(ManagerTest, DontShowIfOthersShowingDiscardsTheNewDialogOnlyWhenOneIsOnScreen) {
  // Nothing on screen: it shows like any other.
  Window* s = Open(WindowType::Settings, WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING);
  EXPECT_EQ(Stack(), std::vector<IWindow*>{s});
  StepFor(1.0f);
  log.Clear();

  IWindow* ok = WindowController::GetDialogAsync(WindowType::OkPopup);
  engine::Ref<engine::SceneObject> okObject(ok->GetInstantiatable());
  WindowController::ShowDialog(ok, WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING);
  EXPECT_EQ(Notes(), (Strings{"Hide OkPopup", "open Settings"}));
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
  EXPECT_EQ(Stack(), std::vector<IWindow*>{s});
  Step();
  EXPECT_FALSE(okObject);  // released

  // Asking again for the dialog already on screen keeps it.
  WindowController::ShowDialog(s, WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING);
  Step();
  EXPECT_TRUE(s->gameObject().activeSelf());
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
}

TEST_F(ManagerTest, ShowPreviousShowsWithoutPushing) {
  Window* s = Open(WindowType::Settings, WindowShowType::SHOW_PREVIOUS);
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
  EXPECT_EQ(Order(s), 0);
  // Not on the stack, so its release clears the screen.
  int cleared = 0;
  WindowController::OnScreenClear.Add([&] { ++cleared; });
  s->Close();
  StepFor(0.6f);
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(WindowController::IsDialogShowing());
}

TEST_F(ManagerTest, CloseDialogClosesOnlyTheCurrentWindowOfThatType) {
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);
  StepFor(1.0f);
  log.Clear();
  WindowController::CloseDialog(WindowType::Settings);  // further down: left alone
  StepFor(1.0f);
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(Stack(), (std::vector<IWindow*>{s, ok}));
  EXPECT_TRUE(ok->IsShowing());

  WindowController::CloseDialog(WindowType::OkPopup);
  EXPECT_TRUE(ok->isClosing());
  EXPECT_EQ(Stack(), std::vector<IWindow*>{s});
}

TEST_F(ManagerTest, ClosingTheLastDialogClearsTheScreenAndTheUnderlay) {
  RegisterDialogTemplates();  // the stock underlay
  RegisterTestWindow("Settings", {.length = 0.5f, .sortingLayer = 7});
  engine::SceneObject* underlayObj = world.Instantiate(kUnderlayTemplate);
  auto* underlay = underlayObj->GetComponent<WindowUnderlay>();
  Step();
  EXPECT_FALSE(underlay->underlay->enabled());

  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  EXPECT_TRUE(underlay->underlay->enabled());
  EXPECT_TRUE(underlay->underlayButton->interactable);
  EXPECT_EQ(underlay->mCanvas->sortingLayerID, 7);
  EXPECT_EQ(underlay->mCanvas->sortingLayerName, "Layer7");
  EXPECT_EQ(underlay->mCanvas->sortingOrder, 0);
  StepFor(1.0f);

  int cleared = 0;
  WindowController::OnScreenClear.Add([&] { ++cleared; });
  s->Close();
  StepFor(0.6f);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(WindowController::currentWindow.Get(), nullptr);
  EXPECT_TRUE(WindowController::dialogs.empty());
  EXPECT_FALSE(underlay->underlay->enabled());
}

TEST_F(ManagerTest, UnderlayTapClosesTheCurrentDialogOnlyWhenItAllowsEscape) {
  RegisterDialogTemplates();
  RegisterTestWindow("OkPopup", {.enableEscape = false, .overlay = true});
  RegisterTestWindow("YesNoPopup", {.enableEscape = true, .overlay = false});
  world.Instantiate(kUnderlayTemplate);
  Step();

  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);
  StepFor(1.0f);
  Tap(glm::vec2(270.0f, 480.0f));
  StepFor(1.0f);
  EXPECT_FALSE(ok->isClosing());

  // Over it, a dialog without an overlay but with escape: the underlay hides and its tap closes nothing, since no
  // image is there to be tapped.
  Window* yn = Open(WindowType::YesNoPopup, WindowShowType::OVER_CURRENT);
  auto* underlay = world.FindObjectOfType<WindowUnderlay>();
  EXPECT_FALSE(underlay->underlay->enabled());
  EXPECT_TRUE(underlay->underlayButton->interactable);
  StepFor(1.0f);
  Tap(glm::vec2(270.0f, 480.0f));
  EXPECT_FALSE(yn->isClosing());

  // The default test window: overlay and escape.
  RegisterTestWindow("Settings");
  Window* s = Open(WindowType::Settings, WindowShowType::OVER_CURRENT);
  EXPECT_EQ(underlay->mCanvas->sortingOrder, 2);
  StepFor(1.0f);
  Tap(glm::vec2(270.0f, 480.0f));
  EXPECT_TRUE(s->isClosing());
  EXPECT_FALSE(yn->isClosing());
}

TEST_F(ManagerTest, AHideAnimationWithoutItsTriggerClosesByTheNextFrame) {
  RegisterTestWindow("OkPopup", {.hideTrigger = false, .length = 5.0f});
  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);
  StepFor(0.1f);
  engine::Ref<engine::SceneObject> obj(&ok->gameObject());
  ok->Close();
  EXPECT_EQ(std::count(Anim(ok)->fired.begin(), Anim(ok)->fired.end(), "hide"), 0);
  Step();
  Step();  // released in the next frame, gone at its end
  EXPECT_FALSE(obj);
  EXPECT_FALSE(WindowController::IsDialogShowing());
}

TEST_F(ManagerTest, AWindowWithoutAnimatorSkipsItsAnimations) {
  RegisterTestWindow("OkPopup", {.animator = false, .enableAd = false});
  int animatedIn = 0;
  WindowController::onAnimationIn.Add([&](IWindow*) { ++animatedIn; });
  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);
  EXPECT_FALSE(ok->animationIn);
  EXPECT_FALSE(ok->animationOut);
  Step();
  Step();
  Step();
  EXPECT_EQ(animatedIn, 1);
  EXPECT_EQ(CountLine("intestetial ad disabled here"), 1u);
  ok->Close();
  Step();
  EXPECT_FALSE(WindowController::IsDialogShowing());
}

TEST_F(ManagerTest, ACloseHappensOncePerDialog) {
  int closing = 0, out = 0;
  WindowController::onDialogStartClosing.Add([&](IWindow*) { ++closing; });
  WindowController::onAnimationOut.Add([&](IWindow*) { ++out; });
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  Window* ok1 = Open(WindowType::OkPopup, WindowShowType::STACK);
  Window* ok2 = Open(WindowType::OkPopup, WindowShowType::OVER_CURRENT);
  StepFor(1.0f);
  ok2->Close();
  ok2->Close();
  WindowController::CloseCurrentDialog();
  WindowController::CloseDialog(WindowType::OkPopup);
  EXPECT_EQ(closing, 1);
  // The same-typed dialog below keeps its entry.
  EXPECT_EQ(Stack(), (std::vector<IWindow*>{s, ok1}));
  StepFor(1.0f);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(WindowController::currentWindow.Get(), ok1);
}

TEST_F(ManagerTest, AWindowSwitchedOffWhileItClosesIsStillReleased) {
  // Its hide animation is playing when something switches it off (its parent going, a covering dialog): the
  // release must still come, or the stack would wait for this dialog forever.
  int out = 0;
  WindowController::onAnimationOut.Add([&](IWindow*) { ++out; });
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  StepFor(1.0f);
  engine::Ref<engine::SceneObject> object(&s->gameObject());
  s->Close();
  Step();
  s->gameObject().SetActive(false);
  StepFor(0.6f);  // past the 0.5 s hide animation
  EXPECT_EQ(out, 1);
  EXPECT_FALSE(object) << "the dialog's object is gone";
  EXPECT_FALSE(WindowController::IsDialogShowing());
  EXPECT_TRUE(WindowController::dialogs.empty());
  Window* again = Open(WindowType::Settings, WindowShowType::STACK);
  EXPECT_EQ(WindowController::currentWindow.Get(), again) << "the next dialog is not held up";
}

TEST_F(ManagerTest, ADialogShownAgainDuringItsHideAnimationStaysOnScreen) {
  RegisterTestWindow("Settings", {.length = 0.5f});
  RegisterTestWindow("OkPopup", {.hideTrigger = false, .length = 0.5f});
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  StepFor(1.0f);
  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);  // Settings starts hiding (0.5 s)
  Step();
  ok->Close();  // no hide animation: released next frame, which brings Settings back at once
  StepFor(1.0f);
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
  EXPECT_TRUE(s->gameObject().activeSelf());
  EXPECT_TRUE(s->IsShowing());
}

TEST_F(ManagerTest, CoveredWindowClosedByCodeIsNeverBroughtBack) {
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  Window* yn = Open(WindowType::YesNoPopup, WindowShowType::OVER_CURRENT);
  StepFor(1.0f);
  s->Close();
  EXPECT_EQ(Stack(), std::vector<IWindow*>{yn});
  StepFor(1.0f);
  EXPECT_EQ(WindowController::currentWindow.Get(), yn);
  yn->Close();
  StepFor(1.0f);
  EXPECT_FALSE(WindowController::IsDialogShowing());
  EXPECT_TRUE(WindowController::dialogs.empty());
}

// ---- the back key ----

TEST_F(ManagerTest, BackKeyHeldClosesTheTopDialogOnceAndLeavesTheOneBroughtBack) {
  RegisterTestWindow("OkPopup", {.hideTrigger = false});
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  engine::Ref<Window> settings(s);
  StepFor(1.0f);
  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);
  StepFor(1.0f);
  log.Clear();

  BackDown();
  EXPECT_TRUE(ok->isClosing());
  EXPECT_TRUE(WindowController::HandlesBackKey());
  for (int i = 0; i < 30; ++i) Step();  // held for half a second
  EXPECT_EQ(CountLine("close OkPopup"), 1u);
  EXPECT_EQ(CountLine("Hide OkPopup"), 1u);
  ASSERT_TRUE(settings);
  EXPECT_EQ(WindowController::currentWindow.Get(), s);
  EXPECT_FALSE(s->isClosing());  // the key went down for the popup, not for it
  EXPECT_TRUE(s->IsShowing());
  BackUp();
  BackDown();
  EXPECT_TRUE(s->isClosing());
  EXPECT_EQ(CountLine("close Settings"), 1u);
}

TEST_F(ManagerTest, BackKeyClosesOnlyTheCurrentDialogNotTheOneVisibleBeneath) {
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  Window* yn = Open(WindowType::YesNoPopup, WindowShowType::OVER_CURRENT);
  StepFor(1.0f);
  BackDown();
  EXPECT_TRUE(yn->isClosing());
  EXPECT_FALSE(s->isClosing());
}

TEST_F(ManagerTest, BackKeyIsIgnoredByADialogWithoutEscape) {
  RegisterTestWindow("OkPopup", {.enableEscape = false});
  Window* ok = Open(WindowType::OkPopup, WindowShowType::STACK);
  StepFor(1.0f);
  BackDown();
  Step();
  EXPECT_FALSE(ok->isClosing());
  // The press is still the dialogs' (the app must not quit under a dialog).
  EXPECT_TRUE(WindowController::HandlesBackKey());
}

TEST_F(ManagerTest, BackKeyWithNoDialogIsLeftToTheApp) {
  BackDown();
  EXPECT_FALSE(WindowController::HandlesBackKey());
}

// ---- failures, the controller's life, Timer ----

TEST_F(ManagerTest, TheSynchronousPathIsNotImplementedAndMissingTemplatesAreReported) {
  EXPECT_THROW(WindowController::GetDialog(WindowType::Settings), NotImplementedError);
  EXPECT_THROW(WindowController::ShowDialog(WindowType::Settings, WindowShowType::STACK), NotImplementedError);
  EXPECT_EQ(WindowController::GetDialogAsync(WindowType::Splash), nullptr);
  EXPECT_TRUE(log.Contains("Splash", engine::LogLevel::Error));
  WindowController::ShowDialogAsync(WindowType::Splash, WindowShowType::STACK);
  WindowController::ShowDialog(static_cast<IWindow*>(nullptr), WindowShowType::STACK);
  EXPECT_FALSE(WindowController::IsDialogShowing());
  EXPECT_TRUE(WindowController::dialogs.empty());

  // A template without a window: reported, its instance released.
  engine::Templates::Register("QuitGame", [](engine::World& w) { return w.CreateObject("NotADialog"); });
  EXPECT_EQ(WindowController::GetDialogAsync(WindowType::QuitGame), nullptr);
  Step();
  EXPECT_EQ(world.Find("NotADialog"), nullptr);
}

TEST_F(ManagerTest, OnlyTheFactorysControllerListensAndASceneSwitchStartsOver) {
  Open(WindowType::Settings, WindowShowType::STACK);
  // A stray controller removes itself without hearing anything or touching the shared state.
  world.CreateObject("Stray")->AddComponent<WindowController>();
  Open(WindowType::OkPopup, WindowShowType::STACK);
  EXPECT_EQ(CountLine("open OkPopup"), 1u);
  Step();
  EXPECT_EQ(world.Find("Stray"), nullptr);
  EXPECT_EQ(WindowController::dialogs.size(), 2u);

  engine::Scenes::Register("Next", [](engine::World&) {});
  world.LoadScene("Next");
  Step();
  EXPECT_EQ(world.Find("UIController"), nullptr);
  EXPECT_TRUE(WindowController::dialogs.empty());
  EXPECT_FALSE(WindowController::IsDialogShowing());
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  EXPECT_NE(world.Find("UIController"), nullptr);
  EXPECT_EQ(Order(s), 1);
}

TEST_F(ManagerTest, APersistentDialogSurvivesASceneSwitch) {
  Window* s = Open(WindowType::Settings, WindowShowType::STACK);
  s->_isPersistent = true;
  Step();  // its start hook marks it
  engine::Ref<Window> ref(s);
  engine::Scenes::Register("Next", [](engine::World&) {});
  world.LoadScene("Next");
  Step();
  EXPECT_TRUE(ref);
  EXPECT_TRUE(s->PersistentWhileSceneChanges());
}

TEST_F(ManagerTest, TimerTasksWaitAtLeastAFrameAndDieWithTheirHost) {
  engine::SceneObject* host = world.CreateObject("Host");
  auto* c = host->AddComponent<ui_testing::FakeAnimator>();
  int ran = 0;
  Timer::Schedule(c, 0.0f, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  Step();
  EXPECT_EQ(ran, 1);

  Timer::Schedule(c, 0.1f, [&] { ++ran; });
  Step();
  host->SetActive(false);
  StepFor(0.3f);
  EXPECT_EQ(ran, 1);
  host->SetActive(true);
  StepFor(0.3f);
  EXPECT_EQ(ran, 1);
}

}  // namespace
