// The bot's grid planner keeps its cells between plans and reuses the last way; whatever it kept, each plan must
// be the one a plain search finds from scratch (the same cells, the same ties, the same points).
#include "app/autoplay/brain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace app::autoplay {
namespace {

using P = GridPlanner;

Obstacle Grown(const Obstacle& b, float r) { return {b.min - glm::vec2(r), b.max + glm::vec2(r)}; }

bool Holds(const Obstacle& b, glm::vec2 p) { return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y; }

// The search written plainly: a fresh grid over every obstacle, cleared lists, the standard priority queue (the
// pairs are ordered totally, so any min-queue pops them in the same order).
std::vector<glm::vec2> PlainPlan(const std::vector<Obstacle>& obstacles, glm::vec2 body, float radius,
                                 glm::vec2 target) {
  std::vector<glm::vec2> path;
  glm::vec2 lo = glm::min(body, target), hi = glm::max(body, target);
  for (const Obstacle& b : obstacles) {
    lo = glm::min(lo, b.min);
    hi = glm::max(hi, b.max);
  }
  lo -= glm::vec2(1.0f);
  hi += glm::vec2(1.0f);
  const float cell = P::kCell;
  const int nx = int(std::ceil((hi.x - lo.x) / cell)), ny = int(std::ceil((hi.y - lo.y) / cell));
  if (nx <= 0 || ny <= 0 || int64_t(nx) * ny > P::kMaxCells) return path;
  auto centre = [&](int x, int y) { return lo + (glm::vec2(float(x), float(y)) + 0.5f) * cell; };
  auto cellOf = [&](glm::vec2 p) {
    return std::clamp(int((p.y - lo.y) / cell), 0, ny - 1) * nx + std::clamp(int((p.x - lo.x) / cell), 0, nx - 1);
  };
  std::vector<uint8_t> grid(size_t(nx) * size_t(ny), 0);
  const float margin = radius + P::kClearance, solid = radius * P::kSolidFraction;
  for (const Obstacle& raw : obstacles) {
    const Obstacle m = Grown(raw, margin), s = Grown(raw, solid);
    if (Holds(m, target)) continue;
    const bool holdsBody = Holds(s, body);
    const int x0 = std::max(0, int((m.min.x - lo.x) / cell)), x1 = std::min(nx - 1, int((m.max.x - lo.x) / cell));
    const int y0 = std::max(0, int((m.min.y - lo.y) / cell)), y1 = std::min(ny - 1, int((m.max.y - lo.y) / cell));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        uint8_t& g = grid[size_t(y * nx + x)];
        if (!holdsBody && Holds(s, centre(x, y))) g = 2;
        else if (Holds(m, centre(x, y))) g = std::max<uint8_t>(g, 1);
      }
  }
  const int start = cellOf(body), goal = cellOf(target);
  grid[size_t(start)] = std::min<uint8_t>(grid[size_t(start)], 1);
  grid[size_t(goal)] = 0;
  std::vector<float> cost(grid.size(), std::numeric_limits<float>::max());
  std::vector<int> from(grid.size(), -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  auto estimate = [&](int x, int y) {
    const int dx = std::abs(x - goal % nx), dy = std::abs(y - goal / nx);
    return float(std::max(dx, dy)) + 0.41421356f * float(std::min(dx, dy));
  };
  cost[size_t(start)] = 0.0f;
  open.push({estimate(start % nx, start / nx), start});
  const int dxs[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dys[8] = {0, 0, 1, -1, 1, -1, 1, -1};
  while (!open.empty()) {
    const auto [f, i] = open.top();
    open.pop();
    if (i == goal) break;
    const int x = i % nx, y = i / nx;
    if (f - estimate(x, y) > cost[size_t(i)] + 1e-4f) continue;
    for (int k = 0; k < 8; ++k) {
      const int ax = x + dxs[k], ay = y + dys[k];
      if (ax < 0 || ay < 0 || ax >= nx || ay >= ny) continue;
      const int j = ay * nx + ax;
      if (grid[size_t(j)] == 2) continue;
      if (k >= 4 && (grid[size_t(y * nx + ax)] == 2 || grid[size_t(ay * nx + x)] == 2)) continue;
      const float step = (k >= 4 ? 1.41421356f : 1.0f) * (grid[size_t(j)] == 1 ? P::kMarginCost : 1.0f);
      if (cost[size_t(i)] + step < cost[size_t(j)]) {
        cost[size_t(j)] = cost[size_t(i)] + step;
        from[size_t(j)] = i;
        open.push({cost[size_t(j)] + estimate(ax, ay), j});
      }
    }
  }
  if (from[size_t(goal)] < 0 && goal != start) return path;
  path.push_back(target);
  for (int i = from[size_t(goal)]; i >= 0 && i != start; i = from[size_t(i)]) path.push_back(centre(i % nx, i / nx));
  std::reverse(path.begin(), path.end());
  return path;
}

// A floor like the shop's: four walls, tables, a wall with a gap, and walkers (small boxes) among them.
struct Floor {
  std::mt19937 rng;
  std::vector<Obstacle> fixed;
  std::vector<glm::vec2> walkers;
  glm::vec2 body{0.0f}, target{0.0f};
  float radius = 0.35f;

  explicit Floor(uint32_t seed) : rng(seed) {
    fixed = {{{-12.0f, -10.5f}, {12.0f, -10.0f}}, {{-12.0f, 10.0f}, {12.0f, 10.5f}},
             {{-12.5f, -10.5f}, {-12.0f, 10.5f}}, {{12.0f, -10.5f}, {12.5f, 10.5f}},
             {{-2.0f, -10.0f}, {-1.6f, 3.0f}}, {{-2.0f, 4.2f}, {-1.6f, 10.0f}}};  // a wall with a doorway
    for (int i = 0; i < 6; ++i) {
      const glm::vec2 c = Point(), h{Uniform(0.3f, 1.5f), Uniform(0.3f, 1.5f)};
      fixed.push_back({c - h, c + h});
    }
    for (int i = 0; i < 8; ++i) walkers.push_back(Point());
    body = Point();
    target = Point();
  }
  float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
  glm::vec2 Point() { return {Uniform(-11.5f, 11.5f), Uniform(-9.5f, 9.5f)}; }
  std::vector<Obstacle> Obstacles() const {
    std::vector<Obstacle> all = fixed;
    for (glm::vec2 w : walkers) all.push_back({w - glm::vec2(0.3f), w + glm::vec2(0.3f)});
    return all;
  }
};

// Each step changes the floor as the game does between two plans (walkers move, some stop; one comes or goes; the
// body walks on; the target jumps, lands in an obstacle, or leaves the walls' box; the body's size changes), then
// the planner and the plain search must agree.
TEST(AutoplayPlanner, EveryPlanIsThePlainSearchsWhateverWasKept) {
  struct Case {
    const char* name;
    float walkerMoves;   // chance each walker moves at a step
    float comeOrGo;      // chance a walker comes or goes at a step
    float targetJumps;   // chance the target moves elsewhere
    float targetInside;  // chance the target is put inside an obstacle (a patch the bot heads for)
    float bodyInside;    // chance the body is put in an obstacle's margin (beside a table)
    float floorGrows;    // chance the target lies beyond the walls (the grid's corner moves)
    float resize;        // chance the body's radius changes
    // Chance the body and the target stand just in or just out of an obstacle's edge (a tiny step, within their
    // cells: only which obstacles hold them changes).
    float onEdge;
  };
  const Case cases[] = {
      {"walkers move, the body walks on", 0.5f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"most walkers stand still", 0.1f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"walkers come and go", 0.3f, 0.5f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"the target in an obstacle, the body in a margin", 0.3f, 0.1f, 0.2f, 0.4f, 0.4f, 0.0f, 0.0f, 0.0f},
      {"the floor grows and the body's size changes", 0.3f, 0.1f, 0.2f, 0.1f, 0.1f, 0.3f, 0.2f, 0.0f},
      {"nothing moves but across the edges of what holds the body and the target", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
       0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    int found = 0, plans = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      Floor f(seed);
      GridPlanner planner;
      std::vector<glm::vec2> path;
      for (int step = 0; step < 40; ++step) {
        auto chance = [&](float p) { return f.Uniform(0.0f, 1.0f) < p; };
        for (glm::vec2& w : f.walkers)
          if (chance(c.walkerMoves)) w += glm::vec2(f.Uniform(-0.4f, 0.4f), f.Uniform(-0.4f, 0.4f));
        if (chance(c.comeOrGo)) {
          if (chance(0.5f) && !f.walkers.empty())
            f.walkers.erase(f.walkers.begin() + long(f.rng() % f.walkers.size()));
          else
            f.walkers.insert(f.walkers.begin() + long(f.rng() % (f.walkers.size() + 1)), f.Point());
        }
        if (!path.empty()) f.body = path[std::min<size_t>(2, path.size() - 1)];  // walks a little along the way
        if (chance(c.targetJumps)) f.target = f.Point();
        const std::vector<Obstacle> obstacles = f.Obstacles();
        const Obstacle& some = obstacles[f.rng() % obstacles.size()];
        if (chance(c.targetInside)) f.target = (some.min + some.max) * 0.5f;
        if (chance(c.bodyInside)) f.body = some.max + glm::vec2(f.radius * 0.5f);
        glm::vec2 target = f.target;
        if (chance(c.floorGrows)) target += glm::vec2(f.Uniform(-4.0f, 4.0f), 12.0f);
        if (chance(c.resize)) f.radius = f.Uniform(0.2f, 0.6f);
        if (chance(c.onEdge)) {
          const Obstacle& table = obstacles[6 + size_t(seed) % 6], &other = obstacles[6 + size_t(seed + 1) % 6];
          const float in = chance(0.5f) ? -0.002f : 0.002f, inToo = chance(0.5f) ? -0.002f : 0.002f;
          f.body = Grown(table, f.radius * P::kSolidFraction).max + glm::vec2(in);
          target = Grown(other, f.radius + P::kClearance).max + glm::vec2(inToo);
        }
        planner.Plan(obstacles, f.body, f.radius, target, path);
        const std::vector<glm::vec2> plain = PlainPlan(obstacles, f.body, f.radius, target);
        ASSERT_EQ(path, plain) << "step " << step;
        found += !path.empty();
        ++plans;
      }
    }
    EXPECT_GT(found, plans / 3) << c.name;  // the floors are open enough that many plans find a way
  }
}

// A plan asked again with nothing changed is the last one, found without a search; anything that changes what the
// cells, the start or the goal are searches again.
TEST(AutoplayPlanner, AskedAgainUnchangedItReusesTheLastWay) {
  Floor f(7);
  f.body = {-8.0f, 0.0f};
  f.target = {8.0f, 0.0f};
  GridPlanner planner;
  std::vector<glm::vec2> first, again;
  const std::vector<Obstacle> obstacles = f.Obstacles();
  planner.Plan(obstacles, f.body, f.radius, f.target, first);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(planner.searches(), 1);
  // The target slides within its cell: the same cells, so the same way up to the target itself.
  planner.Plan(obstacles, f.body, f.radius, f.target + glm::vec2(0.01f), again);
  EXPECT_EQ(planner.searches(), 1);
  EXPECT_EQ(again, PlainPlan(obstacles, f.body, f.radius, f.target + glm::vec2(0.01f)));

  struct Change {
    const char* name;
    std::function<void(std::vector<Obstacle>&, glm::vec2&, glm::vec2&)> apply;
  };
  const Change changes[] = {
      {"a walker moved", [](std::vector<Obstacle>& o, glm::vec2&, glm::vec2&) {
         o.back().min.x += 0.5f;
         o.back().max.x += 0.5f;
       }},
      {"an obstacle went", [](std::vector<Obstacle>& o, glm::vec2&, glm::vec2&) { o.erase(o.begin() + 7); }},
      {"the body moved a cell", [](std::vector<Obstacle>&, glm::vec2& body, glm::vec2&) { body.x += 0.3f; }},
      {"the target moved a cell", [](std::vector<Obstacle>&, glm::vec2&, glm::vec2& target) { target.y += 0.3f; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    std::vector<Obstacle> o = obstacles;
    glm::vec2 body = f.body, target = f.target;
    planner.Plan(o, body, f.radius, target, again);  // back to the first floor
    const int before = planner.searches();
    c.apply(o, body, target);
    planner.Plan(o, body, f.radius, target, again);
    EXPECT_EQ(planner.searches(), before + 1);
    EXPECT_EQ(again, PlainPlan(o, body, f.radius, target));
  }
}

// A floor far larger than the shop's, crowded with tables (the search's open list grows well past its first
// storage), and targets in a closed pen that no way reaches (the search drains its whole open list), planned one
// after another by one planner: each plan is still the plain search's, whatever the searches before it left.
TEST(AutoplayPlanner, BigFloorsAndUnreachableTargetsLeaveNothingBehind) {
  int found = 0, unreached = 0;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto point = [&] { return glm::vec2(uniform(-29.0f, 29.0f), uniform(-24.0f, 24.0f)); };
    std::vector<Obstacle> obstacles = {{{-30.0f, -25.5f}, {30.0f, -25.0f}}, {{-30.0f, 25.0f}, {30.0f, 25.5f}},
                                       {{-30.5f, -25.5f}, {-30.0f, 25.5f}}, {{30.0f, -25.5f}, {30.5f, 25.5f}}};
    for (int i = 0; i < 40; ++i) {
      const glm::vec2 c = point(), h{uniform(0.3f, 2.0f), uniform(0.3f, 2.0f)};
      obstacles.push_back({c - h, c + h});
    }
    // The pen: four walls meeting at the corners round a patch of free floor.
    const glm::vec2 pen = point() * 0.8f;
    const float in = 2.0f, out = 2.4f;
    obstacles.push_back({pen + glm::vec2(-out, -out), pen + glm::vec2(out, -in)});
    obstacles.push_back({pen + glm::vec2(-out, in), pen + glm::vec2(out, out)});
    obstacles.push_back({pen + glm::vec2(-out, -out), pen + glm::vec2(-in, out)});
    obstacles.push_back({pen + glm::vec2(in, -out), pen + glm::vec2(out, out)});
    GridPlanner planner;
    std::vector<glm::vec2> path;
    for (int step = 0; step < 12; ++step) {
      const glm::vec2 body = point(), target = step % 3 == 1 ? pen : point();
      const float radius = uniform(0.25f, 0.5f);
      planner.Plan(obstacles, body, radius, target, path);
      ASSERT_EQ(path, PlainPlan(obstacles, body, radius, target)) << "step " << step;
      ++(path.empty() ? unreached : found);
    }
  }
  EXPECT_GT(found, 0);
  EXPECT_GT(unreached, 0);
}

// Tables whose grown edges fall on cell centres, or an ulp to either side of one: which cells they close or hold in
// their margin turns on the last bit, and the planner's cells must be the plain search's to the bit (a gap one cell
// wide opens or shuts on it).
TEST(AutoplayPlanner, EdgesOnCellCentresCloseTheCellsThePlainSearchCloses) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    const float radius = 0.35f, margin = radius + P::kClearance, solid = radius * P::kSolidFraction;
    // The outer walls fix the grid's corner: one cell's room beyond their low corner.
    const glm::vec2 lo{-13.5f, -11.5f};
    std::vector<Obstacle> obstacles = {{{-12.5f, -10.5f}, {12.0f, -10.0f}}, {{-12.5f, 10.0f}, {12.0f, 10.5f}},
                                       {{-12.5f, -10.5f}, {-12.0f, 10.5f}}, {{12.0f, -10.5f}, {12.5f, 10.5f}}};
    // An edge whose grown edge lies on (or an ulp beside) the centre of cell `i` along an axis from `origin`.
    auto edge = [&](float origin, int i, float grow, float sign) {
      float e = origin + (float(i) + 0.5f) * P::kCell - sign * grow;
      const int nudge = int(rng() % 3) - 1;
      if (nudge != 0) e = std::nextafter(e, nudge > 0 ? 1e9f : -1e9f);
      return e;
    };
    for (int t = 0; t < 24; ++t) {
      const int x = 8 + int(rng() % 80), y = 8 + int(rng() % 64), w = 1 + int(rng() % 8), h = 1 + int(rng() % 8);
      const float gx = rng() % 2 ? margin : solid, gy = rng() % 2 ? margin : solid;
      obstacles.push_back({{edge(lo.x, x, gx, -1.0f), edge(lo.y, y, gy, -1.0f)},
                           {edge(lo.x, x + w, gx, 1.0f), edge(lo.y, y + h, gy, 1.0f)}});
    }
    GridPlanner planner;
    std::vector<glm::vec2> path;
    for (int step = 0; step < 10; ++step) {
      const glm::vec2 body{uniform(-11.5f, 11.5f), uniform(-9.5f, 9.5f)};
      const glm::vec2 target{uniform(-11.5f, 11.5f), uniform(-9.5f, 9.5f)};
      planner.Plan(obstacles, body, radius, target, path);
      ASSERT_EQ(path, PlainPlan(obstacles, body, radius, target)) << "step " << step;
    }
  }
}


// On open floor nearly every cell ties with others on its estimate, and which of the tied cells the search takes
// first (the lower cell) decides the way: targets straight along the rows and columns, on the diagonals and in
// between, from a body in the open and from one beside a table (its margin floods the search with ties of its own),
// must give the plain search's ways, and so must one planner asked for them one after another.
TEST(AutoplayPlanner, TiesOnOpenFloorAreBrokenAsThePlainSearchBreaksThem) {
  const std::vector<Obstacle> walls = {{{-12.0f, -10.5f}, {12.0f, -10.0f}}, {{-12.0f, 10.0f}, {12.0f, 10.5f}},
                                       {{-12.5f, -10.5f}, {-12.0f, 10.5f}}, {{12.0f, -10.5f}, {12.5f, 10.5f}}};
  std::vector<Obstacle> tables = walls;
  tables.push_back({{-0.9f, 0.6f}, {0.9f, 1.4f}});   // just north of the body
  tables.push_back({{3.0f, -3.0f}, {3.6f, 3.0f}});   // across the way east
  tables.push_back({{-6.0f, -5.0f}, {-3.0f, -4.4f}});  // across the way south-west
  struct Case {
    const char* name;
    const std::vector<Obstacle>* obstacles;
    glm::vec2 body;
  };
  const Case cases[] = {
      {"open floor, the body in the open", &walls, {0.1f, 0.1f}},
      {"tables, the body in the open", &tables, {0.1f, -0.6f}},
      {"tables, the body beside one", &tables, {0.1f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridPlanner planner;
    std::vector<glm::vec2> path;
    int found = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        if (dx == 0 && dy == 0) continue;
        for (const float reach : {2.0f, 7.5f}) {
          const glm::vec2 target = c.body + glm::vec2(float(dx), float(dy)) * (reach / 2.0f);
          planner.Plan(*c.obstacles, c.body, 0.35f, target, path);
          ASSERT_EQ(path, PlainPlan(*c.obstacles, c.body, 0.35f, target)) << dx << "," << dy << " reach " << reach;
          found += !path.empty();
        }
      }
    EXPECT_GT(found, 40);
  }
}


// A way far dearer than any on the shop's floor (across a walled field of posts set so close that every cell
// between them lies in a margin): past 4096 cells of cost the search's floats round by more than its stale-entry
// test allows, and the planner must still find the plain search's way, from either corner to the other.
TEST(AutoplayPlanner, AWayDearerThanItsFloatsHoldExactlyIsStillThePlainSearchs) {
  constexpr float kHalf = 35.0f, kPitch = 0.75f, kPost = 0.05f;
  std::vector<Obstacle> floor = {{{-kHalf - 1.0f, -kHalf - 1.0f}, {kHalf + 1.0f, -kHalf - 0.5f}},
                                 {{-kHalf - 1.0f, kHalf + 0.5f}, {kHalf + 1.0f, kHalf + 1.0f}},
                                 {{-kHalf - 1.0f, -kHalf - 0.5f}, {-kHalf - 0.5f, kHalf + 0.5f}},
                                 {{kHalf + 0.5f, -kHalf - 0.5f}, {kHalf + 1.0f, kHalf + 0.5f}}};
  for (float x = -kHalf; x <= kHalf; x += kPitch)
    for (float y = -kHalf; y <= kHalf; y += kPitch) floor.push_back({{x - kPost, y - kPost}, {x + kPost, y + kPost}});
  GridPlanner planner;
  std::vector<glm::vec2> path;
  const glm::vec2 a{-kHalf + 0.3f, -kHalf + 0.4f}, b{kHalf - 0.4f, kHalf - 0.3f};
  for (const auto& [body, target] : {std::pair{a, b}, std::pair{b, a}}) {
    planner.Plan(floor, body, 0.35f, target, path);
    ASSERT_EQ(path, PlainPlan(floor, body, 0.35f, target));
    ASSERT_FALSE(path.empty());
  }
  EXPECT_GT(planner.plainSearches(), 0);  // the planner's own list gave up there
}

}  // namespace
}  // namespace app::autoplay
