// The shared data reader: what each getter accepts, and the one shape of its messages (file, place, field, problem).
#include "engine/core/data_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using engine::DataObject;
using nlohmann::json;

// One document with a field of each kind goes through the getters. Several values sit exactly on a
// limit, such as 3 in 0..3 and 0.5 in 0.5..1, so the test also pins both ends of a range as
// inclusive.
TEST(DataReader, ReadsWhatItIsGiven) {
  const json j = json::parse(R"({"n": 3, "f": 0.5, "t": "hi", "b": true, "v": [1, 2, 3], "l": [], "_note": "x",
                                 "child": {"k": 1}, "items": [{"name": "first"}, {"other": 1}]})");
  const DataObject o = DataObject::Root(j, "f.json");
  o.OnlyKeys({"n", "f", "t", "b", "v", "l", "child", "items"});  // "_note" is a note
  EXPECT_EQ(o.Whole("n", 0, 3), 3);
  // The fourth argument is the fallback for an absent field, so nothing is thrown here, whereas
  // Get("x") in the next test refuses one.
  EXPECT_EQ(o.Whole("missing", 0, 3, 2), 2);
  EXPECT_EQ(o.Number("f", 0.5f, 1.0f), 0.5f);
  EXPECT_EQ(o.Number("n", 0.0f, 10.0f), 3.0f);  // a whole number is a number too
  EXPECT_EQ(o.Text("t"), "hi");
  EXPECT_TRUE(o.Flag("b"));
  EXPECT_EQ(o.Vector<3>("v", 0.0f, 3.0f), glm::vec3(1, 2, 3));
  EXPECT_TRUE(o.List("l").empty());
  // Child appends a dot and the key to its parent's place, and the root's own place reads "the top
  // level"; Top leaves that prefix out.
  EXPECT_EQ(o.Child("child").place(), "the top level.child");
  EXPECT_EQ(o.Top("child").place(), "child");
  // An element's place is the list name and index, plus its "name" in quotes when it has one; the
  // second element has only "other", so its place stops at the index.
  EXPECT_EQ(o.Item(o.List("items"), "items", 0).place(), "items[0] \"first\"");
  EXPECT_EQ(o.Item(o.List("items"), "items", 1).place(), "items[1]");
}

// Every refusal, in the words a user reads. The message is whole: "<file>: <place>: field "<f>": <problem>".
TEST(DataReader, RefusalsNameFilePlaceFieldAndProblem) {
  // "big" is 2^64 - 1, which fits an unsigned 64-bit integer but not int64_t: a plain conversion
  // would give -1, and the message could not show the number as written.
  const json j = json::parse(R"({"n": 3, "big": 18446744073709551615, "frac": 2.5, "t": "", "s": "word",
                                 "v": [1, "x"], "w": [1, 900], "o": 5, "b": 1,
                                 "long": "0123456789012345678901234567890123456789"})");
  const DataObject o(j, "f.json", "shelf");
  struct Case {
    const char* name;
    // Held as a callable so that the getter runs, and throws, inside the loop's try block rather
    // than while the table is built.
    std::function<void()> read;
    const char* message;
  };
  // The unknown key reported is "b" because nlohmann::json keeps object keys sorted, so it comes
  // before "big" and the other unlisted ones. The long value is cut to 40 characters in all: the
  // opening quote, 36 digits and three dots, with the closing quote lost.
  const Case cases[] = {
      {"missing", [&] { o.Get("x"); }, R"(f.json: shelf: field "x": missing)"},
      {"unknown key", [&] { o.OnlyKeys({"n"}); }, R"(f.json: shelf: field "b": unknown field (a typo?))"},
      {"whole out of range", [&] { o.Whole("n", 4, 9); },
       R"(f.json: shelf: field "n": expected a whole number in 4..9, got 3)"},
      {"whole above 64 bits", [&] { o.Whole("big", 0, INT64_MAX); },
       R"(f.json: shelf: field "big": expected a whole number in 0..9223372036854775807, got 18446744073709551615)"},
      {"fraction for a whole", [&] { o.Int32("frac"); },
       R"(f.json: shelf: field "frac": expected a whole number in -2147483648..2147483647, got 2.5)"},
      {"text for a number", [&] { o.Number("s", 0.05f, 1.5f); },
       R"(f.json: shelf: field "s": expected a number in 0.05..1.5, got "word")"},
      {"number out of range", [&] { o.Number("frac", 0.0f, 1.0f); },
       R"(f.json: shelf: field "frac": expected a number in 0..1, got 2.5)"},
      {"empty text", [&] { o.NonEmptyText("t"); }, R"(f.json: shelf: field "t": expected a non-empty text, got "")"},
      {"number for a text", [&] { o.Text("n"); }, R"(f.json: shelf: field "n": expected a text, got 3)"},
      {"number for a flag", [&] { o.Flag("b"); }, R"(f.json: shelf: field "b": expected true or false, got 1)"},
      {"object for a list", [&] { o.List("n"); }, R"(f.json: shelf: field "n": expected a list, got 3)"},
      {"vector of a text", [&] { o.Vector<2>("v", 0.0f, 5.0f); },
       R"(f.json: shelf: field "v": expected [x, z] (2 numbers), got [1,"x"])"},
      {"vector out of range", [&] { o.Vector<2>("w", 0.0f, 500.0f); },
       R"(f.json: shelf: field "w": each number must be in 0..500, got [1,900])"},
      {"vector of the wrong size", [&] { o.Vector<3>("w", 0.0f, 500.0f); },
       R"(f.json: shelf: field "w": expected [x, y, z] (3 numbers), got [1,900])"},
      {"not an object", [&] { o.Child("o"); }, R"(f.json: shelf.o: expected an object, got 5)"},
      {"long values are cut", [&] { o.Whole("long", 0, 1); },
       R"(f.json: shelf: field "long": expected a whole number in 0..1, got "012345678901234567890123456789012345...)"},
      {"an element", [&] { o.TextValue(j["v"][0], "v[0]"); }, R"(f.json: shelf: field "v[0]": expected a text, got 1)"},
      {"a problem of the place", [&] { o.FailHere("no row for level 3"); }, "f.json: shelf: no row for level 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      // Reached only when the getter returned without throwing; the trace above says which case it
      // was.
      ADD_FAILURE() << "accepted";
    } catch (const engine::DataReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.file(), "f.json");
      EXPECT_EQ(e.WithoutFile(), std::string(e.what()).substr(std::string("f.json: ").size()));
    }
  }
  // The refusal is a DataError, which every loader's caller already catches.
  EXPECT_THROW(o.Get("x"), engine::DataError);
}

}  // namespace
