#pragma once
// The hint-chain library: a tutorial is an ordered chain of hints, each a marker with a short text at a point of
// the scene, optionally with a camera rig that glances at the point for a moment. The library knows nothing of
// the game: it builds the chain from hint records, shows and hides one hint at a time and tells its user when a
// hint starts and finishes. Which hint comes next, and when, is the game's decision.
//
// What callers may rely on:
//  - Fill makes one hint per record, in order, each a copy of `tutorialTemplate` (hidden: the template's marker
//    and camera rig start switched off); the index of a record is the index of its hint.
//  - Show sets the text, moves the marker to the point, tells OnStart, switches the marker on, switches the rig
//    on with its first CameraFollow starting at the main camera's pose and easing over to look at the marker
//    (only with cameraMovement; the rig's camera is the main one while on), and switches the rig off
//    again `_timer` seconds later unless the marker was switched off first. A hint without a point is never shown
//    (an error names the hint).
//  - Hide switches marker and rig off, stops the hint's routines and tells OnFinish.
//  - Listener lists only grow by subscription: showing or hiding never clears them.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace engine {
class CameraFollow;
class SceneObject;
class WorldLabel;
}  // namespace engine

namespace Nubra::Tutorial {

// One hint's record, authored with the game's tutorial.
class TutorialModel {
 public:
  std::string Id;                                 // the game recognises some ids
  engine::Ref<engine::SceneObject> tutorialPoint;  // where the marker stands; may be empty
  std::string tutorialText = "Unlock This";
  bool cameraMovement = true;       // the camera rig glances at the point when the hint shows
  float befourTutWaitTime = 0.0f;   // seconds before the hint shows, >= 0
  std::vector<engine::Ref<engine::SceneObject>> ShowJustInThisTutorialObj;  // on while this hint is current
  std::vector<engine::Ref<engine::SceneObject>> ShowAfterThisTutorial;      // on from this hint onwards
};

// The game's tutorial component carries this mark; it has no operations.
class ITutorialStarter {
 public:
  virtual ~ITutorialStarter() = default;
};

// The visible marker of a hint.
class TutorialPoint : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> pointTransform;  // what the marker occupies and the camera follows
  engine::Ref<engine::WorldLabel> _text;
  // Longest line of the label, in characters (0: one line whatever its length). A hint's sentence on one line is
  // wider than a portrait screen at the follow camera's distance; broken at spaces into short lines it stays on
  // the screen. A word longer than this keeps a line of its own, whole.
  int maxLineChars = 0;

  // Shows `text` on the label, broken into lines of at most maxLineChars.
  void SetText(const std::string& text);
  // `text` with spaces turned into line breaks so that no line passes `maxChars` (0: unchanged).
  static std::string Wrap(const std::string& text, int maxChars);
  // Moves pointTransform to the world position of `point` (nothing for a null point).
  void SetPoint(const engine::SceneObject* point);
};

class Tutorial : public engine::Component {
 public:
  engine::Ref<TutorialPoint> _point;
  engine::Ref<engine::SceneObject> _cameraBlender;  // the camera rig; its first CameraFollow looks at the point
  float _timer = 1.0f;  // seconds the camera stays on the point, >= 0
  engine::Event<> OnStart;
  engine::Event<> OnFinish;

  void Show();
  void Hide();
  // Switches the camera rig off.
  void OnComplete();
  // Waits `delay` seconds, then calls `task`.
  engine::Routine DoTask(std::function<void()> task, float delay);

  void SetModel(TutorialModel model) { _model = std::move(model); }
  const TutorialModel& GetModel() const { return _model; }
  TutorialModel& GetModel() { return _model; }
  bool IsShown() const { return shown; }

  engine::EventToken SubscribeOnStart(std::function<void()> listener) { return OnStart.Add(std::move(listener)); }
  void UnsubscribeOnStart(engine::EventToken& token) { OnStart.Remove(token); }
  engine::EventToken SubscribeOnFinish(std::function<void()> listener) { return OnFinish.Add(std::move(listener)); }
  void UnsubscribeOnFinish(engine::EventToken& token) { OnFinish.Remove(token); }

 private:
  // Points the rig's follow at the marker from the next frame on.
  engine::Routine Aim(engine::Ref<engine::CameraFollow> follow, engine::Ref<engine::SceneObject> at);

  TutorialModel _model;
  bool shown = false;  // set by the first Show, never cleared
};

// The chain: the game works on a copy made by its factory.
class TutorialChain : public engine::Component {
 public:
  std::string tutorialTemplate;  // registered name of the template of one hint (its root carries a Tutorial)

  // One hint per model, in order, each placed at its model's point (or where the template puts it). A template
  // that cannot be made leaves an empty place in the list (with an error), so indices still match the models.
  TutorialChain* Fill(const std::vector<TutorialModel>& tutorialModels);
  // The hint at `index`; null when its object was destroyed or the index is outside the chain (an error then:
  // callers keep the index below the number of models).
  Tutorial* Current(int index) const;
  size_t Count() const { return tutorials.size(); }

 private:
  std::vector<engine::Ref<Tutorial>> tutorials;
};

}  // namespace Nubra::Tutorial
