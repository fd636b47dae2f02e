/*
 * Turns a run's input into the bytes of a record and back again. While recording, a hook on the
 * engine's input feed collects the open frame's ops in a buffer, which joins the finished body
 * when the next frame begins; writing puts a header before that body and an end mark after it.
 * Reading goes the other way: the bytes pass through a bounds-checking reader, and the first fault
 * ends the parse with a message. For playback, the same hook turns away input that the replayer
 * did not feed itself. Recorder and Replayer both install that hook when built and clear it when
 * destroyed, so their lifetimes should not overlap.
 */
#include "app/replay.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "platform/frontend.h"

namespace app {

namespace {

constexpr std::string_view kMagic = "SGREPLAY";
constexpr size_t kMaxNameLength = 4096;

// These values are the bytes in the file, so renumbering one changes what existing records mean. A
// change here needs a new kRecordVersion, the number ParseRecord checks before it reads any op.
enum Op : uint8_t {
  kFrameDt = 0x01,
  kFrameSameDt = 0x02,
  kFramePaused = 0x03,
  kStep = 0x04,
  kAppEvent = 0x10,
  kPointerDown = 0x20,
  kPointerMove = 0x21,
  kPointerUp = 0x22,
  kKey = 0x30,
  kStick = 0x31,
  kReleaseAll = 0x32,
  kEnd = 0xFF,
};

// Shifting instead of copying memory gives little-endian bytes on any host: uint16_t 540 (0x021C)
// goes out as 1C 02. The width in the file is sizeof(T), so the argument's type is part of the
// format and callers cast to the exact type.
template <class T>
void Put(std::string& out, T v) {
  static_assert(std::is_integral_v<T>);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(char(uint8_t(uint64_t(v) >> (8 * i))));
}
// Stores the bit pattern, so a float comes back from GetF exactly as it was; a dt rounded through
// text could make the replay drift.
void PutF(std::string& out, float f) { Put(out, std::bit_cast<uint32_t>(f)); }

// Reads the bytes of a record front to back; every read says what it wanted when the bytes run out.
class Reader {
 public:
  // Keeps a view of the bytes and a reference to the name, so both must outlive the Reader.
  Reader(std::string_view bytes, const std::string& name) : b_(bytes), name_(name) {}
  size_t offset() const { return at_; }
  bool done() const { return at_ >= b_.size(); }
  void SetFrame(uint64_t f) { frame_ = f; }

  template <class T>
  bool Get(T& v, std::string_view what) {
    // at_ never passes the end, so this subtraction cannot wrap. A failed read leaves both v and
    // the position unchanged.
    if (b_.size() - at_ < sizeof(T)) return Fail(fmt::format("cut short in {} (the file ends)", what));
    uint64_t x = 0;
    for (size_t i = 0; i < sizeof(T); ++i) x |= uint64_t(uint8_t(b_[at_ + i])) << (8 * i);
    // The cast brings a signed type back from its two's complement bits, as for a pointer's id.
    v = T(x);
    at_ += sizeof(T);
    return true;
  }
  bool GetF(float& f, std::string_view what) {
    uint32_t u = 0;
    if (!Get(u, what)) return false;
    f = std::bit_cast<float>(u);
    return true;
  }
  bool GetBytes(size_t n, std::string& out, std::string_view what) {
    if (b_.size() - at_ < n) return Fail(fmt::format("cut short in {} (the file ends)", what));
    out.assign(b_.substr(at_, n));
    at_ += n;
    return true;
  }
  // The message names the file, the byte offset where the faulty item starts and, once frames began, the frame.
  bool Fail(const std::string& what, std::optional<size_t> at = std::nullopt) {
    // Without an explicit offset the message points at the current position. Callers that have
    // already read past the faulty item pass the place where it began.
    const size_t where = at.value_or(at_);
    error = frame_ ? fmt::format("{}: byte {} (frame {}): {}", name_, where, *frame_, what)
                   : fmt::format("{}: byte {}: {}", name_, where, what);
    return false;
  }
  std::string error;

