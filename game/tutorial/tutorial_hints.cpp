/*
 * Turns the tutorial's JSON into a TutorialHints in one pass and throws at the first value that
 * breaks a rule, so a caller gets a complete result or none. ParseTutorialHints wraps the root and
 * each list element in an Entry, whose readers check a field's type and limits and report through
 * Fail. Hints are read before areas, because an area's hint is looked up among the ids gathered so
 * far. LoadTutorialHints fetches the JSON and passes it on with the file's bare name for messages.
 */
#include "game/tutorial/tutorial_hints.h"

#include <cmath>
#include <initializer_list>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"

namespace Tovaro::Tutorial {

namespace {

using nlohmann::json;

constexpr size_t kMaxTextLength = 48;  // characters that fit over a marker at the reference resolution

// Strings keep their quotes, so a message tells "5" from 5. Text over 40 characters becomes its
// first 37 plus three dots.
std::string Describe(const json& v) {
  std::string s = v.dump();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// One JSON object of the file, with the words that place it in messages ("hints[2] \"stock_stand\"").
class Entry {
 public:
  Entry(const json& value, std::string file, std::string where)
      : v_(value), file_(std::move(file)), where_(std::move(where)) {
    // OnlyKeys depends on this: asking for an iterator's key on a non-object throws the JSON
    // library's own error, without file or entry.
    if (!v_.is_object())
      throw engine::DataError(fmt::format("{}: {}: expected an object, got {}", file_, where_, Describe(v_)));
  }

  [[noreturn]] void Fail(std::string_view field, std::string_view problem) const {
    throw engine::DataError(fmt::format("{}: {}: field \"{}\": {}", file_, where_, field, problem));
  }

  // Runs before the fields are read, so a misspelt "txt" is reported as unknown rather than as a
  // missing "text".
  void OnlyKeys(std::initializer_list<std::string_view> known) const {
    for (auto it = v_.begin(); it != v_.end(); ++it) {
      const std::string& k = it.key();
      if (!k.empty() && k[0] == '_') continue;
      bool ok = false;
      for (std::string_view n : known) ok = ok || n == k;
      if (!ok) Fail(k, "unknown field (a typo?)");
    }
  }

  bool Has(std::string_view field) const { return v_.contains(field); }
  const json& Get(std::string_view field) const {
    auto it = v_.find(field);
    if (it == v_.end()) Fail(field, "missing");
    return *it;
  }

  // An absent field gives the fallback unchecked; a field present as null is refused.
  float Number(std::string_view field, float lo, float hi, float fallback) const {
    if (!Has(field)) return fallback;
    const json& x = Get(field);
    // NAN sends a wrong type into the same failure as a bad value. It needs the isfinite test,
    // since NAN is neither below lo nor above hi. The limits are inclusive and compared before
    // narrowing to float, so 30.0000001 is refused for a limit of 30.
    const double d = x.is_number() ? x.get<double>() : NAN;
    if (!std::isfinite(d) || d < lo || d > hi)
      Fail(field, fmt::format("expected a number in {}..{}, got {}", lo, hi, Describe(x)));
    return float(d);
  }
  bool Flag(std::string_view field, bool fallback) const {
    if (!Has(field)) return fallback;
    const json& x = Get(field);
    if (!x.is_boolean()) Fail(field, fmt::format("expected true or false, got {}", Describe(x)));
    return x.get<bool>();
  }
  std::string Text(std::string_view field, size_t maxLength = 200) const {
    const json& x = Get(field);
    if (!x.is_string() || x.get<std::string>().empty())
      Fail(field, fmt::format("expected a non-empty text, got {}", Describe(x)));
    std::string s = x.get<std::string>();
    if (s.size() > maxLength)
      Fail(field, fmt::format("expected at most {} characters, got {}", maxLength, s.size()));
    return s;
  }
  // An absent field and an empty list both give no names. Order and duplicates are kept; whether
  // the objects exist is checked later, by Resolve.
  std::vector<std::string> Names(std::string_view field) const {
    std::vector<std::string> out;
    if (!Has(field)) return out;
    const json& x = Get(field);
    if (!x.is_array()) Fail(field, fmt::format("expected a list of object names, got {}", Describe(x)));
    for (const json& n : x) {
      if (!n.is_string() || n.get<std::string>().empty())
        Fail(field, fmt::format("expected a list of object names, got {}", Describe(n)));
      out.push_back(n.get<std::string>());
    }
    return out;
  }
  // All components share one pair of limits. With N = 2 the second number is the floor's z but
  // lands in y: center [3, 8] becomes x 3, y 8, which MakeTutorialAreas places at (3, 0, 8).
  template <int N>
  glm::vec<N, float> Vector(std::string_view field, float lo, float hi) const {
    const json& x = Get(field);
    const char* shape = N == 2 ? "[x, z]" : "[x, y, z]";
    if (!x.is_array() || x.size() != size_t(N))
      Fail(field, fmt::format("expected {} ({} numbers), got {}", shape, N, Describe(x)));
    glm::vec<N, float> out(0.0f);
    for (int i = 0; i < N; ++i) {
      const json& e = x[size_t(i)];
      const double d = e.is_number() ? e.get<double>() : NAN;
      if (!std::isfinite(d) || d < lo || d > hi)
        Fail(field, fmt::format("each number must be in {}..{}, got {}", lo, hi, Describe(x)));
      out[i] = float(d);
    }
    return out;
  }

 private:
  // A reference, so the parsed document must outlive the Entry.
  const json& v_;
  std::string file_;
  std::string where_;
};

const json& List(const Entry& root, std::string_view field, bool required) {
  // Static because a reference to it is returned; a local would dangle.
  static const json empty = json::array();
  if (!required && !root.Has(field)) return empty;
  const json& x = root.Get(field);
  if (!x.is_array()) root.Fail(field, fmt::format("expected a list, got {}", Describe(x)));
  return x;
}

// Called before Entry has checked the element, so a non-object or a missing or non-string key
// falls back to the zero-based index alone, as in hints[2].
std::string ItemWhere(std::string_view list, size_t i, const json& item, const char* key) {
  if (item.is_object()) {
    auto it = item.find(key);
    if (it != item.end() && it->is_string()) return fmt::format("{}[{}] \"{}\"", list, i, it->get<std::string>());
  }
  return fmt::format("{}[{}]", list, i);
}

}  // namespace

TutorialHints ParseTutorialHints(const json& root, const std::string& file) {
  const Entry top(root, file, "top level");
  top.OnlyKeys({"hints", "areas"});
  TutorialHints out;
  std::set<std::string> ids;
  const json& hints = List(top, "hints", true);
  if (hints.empty()) top.Fail("hints", "expected at least one hint");
  for (size_t i = 0; i < hints.size(); ++i) {
    const Entry e(hints[i], file, ItemWhere("hints", i, hints[i], "id"));
    e.OnlyKeys({"id", "text", "point", "delay", "camera", "item", "showJustInThisHint", "showAfterThisHint"});
    HintPlan h;
    h.id = e.Text("id");
    if (!ids.insert(h.id).second) e.Fail("id", fmt::format("\"{}\" is used by an earlier hint", h.id));
    h.text = e.Text("text", kMaxTextLength);
    h.point = e.Vector<3>("point", -500.0f, 500.0f);
    h.delay = e.Number("delay", 0.0f, 30.0f, 0.0f);
    h.camera = e.Flag("camera", true);
    // Text refuses an empty string, so a hint without an item leaves the key out.
    if (e.Has("item")) h.item = e.Text("item");
    h.showJustInThisHint = e.Names("showJustInThisHint");
    h.showAfterThisHint = e.Names("showAfterThisHint");
    out.hints.push_back(std::move(h));
  }
  // Separate from ids, so an area may share its name with a hint.
  std::set<std::string> names;
  const json& areas = List(top, "areas", false);
  for (size_t i = 0; i < areas.size(); ++i) {
    const Entry e(areas[i], file, ItemWhere("areas", i, areas[i], "name"));
    e.OnlyKeys({"name", "hint", "center", "size"});
    AreaPlan a;
    a.name = e.Text("name");
    if (!names.insert(a.name).second) e.Fail("name", fmt::format("\"{}\" is used by an earlier area", a.name));
    a.hint = e.Text("hint");
    // Every hint has been read by now, so an area may name the last one, and several areas may
    // name the same one.
    if (!ids.count(a.hint)) e.Fail("hint", fmt::format("no hint has the id \"{}\"", a.hint));
    a.center = e.Vector<2>("center", -500.0f, 500.0f);
    a.size = e.Vector<2>("size", 0.5f, 20.0f);
    out.areas.push_back(std::move(a));
  }
  return out;
}

TutorialHints LoadTutorialHints(std::string_view address) {
  const json root = engine::Assets::LoadJson(address);
  // The result holds copies of the texts, so it stays valid after root is gone.
  return ParseTutorialHints(root, engine::Assets::PathOf(address).filename().string());
}

}  // namespace Tovaro::Tutorial
