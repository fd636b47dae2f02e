#include "app/autoplay/brain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app::autoplay {

namespace {

float Length(glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Obstacle Inflate(const Obstacle& b, float r) { return {b.min - glm::vec2(r), b.max + glm::vec2(r)}; }

bool Inside(const Obstacle& b, glm::vec2 p) {
  return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y;
}

// Where along p->q (0..1) the segment first enters the box, if it does (slab method).
std::optional<float> SegmentHits(glm::vec2 p, glm::vec2 q, const Obstacle& b) {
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
  }
  return "?";
}

void Brain::Enter(Phase p, const Observation& o) {
  phase_ = p;
  phaseStart_ = o.time;
  stuckFrom_ = o.player;
  stuckSince_ = o.time;
  stuckDist_ = -1.0f;
  sidestepUntil_ = -1.0f;
}

std::optional<int> Brain::ChooseStand(const Observation& o) const {
  std::optional<int> best;
  for (int i = 0; i < int(o.stands.size()); ++i) {
    if (fullAt_[size_t(i)] >= 0) continue;
    if (!best || o.stands[size_t(i)].goods < o.stands[size_t(*best)].goods) best = i;
  }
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
  // The nearest point well inside the pick-up patch.
  const glm::vec2 margin = glm::min(o.shelfZoneHalf, glm::vec2(o.playerRadius + 0.1f));
  const glm::vec2 lo = o.shelfZoneCenter - o.shelfZoneHalf + margin;
  const glm::vec2 hi = o.shelfZoneCenter + o.shelfZoneHalf - margin;
  return glm::clamp(o.player, lo, hi);
}

glm::vec2 Brain::PatchPoint(const Observation& o, const Patch& p) {
  // The nearest point well inside the patch.
  const glm::vec2 margin = glm::min(p.half, glm::vec2(o.playerRadius + 0.15f));
  return glm::clamp(o.player, p.center - p.half + margin, p.center + p.half - margin);
}

std::optional<int> Brain::ChooseZone(const Observation& o) const {
  std::optional<int> best;
  for (int i = 0; i < int(o.zones.size()); ++i) {
    const ZoneView& z = o.zones[size_t(i)];
    if (!best) {
      best = i;
      continue;
    }
    const ZoneView& b = o.zones[size_t(*best)];
    if (z.earns != b.earns ? z.earns : z.remaining < b.remaining) best = i;
  }
  if (!best) return best;
  const ZoneView& z = o.zones[size_t(*best)];
  if (o.balance >= z.remaining || o.balance >= kPartPayAt) return best;
  return std::nullopt;
}

std::optional<int> Brain::FindZone(const Observation& o) const {
  for (int i = 0; i < int(o.zones.size()); ++i)
    if (Length(o.zones[size_t(i)].patch.center - zoneAt_) < 0.01f) return i;
  return std::nullopt;
}

bool Brain::Errand(const Observation& o, bool idle, bool evenCarrying) {
  if (o.carried > 0 && !evenCarrying) return false;
  if (o.hasCounter && o.lineCount > 0) {
    Enter(Phase::ToCounter, o);
    return true;
  }
  if (o.hasCounter && (o.moneyTokens >= kCollectAt || (idle && o.moneyTokens > 0))) {
    Enter(Phase::ToMoney, o);
    return true;
  }
  if (auto zone = ChooseZone(o)) {
    zoneAt_ = o.zones[size_t(*zone)].patch.center;
    Enter(Phase::ToZone, o);
    return true;
  }
  return false;
}

glm::vec2 Brain::Waypoint(const Observation& o, glm::vec2 target) const {
  const float r = o.playerRadius + kClearance;
  // The first obstacle on the straight way there (ignoring any the body or the target already touches).
  const Obstacle* first = nullptr;
  float firstT = std::numeric_limits<float>::max();
  for (const Obstacle& raw : o.obstacles) {
    const Obstacle b = Inflate(raw, r);
    if (Inside(b, o.player) || Inside(b, target)) continue;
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
      for (const Obstacle& other : o.obstacles) free = free && !Inside(Inflate(other, r), c);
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
    sidestep_ = (rounds_ + int(o.time)) % 2 == 0 ? glm::vec2(-fwd.y, fwd.x) : glm::vec2(fwd.y, -fwd.x);
    sidestepUntil_ = o.time + kSidestepSeconds;
    stuckSince_ = o.time;
  }
  if (o.time < sidestepUntil_) return sidestep_;

  const glm::vec2 wp = Waypoint(o, target);
  const glm::vec2 d = wp - o.player;
  const float len = Length(d);
  if (len < 1e-4f) return glm::vec2(0.0f);
  float tilt = 1.0f;
  if (wp == target && len < kSlowDown) tilt = std::max(kMinTilt, len / kSlowDown);
  return d / len * tilt;
}

glm::vec2 Brain::Decide(const Observation& o) {
  if (!started_) {
    started_ = true;
    lastCarried_ = o.carried;
    lastChange_ = o.time;
    Enter(Phase::ToShelf, o);
  }
  if (fullAt_.size() != o.stands.size()) fullAt_.assign(o.stands.size(), -1);
  if (o.carried != lastCarried_) {
    if (o.carried < lastCarried_ && phase_ == Phase::Unloading) delivered_ += lastCarried_ - o.carried;
    lastCarried_ = o.carried;
    lastChange_ = o.time;
  }
  for (size_t i = 0; i < fullAt_.size(); ++i)
    if (fullAt_[i] >= 0 && o.stands[i].goods < fullAt_[i]) fullAt_[i] = -1;  // it sold something: try again

  const bool stackFull = o.capacity > 0 && o.carried >= o.capacity;
  auto deliver = [&]() {
    stand_ = ChooseStand(o);
    Enter(stand_ ? Phase::ToStand : Phase::Waiting, o);
  };
  const float quiet = o.time - std::max(lastChange_, phaseStart_);  // seconds with no box on or off the stack

  switch (phase_) {
    case Phase::ToShelf: {
      if (stackFull) {
        deliver();
        break;
      }
      if (Errand(o, false)) break;
      const glm::vec2 p = ShelfPoint(o);
      if (Length(p - o.player) < kArrive) {
        Enter(Phase::Filling, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Filling:
      if (stackFull || (o.carried > 0 && quiet > kShelfIdleSeconds)) {
        deliver();
        break;
      }
      if (Errand(o, o.shelfBoxes == 0 && quiet > kShelfIdleSeconds)) break;
      if (Length(ShelfPoint(o) - o.player) > kArrive * 2.0f) Enter(Phase::ToShelf, o);  // pushed off the patch
      return glm::vec2(0.0f);
    case Phase::ToStand: {
      if (o.carried == 0) {
        Enter(Phase::ToShelf, o);
        break;
      }
      if (!stand_ || *stand_ >= int(o.stands.size()) || fullAt_[size_t(*stand_)] >= 0) {
        deliver();
        break;
      }
      const glm::vec2 p = StandPoint(o, *stand_);
      if (Length(p - o.player) < kArrive) {
        Enter(Phase::Unloading, o);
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
      // Every stand is full: the boxes can wait on the back while the counter, the money or a zone calls.
      if (Errand(o, true, true)) break;
      if (!stackFull) {
        Enter(Phase::ToShelf, o);
        break;
      }
      const glm::vec2 p = ShelfPoint(o);
      if (Length(p - o.player) < kArrive) return glm::vec2(0.0f);
      return Steer(o, p);
    }
    case Phase::ToCounter: {
      if (o.time - phaseStart_ > kGiveUpSeconds) {  // no way through (customers crowd it): back to work
        Enter(Phase::ToShelf, o);
        break;
      }
      const glm::vec2 p = PatchPoint(o, o.counterZone);
      if (Length(p - o.player) < kArrive) {
        ++shifts_;
        counterQuietSince_ = o.time;
        Enter(Phase::Working, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Working: {
      if (o.lineCount > 0 || o.trayBags > 0) counterQuietSince_ = o.time;
      const bool done = o.time - counterQuietSince_ > kCounterIdleSeconds;
      if (done || o.time - phaseStart_ > kCounterMaxSeconds) {
        if (!Errand(o, true)) Enter(Phase::ToShelf, o);
        if (phase_ == Phase::ToCounter) Enter(Phase::ToShelf, o);  // not straight back behind the counter
        break;
      }
      return glm::vec2(0.0f);
    }
    case Phase::ToMoney: {
      if (o.time - phaseStart_ > kGiveUpSeconds) {  // no way through (customers crowd it): back to work
        Enter(Phase::ToShelf, o);
        break;
      }
      const glm::vec2 p = PatchPoint(o, o.moneyZone);
      if (Length(p - o.player) < kArrive) {
        ++collections_;
        Enter(Phase::Collecting, o);
        break;
      }
      return Steer(o, p);
    }
    case Phase::Collecting:
      if (o.time - phaseStart_ > kCollectSeconds && (o.moneyTokens == 0 || o.lineCount > 0)) {
        if (!Errand(o, false) || phase_ == Phase::ToMoney) Enter(Phase::ToShelf, o);
        break;
      }
      return glm::vec2(0.0f);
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
        if (!Errand(o, false) || phase_ == Phase::ToZone) Enter(Phase::ToShelf, o);
        break;
      }
      return glm::vec2(0.0f);
    }
  }
  // The phase changed this frame: stand still for it (the next frame walks on).
  return glm::vec2(0.0f);
}

}  // namespace app::autoplay
