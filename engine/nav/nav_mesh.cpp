#include "engine/nav/nav_mesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "engine/core/log.h"

namespace engine {

static_assert(std::is_same_v<NavPolyRef, dtPolyRef>, "NavPolyRef must match Detour's dtPolyRef");

namespace {

constexpr int kMaxPathPolys = 512;     // polygons in one path query (a 40 x 30 floor needs well under 100)
constexpr int kMaxQueryNodes = 4096;   // search nodes of the path query, > kMaxPathPolys
constexpr int kMaxStraight = 128;      // corners of one straight path
constexpr unsigned short kWalkFlag = 1;
// Half-widths of the narrow nearest-polygon searches tried before the wide one (scene units, > 0, the second
// larger), and the share of it within which a narrow answer is taken (0..1, below 1 for float rounding).
constexpr float kOnMeshReach = 1e-3f;
constexpr float kNearMeshReach = 0.5f;
constexpr float kSureFraction = 0.9f;
constexpr int kMaxBuildHelpers = 7;    // threads beside the caller's that build the tiles of a whole Build, 0..15
constexpr float kGridAlign = 1.99f;    // the grid floor sits this many cells below the lowest floor, so that the
                                       // floor's spans top out 0.01 of a cell above it (Recast rounds span tops
                                       // up to whole cells)

// Frees Recast's intermediate buffers whatever path Build leaves by.
struct RecastScratch {
  rcHeightfield* hf = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  ~RecastScratch() {
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
  }
};

float Horizontal(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// Tells a rebuilt tile from the one in place without keeping a copy: Detour writes its links into the data it is
// given, so the bytes in place no longer match what was built. Built data is zeroed before it is filled, so the
// same input gives the same bytes. 0 stands for no tile (nothing walkable).
size_t TileHash(const unsigned char* data, int size) {
  if (!data) return 0;
  const size_t h = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size_t(size)));
  return h == 0 ? 1 : h;
}

// Watershed regions give tidier polygons (fewer slivers, straighter corridors) than monotone ones, which build
// about twice as fast; with 32-cell tiles an added stand still rebuilds in under 2 ms (bench/nav_bench.cpp).
constexpr bool kWatershed = true;
constexpr int kMinRegionCells = 4;     // islands smaller than this (cells) are dropped
constexpr int kMergeRegionCells = 400; // regions smaller than this (cells) merge into neighbours

bool BuildRegions(rcContext* ctx, rcCompactHeightfield& chf, int border) {
  if (kWatershed) return rcBuildDistanceField(ctx, chf) && rcBuildRegions(ctx, chf, border, kMinRegionCells, kMergeRegionCells);
  return rcBuildRegionsMonotone(ctx, chf, border, kMinRegionCells, kMergeRegionCells);
}

}  // namespace

struct NavMesh::Grid {
  float cs, ch, agentHeight, agentRadius, climb;
  int walkableHeight, walkableClimb, walkableRadius;
  int border;       // cells of neighbouring tiles each tile also rasterises, so erosion agrees across tile edges
  int tileCells;
  float tileWorld;  // scene units along a tile's side
  glm::vec2 origin; // x, z of the corner of tile (0, 0)
  float ymin, ymax;
  int tilesX, tilesZ;
  glm::vec3 bmin, bmax;  // the whole mesh
};

// One rebuild of some tiles: everything the tiles are built from, copied when it starts, and what the worker made.
struct NavMesh::Job {
  struct Tile {
    unsigned char* data = nullptr;  // Detour tile data (dtAlloc'ed), null when nothing walkable or failed
    int size = 0;
    size_t hash = 0;                // TileHash of the data as built
    std::string error;              // why the tile could not be built (logged at the swap)
  };
  uint64_t buildCount = 0;  // the Build whose grid the tiles belong to: a later Build voids them
  Grid grid{};
  NavMeshSettings settings;
  std::vector<NavFloor> floors;
  std::vector<Obstacle> obstacles;
  std::vector<int> tiles;  // tz * tilesX + tx
  std::vector<Tile> built;  // one per entry of `tiles`
  size_t swapped = 0;       // entries of `tiles` already seen to by FinishUpdate (the owner's thread only)
  bool done = false;        // guarded by Worker::m
  double workerMs = 0.0;    // the worker's time on it
  ~Job() {
    for (Tile& t : built) dtFree(t.data);
  }
};

