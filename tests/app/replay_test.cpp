// Input record and replay, and the run report: a run of the bot recorded and played back ends with the same summary
// line, the same save file and the same preference values (and the same report); a record that is not one, is cut
// short or damaged is refused with the file, the byte and the frame named; a record made with other game data is
// refused with both checksums.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/replay.h"
#include "fixtures/run_game.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Single quotes keep a path with spaces as one argument on RunGame's command line. Nothing is
// escaped, so the path itself must not contain a single quote.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// Every preference as "key=value" lines in key order, read straight from the database file.
std::string DumpPreferences(const fs::path& db) {
  sqlite3* h = nullptr;
  std::string out;
  // Opened read-only, so a database the run never wrote is an error here instead of being created
  // empty.
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // ADD_FAILURE marks the test failed but carries on, which suits a function that returns a
    // value, where ASSERT macros do not compile. SQLite leaves the handle null only when it could
    // not allocate one; otherwise it holds the error text and still has to be closed, and closing
    // null does nothing.
    ADD_FAILURE() << db << ": " << (h ? sqlite3_errmsg(h) : "cannot open");
    sqlite3_close(h);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT key, value FROM preferences ORDER BY key", -1, &st, nullptr) == SQLITE_OK) {
    // SQLite's text pointer lasts only until the next step, so the key is copied into a string at
    // once. The query's ORDER BY makes two dumps comparable whatever order the rows were written
    // in.
    while (sqlite3_step(st) == SQLITE_ROW)
      out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "=" +
             std::to_string(sqlite3_column_int64(st, 1)) + "\n";
  } else {
    ADD_FAILURE() << db << ": " << sqlite3_errmsg(h);
  }
  // The statement goes before the connection, because sqlite3_close refuses to close one that
  // still has statements. After a failed prepare it is null, and finalizing null does nothing.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

TEST(Replay, SixtySecondsOfTheBotPlayBackToTheSameSummarySaveAndPreferences) {
  fixtures::TempDir dir("replay");
  const fs::path record = dir / "run.sgreplay";
  const fixtures::GameRun a = fixtures::RunGame("--headless --autoplay --fixed-dt 0.0166667 --seconds 60 --seed 7 "
                                                "--data-dir " + Q(dir / "a") + " --record " + Q(record) +
                                                " --report " + Q(dir / "a.json"));
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_FALSE(a.summary.empty()) << a.output;
  // Has to stop the test here, since file_size throws on a missing file. The limit below it leaves
  // room: a frame that repeats its dt, tilts the stick and steps takes 1 + 9 + 1 = 11 bytes,
  // against the 16 allowed.
  ASSERT_TRUE(fs::exists(record));
  // Compact: a stick tilt a frame at most, about 3600 frames.
  EXPECT_LT(fs::file_size(record), 3600u * 16u);

  // No seed, step, length or --autoplay is passed: they have to come from the record. A data
  // folder of its own keeps the second run from starting on the first one's save.
  const fixtures::GameRun b = fixtures::RunGame("--headless --data-dir " + Q(dir / "b") + " --replay " + Q(record) +
                                                " --report " + Q(dir / "b.json"));
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_EQ(a.summary, b.summary);
  // Guards against two runs that agree but are both wrong, for instance by ending early.
  EXPECT_NE(a.summary.find("game time 60.00 s"), std::string::npos) << a.summary;
  EXPECT_EQ(fixtures::ReadBytes(dir / "a" / "Data"), fixtures::ReadBytes(dir / "b" / "Data"));
  // Preferences are compared as text because two SQLite files can hold the same rows in different
  // bytes. The check for an empty dump matters, as two empty ones would compare equal.
  const std::string prefsA = DumpPreferences(dir / "a" / "prefs.db");
  EXPECT_FALSE(prefsA.empty());
  EXPECT_EQ(prefsA, DumpPreferences(dir / "b" / "prefs.db"));
  // The timeline is game time through and through: the replay's is the recording's.
  EXPECT_EQ(fixtures::ReadBytes(dir / "a.json"), fixtures::ReadBytes(dir / "b.json"));

  // The report of the recorded run: the shop's figures a second apart, a row per minute, the events' lists.
  const nlohmann::json j = nlohmann::json::parse(fixtures::ReadBytes(dir / "a.json"));
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["seed"], 7);
  EXPECT_NEAR(j["gameSeconds"].get<double>(), 60.0, 0.02);
  for (const char* list : {"unlocks", "upgrades", "hires", "tutorial"}) EXPECT_TRUE(j[list].is_array()) << list;
  ASSERT_GE(j["money"].size(), 60u);
  EXPECT_EQ(j["money"][0][1], 200) << "the starting balance";
  long long last = j["money"].back()[1];
  ASSERT_EQ(j["minutes"].size(), 1u) << j["minutes"].dump();
  EXPECT_EQ(j["minutes"][0]["money"], last);
  const size_t at = a.summary.find("customers served ");
  // Without this stop, a missing phrase would give npos, and npos + 17 wraps round to 16, reading
  // a number from an unrelated place. The 17 is the length of "customers served ", and stoi stops
  // at the first character after the digits.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(j["minutes"][0]["served"], std::stoi(a.summary.substr(at + 17)));
  ASSERT_TRUE(j["minutes"][0]["lostToPatience"].is_number_integer()) << j["minutes"][0].dump();
  EXPECT_GE(j["minutes"][0]["lostToPatience"].get<int>(), 0);
  const std::string html = fixtures::ReadBytes(dir / "a.json.html");
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("<polyline"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos) << "self-contained, nothing to run";
  for (const char* outside : {"http:", "https:", "src=", "href=", "@import", "url("})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside << ": nothing comes from elsewhere";
}

