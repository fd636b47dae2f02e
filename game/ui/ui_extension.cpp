#include "game/ui/ui_extension.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"

namespace Nubra::UI::Example {

namespace {

// The interface has always printed a float the way its first runtime did: first to 7 significant digits (a float's
// precision), then rounded half away from zero to the places asked for. So 1,050 / 1,000, which a float holds as
// 1.04999995, shows as "1.1K", as a reader expects. Done in decimal digits, so no second binary rounding creeps in.
std::string Fixed(float value, int decimals) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  // d.dddddde+X: seven significant digits of the exact value.
  const std::string sci = fmt::format("{:.6e}", std::fabs(double(value)));
  const size_t e = sci.find('e');
  std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);  // 7 digits
  const int exponent = std::stoi(sci.substr(e + 1));
  // value = digits x 10^(exponent - 6); scaled by 10^decimals it is digits x 10^shift.
  const int shift = exponent - 6 + decimals;
  std::string scaled;  // the scaled value, rounded to a whole number, in decimal
  if (shift >= 0) {
    scaled = digits + std::string(size_t(shift), '0');
  } else if (shift >= -7) {
    const uint64_t m = std::stoull(digits);
    uint64_t div = 1;
    for (int i = 0; i < -shift; ++i) div *= 10;
    uint64_t q = m / div;
    if ((m % div) * 2 >= div) ++q;
    scaled = std::to_string(q);
  } else {
    scaled = "0";  // below half of the last place shown
  }
  scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size() - 1));
  if (decimals > 0) {
    if (scaled.size() <= size_t(decimals)) scaled.insert(0, size_t(decimals) + 1 - scaled.size(), '0');
    const size_t point = scaled.size() - size_t(decimals);
    scaled = scaled.substr(0, point) + '.' + scaled.substr(point);  // (insert() trips a false g++ 12 warning)
  }
  const bool zero = scaled.find_first_not_of("0.") == std::string::npos;
  return (value < 0.0f && !zero ? "-" : "") + scaled;
}

}  // namespace

std::string UIExtension::GetNumber(float number) {
  if (number >= 1000000.0f) return Fixed(number / 1000000.0f, 1) + "M";
  if (number >= 1000.0f) return Fixed(number / 1000.0f, 1) + "K";
  return Fixed(number, 0);
}

void UIExtension::SetText(engine::SceneObject* obj, std::string_view value) {
  if (obj) {
    if (auto* l = obj->GetComponent<engine::Label>()) {
      l->text = std::string(value);
      return;
    }
    if (auto* w = obj->GetComponent<engine::WorldLabel>()) {
      w->text = std::string(value);
      return;
    }
  }
  engine::Log::Error("Text not found");
}

void UIExtension::SetText(engine::SceneObject* obj, float value) { SetText(obj, GetNumber(value)); }

std::string UIExtension::GetText(engine::SceneObject* obj) {
  if (!obj) return {};
  if (auto* l = obj->GetComponent<engine::Label>()) return l->text;
  if (auto* w = obj->GetComponent<engine::WorldLabel>()) return w->text;
  return {};
}

void UIExtension::SetImage(engine::SceneObject* obj, std::string_view value) {
  if (auto* img = obj ? obj->GetComponent<engine::Image>() : nullptr) {
    img->sprite = std::string(value);
    return;
  }
  engine::Log::Error("Image not found");
}

std::optional<std::string> UIExtension::GetImage(engine::SceneObject* obj) {
  if (auto* img = obj ? obj->GetComponent<engine::Image>() : nullptr) return img->sprite;
  engine::Log::Error("Image not found");
  return std::nullopt;
}

}  // namespace Nubra::UI::Example
