#include "app/autoplay/brain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace app::autoplay {

namespace {

constexpr int kNever = std::numeric_limits<int>::max();  // a price that no balance covers: nothing left to buy
constexpr int kMaxTapsPerDialog = 16;  // a dialog that keeps offering after this many taps is closed

float Length(glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Obstacle Inflate(const Obstacle& b, float r) { return {b.min - glm::vec2(r), b.max + glm::vec2(r)}; }

bool Inside(const Obstacle& b, glm::vec2 p) {
  return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y;
}

// How far a point lies outside a patch (0 inside it).
float DistanceTo(const Patch& p, glm::vec2 q) {
  const glm::vec2 d = glm::max(glm::abs(q - p.center) - p.half, glm::vec2(0.0f));
  return Length(d);
}

// Where along p->q (0..1) the segment first enters the box, if it does (slab method).
std::optional<float> SegmentHits(glm::vec2 p, glm::vec2 q, const Obstacle& b) {
  // A segment that stays on one side of the box (touching it at most) misses it: the slabs below would find so too
  // (a slab entered at t >= 1 or left at t <= 0), at the cost of two divisions; most boxes on a floor lie so.
  if (std::max(p.x, q.x) <= b.min.x || std::min(p.x, q.x) >= b.max.x || std::max(p.y, q.y) <= b.min.y ||
      std::min(p.y, q.y) >= b.max.y)
    return std::nullopt;
  float t0 = 0.0f, t1 = 1.0f;
  const glm::vec2 d = q - p;
  for (int axis = 0; axis < 2; ++axis) {
    if (std::fabs(d[axis]) < 1e-7f) {
      if (p[axis] <= b.min[axis] || p[axis] >= b.max[axis]) return std::nullopt;
      continue;
    }
    float a = (b.min[axis] - p[axis]) / d[axis];
    float c = (b.max[axis] - p[axis]) / d[axis];
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
    if (t0 >= t1) return std::nullopt;
  }
  return t0;
}

// Obstacles that meet end to end (a wall, the barrier in its doorway, the wall beyond) as one: round a row of them
// by its ends, not by the seams between them. Only boxes whose union is little more than the two (so an L of two
// walls at a corner stays two, and the room inside them stays free floor).
std::vector<Obstacle> Merged(const std::vector<Obstacle>& in) {
  constexpr float kTouch = 0.05f;   // scene units: boxes this close meet
  constexpr float kSlack = 1.15f;   // the union's area may exceed the two areas by this factor at most
  std::vector<Obstacle> out = in;
  auto area = [](const Obstacle& b) { return std::max(0.0f, b.max.x - b.min.x) * std::max(0.0f, b.max.y - b.min.y); };
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 0; i < out.size() && !again; ++i)
      for (size_t j = i + 1; j < out.size() && !again; ++j) {
        const Obstacle& a = out[i];
        const Obstacle& b = out[j];
        const bool meet = a.min.x <= b.max.x + kTouch && b.min.x <= a.max.x + kTouch && a.min.y <= b.max.y + kTouch &&
                          b.min.y <= a.max.y + kTouch;
        if (!meet) continue;
        const Obstacle u{glm::min(a.min, b.min), glm::max(a.max, b.max)};
        if (area(u) > (area(a) + area(b)) * kSlack) continue;
        out[i] = u;
        out.erase(out.begin() + long(j));
        again = true;
      }
  }
  return out;
}

}  // namespace

std::string_view Brain::PhaseName(Phase p) {
  switch (p) {
    case Phase::ToShelf: return "to shelf";
    case Phase::Filling: return "filling";
    case Phase::ToStand: return "to stand";
    case Phase::Unloading: return "unloading";
    case Phase::Waiting: return "waiting";
    case Phase::ToCounter: return "to counter";
    case Phase::Working: return "working the counter";
    case Phase::ToMoney: return "to money";
    case Phase::Collecting: return "collecting";
    case Phase::ToZone: return "to zone";
    case Phase::Paying: return "paying";
    case Phase::ToUpgrade: return "to upgrades";
    case Phase::Upgrading: return "upgrading";
    case Phase::ToHint: return "to hint";
    case Phase::AtHint: return "at hint";
  }
  return "?";
}

float Brain::Random() {
  // splitmix64: small, fast, and the same on every platform.
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return float(z >> 40) / float(1ull << 24);
}

bool Brain::Sloppy(float chance) {
  if (skill >= 1.0f) return false;
  return Random() < (1.0f - skill) * chance;
}

void Brain::Enter(Phase p, const Observation& o) {
  phase_ = p;
  phaseStart_ = o.time;
  stuckFrom_ = o.player;
  stuckSince_ = o.time;
  stuckDist_ = -1.0f;
  sidestepUntil_ = -1.0f;
  if (p == Phase::ToShelf) shelf_.reset();
  if (skill < 1.0f) reactUntil_ = o.time + Random() * (1.0f - skill) * kMaxReactionSeconds;
}

std::optional<int> Brain::NeediestStand(const Observation& o) const {
  std::optional<int> best;
  for (int i = 0; i < int(o.stands.size()); ++i) {
    const StandView& s = o.stands[size_t(i)];
    if (fullAt_[size_t(i)] >= 0) continue;
    const bool supplied = std::any_of(o.shelves.begin(), o.shelves.end(), [&](const ShelfView& f) { return f.kind == s.kind; });
    if (!supplied) continue;
    if (!best || s.goods < o.stands[size_t(*best)].goods) best = i;
  }
  return best;
}

std::optional<int> Brain::ChooseStand(const Observation& o) {
  std::vector<int> open;
  std::optional<int> best;
  for (int i = 0; i < int(o.stands.size()); ++i) {
    const StandView& s = o.stands[size_t(i)];
    if (fullAt_[size_t(i)] >= 0) continue;
    if (o.carriedKind != 0 && s.kind != o.carriedKind) continue;  // it refuses another kind
    open.push_back(i);
    if (!best || s.goods < o.stands[size_t(*best)].goods) best = i;
  }
  if (open.size() > 1 && Sloppy(kWorseChoiceChance)) return open[size_t(Random() * float(open.size())) % open.size()];
  return best;
}

std::optional<int> Brain::ChooseShelf(const Observation& o) {
  BoxKind kind = o.carriedKind;
  if (kind == 0) {
    if (auto s = NeediestStand(o)) kind = o.stands[size_t(*s)].kind;
  }
  std::vector<int> fit;
  std::optional<int> best;
  float bestCost = std::numeric_limits<float>::max();
  for (int i = 0; i < int(o.shelves.size()); ++i) {
    const ShelfView& f = o.shelves[size_t(i)];
    if (kind != 0 && f.kind != kind) continue;
    fit.push_back(i);
    // The nearest, a shelf with boxes well ahead of an empty one.
    const float cost = DistanceTo(f.patch, o.player) + (f.boxes > 0 ? 0.0f : 1000.0f);
    if (cost < bestCost) {
      bestCost = cost;
      best = i;
    }
  }
  if (fit.size() > 1 && Sloppy(kWorseChoiceChance)) return fit[size_t(Random() * float(fit.size())) % fit.size()];
  if (!best && !o.shelves.empty()) best = 0;
  return best;
}

glm::vec2 Brain::StandPoint(const Observation& o, int i) const {
  const StandView& s = o.stands[size_t(i)];
  glm::vec2 dir = o.player - s.center;
  const float len = Length(dir);
  dir = len > 1e-4f ? dir / len : glm::vec2(0.0f, -1.0f);
  // Halfway between the table's edge (with the body beside it) and the patch's edge: clearly inside the patch and
  // clear of the table.
  const float nearest = s.bodyRadius + o.playerRadius + 0.05f;
  const float farthest = std::max(nearest, s.zoneRadius - 0.1f);
  const float d = std::clamp((s.bodyRadius + o.playerRadius + s.zoneRadius) * 0.5f, nearest, farthest);
  return s.center + dir * d;
}