 private:
  std::string_view b_;
  const std::string& name_;
  size_t at_ = 0;
  std::optional<uint64_t> frame_;
};

// The upper bound equals kMaxFixedDt. NaN and infinity are refused by isfinite, zero and negative
// steps by the second test.
bool ValidDt(float dt) { return std::isfinite(dt) && dt > 0.0f && dt <= 1.0f; }

}  // namespace

// The loop variable must be unsigned: a signed char of 0x80 or more would sign-extend and flip the
// upper bits of h as well. Overflow in the multiplication wraps modulo 2^64, as the algorithm
// intends. Empty input returns h unchanged.
uint64_t Fnv1a(std::string_view bytes, uint64_t h) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t DataChecksum(std::vector<DataFileHash>& files) {
  // Sorting makes the checksum independent of the order in which the run happened to read its
  // files. The caller's list stays sorted afterwards, which Files() relies on.
  std::sort(files.begin(), files.end(), [](const DataFileHash& a, const DataFileHash& b) { return a.name < b.name; });
  uint64_t h = Fnv1a({});
  for (const DataFileHash& f : files) {
    h = Fnv1a(f.name, h);
    // The zero byte marks where the name ends and the hash begins. The explicit length 1 is
    // needed, since a view made from the bare literal would stop at the zero and be empty.
    h = Fnv1a(std::string_view("\0", 1), h);
    std::string n;
    Put(n, f.hash);
    h = Fnv1a(n, h);
  }
  return h;
}

// A read that finds nothing is passed on without an entry, so the list holds just the files that
// gave bytes. files_ is mutable because Read is const in the asset source's interface.
std::optional<std::string> HashingSource::Read(std::string_view name) const {
  std::optional<std::string> bytes = inner_->Read(name);
  if (bytes) {
    const uint64_t h = Fnv1a(*bytes);
    auto it = std::find_if(files_.begin(), files_.end(), [&](const DataFileHash& f) { return f.name == name; });
    if (it == files_.end()) files_.push_back({std::string(name), h});
    else it->hash = h;  // read again after a change on disk: the last bytes are the ones the run went on with
  }
  return bytes;
}

std::vector<DataFileHash> HashingSource::Files() const {
  // Works on a copy, so files_ itself stays in the order of first reading.
  std::vector<DataFileHash> out = files_;
  DataChecksum(out);  // sorts
  return out;
}

platform::AppEvent AppEventOf(uint8_t code) {
  switch (code) {
    case 0: return platform::AppEvent::Paused;
    case 1: return platform::AppEvent::Resumed;
    case 2: return platform::AppEvent::LowMemory;
    // Takes code 3 and any larger one. ParseRecord refuses codes above 3, so for a parsed record
    // this means 3.
    default: return platform::AppEvent::Terminating;
  }
}

// Spelled out instead of cast, so that reordering the enum cannot change the codes in the file. It
// must stay the inverse of AppEventOf.
uint8_t AppEventCode(platform::AppEvent e) {
  switch (e) {
    case platform::AppEvent::Paused: return 0;
    case platform::AppEvent::Resumed: return 1;
    case platform::AppEvent::LowMemory: return 2;
    case platform::AppEvent::Terminating: return 3;
  }
  return 3;
}

std::optional<Record> ParseRecord(std::string_view bytes, const std::string& name, std::string& error) {
  Reader r(bytes, name);
  Record rec;
  // Hands the reader's message to the caller, so a failed read or a call to r.Fail has to come
  // first.
  auto fail = [&]() -> std::optional<Record> {
    error = r.error;
    return std::nullopt;
  };
  std::string magic;
  if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
    r.Fail("not a shopgame input record (it does not start with \"SGREPLAY\")", 0);
    return fail();
  }
  // Cannot fail after the check above; it just moves the position past the magic, so that later
  // offsets count from the start of the file.
  r.GetBytes(kMagic.size(), magic, "the header");
  uint16_t version = 0;
  if (!r.Get(version, "the header's version")) return fail();
  if (version != kRecordVersion) {
    // The two version bytes are already read, so the offset steps back to where they began. The
    // size and file count checks below step back 4 bytes for the same reason.
    r.Fail(fmt::format("record version {}; this game reads version {}", version, kRecordVersion),
           r.offset() - 2);
    return fail();
  }
  uint16_t w = 0, h = 0;
  uint32_t count = 0;
  if (!r.Get(rec.seed, "the header's seed") || !r.Get(w, "the header's screen size") ||
      !r.Get(h, "the header's screen size"))
    return fail();
  if (w < 64 || h < 64 || w > 8192 || h > 8192) {
    r.Fail(fmt::format("screen size {}x{} is outside 64..8192 pixels", w, h), r.offset() - 4);
    return fail();
  }
  rec.screenWidth = w;
  rec.screenHeight = h;
  if (!r.Get(rec.dataChecksum, "the header's data checksum") || !r.Get(count, "the header's file count"))
    return fail();
  // Each file takes at least 11 bytes: a count beyond what the file could hold is garbage, not a reason to
  // reserve gigabytes.
  if (count > bytes.size() / 11) {
    r.Fail(fmt::format("{} data files listed, more than the file could hold", count), r.offset() - 4);
    return fail();
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = r.offset();
    uint16_t len = 0;
    DataFileHash f;
    if (!r.Get(len, "a data file's name")) return fail();
    if (len == 0 || len > kMaxNameLength) {
      r.Fail(fmt::format("data file {} has a name of {} bytes (1..{})", i + 1, len, kMaxNameLength), at);
      return fail();
    }
    if (!r.GetBytes(len, f.name, "a data file's name") || !r.Get(f.hash, "a data file's hash")) return fail();
    rec.files.push_back(std::move(f));
  }
  // DataChecksum sorts its argument, so a copy keeps rec.files in the file's order. The comparison
  // catches damage to the names, the hashes or the checksum itself before any frame is read.
  std::vector<DataFileHash> sorted = rec.files;
  if (DataChecksum(sorted) != rec.dataChecksum) {
    r.Fail(fmt::format("the data checksum {:016x} does not match the file list (damaged header)", rec.dataChecksum));
    return fail();
  }