// One thread per mesh, waiting for jobs; a job is the only thing it touches, and the owner never frees a job
// before it is done.
struct NavMesh::Worker {
  std::mutex m;
  std::condition_variable cv;
  Job* next = nullptr;  // handed over, not yet taken
  bool quit = false;
  std::thread thread;

#if defined(__EMSCRIPTEN__)
  // A browser page has one thread: a job is built where it is handed over, and is done when Submit returns.
  Worker() = default;
  ~Worker() = default;
  void Submit(Job* j) {
    Build(*j);
    j->done = true;
  }
#else
  Worker() : thread([this] { Run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(m);
      quit = true;
    }
    cv.notify_all();
    thread.join();  // a job under way is finished first
  }
  void Submit(Job* j) {
    {
      std::lock_guard lock(m);
      next = j;
    }
    cv.notify_all();
  }
#endif
  static void Build(Job& j) {
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < j.tiles.size(); ++k) {
      const int i = j.tiles[k];
      Job::Tile& t = j.built[k];
      t.data = NavMesh::BuildTile(j.grid, j.settings, j.floors, j.obstacles, i % j.grid.tilesX,
                                  i / j.grid.tilesX, &t.size, &t.error);
      t.hash = TileHash(t.data, t.size);
    }
    j.workerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  void Wait(const Job* j) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return j->done; });
  }
  void Run() {
    for (;;) {
      Job* j = nullptr;
      {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return quit || next != nullptr; });
        if (!next) return;
        j = next;
        next = nullptr;
      }
      Build(*j);
      {
        std::lock_guard lock(m);
        j->done = true;
      }
      cv.notify_all();
    }
  }
};

NavMesh::NavMesh(NavMeshSettings settings) : settings_(settings), filter_(std::make_unique<dtQueryFilter>()) {
  filter_->setIncludeFlags(kWalkFlag);
  filter_->setExcludeFlags(0);
}

NavMesh::~NavMesh() {
  worker_.reset();  // joins the thread, so no job is in use
  job_.reset();
  Drop();
}

void NavMesh::WaitForJob() {
  if (!job_) return;
  worker_->Wait(job_.get());
  job_.reset();
}

void NavMesh::Drop() {
  dtFreeNavMeshQuery(query_);
  query_ = nullptr;
  dtFreeNavMesh(nav_);
  nav_ = nullptr;
}

void NavMesh::SetSettings(const NavMeshSettings& s) {
  settings_ = s;
  fullDirty_ = true;
}

void NavMesh::AddFloor(const NavFloor& floor) {
  NavFloor f = floor;
  if (f.min.x > f.max.x) std::swap(f.min.x, f.max.x);
  if (f.min.y > f.max.y) std::swap(f.min.y, f.max.y);
  floors_.push_back(f);
  fullDirty_ = true;
}

void NavMesh::ClearFloors() {
  floors_.clear();
  fullDirty_ = true;
}

namespace {
// The floor-plane box a footprint covers.
void FootprintBox(const NavFootprint& fp, glm::vec2* lo, glm::vec2* hi) {
  glm::vec2 e;
  if (fp.shape == NavFootprint::Shape::Box) {
    const float yaw = glm::radians(fp.yawDegrees);
    const float c = std::abs(std::cos(yaw)), sn = std::abs(std::sin(yaw));
    const glm::vec2 h = glm::abs(fp.halfSize);
    e = {h.x * c + h.y * sn, h.x * sn + h.y * c};
  } else {
    e = glm::vec2(std::abs(fp.radius));
  }
  *lo = fp.center - e;
  *hi = fp.center + e;
}
}  // namespace