glm::vec2 Brain::ShelfPoint(const Observation& o) const {
  // The nearest point well inside the chosen shelf's pick-up patch.
  const size_t i = shelf_ && *shelf_ < int(o.shelves.size()) ? size_t(*shelf_) : 0;
  if (o.shelves.empty()) return o.player;
  return PatchPoint(o, o.shelves[i].patch);
}

glm::vec2 Brain::PatchPoint(const Observation& o, const Patch& p) {
  // The nearest point well inside the patch.
  const glm::vec2 margin = glm::min(p.half, glm::vec2(o.playerRadius + 0.15f));
  return glm::clamp(o.player, p.center - p.half + margin, p.center + p.half - margin);
}

std::optional<int> Brain::ChooseZone(const Observation& o, bool partPay) {
  std::optional<int> best;
  std::vector<int> affordable;
  for (int i = 0; i < int(o.zones.size()); ++i) {
    const ZoneView& z = o.zones[size_t(i)];
    if (o.balance >= z.remaining) affordable.push_back(i);
    if (!best) {
      best = i;
      continue;
    }
    const ZoneView& b = o.zones[size_t(*best)];
    if (z.earns != b.earns ? z.earns : z.remaining < b.remaining) best = i;
  }
  if (!best) return best;
  const ZoneView& z = o.zones[size_t(*best)];
  if (o.balance >= z.remaining) {
    if (affordable.size() > 1 && Sloppy(kWorseChoiceChance))
      return affordable[size_t(Random() * float(affordable.size())) % affordable.size()];
    return best;
  }
  if (partPay && o.balance >= kPartPayAt) return best;
  return std::nullopt;
}

std::optional<int> Brain::FindZone(const Observation& o) const {
  for (int i = 0; i < int(o.zones.size()); ++i)
    if (Length(o.zones[size_t(i)].patch.center - zoneAt_) < 0.01f) return i;
  return std::nullopt;
}

std::optional<int> Brain::FindArea(const Observation& o) const {
  for (int i = 0; i < int(o.upgradeAreas.size()); ++i)
    if (Length(o.upgradeAreas[size_t(i)].patch.center - areaAt_) < 0.01f) return i;
  return std::nullopt;
}

Brain::AreaMemory& Brain::Remember(glm::vec2 at) {
  for (AreaMemory& m : areas_)
    if (Length(m.at - at) < 0.01f) return m;
  // Never looked: worth a look once there is some money.
  areas_.push_back({at, kFirstUpgradeVisitAt, kFirstUpgradeVisitAt});
  return areas_.back();
}

int Brain::Reserve(const Observation& o) {
  int reserve = 0;
  for (const ZoneView& z : o.zones)
    if (z.earns && (reserve == 0 || z.remaining < reserve)) reserve = z.remaining;
  return reserve;
}

int Brain::Keep(const Observation& o) const { return o.time - lastBuy_ > kStretchSeconds ? 0 : Reserve(o); }

std::optional<int> Brain::ChooseUpgrade(const Observation& o) {
  std::optional<int> best;
  int bestPrice = kNever;
  bool bestHire = false;
  const int reserve = Keep(o);
  for (int i = 0; i < int(o.upgradeAreas.size()); ++i) {
    const UpgradeAreaView& a = o.upgradeAreas[size_t(i)];
    const AreaMemory& m = Remember(a.patch.center);
    // A shop with no worker wants its first hire before anything; the rest waits for the next zone's money.
    const bool hire = a.workers == 0 && m.hire != kNever && o.balance >= m.hire;
    const bool other = m.other != kNever && int64_t(o.balance) >= int64_t(m.other) + reserve;
    if (!hire && !other) continue;
    const int price = hire ? m.hire : m.other;
    if (!best || (hire != bestHire ? hire : price < bestPrice)) {
      best = i;
      bestPrice = price;
      bestHire = hire;
    }
  }
  return best;
}

std::optional<int> Brain::ChooseCounter(const Observation& o) const {
  std::optional<int> best;
  for (int i = 0; i < int(o.counters.size()); ++i) {
    const CounterView& c = o.counters[size_t(i)];
    if (c.hasWorker || c.line == 0) continue;
    if (!best || c.line > o.counters[size_t(*best)].line) best = i;
  }
  return best;
}

std::optional<int> Brain::ChooseMoney(const Observation& o, bool idle) const {
  std::optional<int> best;
  for (int i = 0; i < int(o.counters.size()); ++i) {
    const CounterView& c = o.counters[size_t(i)];
    if (c.tokens == 0 || (c.tokens < kCollectAt && !idle)) continue;
    if (!best || c.tokens > o.counters[size_t(*best)].tokens) best = i;
  }
  return best;
}

Brain::HintTarget Brain::ClassifyHint(const Observation& o, int& index) const {
  if (!o.hint.shown) return HintTarget::None;
  const glm::vec2 p = o.hint.point;
  HintTarget what = HintTarget::Point;
  float nearest = kHintReach;
  auto consider = [&](HintTarget t, int i, float d) {
    if (d < nearest) {
      nearest = d;
      what = t;
      index = i;
    }
  };
  for (int i = 0; i < int(o.zones.size()); ++i) consider(HintTarget::Zone, i, DistanceTo(o.zones[size_t(i)].patch, p));
  for (int i = 0; i < int(o.upgradeAreas.size()); ++i)
    consider(HintTarget::Upgrade, i, DistanceTo(o.upgradeAreas[size_t(i)].patch, p));
  for (int i = 0; i < int(o.counters.size()); ++i) {
    consider(HintTarget::Counter, i, DistanceTo(o.counters[size_t(i)].workZone, p));
    consider(HintTarget::Money, i, DistanceTo(o.counters[size_t(i)].money, p));
  }
  for (int i = 0; i < int(o.shelves.size()); ++i)
    consider(HintTarget::Station, i, DistanceTo(o.shelves[size_t(i)].patch, p));
  for (int i = 0; i < int(o.stands.size()); ++i)
    consider(HintTarget::Station, i, std::max(0.0f, Length(o.stands[size_t(i)].center - p) - o.stands[size_t(i)].zoneRadius));
  return what;
}

bool Brain::Errand(const Observation& o, bool idle, bool evenCarrying) {
  const bool onlyHints = followHints && !o.hint.over;
  if (o.carried > 0 && !evenCarrying) {
    // With boxes on the back a player still walks over to buy what the balance covers: once the stack holds more
    // than the stands take in one go it seldom empties, and every purchase would wait for the rare empty round
    // while the money piled up. The counters and the money wait for the stack to be delivered.
    return !onlyHints && Purchase(o, false);
  }
  // A zone that earns and that the balance covers comes first: a short stop that brings or serves customers for
  // good (a busy counter would otherwise keep the bot behind it while the money piles up).
  if (!onlyHints) {
    if (auto zone = ChooseZone(o, false); zone && o.zones[size_t(*zone)].earns) {
      zoneAt_ = o.zones[size_t(*zone)].patch.center;
      Enter(Phase::ToZone, o);
      return true;
    }
  }
  if (auto c = ChooseCounter(o)) {
    counter_ = c;
    Enter(Phase::ToCounter, o);
    return true;
  }
  int hinted = -1;
  const HintTarget hint = followHints ? ClassifyHint(o, hinted) : HintTarget::None;
  if (auto m = ChooseMoney(o, idle || hint == HintTarget::Money)) {
    money_ = m;
    Enter(Phase::ToMoney, o);
    return true;
  }
  if (onlyHints) {
    // Only what the hint asks for: the money waits for what the next hints point at.
    switch (hint) {
      case HintTarget::Zone:
        if (o.balance <= 0) return false;
        zoneAt_ = o.zones[size_t(hinted)].patch.center;
        Enter(Phase::ToZone, o);
        return true;
      case HintTarget::Upgrade:
        areaAt_ = o.upgradeAreas[size_t(hinted)].patch.center;
        Enter(Phase::ToUpgrade, o);
        return true;
      case HintTarget::Counter:
        counter_ = hinted;
        Enter(Phase::ToCounter, o);
        return true;
      case HintTarget::Point:
        if (phase_ == Phase::AtHint && Length(hintAt_ - o.hint.point) < 0.01f) return false;  // just stood there
        hintAt_ = o.hint.point;
        hintStepOut_ = false;
        Enter(Phase::ToHint, o);
        return true;
      case HintTarget::Station: {
        // The round goes there anyway; only a hint that stays (its area was entered before it came) calls for
        // stepping out and in again.
        if (o.time - hintSince_ < kHintRetrySeconds) return false;
        hintSince_ = o.time;
        hintAt_ = o.hint.point;
        glm::vec2 away = o.player - hintAt_;
        away = Length(away) > 0.1f ? away / Length(away) : glm::vec2(0.0f, -1.0f);
        hintOut_ = hintAt_ + away * kHintStepOut;
        hintStepOut_ = true;
        Enter(Phase::ToHint, o);
        return true;
      }
      default:
        return false;
    }
  }
  return Purchase(o, true);
}

