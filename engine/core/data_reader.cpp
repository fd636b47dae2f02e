/*
 * Turns parsed JSON into checked C++ values, or throws a DataReadError at the first thing that
 * does not fit. A DataObject checks on construction that its value is an object; its getters then
 * go through Get, which refuses an absent member, and pass the found value to a type or range
 * check. Failures end in Fail or FailHere, which add the file and place held by DataPlace. Child,
 * Top and Item make nested readers that carry the file name on and differ in how they build the
 * place.
 */
#include "engine/core/data_reader.h"

#include <cmath>

namespace engine {

using nlohmann::json;

// The base is initialised first, so the message is formatted while the three strings are still
// whole; only then are they moved into the members.
DataReadError::DataReadError(std::string file, std::string place, std::string detail)
    : DataError(fmt::format("{}: {}: {}", file, place, detail)),
      file_(std::move(file)),
      place_(std::move(place)),
      detail_(std::move(detail)) {}

std::string DescribeData(const json& value) {
  // The replace handler keeps dump from throwing on invalid UTF-8, so describing a bad value
  // cannot hide the error being reported.
  std::string s = value.dump(-1, ' ', false, json::error_handler_t::replace);
  // 41 bytes become 37 plus the three dots, 40 in all.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

void DataPlace::Fail(std::string_view field, std::string_view problem) const {
  throw DataReadError(file_, place_, fmt::format("field \"{}\": {}", field, problem));
}

void DataPlace::FailHere(std::string_view problem) const { throw DataReadError(file_, place_, std::string(problem)); }

int64_t DataPlace::WholeValue(const json& v, std::string_view field, int64_t lo, int64_t hi) const {
  // An unsigned value above INT64_MAX is above every hi.
  const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT64_MAX) : v.is_number_integer();
  // A value written as 5.0 is stored as a float, so it is refused even though it is whole.
  if (fits) {
    const int64_t n = v.get<int64_t>();
    if (n >= lo && n <= hi) return n;
  }
  Fail(field, fmt::format("expected a whole number in {}, got {}", DataRange(lo, hi), DescribeData(v)));
}

float DataPlace::NumberValue(const json& v, std::string_view field, float lo, float hi) const {
  if (v.is_number()) {
    const double d = v.get<double>();
    // Compared as a double before narrowing: with hi 1, 1.00000001 is refused, though as a float
    // it would round to 1.
    if (std::isfinite(d) && d >= double(lo) && d <= double(hi)) return float(d);
  }
  Fail(field, fmt::format("expected a number in {}, got {}", DataRange(lo, hi), DescribeData(v)));
}

std::string DataPlace::TextValue(const json& v, std::string_view field) const {
  if (!v.is_string()) Fail(field, fmt::format("expected a text, got {}", DescribeData(v)));
  return v.get<std::string>();
}

std::string DataPlace::NonEmptyTextValue(const json& v, std::string_view field) const {
  // The type test must come first, since get_ref throws the JSON library's own error on a
  // non-string.
  if (!v.is_string() || v.get_ref<const std::string&>().empty())
    Fail(field, fmt::format("expected a non-empty text, got {}", DescribeData(v)));
  return v.get<std::string>();
}

DataObject::DataObject(const json& value, std::string file, std::string place)
    : DataPlace(std::move(file), std::move(place)), v_(value) {
  if (!v_.is_object()) FailHere(fmt::format("expected an object, got {}", DescribeData(v_)));
}

void DataObject::OnlyKeys(std::initializer_list<std::string_view> known) const {
  for (auto it = v_.begin(); it != v_.end(); ++it) {
    const std::string& k = it.key();
    // An empty key is not a note, and is refused unless listed.
    if (!k.empty() && k[0] == '_') continue;
    bool ok = false;
    for (std::string_view n : known) ok = ok || n == k;
    if (!ok) Fail(k, "unknown field (a typo?)");
  }
}

const json& DataObject::Get(std::string_view field) const {
  auto it = v_.find(field);
  if (it == v_.end()) Fail(field, "missing");
  return *it;
}

bool DataObject::Flag(std::string_view field) const {
  const json& x = Get(field);
  if (!x.is_boolean()) Fail(field, fmt::format("expected true or false, got {}", DescribeData(x)));
  return x.get<bool>();
}

const json& DataObject::List(std::string_view field) const {
  const json& x = Get(field);
  if (!x.is_array()) Fail(field, fmt::format("expected a list, got {}", DescribeData(x)));
  return x;
}

DataObject DataObject::Child(std::string_view field) const {
  // Field "sendZone" under "stands[1]" is placed as "stands[1].sendZone".
  return DataObject(Get(field), file(), fmt::format("{}.{}", place(), field));
}

DataObject DataObject::Top(std::string_view field) const { return DataObject(Get(field), file(), std::string(field)); }

DataObject DataObject::Item(const json& list, std::string_view name, size_t i, std::string_view idField) const {
  // An index past the end throws the JSON library's exception, not a DataReadError, so callers
  // keep i below the list's size.
  const json& item = list.at(i);
  std::string where = fmt::format("{}[{}]", name, i);
  // A non-object element skips the id lookup and is refused by the constructor below, placed by
  // its index alone.
  if (item.is_object()) {
    auto it = item.find(idField);
    if (it != item.end() && it->is_string()) where += fmt::format(" \"{}\"", it->get_ref<const std::string&>());
  }
  return DataObject(item, file(), std::move(where));
}

}  // namespace engine
