#pragma once
// A world for the dialog library's tests: input routed to the UI, a known screen, the manager's static state reset
// before and after, the log captured (and kept off stderr), and test dialogs whose animator is a fake with a
// chosen animation length and trigger set.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/input_system.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "fixtures/world_fixture.h"
#include "game/ui/window.h"
#include "game/ui/window_controller.h"

namespace ui_testing {

// Records the triggers it is given; answers a fixed animation length.
class FakeAnimator : public engine::Component, public Nubra::UI::IAnimator {
 public:
  std::set<std::string, std::less<>> triggers{"show", "hide"};
  float length = 0.5f;  // seconds
  std::vector<std::string> fired;

  bool HasTrigger(std::string_view name) override { return triggers.count(name) != 0; }
  void SetTrigger(std::string_view name) override { fired.emplace_back(name); }
  float GetCurrentAnimationLenght() override { return length; }
};

struct TestWindowOptions {
  bool animator = true;
  bool hideTrigger = true;
  float length = 0.5f;  // seconds of each animation
  bool enableEscape = true;
  bool overlay = true;
  bool enableAd = true;
  int sortingLayer = 3;
};

// Registers a template of that name: a canvas, a fake animator (unless told not to) and a plain Window.
inline void RegisterTestWindow(const std::string& name, TestWindowOptions o = {}) {
  engine::Templates::Register(name, [name, o](engine::World& w) {
    engine::SceneObject* root = w.CreateObject(name);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingLayerID = o.sortingLayer;
    canvas->sortingLayerName = "Layer" + std::to_string(o.sortingLayer);
    if (o.animator) {
      auto* a = root->AddComponent<FakeAnimator>();
      a->length = o.length;
      if (!o.hideTrigger) a->triggers.erase("hide");
    }
    auto* win = root->AddComponent<Nubra::UI::Window>();
    win->enableEscape = o.enableEscape;
    win->_overlayBackground = o.overlay;
    win->enableAd = o.enableAd;
    return root;
  });
}

struct DialogRig : testing_support::WorldRig {
  engine::InputSystem input;
  engine::LogCapture log;

  DialogRig() {
    engine::Log::SetStderr(false);
    engine::Input::Reset();
    engine::Camera::SetScreenSize(540, 960);
    engine::Canvas::SetSafeAreaInsets(0, 0, 0, 0);
    world.AddSubsystem(&input);
    Nubra::UI::WindowController::ResetForTests();
  }
  ~DialogRig() override {
    world.RemoveSubsystem(&input);
    engine::Input::Reset();
    Nubra::UI::WindowController::ResetForTests();
    engine::Log::SetStderr(true);
  }

  // A frame with fresh input (keys keep their held state between frames).
  void Step() {
    engine::Input::BeginFrame();
    Frame();
  }
  void StepFor(float seconds) {
    const double end = world.clock().time + seconds - 1e-9;
    while (world.clock().time < end) Step();
  }
  void BackDown() {
    engine::Input::BeginFrame();
    engine::Input::OnKey(engine::Key::Escape, true);
    Frame();
  }
  void BackUp() {
    engine::Input::BeginFrame();
    engine::Input::OnKey(engine::Key::Escape, false);
    Frame();
  }
  // A tap at a screen point (pixels): the press frame and the held-back release frame.
  void Tap(glm::vec2 p) {
    engine::Input::BeginFrame();
    engine::Input::OnPointerDown(1, p);
    engine::Input::OnPointerUp(1, p);
    Frame();
    Step();
  }
  // Taps the middle of an element's screen rect.
  void Tap(const engine::SceneObject& element) {
    auto* rt = element.GetComponent<engine::RectTransform>();
    ASSERT_NE(rt, nullptr) << element.name();
    Tap(rt->ScreenRect().center());
  }

  // Lines of the manager's four notification logs, in order ("open Settings", "close OkPopup", ...).
  std::vector<std::string> Notes() const {
    std::vector<std::string> out;
    for (const engine::LogLine& l : log.Lines())
      for (std::string_view p : {"open ", "close ", "Show ", "Hide "})
        if (l.text.rfind(p, 0) == 0) out.push_back(l.text);
    return out;
  }
  size_t CountLine(std::string_view text) const {
    return size_t(std::count_if(log.Lines().begin(), log.Lines().end(),
                                [&](const engine::LogLine& l) { return l.text == text; }));
  }

  static Nubra::UI::Window* AsWindow(Nubra::UI::IWindow* w) { return dynamic_cast<Nubra::UI::Window*>(w); }
  static std::vector<Nubra::UI::IWindow*> Stack() {
    std::vector<Nubra::UI::IWindow*> out;
    for (auto& r : Nubra::UI::WindowController::dialogs) out.push_back(r.Get());
    return out;
  }
};

}  // namespace ui_testing