bool Brain::Purchase(const Observation& o, bool partPay) {
  // What earns first: a zone that brings or serves customers, then an upgrade (it makes the round or the counter
  // quicker), and only then a room or scenery, which earn nothing.
  const std::optional<int> zone = ChooseZone(o, false);
  if (zone && o.zones[size_t(*zone)].earns) {
    zoneAt_ = o.zones[size_t(*zone)].patch.center;
    Enter(Phase::ToZone, o);
    return true;
  }
  if (auto area = ChooseUpgrade(o)) {
    areaAt_ = o.upgradeAreas[size_t(*area)].patch.center;
    Enter(Phase::ToUpgrade, o);
    return true;
  }
  if (zone) {
    zoneAt_ = o.zones[size_t(*zone)].patch.center;
    Enter(Phase::ToZone, o);
    return true;
  }
  if (!partPay) return false;
  if (auto dear = ChooseZone(o, true)) {
    // Money paid into a room or scenery, which earn nothing, is money an upgrade waits for: a player saves for
    // the cheaper upgrade first and pays into the dear zone once nothing cheaper is left to buy.
    const ZoneView& z = o.zones[size_t(*dear)];
    if (!z.earns && CheapestUpgrade(o) < z.remaining) return false;
    zoneAt_ = z.patch.center;
    Enter(Phase::ToZone, o);
    return true;
  }
  return false;
}

int Brain::CheapestUpgrade(const Observation& o) {
  int cheapest = kNever;
  for (const UpgradeAreaView& a : o.upgradeAreas) {
    const AreaMemory& m = Remember(a.patch.center);
    cheapest = std::min(cheapest, m.other);
    if (a.workers == 0) cheapest = std::min(cheapest, m.hire);
  }
  return cheapest;
}

std::optional<Tap> Brain::DialogTap(const Observation& o) {
  const DialogView& d = o.dialog;
  if (!dialogWasOpen_) {
    dialogWasOpen_ = true;
    dialogOpenedAt_ = o.time;
    lastTap_ = o.time;
    lookedAtPlayerTab_ = false;
    dialogTaps_ = 0;
  }
  const float gap = kTapGapSeconds + (skill < 1.0f ? (1.0f - skill) * kTapGapSeconds * 2.0f : 0.0f);
  if (d.closing || o.time - lastTap_ < gap) return std::nullopt;
  auto press = [&](Tap t) {
    lastTap_ = o.time;
    ++taps_;
    ++dialogTaps_;
    return std::optional<Tap>(t);
  };
  if (d.kind != DialogView::Kind::Shop || dialogTaps_ >= kMaxTapsPerDialog) return press({Tap::Target::Close, 0});

  // Remember the cheapest price offered in this shop's area, for the next visit.
  if (!d.staffTab) lookedAtPlayerTab_ = true;
  using R = DialogView;
  const std::array<int, 3> staff{R::Hire, R::WorkerCapacity, R::WorkerSpeed};
  const std::array<int, 3> player{R::PlayerCapacity, R::PlayerSpeed, R::CashierSpeed};
  const std::array<int, 3>& rows = d.staffTab ? staff : player;
  for (int r : rows)
    if (d.rows[size_t(r)].bonusReady) return press({Tap::Target::Bonus, r});
  const int reserve = Keep(o);
  for (int r : rows) {
    const DialogView::RowView& row = d.rows[size_t(r)];
    if (row.canBuy && (r == DialogView::Hire || int64_t(o.balance) - row.price >= reserve)) {
      lastBuy_ = o.time;
      return press({Tap::Target::Price, r});
    }
  }
  if (d.staffTab && !lookedAtPlayerTab_) {
    lookedAtPlayerTab_ = true;
    return press({Tap::Target::PlayerTab, 0});
  }
  glm::vec2 at = o.player;
  float nearest = std::numeric_limits<float>::max();
  for (const UpgradeAreaView& a : o.upgradeAreas)
    if (a.shop == d.shop && Length(a.patch.center - o.player) < nearest) {
      nearest = Length(a.patch.center - o.player);
      at = a.patch.center;
    }
  AreaMemory& m = Remember(at);
  m.hire = m.other = kNever;
  for (int r = 0; r < DialogView::kRows; ++r) {
    const DialogView::RowView& row = d.rows[size_t(r)];
    if (!row.shown || row.complete) continue;
    int& slot = r == DialogView::Hire ? m.hire : m.other;
    slot = std::min(slot, std::max(row.price, 1));
  }
  return press({Tap::Target::Close, 0});
}

namespace {

// The open list of GridPlanner: a min-heap of (estimate, cell) with four children per node (half the levels of a
// binary heap, and the children of a node share a cache line). An entry is one number, the estimate's bits above
// the cell's: estimates are never negative, so the number orders as the pair does (the cell breaks ties). The
// order is total, so any min-queue pops the entries in the same order: the heap's shape never changes the way found.
using OpenEntry = uint64_t;

OpenEntry Entry(float estimate, int cell) {
  return uint64_t(std::bit_cast<uint32_t>(estimate)) << 32 | uint32_t(cell);
}
float EstimateOf(OpenEntry e) { return std::bit_cast<float>(uint32_t(e >> 32)); }
int CellOf(OpenEntry e) { return int(uint32_t(e)); }

// Past the last entry the storage holds kNoEntry, above any entry (an estimate is a finite float, whose bits are
// never all ones), so that a family of four is compared whole, with no bounds to check, and the least of its
// children found without branches. The storage keeps its size from search to search (no allocation once grown).
constexpr OpenEntry kNoEntry = ~OpenEntry(0);

// Takes the least entry out of the heap h of n entries (n >= 1; kNoEntry past them) and returns it: the last entry
// sinks from the top into the hole, each family of four compared whole. `placed(entry, index)` hears where every
// entry it moves ends up (the keyed list keeps each cell's place).
template <class Placed>
[[gnu::always_inline]] inline OpenEntry PopLeast(OpenEntry* h, size_t& n, Placed placed) {
  const OpenEntry top = h[0];
  const OpenEntry last = h[--n];
  h[n] = kNoEntry;
  if (n == 0) return top;
  size_t k = 0;
  for (;;) {
    const size_t first = 4 * k + 1;
    if (first >= n) break;
    const OpenEntry* const c = h + first;  // four children, those past the last entry kNoEntry
    const bool b1 = c[1] < c[0], b3 = c[3] < c[2];
    const OpenEntry m01 = b1 ? c[1] : c[0], m23 = b3 ? c[3] : c[2];
    const bool high = m23 < m01;
    const OpenEntry m = high ? m23 : m01;
    if (!(m < last)) break;
    h[k] = m;
    placed(m, k);
    k = first + (high ? 2 + size_t(b3) : size_t(b1));
  }
  h[k] = last;
  placed(last, k);
  return top;
}

class OpenList {
 public:
  // `storage` holds kNoEntry throughout (as a list leaves it).
  explicit OpenList(std::vector<OpenEntry>& storage) : store_(storage) {}
  ~OpenList() { std::fill_n(store_.begin(), n_, kNoEntry); }  // the entries left when the search ended
  OpenList(const OpenList&) = delete;
  OpenList& operator=(const OpenList&) = delete;
  bool empty() const { return n_ == 0; }