  // Survives paused frames: after the ops 0x01 with dt 0.02, then 0x03, then 0x02, the third frame
  // steps by 0.02. Recorder's lastDt_ follows the same rule, and the two must agree.
  std::optional<float> lastDt;
  bool ended = false;
  while (!r.done()) {
    const size_t at = r.offset();
    uint8_t op = 0;
    // The result can be ignored, because the loop condition guarantees one more byte.
    r.Get(op, "an op");
    if (ended) {
      r.Fail("bytes after the end mark", at);
      return fail();
    }
    // Fetched anew for each op, since adding a frame can move the vector's elements and leave an
    // older pointer dangling.
    RecordedFrame* f = rec.frames.empty() ? nullptr : &rec.frames.back();
    auto needFrame = [&]() {
      if (f) return true;
      r.Fail(fmt::format("op 0x{:02x} before the first frame", op), at);
      return false;
    };
    RecordedOp o;
    switch (op) {
      case kFrameDt:
      case kFrameSameDt:
      case kFramePaused: {
        RecordedFrame nf;
        // Set before the frame's dt is read, so that a fault in it already names the new frame,
        // counted from 1.
        r.SetFrame(rec.frames.size() + 1);
        if (op == kFrameDt) {
          if (!r.GetF(nf.dt, "a frame's dt")) return fail();
          if (!ValidDt(nf.dt)) {
            r.Fail(fmt::format("dt {} is not a number of seconds in (0, 1]", nf.dt), at);
            return fail();
          }
          lastDt = nf.dt;
        } else if (op == kFrameSameDt) {
          if (!lastDt) {
            r.Fail("a frame repeats the previous dt, but no frame set one", at);
            return fail();
          }
          nf.dt = *lastDt;
        } else {
          nf.steps = false;
        }
        rec.frames.push_back(std::move(nf));
        continue;
      }
      case kStep: {
        if (!needFrame()) return fail();
        // Replayer::Begin stops at the first step mark and FeedStepCalls sends the rest, so a
        // frame can have one such split at most.
        const bool twice = std::any_of(f->ops.begin(), f->ops.end(),
                                       [](const RecordedOp& x) { return x.kind == RecordedOp::Kind::Step; });
        if (!f->steps || twice) {
          r.Fail(twice ? "a second step mark in one frame" : "a step mark in a paused frame", at);
          return fail();
        }
        o.kind = RecordedOp::Kind::Step;
        break;
      }
      case kAppEvent: {
        if (!needFrame()) return fail();
        o.kind = RecordedOp::Kind::AppEvent;
        if (!r.Get(o.appEvent, "a lifecycle event")) return fail();
        if (o.appEvent > 3) {
          r.Fail(fmt::format("lifecycle event {} (0..3)", o.appEvent), at);
          return fail();
        }
        break;
      }
      case kPointerDown:
      case kPointerMove:
      case kPointerUp: {
        if (!needFrame()) return fail();
        using K = engine::Input::FeedCall::Kind;
        o.call.kind = op == kPointerDown ? K::PointerDown : op == kPointerMove ? K::PointerMove : K::PointerUp;
        int64_t id = 0;
        if (!r.Get(id, "a pointer's id") || !r.GetF(o.call.value.x, "a pointer's position") ||
            !r.GetF(o.call.value.y, "a pointer's position"))
          return fail();
        o.call.id = id;
        // Any finite position is accepted, including one outside the screen.
        if (!std::isfinite(o.call.value.x) || !std::isfinite(o.call.value.y)) {
          r.Fail("a pointer position that is not a number", at);
          return fail();
        }
        break;
      }
      case kKey: {
        if (!needFrame()) return fail();
        uint8_t key = 0, down = 0;
        if (!r.Get(key, "a key") || !r.Get(down, "a key")) return fail();
        // Checked as a plain number before the cast, so no value outside the enum's range reaches
        // the input code.
        if (key == 0 || key >= uint8_t(engine::Key::Count) || down > 1) {
          r.Fail(fmt::format("key {} going {} (keys 1..{}, 0 up or 1 down)", key, down,
                             int(engine::Key::Count) - 1), at);
          return fail();
        }
        o.call.kind = engine::Input::FeedCall::Kind::Key;
        o.call.key = engine::Key(key);
        o.call.down = down == 1;
        break;
      }
      case kStick: {
        if (!needFrame()) return fail();
        o.call.kind = engine::Input::FeedCall::Kind::Stick;
        if (!r.GetF(o.call.value.x, "the stick's tilt") || !r.GetF(o.call.value.y, "the stick's tilt")) return fail();
        // Written as a negated "<=" so that NaN, for which every comparison is false, is refused
        // too.
        if (!(std::fabs(o.call.value.x) <= 1.0f) || !(std::fabs(o.call.value.y) <= 1.0f)) {
          r.Fail(fmt::format("stick tilt ({}, {}) outside -1..1", o.call.value.x, o.call.value.y), at);
          return fail();
        }
        break;
      }
      case kReleaseAll:
        if (!needFrame()) return fail();
        o.call.kind = engine::Input::FeedCall::Kind::ReleaseAll;
        break;
      case kEnd: {
        uint64_t n = 0;
        if (!r.Get(n, "the end mark")) return fail();
        // Catches frames lost or added in the middle of a file that still ends properly: with 600
        // frame starts read, the mark must say 600.
        if (n != rec.frames.size()) {
          r.Fail(fmt::format("the end mark counts {} frames, the file holds {}", n, rec.frames.size()), at);
          return fail();
        }
        // The loop goes on instead of returning, so that one more byte after the mark is met by
        // the check at its top.
        ended = true;
        continue;
      }
      default:
        r.Fail(fmt::format("unknown op 0x{:02x}", op), at);
        return fail();
    }
    // Reached by the ops that belong to a frame; each of their cases passed needFrame, so f is not
    // null here.
    f->ops.push_back(o);
  }
  if (!ended) {
    r.Fail("cut short: no end mark (the recording run did not finish writing it)");
    return fail();
  }
  return rec;
}