void NavMesh::MarkTiles(const NavFootprint& fp) {
  if (!grid_) {
    fullDirty_ = true;
    return;
  }
  const Grid& g = *grid_;
  glm::vec2 lo, hi;
  FootprintBox(fp, &lo, &hi);
  const float reach = float(g.border + 1) * g.cs;
  const int x0 = std::max(0, int(std::floor((lo.x - reach - g.origin.x) / g.tileWorld)));
  const int z0 = std::max(0, int(std::floor((lo.y - reach - g.origin.y) / g.tileWorld)));
  const int x1 = std::min(g.tilesX - 1, int(std::floor((hi.x + reach - g.origin.x) / g.tileWorld)));
  const int z1 = std::min(g.tilesZ - 1, int(std::floor((hi.y + reach - g.origin.y) / g.tileWorld)));
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) dirtyTiles_.push_back(z * g.tilesX + x);
  std::sort(dirtyTiles_.begin(), dirtyTiles_.end());
  dirtyTiles_.erase(std::unique(dirtyTiles_.begin(), dirtyTiles_.end()), dirtyTiles_.end());
}

int NavMesh::AddObstacle(const NavFootprint& footprint) {
  const int id = nextObstacleId_++;
  obstacles_.push_back({id, footprint});
  MarkTiles(footprint);
  return id;
}

bool NavMesh::RemoveObstacle(int id) {
  auto it = std::find_if(obstacles_.begin(), obstacles_.end(), [id](const Obstacle& o) { return o.id == id; });
  if (it == obstacles_.end()) return false;
  MarkTiles(it->footprint);
  obstacles_.erase(it);
  return true;
}

void NavMesh::ClearObstacles() {
  for (const Obstacle& o : obstacles_) MarkTiles(o.footprint);
  obstacles_.clear();
}

int NavMesh::polygonCount() const {
  if (!nav_) return 0;
  const dtNavMesh* nav = nav_;
  int n = 0;
  for (int i = 0; i < nav->getMaxTiles(); ++i)
    if (const dtMeshTile* t = nav->getTile(i); t && t->header) n += t->header->polyCount;
  return n;
}