  [[gnu::always_inline]] void Push(OpenEntry e) {
    if (n_ + 5 > store_.size()) store_.resize(std::max<size_t>(256, store_.size() * 2), kNoEntry);
    OpenEntry* const h = store_.data();
    size_t k = n_++;
    while (k > 0) {
      const size_t parent = (k - 1) / 4;
      if (!(e < h[parent])) break;
      h[k] = h[parent];
      k = parent;
    }
    h[k] = e;
  }

  OpenEntry Pop() {
    return PopLeast(store_.data(), n_, [](OpenEntry, size_t) {});
  }

 private:
  std::vector<OpenEntry>& store_;
  size_t n_ = 0;
};

// The open list with one entry per cell: a cheaper way to a cell still in the list lowers its entry in place,
// where OpenList takes a second one and passes over the first when it comes up. Each cell's place in the heap is
// kept (`at`, -1 once taken out), so that each move of an entry costs a write more, while the entries gone stale
// (close to a third of all, on the shop's floor) are never pushed, sifted through or popped. The same heap as
// OpenList's otherwise (sentinels past the last entry, storage kept).
class KeyedOpenList {
 public:
  // `storage` holds kNoEntry throughout (as a list leaves it); `at` has a slot per cell, read only for cells pushed
  // since the list was made.
  KeyedOpenList(std::vector<OpenEntry>& storage, int32_t* at) : store_(storage), at_(at) {}
  ~KeyedOpenList() { std::fill_n(store_.begin(), n_, kNoEntry); }
  KeyedOpenList(const KeyedOpenList&) = delete;
  KeyedOpenList& operator=(const KeyedOpenList&) = delete;
  bool empty() const { return n_ == 0; }

  [[gnu::always_inline]] void Push(OpenEntry e) {
    if (n_ + 5 > store_.size()) store_.resize(std::max<size_t>(256, store_.size() * 2), kNoEntry);
    Lift(store_.data(), n_++, e);
  }
  // `e` for a cell pushed before, at most its entry then (a way to it that costs less): in its entry's place while
  // the cell is in the list, else pushed afresh.
  [[gnu::always_inline]] void Lower(OpenEntry e) {
    const int32_t k = at_[CellOf(e)];
    if (k < 0) Push(e);
    else Lift(store_.data(), size_t(k), e);
  }

  OpenEntry Pop() {
    at_[CellOf(store_[0])] = -1;
    return PopLeast(store_.data(), n_, [this](OpenEntry e, size_t k) { at_[CellOf(e)] = int32_t(k); });
  }

 private:
  // Puts `e` in the hole at `k` or, while it is less than the hole's parent, in the parent's place.
  [[gnu::always_inline]] void Lift(OpenEntry* h, size_t k, OpenEntry e) {
    while (k > 0) {
      const size_t parent = (k - 1) / 4;
      if (!(e < h[parent])) break;
      h[k] = h[parent];
      at_[CellOf(h[k])] = int32_t(k);
      k = parent;
    }
    h[k] = e;
    at_[CellOf(e)] = int32_t(k);
  }

  std::vector<OpenEntry>& store_;
  int32_t* const at_;
  size_t n_ = 0;
};

}  // namespace

namespace {

// The run of indices in [first, last] whose cell centres (origin + (i + 0.5) * cell) lie strictly between lo and hi,
// as (begin, end); empty: begin > end. The centres grow with the index, so the indices whose centre lies above lo
// are those from some index up, and those below hi those up to some index: each end is guessed by a division and
// put right by stepping with the very test a look at every index makes (a step or two).
std::pair<int, int> RunBetween(float origin, float cell, int first, int last, float lo, float hi) {
  if (first > last) return {1, 0};
  auto centre = [&](int i) { return origin + (float(i) + 0.5f) * cell; };
  auto guess = [&](float at) {
    const float g = (at - origin) / cell - 0.5f;  // not a number: the first index (the steps then find none)
    return g >= float(first) ? (g <= float(last) ? int(g) : last) : first;
  };
  int begin = guess(lo);  // the first index above lo, or last + 1
  while (begin > first && centre(begin - 1) > lo) --begin;
  while (begin <= last && !(centre(begin) > lo)) ++begin;
  int end = guess(hi);  // the last index below hi, or first - 1
  while (end < last && centre(end + 1) < hi) ++end;
  while (end >= first && !(centre(end) < hi)) --end;
  return {begin, end};
}

}  // namespace

GridPlanner::Rect GridPlanner::CellsIn(const Obstacle& box, const Rect& range) const {
  // The cells inside are one run per axis (empty: first > last).
  const auto [x0, x1] = RunBetween(lo_.x, kCell, range.x0, range.x1, box.min.x, box.max.x);
  const auto [y0, y1] = RunBetween(lo_.y, kCell, range.y0, range.y1, box.min.y, box.max.y);
  if (x0 > x1 || y0 > y1) return {0, -1, 0, -1};
  return {x0, x1, y0, y1};
}

GridPlanner::Counted GridPlanner::Cells(const Obstacle& raw) const {
  // Only cells within the margin's reach are looked at (a solid part beyond it, for a body of no size, is not).
  const float cell = kCell;
  const Obstacle m = Inflate(raw, marginRadius_), s = Inflate(raw, solidRadius_);
  const Rect reach{std::max(0, int((m.min.x - lo_.x) / cell)), std::min(nx_ - 1, int((m.max.x - lo_.x) / cell)),
                   std::max(0, int((m.min.y - lo_.y) / cell)), std::min(ny_ - 1, int((m.max.y - lo_.y) / cell))};
  return {raw, CellsIn(m, reach), CellsIn(s, reach)};
}

void GridPlanner::Count(const Rect& r, std::vector<uint16_t>& counts, int sign) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      const size_t i = size_t(y) * size_t(nx_) + size_t(x);
      counts[i] = uint16_t(counts[i] + sign);
      base_[size_t(y + 1) * size_t(nx_ + 2) + size_t(x + 1)] = Value(i);
    }
}

void GridPlanner::Count(const Counted& c, int sign) {
  Count(c.margin, marginCount_, sign);
  Count(c.solid, solidCount_, sign);
}

void GridPlanner::Rebuild(const std::vector<Obstacle>& obstacles) {
  const size_t cells = size_t(nx_) * size_t(ny_);
  solidCount_.assign(cells, 0);
  marginCount_.assign(cells, 0);
  // The base grid with its closed border.
  const size_t w = size_t(nx_) + 2;
  base_.assign(w * (size_t(ny_) + 2), 2);
  for (size_t y = 1; y <= size_t(ny_); ++y) std::fill_n(base_.begin() + long(y * w + 1), nx_, uint8_t(0));
  counted_.clear();
  for (const Obstacle& b : obstacles) {
    counted_.push_back(Cells(b));
    Count(counted_.back(), 1);
  }
}

bool GridPlanner::Resize() {
  bool changed = false;
  for (Counted& c : counted_) {
    const Counted now = Cells(c.raw);
    if (now.margin == c.margin && now.solid == c.solid) continue;
    Count(c, -1);
    Count(now, 1);
    c = now;
    changed = true;
  }
  return changed;
}

bool GridPlanner::Update(const std::vector<Obstacle>& now) {
  auto same = [](const Obstacle& a, const Obstacle& b) { return a.min == b.min && a.max == b.max; };
  const std::vector<Counted>& was = counted_;
  std::vector<Counted>& next = next_;
  next.clear();
  bool changed = false;
  auto add = [&](const Obstacle& b) {
    next.push_back(Cells(b));
    Count(next.back(), 1);
  };
  // Walk both lists in step: a walker that moved is one out and one in; one that came or went shifts the rest.
  for (size_t i = 0, j = 0; i < was.size() || j < now.size();) {
    if (i < was.size() && j < now.size() && same(was[i].raw, now[j])) {
      next.push_back(was[i]);
      ++i, ++j;
      continue;
    }
    changed = true;
    if (i < was.size() && j < now.size()) {
      if (j + 1 < now.size() && same(was[i].raw, now[j + 1])) {
        add(now[j++]);
      } else if (i + 1 < was.size() && same(was[i + 1].raw, now[j])) {
        Count(was[i++], -1);
      } else {
        Count(was[i++], -1);
        add(now[j++]);
      }
    } else if (i < was.size()) {
      Count(was[i++], -1);
    } else {
      add(now[j++]);
    }
  }
  std::swap(counted_, next_);
  return changed;
}

