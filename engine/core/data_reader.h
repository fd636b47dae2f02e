#pragma once
// The one reader of authored data and saves: a JSON object of a file, with the words that place it in messages,
// and typed getters that check what they read. Every refusal is a DataReadError whose text names the file, the
// place, the field and the problem, in one vocabulary:
//
//   layout_toy_shop.json: stands[1] "ToyCrossStand": field "capacity": expected a whole number in 2..40, got 0
//   EconomyConfiguraion.json: EconomyItems[0] "gold": field "Max": missing
//   LevelTables.json: the top level: field "colour": unknown field (a typo?)
//
// Problems say what was expected and what was found ("expected a list, got {...}"), "missing", or "unknown field
// (a typo?)". Values are shown as JSON, cut to 40 characters. Keys starting with '_' are notes: OnlyKeys passes
// them, and nothing reads them.
//
// The reader holds references into the parsed JSON: a DataObject must not outlive the json it was made from.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"

namespace engine {

// A refusal of a data file. what() is "<file>: <place>: <detail>"; the parts are kept for callers that frame the
// message themselves (the save loader says "<file>: the saved game is damaged: <place>: <detail>").
class DataReadError : public DataError {
 public:
  DataReadError(std::string file, std::string place, std::string detail);
  const std::string& file() const { return file_; }
  const std::string& place() const { return place_; }
  // The problem, with the field when there is one ("field \"Max\": missing").
  const std::string& detail() const { return detail_; }
  // "<place>: <detail>", the message without the file.
  std::string WithoutFile() const { return place_ + ": " + detail_; }

 private:
  std::string file_, place_, detail_;
};

// "lo..hi" as messages write a range, each bound in its own type's shortest text (0.05f is "0.05").
template <class T>
std::string DataRange(T lo, T hi) {
  return fmt::format("{}..{}", lo, hi);
}

// A JSON value as messages show it: its JSON text, cut to 40 characters.
std::string DescribeData(const nlohmann::json& value);

// A place in a file ("the top level", "stands[1] \"ToyCrossStand\"", "table 'ManagerSpeed': level 3"): the
// messages' frame, and checks of values that sit there.
class DataPlace {
 public:
  DataPlace(std::string file, std::string place) : file_(std::move(file)), place_(std::move(place)) {}

  // "<file>: <place>: field \"<field>\": <problem>"
  [[noreturn]] void Fail(std::string_view field, std::string_view problem) const;
  // "<file>: <place>: <problem>"
  [[noreturn]] void FailHere(std::string_view problem) const;

  // Checks of one value, named `field` in messages (a member name, or "Currency[1]" for an element).
  // A whole number within lo..hi (any JSON integer; a fraction or a text is refused).
  int64_t WholeValue(const nlohmann::json& v, std::string_view field, int64_t lo, int64_t hi) const;
  // A finite number within lo..hi.
  float NumberValue(const nlohmann::json& v, std::string_view field, float lo, float hi) const;
  std::string TextValue(const nlohmann::json& v, std::string_view field) const;
  std::string NonEmptyTextValue(const nlohmann::json& v, std::string_view field) const;

  // A place inside this one: "<place><suffix>" (".sendZone", "[3]").
  DataPlace Inside(std::string_view suffix) const { return DataPlace(file_, place_ + std::string(suffix)); }
  const std::string& file() const { return file_; }
  const std::string& place() const { return place_; }

 private:
  std::string file_;
  std::string place_;
};

// One JSON object of a file at its place. Making one refuses a value that is not an object.
class DataObject : public DataPlace {
 public:
  DataObject(const nlohmann::json& value, std::string file, std::string place);
  // The top level of a file, placed as "the top level".
  static DataObject Root(const nlohmann::json& value, std::string file) {
    return DataObject(value, std::move(file), "the top level");
  }

  // Every key must be one of `known` (or a note starting with '_').
  void OnlyKeys(std::initializer_list<std::string_view> known) const;
  bool Has(std::string_view field) const { return v_.contains(field); }
  // The member; "missing" when absent.
  const nlohmann::json& Get(std::string_view field) const;

  int64_t Whole(std::string_view field, int64_t lo, int64_t hi) const { return WholeValue(Get(field), field, lo, hi); }
  int64_t Whole(std::string_view field, int64_t lo, int64_t hi, int64_t fallback) const {
    return Has(field) ? Whole(field, lo, hi) : fallback;
  }
  int32_t Int32(std::string_view field, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) const {
    return int32_t(Whole(field, lo, hi));
  }
  float Number(std::string_view field, float lo, float hi) const {
    return NumberValue(Get(field), field, lo, hi);
  }
  float Number(std::string_view field, float lo, float hi, float fallback) const {
    return Has(field) ? Number(field, lo, hi) : fallback;
  }
  std::string Text(std::string_view field) const { return TextValue(Get(field), field); }
  std::string NonEmptyText(std::string_view field) const { return NonEmptyTextValue(Get(field), field); }
  bool Flag(std::string_view field) const;
  // The member, which must be a list.
  const nlohmann::json& List(std::string_view field) const;

  // [a, b, ...] of N numbers, each within lo..hi ("[x, z]" for two, "[x, y, z]" for three).
  template <int N>
  glm::vec<N, float> Vector(std::string_view field, float lo, float hi) const;

  // The object in a member, placed as "<place>.<field>"; Top places it as just "<field>".
  DataObject Child(std::string_view field) const;
  DataObject Top(std::string_view field) const;
  // Element i of the list `list` (read with List), placed as "<name>[i]", or "<name>[i] \"<id>\"" when the element
  // has a text member `idField`.
  DataObject Item(const nlohmann::json& list, std::string_view name, size_t i,
                  std::string_view idField = "name") const;

  const nlohmann::json& value() const { return v_; }

 private:
  const nlohmann::json& v_;
};

template <int N>
glm::vec<N, float> DataObject::Vector(std::string_view field, float lo, float hi) const {
  static_assert(N == 2 || N == 3);
  const nlohmann::json& x = Get(field);
  constexpr const char* shape = N == 2 ? "[x, z]" : "[x, y, z]";
  auto wrongShape = [&] { Fail(field, fmt::format("expected {} ({} numbers), got {}", shape, N, DescribeData(x))); };
  if (!x.is_array() || x.size() != size_t(N)) wrongShape();
  glm::vec<N, float> out(0.0f);
  for (int i = 0; i < N; ++i) {
    const nlohmann::json& c = x[size_t(i)];
    if (!c.is_number()) wrongShape();
    const double d = c.get<double>();
    if (!(d >= double(lo) && d <= double(hi)))  // NaN fails too
      Fail(field, fmt::format("each number must be in {}, got {}", DataRange(lo, hi), DescribeData(x)));
    out[i] = float(d);
  }
  return out;
}

}  // namespace engine