bool NavMesh::Build() {
  const auto t0 = std::chrono::steady_clock::now();
  WaitForJob();  // its tiles belong to the grid about to go
  Drop();
  grid_.reset();
  fullDirty_ = false;
  dirtyTiles_.clear();
  ++version_;
  ++buildCount_;
  lastTilesBuilt_ = 0;
  auto finish = [&](bool ok) {
    if (!ok) Drop();
    lastBuildMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return ok;
  };
  if (floors_.empty()) {
    Log::Error("Navmesh not built: no walkable floor was given");
    return finish(false);
  }

  auto g = std::make_unique<Grid>();
  g->cs = std::clamp(settings_.cellSize, 0.05f, 0.5f);
  g->ch = std::clamp(settings_.cellHeight, 0.05f, 0.5f);
  g->agentHeight = std::max(g->ch, settings_.agentHeight);
  g->agentRadius = std::max(0.0f, settings_.agentRadius);
  g->climb = std::max(0.0f, settings_.maxClimb);
  // Whole cells, with a little slack so that 0.3 / 0.15 counts as 2 and not 3.
  g->walkableHeight = int(std::ceil(g->agentHeight / g->ch - 1e-3f));
  g->walkableClimb = int(std::floor(g->climb / g->ch + 1e-3f));
  g->walkableRadius = int(std::ceil(g->agentRadius / g->cs - 1e-3f));
  g->border = g->walkableRadius + 3;
  g->tileCells = std::clamp(settings_.tileCells, 16, 256);
  g->tileWorld = float(g->tileCells) * g->cs;

  float minY = std::numeric_limits<float>::max(), maxY = -minY;
  glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const NavFloor& f : floors_) {
    lo = glm::min(lo, f.min);
    hi = glm::max(hi, f.max);
    minY = std::min(minY, f.y);
    maxY = std::max(maxY, f.y);
  }
  g->origin = lo;
  g->ymin = minY - kGridAlign * g->ch;
  g->ymax = maxY + g->agentHeight + g->ch;
  g->tilesX = std::max(1, int(std::ceil((hi.x - lo.x) / g->tileWorld)));
  g->tilesZ = std::max(1, int(std::ceil((hi.y - lo.y) / g->tileWorld)));
  g->bmin = {lo.x, g->ymin, lo.y};
  g->bmax = {lo.x + g->tilesX * g->tileWorld, g->ymax, lo.y + g->tilesZ * g->tileWorld};

  // Poly references hold the tile and the polygon in 22 bits (10 stay for the salt).
  const int tiles = g->tilesX * g->tilesZ;
  const int tileBits = int(dtIlog2(dtNextPow2(unsigned(tiles))));
  if (tileBits > 14) {
    Log::Error("Navmesh not built: {} x {} tiles is too many (raise tileCells or cellSize)", g->tilesX, g->tilesZ);
    return finish(false);
  }
  dtNavMeshParams np{};
  np.orig[0] = g->origin.x;
  np.orig[1] = g->ymin;
  np.orig[2] = g->origin.y;
  np.tileWidth = g->tileWorld;
  np.tileHeight = g->tileWorld;
  np.maxTiles = tiles;
  np.maxPolys = 1 << std::min(16, 22 - tileBits);
  grid_ = std::move(g);
  placedHash_.assign(size_t(tiles), 0);

  nav_ = dtAllocNavMesh();
  query_ = dtAllocNavMeshQuery();
  if (!nav_ || !query_ || dtStatusFailed(nav_->init(&np)) || dtStatusFailed(query_->init(nav_, kMaxQueryNodes))) {
    Log::Error("Navmesh not built: no memory for {} tiles", tiles);
    return finish(false);
  }
  // Tiles are independent: built on a few threads at once (the level's load waits for this), then added in order,
  // so the mesh is the same whichever thread built which tile.
  std::vector<Job::Tile> built(static_cast<size_t>(tiles));
  std::atomic<int> nextTile{0};
  auto buildSome = [&] {
    for (int i; (i = nextTile.fetch_add(1, std::memory_order_relaxed)) < tiles;) {
      Job::Tile& t = built[size_t(i)];
      t.data = BuildTile(*grid_, settings_, floors_, obstacles_, i % grid_->tilesX, i / grid_->tilesX, &t.size,
                         &t.error);
      t.hash = TileHash(t.data, t.size);
    }
  };
  {
#if defined(__EMSCRIPTEN__)
    const int helpers = std::min(kMaxBuildHelpers, 0);  // a browser page has one thread
#else
    const int helpers = std::min({kMaxBuildHelpers, tiles - 1, int(std::thread::hardware_concurrency()) - 1});
#endif
    std::vector<std::thread> pool;
    for (int h = 0; h < helpers; ++h) pool.emplace_back(buildSome);
    buildSome();
    for (std::thread& t : pool) t.join();
  }
  for (int i = 0; i < tiles; ++i) {
    Job::Tile& t = built[size_t(i)];
    const int x = i % grid_->tilesX, z = i / grid_->tilesX;
    if (!t.error.empty()) {
      Log::Error("Navmesh tile ({}, {}) not built: {}", x, z, t.error);
      for (Job::Tile& rest : built) dtFree(std::exchange(rest.data, nullptr));
      return finish(false);
    }
    if (!PlaceTile(x, z, std::exchange(t.data, nullptr), t.size, t.hash)) {
      for (Job::Tile& rest : built) dtFree(std::exchange(rest.data, nullptr));
      return finish(false);
    }
    ++lastTilesBuilt_;
  }
  if (polygonCount() == 0) {
    Log::Error("Navmesh not built: nothing is walkable ({} floors, {} obstacles, agent radius {})", floors_.size(),
               obstacles_.size(), grid_->agentRadius);
    return finish(false);
  }
  return finish(true);
}