std::optional<Record> ReadRecord(const std::filesystem::path& file, std::string& error) {
  const std::string name = file.string();
  std::error_code ec;
  // Tested first because on some platforms a stream opens a directory and fails only on reading,
  // with a less helpful message. If the query itself fails, the open below reports the problem.
  if (std::filesystem::is_directory(file, ec)) {
    error = fmt::format("{}: is a directory, not an input record", name);
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = fmt::format("{}: cannot open: {}", name, std::strerror(errno));
    return std::nullopt;
  }
  std::ostringstream buffer;
  // An empty file leaves the buffer empty without setting bad() on the input, and ParseRecord then
  // refuses it as not a record.
  buffer << in.rdbuf();
  if (in.bad()) {
    error = fmt::format("{}: cannot read: {}", name, std::strerror(errno));
    return std::nullopt;
  }
  return ParseRecord(buffer.str(), name, error);
}

std::string CheckRecordData(const Record& record, const std::string& name) {
  std::vector<DataFileHash> now;
  std::string firstDiff;
  // Walks the record's own list, so a data file that the recorded run never read has no effect on
  // the result.
  for (const DataFileHash& f : record.files) {
    std::optional<std::string> bytes;
    try {
      bytes = engine::Assets::ReadFile(f.name);
    } catch (const engine::DataError& e) {
      if (firstDiff.empty()) firstDiff = e.what();
    }
    // An unreadable file goes in with hash 0 instead of being skipped, so its name still counts in
    // the sum.
    const uint64_t h = bytes ? Fnv1a(*bytes) : 0;
    if (!bytes && firstDiff.empty()) firstDiff = fmt::format("{} is missing", f.name);
    if (bytes && h != f.hash && firstDiff.empty()) firstDiff = fmt::format("{} differs", f.name);
    now.push_back({f.name, h});
  }
  const uint64_t sum = DataChecksum(now);
  if (sum == record.dataChecksum) return {};
  return fmt::format("{}: recorded with other game data (data checksum {:016x} in the record, {:016x} here; "
                     "first difference: {})",
                     name, record.dataChecksum, sum, firstDiff);
}

