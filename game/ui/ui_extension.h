#pragma once
// Text and picture helpers over a scene object that carries a UI Label (the basic label) or a WorldLabel (text in
// the scene), and the one number format of the game's interface.
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class SceneObject;
}

namespace Nubra::UI::Example {

class UIExtension {
 public:
  // The Label's text when the object has one, else the WorldLabel's; with neither (or no object) logs
  // "Text not found".
  static void SetText(engine::SceneObject* obj, std::string_view value);
  // The same with GetNumber(value).
  static void SetText(engine::SceneObject* obj, float value);
  // The Label's text, else the WorldLabel's, else "".
  static std::string GetText(engine::SceneObject* obj);
  // The sprite of the object's Image; without one logs "Image not found".
  static void SetImage(engine::SceneObject* obj, std::string_view value);
  // The sprite of the object's Image; without one logs "Image not found" and returns nothing.
  static std::optional<std::string> GetImage(engine::SceneObject* obj);

  // Single precision throughout; the thresholds are tested on the undivided value:
  //   >= 1,000,000: value / 1,000,000 with one decimal, then "M"   (12,345,678 -> "12.3M")
  //   >= 1,000:     value / 1,000 with one decimal, then "K"       (1,500 -> "1.5K"; 999,999 -> "1000.0K")
  //   otherwise:    the nearest whole number                        (999 -> "999"; -1,500 -> "-1500")
  // The float is read at 7 significant digits, then halves round away from zero (1,250 -> "1.3K", 1,050 -> "1.1K",
  // 2.5 -> "3"); zero never shows a sign.
  static std::string GetNumber(float number);
};

}  // namespace Nubra::UI::Example