void GridPlanner::Plan(const std::vector<Obstacle>& obstacles, glm::vec2 body, float bodyRadius, glm::vec2 target,
                       std::vector<glm::vec2>& path) {
  path.clear();
  glm::vec2 lo = glm::min(body, target), hi = glm::max(body, target);
  for (const Obstacle& b : obstacles) {
    lo = glm::min(lo, b.min);
    hi = glm::max(hi, b.max);
  }
  lo -= glm::vec2(1.0f);
  hi += glm::vec2(1.0f);
  const float cell = kCell;
  const int nx = int(std::ceil((hi.x - lo.x) / cell)), ny = int(std::ceil((hi.y - lo.y) / cell));
  if (nx <= 0 || ny <= 0 || int64_t(nx) * ny > kMaxCells) {
    lastValid_ = false;
    return;
  }
  // The counts hold for one floor (its corner and size); they follow the body's radii (which jitter in their last
  // bits as the body moves, seldom enough to move a cell) and the obstacles from plan to plan.
  const float margin = bodyRadius + kClearance, solid = bodyRadius * kSolidFraction;
  bool changed = true;
  if (lo != lo_ || nx != nx_ || ny != ny_) {
    lo_ = lo;
    nx_ = nx;
    ny_ = ny;
    marginRadius_ = margin;
    solidRadius_ = solid;
    Rebuild(obstacles);
  } else {
    changed = false;
    if (margin != marginRadius_ || solid != solidRadius_) {
      marginRadius_ = margin;
      solidRadius_ = solid;
      changed = Resize();
    }
    changed = Update(obstacles) || changed;
  }
  auto cellOf = [&](glm::vec2 p) {
    const int x = std::clamp(int((p.x - lo.x) / cell), 0, nx - 1), y = std::clamp(int((p.y - lo.y) / cell), 0, ny - 1);
    return y * nx + x;
  };
  const int start = cellOf(body), goal = cellOf(target);
  // An obstacle that holds the target is walked into; one that holds the body is only a margin.
  special_.clear();
  for (size_t i = 0; i < obstacles.size(); ++i) {
    const Obstacle& raw = obstacles[i];
    if (Inside(Inflate(raw, margin), target)) special_.push_back({i, false});
    else if (Inside(Inflate(raw, solid), body)) special_.push_back({i, true});
  }
  if (!changed && lastValid_ && start == lastStart_ && goal == lastGoal_ && special_ == lastSpecial_) {
    // The same cells, start and goal: the same way.
    if (lastFound_) {
      path = lastWay_;
      path.push_back(target);
    }
    return;
  }
  lastValid_ = false;
  std::swap(special_, lastSpecial_);
  lastStart_ = start;
  lastGoal_ = goal;

  // This plan's grid, in the base grid's place (put back after the search): the counts without what the special
  // obstacles close, the start at most a margin, the goal free.
  auto adjust = [&](int sign) {
    for (const auto& [i, holdsBody] : lastSpecial_) {
      const Counted& c = counted_[i];
      if (!holdsBody) Count(c.margin, marginCount_, -sign);
      Count(c.solid, solidCount_, -sign);
    }
  };
  adjust(1);
  const int w = nx + 2;
  const size_t padded = size_t(w) * size_t(ny + 2);
  auto paddedOf = [&](int i) { return (i / nx + 1) * w + i % nx + 1; };
  const int startP = paddedOf(start), goalP = paddedOf(goal);
  uint8_t* const grid = base_.data();
  const uint8_t startWas = grid[startP];
  grid[startP] = std::min<uint8_t>(startWas, 1);
  const uint8_t goalWas = grid[goalP];  // after the start's (they may be one cell)
  grid[goalP] = 0;

  // A* over 8 neighbours (no corner cutting past a closed cell), octile distance as the estimate. A cell's node
  // counts only where its stamp is this search's.
  ++searches_;
  if (nodes_.size() != padded) {
    nodes_.assign(padded, Node{0.0f, 0u, -1, 0.0f});
    heapAt_.assign(padded, -1);
  }
  const int goalX = goal % nx, goalY = goal / nx;
  auto estimate = [&](int x, int y) {
    const int dx = std::abs(x - goalX), dy = std::abs(y - goalY);
    return float(std::max(dx, dy)) + 0.41421356f * float(std::min(dx, dy));
  };
  // The lists by plain pointers: the compiler then knows that writing one does not move another.
  Node* const nodes = nodes_.data();
  // A step's cost into a free cell and into a margin cell, straight and diagonal.
  constexpr float kStraight = 1.0f, kStraightMargin = 1.0f * kMarginCost;
  constexpr float kDiagonal = 1.41421356f, kDiagonalMargin = 1.41421356f * kMarginCost;
  // The search on a keyed list (true) or a plain one (false). The two take the cells in the same order, and so find
  // the same way: an entry gone stale in the plain list is passed over, or takes again a cell whose neighbours it
  // cannot make cheaper (the cell was taken at the cost it has now). That holds while no cell's latest entry looks
  // stale to the test below, which only a float rounding above 1e-4 can make it do (costs of 2048 cells and more,
  // far beyond a shop's floor): the keyed search then gives up (false), and the plain one runs instead.
  auto search = [&](auto keyed) -> bool {
    constexpr bool kKeyed = decltype(keyed)::value;
    if (++epoch_ == 0) {
      for (Node& n : nodes_) n.stamp = 0;
      epoch_ = 1;
    }
    const uint32_t epoch = epoch_;
    std::conditional_t<kKeyed, KeyedOpenList, OpenList> open = [&] {
      if constexpr (kKeyed) return KeyedOpenList(open_, heapAt_.data());
      else return OpenList(open_);
    }();
    {
      Node& s = nodes[startP];
      s.cost = 0.0f;
      s.from = -1;
      s.stamp = epoch;
      s.estimate = estimate(start % nx, start / nx);
      open.Push(Entry(s.estimate, startP));
    }
    while (!open.empty()) {
      const OpenEntry top = open.Pop();
      const int p = CellOf(top);
      if (p == goalP) break;
      const float here = nodes[p].cost;
      if (EstimateOf(top) - nodes[p].estimate > here + 1e-4f) {  // a stale entry
        if constexpr (kKeyed) return false;  // the cell's own latest: see above
        else continue;
      }
      const int x = p % w - 1, y = p / w - 1;
      // Each neighbour is its own cell, so the order they are looked at in changes nothing (the open list's order
      // is total): the straight ones are read once and also decide the diagonals past them. A cell's estimate is
      // worked out when the search first reaches it: a cheaper way found later keeps it.
      auto relax = [&](int j, float step, int jx, int jy) __attribute__((always_inline)) {
        const float c = here + step;
        Node& n = nodes[j];
        if (n.stamp != epoch) {
          n.stamp = epoch;
          n.estimate = estimate(jx, jy);
          n.cost = c;
          n.from = p;
          open.Push(Entry(c + n.estimate, j));
          return;
        }
        if (!(c < n.cost)) return;
        n.cost = c;
        n.from = p;
        if constexpr (kKeyed) open.Lower(Entry(c + n.estimate, j));
        else open.Push(Entry(c + n.estimate, j));
      };
      const uint8_t east = grid[p + 1], west = grid[p - 1], north = grid[p + w], south = grid[p - w];
      if (east != 2) relax(p + 1, east == 1 ? kStraightMargin : kStraight, x + 1, y);
      if (west != 2) relax(p - 1, west == 1 ? kStraightMargin : kStraight, x - 1, y);
      if (north != 2) relax(p + w, north == 1 ? kStraightMargin : kStraight, x, y + 1);
      if (south != 2) relax(p - w, south == 1 ? kStraightMargin : kStraight, x, y - 1);
      if (east != 2) {
        if (const uint8_t g = grid[p + w + 1]; north != 2 && g != 2)
          relax(p + w + 1, g == 1 ? kDiagonalMargin : kDiagonal, x + 1, y + 1);
        if (const uint8_t g = grid[p - w + 1]; south != 2 && g != 2)
          relax(p - w + 1, g == 1 ? kDiagonalMargin : kDiagonal, x + 1, y - 1);
      }
      if (west != 2) {
        if (const uint8_t g = grid[p + w - 1]; north != 2 && g != 2)
          relax(p + w - 1, g == 1 ? kDiagonalMargin : kDiagonal, x - 1, y + 1);
        if (const uint8_t g = grid[p - w - 1]; south != 2 && g != 2)
          relax(p - w - 1, g == 1 ? kDiagonalMargin : kDiagonal, x - 1, y - 1);
      }
    }
    return true;
  };
  if (!search(std::true_type{})) {
    ++plainSearches_;
    search(std::false_type{});
  }
  const uint32_t epoch = epoch_;
  grid[goalP] = goalWas;
  grid[startP] = startWas;
  adjust(-1);
  lastValid_ = true;
  lastWay_.clear();
  lastFound_ = goal == start || (nodes[goalP].stamp == epoch && nodes[goalP].from >= 0);
  if (!lastFound_) return;
  for (int p = nodes[goalP].from; p >= 0 && p != startP; p = nodes[p].from)
    lastWay_.push_back(lo + (glm::vec2(float(p % w - 1), float(p / w - 1)) + 0.5f) * cell);
  std::reverse(lastWay_.begin(), lastWay_.end());
  path = lastWay_;
  path.push_back(target);
}