TEST(Replay, OtherGameDataIsRefusedWithBothChecksums) {
  fixtures::TempDir dir("replay-data");
  fs::copy(SHOPGAME_BUILD_DATA, dir / "data", fs::copy_options::recursive);
  // The runs below inherit this variable, so it has to stay set until the last of them has
  // finished. The folder is a copy, which leaves the built data untouched when a file is changed
  // later.
  setenv("SHOPGAME_DATA", (dir / "data").c_str(), 1);
  const fs::path record = dir / "run.sgreplay";
  const fixtures::GameRun a = fixtures::RunGame("--headless --autoplay --fixed-dt 0.02 --seconds 1 --data-dir " +
                                                Q(dir / "a") + " --record " + Q(record));
  ASSERT_EQ(a.status, 0) << a.output;
  // The same data replays; one byte more in one file (still good JSON) does not.
  const fixtures::GameRun same = fixtures::RunGame("--headless --data-dir " + Q(dir / "b") + " --replay " + Q(record));
  EXPECT_EQ(same.status, 0) << same.output;
  EXPECT_EQ(same.summary, a.summary);
  // Directory iteration has no fixed order, so the smallest path is picked to change the same file
  // on every machine.
  fs::path changed;
  for (const auto& e : fs::directory_iterator(dir / "data"))
    if (e.path().extension() == ".json" && (changed.empty() || e.path() < changed)) changed = e.path();
  ASSERT_FALSE(changed.empty());
  // JSON allows whitespace after the value, so the file still parses and only its checksum can
  // give it away.
  fixtures::WriteBytes(changed, fixtures::ReadBytes(changed) + " ");
  const fixtures::GameRun other = fixtures::RunGame("--headless --data-dir " + Q(dir / "c") + " --replay " + Q(record));
  unsetenv("SHOPGAME_DATA");
  EXPECT_EQ(other.status, 2) << other.output;
  EXPECT_TRUE(other.summary.empty()) << "it stops before playing: " << other.output;
  EXPECT_NE(other.output.find("recorded with other game data (data checksum "), std::string::npos) << other.output;
  EXPECT_NE(other.output.find(changed.filename().string() + " differs"), std::string::npos) << other.output;
  EXPECT_NE(other.output.find(" in the record, "), std::string::npos) << other.output;
}

// ---- the reader, on records made by hand ----

template <class T>
void Put(std::string& s, T v) {
  // Writes the lowest byte first whatever the host's byte order: uint16_t(540) is 0x021C and
  // becomes 1C 02. The type of the argument sets how many bytes go out, which is why callers cast
  // their constants.
  for (size_t i = 0; i < sizeof(T); ++i) s.push_back(char(uint8_t(uint64_t(v) >> (8 * i))));
}
void PutF(std::string& s, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  Put(s, u);
}

// A good header: seed 5, 540x960, one data file.
std::string Header(uint16_t version = app::kRecordVersion) {
  // The order of these writes is the file format: name, version, seed, width, height, checksum,
  // file count, then for each file its name length, name and hash. The checksum must be taken over
  // the same name and hash that follow it, or the reader reports a damaged header. The 10 is the
  // length of "level.json".
  std::string s = "SGREPLAY";
  Put(s, version);
  Put(s, uint64_t(5));
  Put(s, uint16_t(540));
  Put(s, uint16_t(960));
  std::vector<app::DataFileHash> files{{"level.json", 0x1234}};
  Put(s, app::DataChecksum(files));
  Put(s, uint32_t(1));
  Put(s, uint16_t(10));
  s += "level.json";
  Put(s, uint64_t(0x1234));
  return s;
}

// Two frames: one with a stick tilt during its step, one with the same dt and a key.
std::string Frames() {
  // 0x01 opens a frame with its own dt, 0x02 one that repeats the previous dt, and 0x04 marks the
  // step. 0x31 carries the stick's two floats, 0x30 a key and whether it went down. The first
  // frame's tilt comes after its step mark, the second frame's key before it.
  std::string s;
  s += char(0x01);
  PutF(s, 0.02f);
  s += char(0x04);
  s += char(0x31);
  PutF(s, 0.5f);
  PutF(s, -1.0f);
  s += char(0x02);
  s += char(0x30);
  s += char(int(engine::Key::Space));
  s += char(1);
  s += char(0x04);
  return s;
}