bool NavMesh::Update() {
  while (job_) FinishUpdate();
  if (fullDirty_) return Build();
  if (!nav_ || dirtyTiles_.empty()) return nav_ != nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<int> tiles;
  tiles.swap(dirtyTiles_);
  bool ok = true;
  for (int i : tiles) ok = AddTile(i % grid_->tilesX, i / grid_->tilesX) && ok;
  ++version_;
  lastTilesBuilt_ = int(tiles.size());
  lastBuildMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return ok;
}

bool NavMesh::StartUpdate() {
  if (job_ || !nav_ || fullDirty_ || dirtyTiles_.empty()) return false;
  auto j = std::make_unique<Job>();
  j->buildCount = buildCount_;
  j->grid = *grid_;
  j->settings = settings_;
  j->floors = floors_;
  j->obstacles = obstacles_;
  j->tiles.swap(dirtyTiles_);
  j->built.resize(j->tiles.size());
  if (!worker_) worker_ = std::make_unique<Worker>();
  worker_->Submit(j.get());
  job_ = std::move(j);
  return true;
}

bool NavMesh::updateReady() const {
  if (!job_) return false;
  std::lock_guard lock(worker_->m);
  return job_->done;
}

bool NavMesh::FinishUpdate() {
  if (!job_) return false;
  const auto t0 = std::chrono::steady_clock::now();
  worker_->Wait(job_.get());
  if (job_->buildCount != buildCount_ || !nav_) {  // a Build since made every tile anew
    job_.reset();
    return false;
  }
  Job& j = *job_;
  const int limit = std::clamp(settings_.tilesPerSwap, 1, 256);
  int changed = 0;
  for (; j.swapped < j.tiles.size(); ++j.swapped) {
    const int i = j.tiles[j.swapped];
    Job::Tile& t = j.built[j.swapped];
    const int x = i % grid_->tilesX, z = i / grid_->tilesX;
    // A tile built the same as the one in place stays: its polygons keep their references, so nobody walking
    // over it has to plan again. It does not count against the limit.
    if (t.error.empty() && t.hash == placedHash_[size_t(i)]) continue;
    if (changed == limit) break;
    ++changed;
    if (!t.error.empty()) {
      Log::Error("Navmesh tile ({}, {}) not built: {}", x, z, t.error);
      if (dtTileRef ref = nav_->getTileRefAt(x, z, 0)) nav_->removeTile(ref, nullptr, nullptr);
      placedHash_[size_t(i)] = 0;
      continue;
    }
    PlaceTile(x, z, std::exchange(t.data, nullptr), t.size, t.hash);  // the mesh owns the data now (or freed it)
  }
  if (j.swapped == j.tiles.size()) job_.reset();
  if (changed > 0) ++version_;
  lastTilesBuilt_ = changed;
  lastBuildMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return changed > 0;
}

bool NavMesh::AddTile(int tx, int tz) {
  int size = 0;
  std::string error;
  unsigned char* data = BuildTile(*grid_, settings_, floors_, obstacles_, tx, tz, &size, &error);
  if (!error.empty()) {
    Log::Error("Navmesh tile ({}, {}) not built: {}", tx, tz, error);
    if (dtTileRef ref = nav_->getTileRefAt(tx, tz, 0)) nav_->removeTile(ref, nullptr, nullptr);
    placedHash_[size_t(tz * grid_->tilesX + tx)] = 0;
    return false;
  }
  const size_t hash = TileHash(data, size);
  if (hash == placedHash_[size_t(tz * grid_->tilesX + tx)]) {  // the same as in place: references stay
    dtFree(data);
    return true;
  }
  return PlaceTile(tx, tz, data, size, hash);
}

