/*
 * Builds a list of hint objects from records and runs the showing and hiding of each one. Fill
 * must come first: it copies the template and gives each copy its record, which Show later reads
 * for text, point and camera use. Show starts its timed steps as routines on the marker, so they
 * depend on the marker being active. Hide undoes the visible state and then reports the finish.
 */
#include "game/tutorial/tutorial_chain.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/camera_follow.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace Nubra::Tutorial {

// Greedy fill: a word joins the line if the line, one space and the word fit. "Unlock This" needs
// 6 + 1 + 4 = 11, so a limit of 11 keeps one line and 10 breaks it before "This". Runs of spaces
// collapse into one separator, and lengths count bytes.
std::string TutorialPoint::Wrap(const std::string& text, int maxChars) {
  if (maxChars <= 0) return text;
  std::string out;
  size_t lineLength = 0;
  size_t at = 0;
  while (at < text.size()) {
    // With no space left, find gives npos and min turns it into the text's end, so the last word
    // is still taken.
    const size_t end = std::min(text.find(' ', at), text.size());
    const size_t word = end - at;
    if (word > 0) {
      if (lineLength > 0 && lineLength + 1 + word > size_t(maxChars)) {
        out += '\n';
        lineLength = 0;
      } else if (lineLength > 0) {
        out += ' ';
        ++lineLength;
      }
      out.append(text, at, word);
      lineLength += word;
    }
    at = end + 1;
  }
  return out;
}

void TutorialPoint::SetText(const std::string& text) {
  if (engine::WorldLabel* label = _text.Get()) label->text = Wrap(text, maxLineChars);
}

void TutorialPoint::SetPoint(const engine::SceneObject* point) {
  engine::SceneObject* marker = pointTransform.Get();
  if (!point || !marker) return;
  marker->transform().SetPosition(point->transform().position());
}

void Tutorial::Show() {
  TutorialPoint* point = _point.Get();
  engine::SceneObject* target = _model.tutorialPoint.Get();
  if (!point || !target) {
    // Showing moves the marker to the point: without either there is nothing sensible to show.
    engine::Log::Error("Tutorial \"{}\": cannot show a hint without {}", _model.Id, point ? "a point" : "a marker");
    return;
  }
  // Text and position are set before the marker is switched on, so it never appears with old
  // content or in an old place.
  point->SetText(_model.tutorialText);
  point->SetPoint(target);
  OnStart.Invoke();
  point->gameObject().SetActive(true);
  if (_model.cameraMovement) {
    if (engine::SceneObject* rig = _cameraBlender.Get()) {
      auto* follow = rig->GetComponentInChildren<engine::CameraFollow>(true);
      if (follow) {
        // The glance starts where the player's view is and eases over to the marker (a swing, not a cut). The
        // target is set a frame later, after the follow's first Start, which would otherwise snap it there.
        if (const engine::Camera* main = engine::Camera::Main(world()))
          follow->transform().SetPositionAndRotation(main->transform().position(), main->transform().rotation());
        follow->target = nullptr;
      }
      rig->SetActive(true);
      // Under an inactive parent the marker stays inactive even after SetActive(true), so this is
      // checked before starting a routine on it.
      if (follow && point->gameObject().activeInHierarchy())
        point->StartRoutine(Aim(engine::Ref<engine::CameraFollow>(follow), point->pointTransform));
    }
  }
  // Hosted on the marker, so that switching the marker off (Hide) drops the pending switch-off with it.
  if (point->gameObject().activeInHierarchy()) point->StartRoutine(DoTask([this] { OnComplete(); }, _timer));
  shown = true;
}

// Also works on a hint that was never shown, and OnFinish still fires then. It fires last, so
// listeners find the marker and rig already off.
void Tutorial::Hide() {
  if (TutorialPoint* point = _point.Get()) point->gameObject().SetActive(false);
  if (engine::SceneObject* rig = _cameraBlender.Get()) rig->SetActive(false);
  StopAllRoutines();
  OnComplete();
  OnFinish.Invoke();
}

void Tutorial::OnComplete() {
  if (engine::SceneObject* rig = _cameraBlender.Get()) rig->SetActive(false);
}

// The refs are held by value across the wait and the follow is looked up afterwards, because the
// rig may be destroyed during that frame.
engine::Routine Tutorial::Aim(engine::Ref<engine::CameraFollow> follow, engine::Ref<engine::SceneObject> at) {
  co_await engine::NextFrame();
  if (engine::CameraFollow* f = follow.Get()) f->target = at;
}

// The task is taken by value: a reference to the caller's temporary would dangle once the routine
// suspends.
engine::Routine Tutorial::DoTask(std::function<void()> task, float delay) {
  co_await engine::WaitSeconds(delay);
  if (task) task();
}

TutorialChain* TutorialChain::Fill(const std::vector<TutorialModel>& tutorialModels) {
  std::vector<engine::Ref<Tutorial>> made;
  made.reserve(tutorialModels.size());
  for (const TutorialModel& model : tutorialModels) {
    engine::SceneObject* copy = world().Instantiate(tutorialTemplate);
    Tutorial* hint = copy ? copy->GetComponent<Tutorial>() : nullptr;
    if (!hint) {
      engine::Log::Error("TutorialChain: template \"{}\" made no hint for \"{}\"", tutorialTemplate, model.Id);
      if (copy) world().Destroy(copy);
      made.emplace_back();
      continue;
    }
    if (const engine::SceneObject* at = model.tutorialPoint.Get())
      copy->transform().SetPosition(at->transform().position());
    // The hint keeps its own copy of the record, so later edits to the caller's list do not reach
    // it.
    hint->SetModel(model);
    made.emplace_back(hint);
  }
  tutorials = std::move(made);
  return this;
}

// An empty place left by Fill gives null without an error here; only an index outside the list is
// logged.
Tutorial* TutorialChain::Current(int index) const {
  if (index < 0 || size_t(index) >= tutorials.size()) {
    engine::Log::Error("TutorialChain: no hint at index {} (the chain has {})", index, tutorials.size());
    return nullptr;
  }
  return tutorials[size_t(index)].Get();
}

}  // namespace Nubra::Tutorial
