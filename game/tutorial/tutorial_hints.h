#pragma once
// The authored tutorial (data/tutorial_hints.json): the hints in order, with their ids, texts, points and delays,
// and the trigger areas that end some of them. The level turns these into TutorialModels, point objects and
// TutorialAreas.
//
// Loading refuses malformed data with engine::DataError naming the file, the entry and the field (for example
// "tutorial_hints.json: hints[2] \"stock_stand\": field \"delay\": expected a number in 0..30, got -1"). Unknown
// keys are refused too (a typo must not silently leave a default in force); keys starting with '_' are notes.
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

namespace Tovaro::Tutorial {

inline constexpr std::string_view kTutorialHintsAddress = "tutorial_hints";

struct HintPlan {
  std::string id;                  // unique, non-empty
  std::string text;                // what the marker says: 1..48 characters, so it fits over the marker
  glm::vec3 point{0.0f};           // scene units, each within -500..500
  float delay = 0.0f;              // seconds before the hint shows, 0..30
  bool camera = true;              // the camera glances at the point when the hint shows
  std::vector<std::string> showJustInThisHint;  // scene object names, on while this hint is current
  std::vector<std::string> showAfterThisHint;   // scene object names, on from this hint onwards
  // The catalogue's item (an inventory exchange item id) that the hint asks the player to buy, "" for none. A hint
  // whose item is owned by the time it comes up (bought out of turn) is passed over: it would point at nothing.
  std::string item;
};

struct AreaPlan {
  std::string name;        // unique, non-empty
  std::string hint;        // the id of the hint it ends (one of the hints)
  glm::vec2 center{0.0f};  // floor (x, z), scene units, within -500..500
  glm::vec2 size{1.0f};    // floor (x, z), scene units, each 0.5..20
};

struct TutorialHints {
  std::vector<HintPlan> hints;  // at least one
  std::vector<AreaPlan> areas;
};

TutorialHints LoadTutorialHints(std::string_view address = kTutorialHintsAddress);
// `file` names the source in messages.
TutorialHints ParseTutorialHints(const nlohmann::json& root, const std::string& file);

}  // namespace Tovaro::Tutorial