// Replaces the tile at (tx, tz) with `data` (taken over; null leaves the place empty: nothing walkable there).
bool NavMesh::PlaceTile(int tx, int tz, unsigned char* data, int size, size_t hash) {
  if (dtTileRef ref = nav_->getTileRefAt(tx, tz, 0)) nav_->removeTile(ref, nullptr, nullptr);
  size_t& placed = placedHash_[size_t(tz * grid_->tilesX + tx)];
  placed = 0;
  if (!data) return true;
  if (dtStatusFailed(nav_->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
    dtFree(data);
    Log::Error("Navmesh tile ({}, {}) could not be added", tx, tz);
    return false;
  }
  placed = hash;
  return true;
}

unsigned char* NavMesh::BuildTile(const Grid& g, const NavMeshSettings& settings, const std::vector<NavFloor>& floors,
                                  const std::vector<Obstacle>& obstacles, int tx, int tz, int* size,
                                  std::string* error) {
  error->clear();
  const float pad = float(g.border) * g.cs;
  float bmin[3] = {g.origin.x + float(tx) * g.tileWorld - pad, g.ymin, g.origin.y + float(tz) * g.tileWorld - pad};
  float bmax[3] = {g.origin.x + float(tx + 1) * g.tileWorld + pad, g.ymax,
                   g.origin.y + float(tz + 1) * g.tileWorld + pad};
  auto fail = [&](const char* what) -> unsigned char* {
    *error = what;
    return nullptr;
  };

  // Floors clipped to the tile and its border.
  std::vector<float> verts;
  std::vector<int> tris;
  for (const NavFloor& f : floors) {
    const glm::vec2 a = glm::max(f.min, glm::vec2(bmin[0], bmin[2]));
    const glm::vec2 b = glm::min(f.max, glm::vec2(bmax[0], bmax[2]));
    if (a.x >= b.x || a.y >= b.y) continue;
    const int base = int(verts.size() / 3);
    const float quad[12] = {a.x, f.y, a.y, b.x, f.y, a.y, b.x, f.y, b.y, a.x, f.y, b.y};
    verts.insert(verts.end(), quad, quad + 12);
    const int t[6] = {base, base + 2, base + 1, base, base + 3, base + 2};
    tris.insert(tris.end(), t, t + 6);
  }
  if (tris.empty()) return nullptr;

  rcContext ctx(false);
  RecastScratch s;
  const int side = g.tileCells + 2 * g.border;
  s.hf = rcAllocHeightfield();
  if (!s.hf || !rcCreateHeightfield(&ctx, *s.hf, side, side, bmin, bmax, g.cs, g.ch)) return fail("no memory");
  std::vector<unsigned char> areas(tris.size() / 3, RC_WALKABLE_AREA);
  if (!rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), tris.data(), areas.data(), int(areas.size()),
                            *s.hf, 1))
    return fail("the floors could not be rasterised");
  s.chf = rcAllocCompactHeightfield();
  if (!s.chf || !rcBuildCompactHeightfield(&ctx, g.walkableHeight, g.walkableClimb, *s.hf, *s.chf))
    return fail("compacting the grid failed");
  rcFreeHeightField(s.hf);
  s.hf = nullptr;

  // Obstacles cut the floor through every height; erosion then keeps agents their radius away from them.
  for (const Obstacle& o : obstacles) {
    const NavFootprint& fp = o.footprint;
    glm::vec2 lo, hi;
    FootprintBox(fp, &lo, &hi);
    if (hi.x < bmin[0] || lo.x > bmax[0] || hi.y < bmin[2] || lo.y > bmax[2]) continue;
    if (fp.shape == NavFootprint::Shape::Box) {
      const float yaw = glm::radians(fp.yawDegrees);
      const float c = std::cos(yaw), sn = std::sin(yaw);
      const glm::vec2 h = glm::abs(fp.halfSize);
      const glm::vec2 corners[4] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
      float poly[12];
      for (int i = 0; i < 4; ++i) {
        poly[i * 3 + 0] = fp.center.x + corners[i].x * c + corners[i].y * sn;
        poly[i * 3 + 1] = 0.0f;
        poly[i * 3 + 2] = fp.center.y - corners[i].x * sn + corners[i].y * c;
      }
      rcMarkConvexPolyArea(&ctx, poly, 4, bmin[1], bmax[1], RC_NULL_AREA, *s.chf);
    } else {
      const float pos[3] = {fp.center.x, bmin[1], fp.center.y};
      rcMarkCylinderArea(&ctx, pos, std::abs(fp.radius), bmax[1] - bmin[1], RC_NULL_AREA, *s.chf);
    }
  }
  if (g.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, g.walkableRadius, *s.chf))
    return fail("eroding by the agent radius failed");
  if (!BuildRegions(&ctx, *s.chf, g.border)) return fail("partitioning the floor failed");
  s.cset = rcAllocContourSet();
  const int maxEdge = std::max(1, int(settings.maxEdgeLength / g.cs));
  if (!s.cset || !rcBuildContours(&ctx, *s.chf, 1.3f, maxEdge, *s.cset, RC_CONTOUR_TESS_WALL_EDGES))
    return fail("tracing the outlines failed");
  s.pmesh = rcAllocPolyMesh();
  if (!s.pmesh || !rcBuildPolyMesh(&ctx, *s.cset, 6, *s.pmesh)) return fail("making polygons failed");
  if (s.pmesh->npolys == 0) return nullptr;
  for (int i = 0; i < s.pmesh->npolys; ++i) s.pmesh->flags[i] = s.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

  dtNavMeshCreateParams params{};
  params.verts = s.pmesh->verts;
  params.vertCount = s.pmesh->nverts;
  params.polys = s.pmesh->polys;
  params.polyAreas = s.pmesh->areas;
  params.polyFlags = s.pmesh->flags;
  params.polyCount = s.pmesh->npolys;
  params.nvp = s.pmesh->nvp;
  params.walkableHeight = g.agentHeight;
  params.walkableRadius = g.agentRadius;
  params.walkableClimb = g.climb;
  params.tileX = tx;
  params.tileY = tz;
  params.tileLayer = 0;
  rcVcopy(params.bmin, s.pmesh->bmin);
  rcVcopy(params.bmax, s.pmesh->bmax);
  params.cs = g.cs;
  params.ch = g.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  if (!dtCreateNavMeshData(&params, &data, size)) return fail("Detour refused the polygons");
  return data;
}