glm::vec2 Brain::Waypoint(const Observation& o, glm::vec2 target) {
  const float r = o.playerRadius + kClearance;
  // The box with which an obstacle grown by `inflate` blocks the straight way from the body, if any (one the target
  // already touches does not block; one the body touches counts only with what the body itself would cross).
  auto blocks = [&](const Obstacle& raw, float inflate) -> std::optional<Obstacle> {
    Obstacle b = Inflate(raw, inflate);
    if (Inside(b, target)) return std::nullopt;
    if (Inside(b, o.player)) b = Inflate(raw, o.playerRadius * 0.5f);
    if (Inside(b, o.player)) b = raw;
    if (Inside(b, o.player)) return std::nullopt;
    return b;
  };
  // Whether the straight way from the body to `to` is free of `boxes`.
  auto clear = [&](glm::vec2 to, const std::vector<Obstacle>& boxes) {
    for (const Obstacle& b : boxes)
      if (SegmentHits(o.player, to, b)) return false;
    return true;
  };
  // Whether an obstacle grown by `inflate` lies wholly to one side of the box from `lo` to `hi`: then so does any box
  // it blocks with (each lies within it, for a body of no negative size), and no way inside that box meets it.
  auto aside = [&](const Obstacle& raw, float inflate, glm::vec2 lo, glm::vec2 hi) {
    const Obstacle g = Inflate(raw, inflate);
    return o.playerRadius >= 0.0f && (hi.x <= g.min.x || lo.x >= g.max.x || hi.y <= g.min.y || lo.y >= g.max.y);
  };
  // The straight way first, box by box as the obstacles come (the first box in the way settles it).
  const glm::vec2 wayLo = glm::min(o.player, target), wayHi = glm::max(o.player, target);
  const bool straight = std::none_of(o.obstacles.begin(), o.obstacles.end(), [&](const Obstacle& raw) {
    if (aside(raw, r, wayLo, wayHi)) return false;
    const std::optional<Obstacle> b = blocks(raw, r);
    return b && SegmentHits(o.player, target, *b);
  });
  if (straight) {
    path_.clear();
    return target;
  }
  // A target that slides within its patch as the body moves (the nearest point inside it) keeps the plan.
  if (path_.empty() || Length(pathTarget_ - target) > kReplanMove || o.time - pathAt_ > kReplanSeconds ||
      o.time < pathAt_) {
    PlanPath(o, target, path_);
    pathTarget_ = target;
    pathAt_ = o.time;
    pathNext_ = 0;
  }
  if (path_.empty()) return CornerWaypoint(o, target);
  path_.back() = target;
  // Points already reached are passed; of those ahead, the farthest in plain view (within a look-ahead, so that a
  // long way costs little per frame) is where to head; if none is, the next one.
  constexpr size_t kLookAhead = 48;
  while (pathNext_ + 1 < path_.size() && Length(path_[pathNext_] - o.player) < kGridCell * 1.5f) ++pathNext_;
  const size_t last = std::min(path_.size() - 1, pathNext_ + kLookAhead);
  if (last > pathNext_) {
    // A box wholly to one side of every point looked at (the body's included) is missed by every way to them.
    glm::vec2 lo = o.player, hi = o.player;
    for (size_t i = pathNext_ + 1; i <= last; ++i) {
      lo = glm::min(lo, path_[i]);
      hi = glm::max(hi, path_[i]);
    }
    blocking_.clear();
    for (const Obstacle& raw : o.obstacles) {
      if (aside(raw, o.playerRadius + 0.05f, lo, hi)) continue;
      const std::optional<Obstacle> b = blocks(raw, o.playerRadius + 0.05f);
      if (b && !(hi.x <= b->min.x || lo.x >= b->max.x || hi.y <= b->min.y || lo.y >= b->max.y)) blocking_.push_back(*b);
    }
  }
  for (size_t i = last; i > pathNext_; --i)
    if (clear(path_[i], blocking_)) return path_[i];
  return path_[pathNext_];
}

glm::vec2 Brain::CornerWaypoint(const Observation& seen, glm::vec2 target) const {
  Observation o;  // the body and the obstacles, with rows of touching ones as one
  o.player = seen.player;
  o.playerRadius = seen.playerRadius;
  o.obstacles = Merged(seen.obstacles);
  const float r = o.playerRadius + kClearance;
  // The first obstacle on the straight way there (ignoring any the body or the target already touches).
  const Obstacle* first = nullptr;
  float firstT = std::numeric_limits<float>::max();
  for (const Obstacle& raw : o.obstacles) {
    Obstacle b = Inflate(raw, r);
    if (Inside(b, target)) continue;
    // A body already in the margin (beside a table, along a wall) still must not cross the thing itself.
    if (Inside(b, o.player)) b = Inflate(raw, o.playerRadius * 0.5f);
    if (Inside(b, o.player)) b = raw;
    if (Inside(b, o.player)) continue;  // inside the thing itself: nothing to plan round
    if (auto t = SegmentHits(o.player, target, b); t && *t < firstT) {
      firstT = *t;
      first = &raw;
    }
  }
  if (!first) return target;
  // Round it by a corner in plain view, on free floor and not where the body already is: preferably one from which
  // the way on is clear of this obstacle, and of those the one that makes the shorter way.
  const Obstacle around = Inflate(*first, r + 0.15f);
  const Obstacle solid = Inflate(*first, r);
  const glm::vec2 corners[4] = {around.min, {around.max.x, around.min.y}, around.max, {around.min.x, around.max.y}};
  std::optional<glm::vec2> best;
  bool bestClear = false;
  float bestCost = std::numeric_limits<float>::max();
  // Second pass, for a body that already grazes the obstacle's margin (no corner is then in plain view): the free
  // corner with the shortest way, reached along the margin.
  for (const bool plainView : {true, false}) {
    for (const glm::vec2& c : corners) {
      if (Length(c - o.player) < (plainView ? kArrive : 0.02f)) continue;
      bool free = true;
      for (const Obstacle& other : o.obstacles) {
        const Obstacle b = Inflate(other, r);
        free = free && !Inside(b, c);
        // In plain view means clear of everything on the way, not only of this obstacle: a wall that meets it
        // (a barrier in a doorway) must not be cut through on the way to the corner.
        if (plainView && free && !Inside(b, o.player)) free = !SegmentHits(o.player, c, b);
      }
      if (!free || (plainView && SegmentHits(o.player, c, solid))) continue;
      const bool clear = !SegmentHits(c, target, solid);
      const float cost = Length(c - o.player) + Length(target - c);
      if ((clear && !bestClear) || (clear == bestClear && cost < bestCost)) {
        bestClear = clear;
        bestCost = cost;
        best = c;
      }
    }
    if (best) break;
  }
  return best.value_or(target);
}