// The count lets the reader notice lost or extra frames; it refuses a total that differs from the
// frames it read.
std::string End(uint64_t frames) {
  std::string s(1, char(0xFF));
  Put(s, frames);
  return s;
}

TEST(Replay, ReaderTakesAGoodRecordApart) {
  std::string error;
  const auto r = app::ParseRecord(Header() + Frames() + End(2), "good", error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->seed, 5u);
  EXPECT_EQ(r->screenWidth, 540);
  ASSERT_EQ(r->frames.size(), 2u);
  EXPECT_FLOAT_EQ(r->frames[1].dt, 0.02f);
  // The step mark is kept as an op of its own, so the stick is ops[1] here, while in the second
  // frame the key comes first.
  ASSERT_EQ(r->frames[0].ops.size(), 2u);
  EXPECT_EQ(r->frames[0].ops[1].call.kind, engine::Input::FeedCall::Kind::Stick);
  EXPECT_EQ(r->frames[0].ops[1].call.value, glm::vec2(0.5f, -1.0f));
  EXPECT_EQ(r->frames[1].ops[0].call.key, engine::Key::Space);
}

TEST(Replay, BrokenRecordsAreRefusedWithFileBytesAndFrame) {
  const std::string h = Header();
  const size_t hs = h.size();
  const std::string good = h + Frames() + End(2);
  std::string badDt = h;
  badDt += char(0x01);
  PutF(badDt, -0.5f);
  std::string badKey = h + std::string(1, char(0x01));
  PutF(badKey, 0.02f);
  // The length is given because the literal contains a zero byte, which would otherwise end the
  // string after its first character.
  badKey += std::string("\x30\x00\x01", 3);
  std::string damagedSum = good;
  // 8 + 2 + 8 + 4 skips the name, version, seed and screen size, landing on the first byte of the
  // checksum. A field added before it moves this offset.
  damagedSum[8 + 2 + 8 + 4] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    // A part of the message, found anywhere in it. Byte positions name the start of the field that
    // failed: cutting at hs + 8 leaves one byte of the tilt, which begins at hs + 7 after the
    // frame mark, four bytes of dt, the step mark and the stick op. Frames count from 1, and an
    // error before the first has no frame number.
    std::string says;
  } cases[] = {
      {"empty", "", "rec: byte 0: not a shopgame input record"},
      {"another file", "{\"marketData\":[]}", "rec: byte 0: not a shopgame input record"},
      {"a later version", Header(2), "rec: byte 8: record version 2; this game reads version 1"},
      {"cut in the header", h.substr(0, 20), "rec: byte 20: cut short in the header's screen size"},
      {"cut in the file list", h.substr(0, hs - 3), "cut short in a data file's hash"},
      {"damaged checksum", damagedSum, "does not match the file list (damaged header)"},
      {"no frames, no end", h, "rec: byte " + std::to_string(hs) + ": cut short: no end mark"},
      {"cut in a frame", good.substr(0, hs + 8), "rec: byte " + std::to_string(hs + 7) + " (frame 1): cut short in the stick's tilt"},
      {"no end mark", h + Frames(), "(frame 2): cut short: no end mark"},
      {"wrong frame count", h + Frames() + End(3), "(frame 2): the end mark counts 3 frames, the file holds 2"},
      {"bytes after the end", good + "x", "(frame 2): bytes after the end mark"},
      {"an op before any frame", h + "\x32", "rec: byte " + std::to_string(hs) + ": op 0x32 before the first frame"},
      {"an unknown op", h + Frames() + "\x77", "rec: byte " + std::to_string(hs + Frames().size()) + " (frame 2): unknown op 0x77"},
      {"same dt first", h + "\x02", "(frame 1): a frame repeats the previous dt, but no frame set one"},
      {"a bad dt", badDt, "(frame 1): dt -0.5 is not a number of seconds in (0, 1]"},
      {"key 0", badKey, "(frame 1): key 0 going 1"},
      {"step in a paused frame", h + "\x03\x04", "(frame 1): a step mark in a paused frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(app::ParseRecord(c.bytes, "rec", error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(Replay, TheProgramRefusesABrokenRecordWithOneLine) {
  fixtures::TempDir dir("replay-broken");
  // A complete header and two whole frames, lacking only the end mark, so the refusal can come
  // from nothing else.
  fixtures::WriteBytes(dir / "cut.sgreplay", Header() + Frames());
  const fixtures::GameRun r =
      fixtures::RunGame("--headless --data-dir " + Q(dir / "d") + " --replay " + Q(dir / "cut.sgreplay"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("shopgame: " + (dir / "cut.sgreplay").string() + ": byte "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("no end mark"), std::string::npos) << r.output;
  const fixtures::GameRun missing =
      fixtures::RunGame("--headless --data-dir " + Q(dir / "d") + " --replay " + Q(dir / "none.sgreplay"));
  EXPECT_EQ(missing.status, 2) << missing.output;
  EXPECT_NE(missing.output.find("none.sgreplay: cannot open"), std::string::npos) << missing.output;
}

}  // namespace