bool NavMesh::FindNearest(const glm::vec3& p, glm::vec3* out, NavPolyRef* refOut, float reach) const {
  if (!query_) return false;
  const float pos[3] = {p.x, p.y, p.z};
  const float vertical = settings_.agentHeight + settings_.maxClimb;
  float nearest[3];
  dtPolyRef ref = 0;
  bool over = false;
  auto search = [&](float horizontal, float up) {
    const float ext[3] = {horizontal, up, horizontal};
    ref = 0;
    query_->findNearestPoly(pos, ext, filter_.get(), &ref, nearest, &over);
    return ref != 0;
  };
  // Most asks are for a point on the mesh (an agent where it stands) or just off it (a spot beside a stand). A
  // narrow box finds those at a fraction of the cost of a wide one, and gives exactly what the wide search would
  // when its answer is nearer than the box's half-width: Detour ranks candidates by distance (0 for a polygon the
  // point lies over within the climb), takes the first of the nearest in its order, and every polygon outside the
  // narrow box lies farther than its half-width; inside it the candidates are the wide search's own, met in the same
  // order. The margin keeps float rounding at the box's rim from mattering.
  auto sure = [&](float horizontal) {
    if ((reach >= 0.0f && horizontal > std::max(reach, 1e-3f)) || !search(horizontal, vertical)) return false;
    const float dy = std::abs(nearest[1] - pos[1]);
    const float d = over ? std::max(0.0f, dy - grid_->climb)
                         : std::sqrt(dtSqr(nearest[0] - pos[0]) + dtSqr(dy) + dtSqr(nearest[2] - pos[2]));
    return d < kSureFraction * horizontal;
  };
  bool found;
  if (sure(kOnMeshReach) || sure(kNearMeshReach)) {
    found = true;
  } else if (reach >= 0.0f) {
    found = search(std::max(reach, 1e-3f), vertical);
  } else {
    // Close by first (cheap), then anywhere on the mesh.
    const glm::vec3 size = grid_->bmax - grid_->bmin;
    const glm::vec3 mid = (grid_->bmin + grid_->bmax) * 0.5f;
    found = search(2.0f, vertical) ||
            search(std::max(size.x, size.z) + Horizontal(p, mid), size.y + std::abs(p.y - mid.y) + vertical);
  }
  if (!found) return false;
  if (reach >= 0.0f && Horizontal(p, {nearest[0], nearest[1], nearest[2]}) > reach) return false;
  if (out) *out = {nearest[0], nearest[1], nearest[2]};
  if (refOut) *refOut = ref;
  return true;
}