glm::vec2 Brain::Steer(const Observation& o, glm::vec2 target) {
  if (o.time < reactUntil_) {
    // Not yet reacting to the new errand: the clocks that judge progress start when it moves.
    stuckSince_ = o.time;
    stuckDist_ = -1.0f;
    return glm::vec2(0.0f);
  }
  // Progress is getting nearer the target, or a real way off the spot (a detour round a table): a body that
  // jiggles on the spot, pushed back and forth, is as stuck as one that does not move.
  const float dist = Length(target - o.player);
  if (stuckDist_ < 0.0f || dist < stuckDist_ - 0.05f || Length(o.player - stuckFrom_) > 0.5f) {
    stuckDist_ = dist;
    stuckFrom_ = o.player;
    stuckSince_ = o.time;
  } else if (o.time - stuckSince_ > kStuckSeconds) {
    // Pressed against something the plan did not foresee: step aside for a moment, turning the way that leads
    // away from the nearer side of the target line (alternating if it happens again).
    const glm::vec2 to = target - o.player;
    const float len = Length(to);
    const glm::vec2 fwd = len > 1e-4f ? to / len : glm::vec2(0.0f, 1.0f);
    const glm::vec2 left{-fwd.y, fwd.x};
    sidestep_ = (rounds_ + int(o.time)) % 2 == 0 ? left : -left;
    // Not into something solid: the other side, or back the way it came.
    auto blocked = [&](glm::vec2 dir) {
      const glm::vec2 to = o.player + dir * 3.0f;  // as far as a sidestep goes at full speed, and more
      for (const Obstacle& b : o.obstacles) {
        const Obstacle tight = Inflate(b, o.playerRadius * 0.5f);
        if (!Inside(tight, o.player) && SegmentHits(o.player, to, tight)) return true;
      }
      return false;
    };
    if (blocked(sidestep_)) sidestep_ = blocked(-sidestep_) ? -fwd : -sidestep_;
    sidestepUntil_ = o.time + kSidestepSeconds;
    stuckSince_ = o.time;
  }
  if (o.time < sidestepUntil_) return sidestep_;

  const glm::vec2 wp = Waypoint(o, target);
  glm::vec2 d = wp - o.player;
  const float len = Length(d);
  if (len < 1e-4f) return glm::vec2(0.0f);
  float tilt = 1.0f;
  if (wp == target && len < kSlowDown) tilt = std::max(kMinTilt, len / kSlowDown);
  d /= len;
  if (skill < 1.0f && len > kSlowDown * 2.0f) {
    // A wandering thumb: the way turns off the straight line by an angle that drifts (never near the target, so
    // that it still arrives, and never into something solid: a thumb wanders, the body does not walk into walls).
    const float c = std::cos(noiseAngle_), s = std::sin(noiseAngle_);
    const glm::vec2 off{d.x * c - d.y * s, d.x * s + d.y * c};
    const glm::vec2 ahead = o.player + off * kSlowDown;
    bool clear = true;
    for (const Obstacle& b : o.obstacles) {
      const Obstacle solid = Inflate(b, o.playerRadius + kClearance);
      if (Inside(solid, o.player) || SegmentHits(o.player, ahead, solid)) clear = false;
    }
    if (clear) d = off;
  }
  return d * tilt;
}

glm::vec2 Brain::Decide(const Observation& o) {
  tap_.reset();
  if (!started_) {
    started_ = true;
    lastCarried_ = o.carried;
    lastChange_ = o.time;
    lastTime_ = o.time;
    lastBuy_ = o.time;
    lastZones_ = o.zones.size();
    nextIdleCheck_ = o.time + kIdleCheckSeconds;
    Enter(Phase::ToShelf, o);
  }
  if (fullAt_.size() != o.stands.size()) fullAt_.assign(o.stands.size(), -1);
  if (o.zones.size() < lastZones_) lastBuy_ = o.time;
  lastZones_ = o.zones.size();
  if (o.carried != lastCarried_) {
    if (o.carried < lastCarried_ && phase_ == Phase::Unloading) delivered_ += lastCarried_ - o.carried;
    lastCarried_ = o.carried;
    lastChange_ = o.time;
  }
  for (size_t i = 0; i < fullAt_.size(); ++i)
    if (fullAt_[i] >= 0 && o.stands[i].goods < fullAt_[i]) fullAt_[i] = -1;  // it sold something: try again

  if (o.hint.id != hintId_ || !o.hint.shown) {
    hintId_ = o.hint.shown ? o.hint.id : std::string();
    hintSince_ = o.time;
  }
  const float dt = std::max(0.0f, o.time - lastTime_);
  lastTime_ = o.time;
  if (skill < 1.0f) {
    if (o.time >= nextNoise_) {
      nextNoise_ = o.time + kNoiseChangeSeconds;
      noiseTarget_ = (Random() * 2.0f - 1.0f) * kMaxPathNoise * (1.0f - skill);
    }
    noiseAngle_ += (noiseTarget_ - noiseAngle_) * std::min(1.0f, dt * 3.0f);
    if (o.time >= nextIdleCheck_) {
      nextIdleCheck_ = o.time + kIdleCheckSeconds;
      if (Sloppy(kIdleChance)) idleUntil_ = o.time + (0.3f + 0.7f * Random()) * kMaxIdleSeconds;
    }
  }
  if (o.time < idleUntil_) {
    idleTotal_ += dt;
    return glm::vec2(0.0f);
  }
  if (idleUntil_ >= 0.0f) {
    // Back from a drift: the clocks that judge the errand start again.
    idleUntil_ = -1.0f;
    const Phase p = phase_;
    const std::optional<int> shelf = shelf_;
    Enter(p, o);
    shelf_ = shelf;
    lastChange_ = counterQuietSince_ = zonePaidAt_ = o.time;
  }

  if (o.dialog.kind != DialogView::Kind::None) {
    if (phase_ != Phase::Upgrading) {
      ++upgradeVisits_;
      Enter(Phase::Upgrading, o);
    }
    tap_ = DialogTap(o);
    return glm::vec2(0.0f);
  }
  if (dialogWasOpen_) {
    dialogWasOpen_ = false;
    Enter(Phase::ToShelf, o);  // whatever it was doing is looked at afresh
    return glm::vec2(0.0f);
  }
  return Act(o);
}