// ---- Recorder ----

Recorder::Recorder(std::filesystem::path file, uint64_t seed, int w, int h, std::shared_ptr<const HashingSource> data)
    : file_(std::move(file)), seed_(seed), width_(w), height_(h), data_(std::move(data)) {
  // Returning true lets the call go on to the input: recording watches the feed and does not alter
  // it. The lambda holds this, which is why the destructor must clear the hook.
  engine::Input::SetFeedHook([this](const engine::Input::FeedCall& c) {
    OnFeed(c);
    return true;
  });
}

Recorder::~Recorder() { engine::Input::SetFeedHook({}); }

void Recorder::BeginFrame() {
  // A frame is closed when the next one begins, so the newest frame stays open and can still be
  // discarded.
  EndFrame();
  open_ = true;
  // A frame counts as paused until Step says otherwise.
  start_ = kFramePaused;
  frame_.clear();
}

void Recorder::EndFrame() {
  if (!open_) return;
  open_ = false;
  // Compares bits, not values, so that the short form is used just for an exactly equal dt. At a
  // steady rate the first frame's start takes 5 bytes and the following ones 1 byte each.
  if (start_ == kFrameDt && lastDt_ && std::bit_cast<uint32_t>(*lastDt_) == std::bit_cast<uint32_t>(dt_)) {
    body_.push_back(char(kFrameSameDt));
  } else {
    body_.push_back(char(start_));
    if (start_ == kFrameDt) PutF(body_, dt_);
  }
  // A paused frame leaves the last dt alone, as ParseRecord expects when it meets kFrameSameDt.
  if (start_ == kFrameDt) lastDt_ = dt_;
  body_ += frame_;
  ++frames_;
}

void Recorder::AppEvent(platform::AppEvent e) {
  if (!open_) return;
  frame_.push_back(char(kAppEvent));
  frame_.push_back(char(AppEventCode(e)));
}

// Changes the open frame's start op and sets the step mark at the current place, which separates
// calls made before the step from those made during it. Call it at most once a frame: ParseRecord
// refuses a second mark.
void Recorder::Step(float dt) {
  if (!open_) return;
  start_ = kFrameDt;
  dt_ = dt;
  frame_.push_back(char(kStep));
}