bool NavMesh::OnMesh(const glm::vec3& p) const {
  glm::vec3 q;
  if (!FindNearest(p, &q, nullptr, settings_.cellSize)) return false;
  return std::abs(q.y - p.y) <= settings_.maxClimb + settings_.cellHeight;
}

NavPath NavMesh::FindPath(const glm::vec3& from, const glm::vec3& to) const { return Search(from, to, true); }

NavPath NavMesh::FindPathEnd(const glm::vec3& from, const glm::vec3& to) const { return Search(from, to, false); }

NavPath NavMesh::Search(const glm::vec3& from, const glm::vec3& to, bool corners) const {
  NavPath r;
  glm::vec3 start, goal;
  dtPolyRef startRef = 0, goalRef = 0;
  if (!FindNearest(from, &start, &startRef) || !FindNearest(to, &goal, &goalRef)) return r;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  const dtStatus st = query_->findPath(startRef, goalRef, &start.x, &goal.x, filter_.get(), polys, &npolys,
                                       kMaxPathPolys);
  if (dtStatusFailed(st) || npolys == 0) return r;
  const bool unreachable = (st & DT_PARTIAL_RESULT) != 0 || polys[npolys - 1] != goalRef;
  glm::vec3 end = goal;
  if (unreachable) {
    bool over = false;
    query_->closestPointOnPoly(polys[npolys - 1], &goal.x, &end.x, &over);
  }
  // Off the mesh by more than the erosion band round obstacles and edges: the agent can only get near it.
  const bool offMesh = Horizontal(to, goal) > settings_.agentRadius + settings_.cellSize;
  r.status = (unreachable || offMesh) ? NavPathStatus::Partial : NavPathStatus::Complete;
  r.end = end;
  r.endRef = polys[npolys - 1];
  if (!corners) return r;

  float straight[kMaxStraight * 3];
  unsigned char flags[kMaxStraight];
  dtPolyRef refs[kMaxStraight];
  int n = 0;
  query_->findStraightPath(&start.x, &end.x, polys, npolys, straight, flags, refs, &n, kMaxStraight);
  for (int i = 0; i < n; ++i) r.corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
  if (r.corners.empty()) r.corners = {start, end};
  if (glm::length(r.corners.back() - end) > 1e-4f) r.corners.push_back(end);  // a path longer than kMaxStraight
  for (size_t i = 1; i < r.corners.size(); ++i) r.length += glm::length(r.corners[i] - r.corners[i - 1]);
  return r;
}

}  // namespace engine