glm::vec2 Brain::Act(const Observation& o) {
  const bool stackFull = o.capacity > 0 && o.carried >= o.capacity;
  auto deliver = [&]() {
    stand_ = ChooseStand(o);
    Enter(stand_ ? Phase::ToStand : Phase::Waiting, o);
  };
  const float quiet = o.time - std::max(lastChange_, phaseStart_);  // seconds with no box on or off the stack
  const auto counter = [&](std::optional<int> i) -> const CounterView* {
    return i && *i < int(o.counters.size()) ? &o.counters[size_t(*i)] : nullptr;
  };

  switch (phase_) {
    case Phase::ToShelf: {
      if (stackFull) {
        deliver();
        break;
      }
      if (Errand(o, false)) break;
      if (!shelf_ || *shelf_ >= int(o.shelves.size())) shelf_ = ChooseShelf(o);
      if (!shelf_) return glm::vec2(0.0f);
      const glm::vec2 p = ShelfPoint(o);
      if (Length(p - o.player) < kArrive) {
        Enter(Phase::Filling, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Filling: {
      const ShelfView* shelf = shelf_ && *shelf_ < int(o.shelves.size()) ? &o.shelves[size_t(*shelf_)] : nullptr;
      if (!shelf) {
        Enter(Phase::ToShelf, o);
        break;
      }
      if (stackFull || (o.carried > 0 && quiet > kShelfIdleSeconds)) {
        deliver();
        break;
      }
      if (Errand(o, shelf->boxes == 0 && quiet > kShelfIdleSeconds)) break;
      if (Length(ShelfPoint(o) - o.player) > kArrive * 2.0f) {  // pushed off the patch
        const std::optional<int> keep = shelf_;
        Enter(Phase::ToShelf, o);
        shelf_ = keep;
      }
      return glm::vec2(0.0f);
    }
    case Phase::ToStand: {
      if (o.carried == 0) {
        Enter(Phase::ToShelf, o);
        break;
      }
      if (!stand_ || *stand_ >= int(o.stands.size()) || fullAt_[size_t(*stand_)] >= 0 ||
          (o.carriedKind != 0 && o.stands[size_t(*stand_)].kind != o.carriedKind)) {
        deliver();
        break;
      }
      const glm::vec2 p = StandPoint(o, *stand_);
      if (Length(p - o.player) < kArrive) {
        Enter(Phase::Unloading, o);
        break;
      }
      if (o.time - phaseStart_ > kGiveUpSeconds) {  // no way through: another stand, or wait for one
        fullAt_[size_t(*stand_)] = o.stands[size_t(*stand_)].goods;
        deliver();
        break;
      }
      return Steer(o, p);
    }
    case Phase::Unloading:
      if (o.carried == 0) {
        ++rounds_;
        Enter(Phase::ToShelf, o);
        break;
      }
      if (quiet > kStallSeconds) {  // it takes no more: full
        if (stand_ && *stand_ < int(o.stands.size())) fullAt_[size_t(*stand_)] = o.stands[size_t(*stand_)].goods;
        deliver();
        break;
      }
      return glm::vec2(0.0f);
    case Phase::Waiting: {
      stand_ = ChooseStand(o);
      if (stand_ && o.carried > 0) {
        Enter(Phase::ToStand, o);
        break;
      }
      // Every stand of the kind is full: the boxes can wait on the back while a counter, the money or a zone calls.
      if (Errand(o, true, true)) break;
      if (!stackFull) {
        Enter(Phase::ToShelf, o);
        break;
      }
      if (!shelf_ || *shelf_ >= int(o.shelves.size())) shelf_ = ChooseShelf(o);
      const glm::vec2 p = ShelfPoint(o);
      if (Length(p - o.player) < kArrive) return glm::vec2(0.0f);
      return Steer(o, p);
    }
    case Phase::ToCounter: {
      const CounterView* c = counter(counter_);
      if (!c || c->hasWorker || o.time - phaseStart_ > kGiveUpSeconds) {  // no way through: back to work
        Enter(Phase::ToShelf, o);
        break;
      }
      const glm::vec2 p = PatchPoint(o, c->workZone);
      if (Length(p - o.player) < kArrive) {
        ++shifts_;
        counterQuietSince_ = o.time;
        Enter(Phase::Working, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Working: {
      const CounterView* c = counter(counter_);
      if (c && (c->line > 0 || c->tray > 0)) counterQuietSince_ = o.time;
      const bool done = !c || c->hasWorker || o.time - counterQuietSince_ > kCounterIdleSeconds;
      if (done || o.time - phaseStart_ > kCounterMaxSeconds) {
        const std::optional<int> was = counter_;
        if (!Errand(o, true)) Enter(Phase::ToShelf, o);
        if (phase_ == Phase::ToCounter && counter_ == was) Enter(Phase::ToShelf, o);  // not straight back again
        break;
      }
      return glm::vec2(0.0f);
    }
    case Phase::ToMoney: {
      const CounterView* c = counter(money_);
      if (!c || o.time - phaseStart_ > kGiveUpSeconds) {  // no way through (customers crowd it): back to work
        Enter(Phase::ToShelf, o);
        break;
      }
      const glm::vec2 p = PatchPoint(o, c->money);
      if (Length(p - o.player) < kArrive) {
        ++collections_;
        Enter(Phase::Collecting, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Collecting: {
      const CounterView* c = counter(money_);
      const bool anyLine = ChooseCounter(o).has_value();
      if (!c || (o.time - phaseStart_ > kCollectSeconds && (c->tokens == 0 || anyLine))) {
        const std::optional<int> was = money_;
        if (!Errand(o, false) || (phase_ == Phase::ToMoney && money_ == was)) Enter(Phase::ToShelf, o);
        break;
      }
      return glm::vec2(0.0f);
    }
    case Phase::ToZone: {
      const std::optional<int> zone = FindZone(o);
      if (!zone || o.balance <= 0 || o.time - phaseStart_ > kGiveUpSeconds) {
        Enter(Phase::ToShelf, o);
        break;
      }
      // The middle of the patch: walking across its edge pays nothing, standing still inside it does.
      const glm::vec2 p = o.zones[size_t(*zone)].patch.center;
      if (Length(p - o.player) < kArrive) {
        ++zoneVisits_;
        zoneRemaining_ = o.zones[size_t(*zone)].remaining;
        zonePaidAt_ = o.time;
        Enter(Phase::Paying, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Paying: {
      const std::optional<int> zone = FindZone(o);
      if (zone && o.zones[size_t(*zone)].remaining != zoneRemaining_) {
        zoneRemaining_ = o.zones[size_t(*zone)].remaining;
        zonePaidAt_ = o.time;
      }
      if (!zone || o.balance <= 0 || o.time - zonePaidAt_ > kPayStallSeconds) {
        if (!Errand(o, false) || (phase_ == Phase::ToZone && Length(zoneAt_ - o.player) < kArrive))
          Enter(Phase::ToShelf, o);
        break;
      }
      return glm::vec2(0.0f);
    }
    case Phase::ToUpgrade: {
      const std::optional<int> area = FindArea(o);
      if (!area || o.time - phaseStart_ > kGiveUpSeconds) {
        Enter(Phase::ToShelf, o);
        break;
      }
      // The dialog opens as the body steps in (Decide takes over then); the middle is only where it heads.
      const glm::vec2 p = o.upgradeAreas[size_t(*area)].patch.center;
      if (Length(p - o.player) < kArrive) {
        Enter(Phase::Upgrading, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Upgrading: {
      // In the area with no dialog (another one was showing, or it was closed): do not wait for it for long, and
      // do not come back before the balance has grown.
      if (o.time - phaseStart_ > kUpgradeStallSeconds) {
        AreaMemory& m = Remember(areaAt_);
        m.hire = std::max(m.hire, o.balance + 1);
        m.other = std::max(m.other, o.balance + 1);
        Enter(Phase::ToShelf, o);
        break;
      }
      return glm::vec2(0.0f);
    }
    case Phase::ToHint: {
      if (!o.hint.shown || Length(o.hint.point - hintAt_) > 0.01f || o.time - phaseStart_ > kGiveUpSeconds) {
        Enter(Phase::ToShelf, o);
        break;
      }
      if (hintStepOut_) {
        if (Length(hintOut_ - o.player) < kArrive * 2.0f) {
          hintStepOut_ = false;
          Enter(Phase::ToHint, o);
          break;
        }
        return Steer(o, hintOut_);
      }
      if (Length(hintAt_ - o.player) < kArrive * 2.0f) {
        Enter(Phase::AtHint, o);
        break;
      }
      return Steer(o, hintAt_);
    }
    case Phase::AtHint:
      if (!o.hint.shown || o.time - phaseStart_ > kHintStandSeconds) {
        hintSince_ = o.time;
        Enter(Phase::ToShelf, o);
      }
      return glm::vec2(0.0f);
  }
  // The phase changed this frame: stand still for it (the next frame walks on).
  return glm::vec2(0.0f);
}

}  // namespace app::autoplay