void Recorder::OnFeed(const engine::Input::FeedCall& c) {
  if (!open_) return;
  using K = engine::Input::FeedCall::Kind;
  switch (c.kind) {
    case K::PointerDown:
    case K::PointerMove:
    case K::PointerUp:
      frame_.push_back(char(c.kind == K::PointerDown ? kPointerDown : c.kind == K::PointerMove ? kPointerMove
                                                                                                 : kPointerUp));
      Put(frame_, uint64_t(c.id));
      PutF(frame_, c.value.x);
      PutF(frame_, c.value.y);
      break;
    case K::Key:
      // Drops keys outside the range that ParseRecord accepts, since a single one would make the
      // whole record unreadable.
      if (c.key == engine::Key::Unknown || c.key >= engine::Key::Count) return;
      frame_.push_back(char(kKey));
      frame_.push_back(char(c.key));
      frame_.push_back(char(c.down ? 1 : 0));
      break;
    case K::Stick: {
      // The bot sets the stick every frame; an unchanged tilt changes nothing and is left out.
      const glm::vec2 v = glm::clamp(c.value, glm::vec2(-1.0f), glm::vec2(1.0f));
      // The hook runs before the input takes the call, so gamepadStick() still holds the previous
      // tilt here.
      if (v == engine::Input::gamepadStick()) return;
      frame_.push_back(char(kStick));
      PutF(frame_, v.x);
      PutF(frame_, v.y);
      break;
    }
    case K::ReleaseAll:
      frame_.push_back(char(kReleaseAll));
      break;
  }
}

// Builds the whole file in memory and leaves the recorder's state alone, so it can be called in
// the middle of a run and again later.
bool Recorder::Write(std::string& error) const {
  std::string out;
  out += kMagic;
  Put(out, kRecordVersion);
  Put(out, seed_);
  Put(out, uint16_t(width_));
  Put(out, uint16_t(height_));
  // Without a data source the list is empty; its checksum is then the FNV start value, which
  // ParseRecord computes for zero files as well.
  std::vector<DataFileHash> files = data_ ? data_->Files() : std::vector<DataFileHash>{};
  Put(out, DataChecksum(files));
  Put(out, uint32_t(files.size()));
  for (const DataFileHash& f : files) {
    Put(out, uint16_t(f.name.size()));
    out += f.name;
    Put(out, f.hash);
  }
  out += body_;
  uint64_t frames = frames_;
  // The open frame goes in as it stands: a write while paused keeps the frame that paused.
  if (open_) {
    // Always uses the long form with its dt, even if the previous frame had the same one; the
    // parser takes both. The count goes up in the local copy, because the frame is still open and
    // EndFrame will count it later.
    out.push_back(char(start_));
    if (start_ == kFrameDt) PutF(out, dt_);
    out += frame_;
    ++frames;
  }
  out.push_back(char(kEnd));
  Put(out, frames);

  // Beside the target, so the rename stays on one file system and the old record remains until the
  // new one is complete.
  const std::filesystem::path temp = file_.string() + ".tmp";
  {
    // The inner scope closes the stream before the rename, which Windows would refuse for an open
    // file.
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    if (!o || !o.write(out.data(), std::streamsize(out.size())) || !o.flush()) {
      error = fmt::format("{}: the input record could not be written: {}", temp.string(), std::strerror(errno));
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, file_, ec);
  if (ec) {
    // The message is made before the cleanup, because remove overwrites ec.
    error = fmt::format("{}: the input record could not be written: {}", file_.string(), ec.message());
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

// ---- Replayer ----

Replayer::Replayer(Record record) : record_(std::move(record)) {
  // False outside FeedOne, which turns live input away.
  engine::Input::SetFeedHook([this](const engine::Input::FeedCall&) { return feeding_; });
}

Replayer::~Replayer() { engine::Input::SetFeedHook({}); }

// The flag is up just for the length of this call, so Feed has to consult the hook before it
// returns.
void Replayer::FeedOne(const engine::Input::FeedCall& c) {
  feeding_ = true;
  engine::Input::Feed(c);
  feeding_ = false;
}

// Begin leaves at_ on the step mark, or at the end if the frame has none. The mark is not a Feed
// op and is passed over; a second call in the same frame finds nothing left.
void Replayer::FeedStepCalls() {
  if (!current_) return;
  for (; at_ < current_->ops.size(); ++at_) {
    const RecordedOp& o = current_->ops[at_];
    if (o.kind == RecordedOp::Kind::Feed) FeedOne(o.call);
  }
}

}  // namespace app
