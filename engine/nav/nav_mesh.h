#pragma once
// The walkable surface of a level, built with Recast into a tiled Detour navmesh from
//   - floors: walkable rectangles on the floor plane at a height (the level's shop floor pieces), and
//   - obstacles: footprints that cut the floor (boxes turned about y, circles): shelves, stands, counters.
// Agents keep `agentRadius` clear of obstacles and of the floor's outer edges (the walkable area is eroded by it).
// Build() makes the whole mesh (at level load). Adding or removing an obstacle afterwards marks only the tiles under
// its footprint (and the agent-radius band round it) dirty, and Update() rebuilds just those: a stand that appears
// after an unlock costs a few tiles, about a millisecond each (figures in bench/nav_bench.cpp). Changing floors or
// settings makes Update() rebuild everything.
//
// Off the frame: StartUpdate() hands the dirty tiles to this mesh's worker thread with a copy of the floors and
// obstacles, and returns at once; the mesh (and every query on it) stays as it was until FinishUpdate() swaps the
// new tiles in, on the caller's thread, waiting for the worker if it is not done. Each FinishUpdate swaps in at
// most `tilesPerSwap` tiles, in the order of their index, and the rebuild stays under way (updating()) until the
// last is in: called once a frame, a change of several tiles shows over as many frames, so the agents whose paths
// or surroundings a swap voids are found again a tile's worth at a time, not all in one frame. Meanwhile the mesh
// is part new, part old, and every state of it is sound: tiles link to their neighbours whichever is newer. A
// rebuilt tile that comes out the same as the one in place is not swapped at all (its polygons keep their
// references) and does not count. Swapping costs Detour's tile linking only (tens of microseconds); the Recast
// work is all on the worker. Obstacles changed while a rebuild runs mark their tiles dirty again: they go with the
// next StartUpdate (rebuilds coalesce, none is lost). Build(), Update(), SetSettings and the floor calls wait for
// a running rebuild first (Update swaps all of it in). The built tiles depend only on the copy taken at
// StartUpdate, never on the thread's timing.
//
// Heights: the mesh surface lies within 0.01 * cellHeight above the lowest floor (the grid is aligned to it);
// floors at other heights are matched to within cellHeight.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace engine {

using NavPolyRef = unsigned int;  // Detour's dtPolyRef (32-bit: DT_POLYREF64 is never defined)

struct NavMeshSettings {
  float cellSize = 0.15f;     // scene units on x and z, 0.05..0.5: finer follows footprints closer, builds slower
  float cellHeight = 0.125f;  // scene units on y, 0.05..0.5
  float agentRadius = 0.3f;   // scene units, >= 0: clearance from obstacles and floor edges
  float agentHeight = 2.0f;   // scene units, > 0
  float maxClimb = 0.25f;     // scene units, >= 0: the highest step between two floors an agent walks up
  float maxEdgeLength = 6.0f; // scene units, > 0: longest polygon edge along walls (shorter: more polygons)
  int tileCells = 32;         // cells along a tile's side, 16..256: smaller tiles rebuild faster after an obstacle
                              // is added, larger ones build the whole level with less overlap
  int tilesPerSwap = 1;       // changed tiles one FinishUpdate swaps in, 1..256: fewer spreads what a swap costs
                              // the agents near it over more frames, more shows a change sooner
};

// A walkable rectangle: x from min.x to max.x, z from min.y to max.y, at height y.
struct NavFloor {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  float y = 0.0f;
};

// A footprint cut out of the floor, through every height.
struct NavFootprint {
  enum class Shape { Box, Circle };
  Shape shape = Shape::Box;
  glm::vec2 center{0.0f};      // world x, z
  glm::vec2 halfSize{0.5f};    // box: half-extents along its own x and z, scene units
  float yawDegrees = 0.0f;     // box: rotation about world y (forward +z turns toward +x)
  float radius = 0.5f;         // circle: scene units

  static NavFootprint Box(glm::vec2 center, glm::vec2 size, float yawDegrees = 0.0f) {
    return {Shape::Box, center, size * 0.5f, yawDegrees, 0.0f};
  }
  static NavFootprint Circle(glm::vec2 center, float radius) { return {Shape::Circle, center, {0, 0}, 0, radius}; }
};

enum class NavPathStatus { Complete, Partial, Invalid };

// A path as straight segments: corners[0] is the start on the mesh, corners.back() the end.
struct NavPath {
  NavPathStatus status = NavPathStatus::Invalid;
  std::vector<glm::vec3> corners;
  glm::vec3 end{0.0f};    // where the path ends on the mesh (short of the destination when partial)
  NavPolyRef endRef = 0;  // the polygon holding `end`
  float length = 0.0f;    // along the corners, scene units
};

class NavMesh {
 public:
  explicit NavMesh(NavMeshSettings settings = {});
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  const NavMeshSettings& settings() const { return settings_; }
  void SetSettings(const NavMeshSettings& s);

  void AddFloor(const NavFloor& floor);
  void ClearFloors();
  // Returns the obstacle's id (> 0) for RemoveObstacle.
  int AddObstacle(const NavFootprint& footprint);
  bool RemoveObstacle(int id);
  void ClearObstacles();
  size_t obstacleCount() const { return obstacles_.size(); }

  // Makes the whole mesh from the floors and obstacles. False, with an error logged and no mesh left, when nothing
  // is walkable (no floors, or all cut away) or Recast fails.
  bool Build();
  // Brings the mesh up to date now: nothing when nothing changed, the dirty tiles when only obstacles did, else
  // Build. A rebuild running on the worker is finished first.
  bool Update();
  // Starts rebuilding the dirty tiles on the worker. False (nothing started) when no tile is dirty, a rebuild is
  // already running, nothing is built, or the whole mesh must be made again (Update or Build does that).
  bool StartUpdate();
  // A rebuild was started and not yet swapped in.
  bool updating() const { return job_ != nullptr; }
  // The worker has finished the started rebuild: FinishUpdate will not wait.
  bool updateReady() const;
  // Swaps up to `tilesPerSwap` of a started rebuild's changed tiles in (waiting for the worker if need be); the
  // rebuild is over (updating() false) once none is left. True when the mesh changed. Tiles the worker could not
  // build are logged here and left out, as Update does.
  bool FinishUpdate();
  // Floors, settings or obstacles changed since the last Build or Update (or swap): the mesh does not show them.
  bool dirty() const { return fullDirty_ || !dirtyTiles_.empty() || job_ != nullptr; }
  // The next Update must make the whole mesh (floors or settings changed, or nothing is built).
  bool needsBuild() const { return fullDirty_ || nav_ == nullptr; }
  bool built() const { return nav_ != nullptr; }
  // Bumped by every Build, Update or swap that changed the mesh (agents re-seat themselves on it).
  uint64_t version() const { return version_; }
  // Bumped by every Build: a new Detour mesh, so polygon references and crowds made on the old one are void.
  // Tile updates keep the Detour mesh; only the polygons of the rebuilt tiles change their references.
  uint64_t buildCount() const { return buildCount_; }
  // Time the caller's thread spent in the last Build, Update or FinishUpdate (the worker's share excluded).
  double lastBuildMilliseconds() const { return lastBuildMs_; }
  // Tiles the last Build, Update or FinishUpdate made or swapped in (for FinishUpdate: those that changed).
  int lastTilesBuilt() const { return lastTilesBuilt_; }
  int polygonCount() const;

  // The nearest point on the mesh within `reach` scene units horizontally (any distance when reach < 0). False
  // when there is none or nothing is built.
  bool FindNearest(const glm::vec3& p, glm::vec3* out, NavPolyRef* ref = nullptr, float reach = -1.0f) const;
  // The path from the mesh point nearest `from` toward the mesh point nearest `to`. Partial when `to` cannot be
  // reached from there (the path ends at the reachable point closest to it) or lies off the mesh by more than the
  // agent radius and a cell (it then ends at the nearest mesh point); Invalid when nothing is built.
  NavPath FindPath(const glm::vec3& from, const glm::vec3& to) const;
  // FindPath's status, end and endRef alone (no corners, length 0): for a caller that only needs to know where the
  // way ends, at the cost of the polygon search without the straight path along it.
  NavPath FindPathEnd(const glm::vec3& from, const glm::vec3& to) const;
  // Whether the point lies on the walkable surface (within a cell horizontally and a climb vertically).
  bool OnMesh(const glm::vec3& p) const;

  dtNavMesh* detour() const { return nav_; }
  dtNavMeshQuery* query() const { return query_; }
  const dtQueryFilter& filter() const { return *filter_; }

 private:
  NavPath Search(const glm::vec3& from, const glm::vec3& to, bool corners) const;  // FindPath, or FindPathEnd
  struct Obstacle {
    int id;
    NavFootprint footprint;
  };
  struct Grid;    // the build parameters shared by every tile of one Build
  struct Job;     // one rebuild handed to the worker
  struct Worker;  // the thread, started with the first StartUpdate
  void Drop();
  void MarkTiles(const NavFootprint& fp);
  void WaitForJob();  // finishes a running rebuild, if any, before the inputs it copied change shape
  bool AddTile(int tx, int tz);
  bool PlaceTile(int tx, int tz, unsigned char* data, int size, size_t hash);
  // Builds one tile's Detour data from the given inputs: null when the tile holds nothing walkable, or when it
  // fails (then `error` says why). Touches nothing else, so the worker runs it on its copy.
  static unsigned char* BuildTile(const Grid& g, const NavMeshSettings& settings, const std::vector<NavFloor>& floors,
                                  const std::vector<Obstacle>& obstacles, int tx, int tz, int* size,
                                  std::string* error);

  NavMeshSettings settings_;
  std::vector<NavFloor> floors_;
  std::vector<Obstacle> obstacles_;
  int nextObstacleId_ = 1;
  bool fullDirty_ = true;
  std::vector<int> dirtyTiles_;  // tz * tilesX + tx, sorted, unique
  std::vector<size_t> placedHash_;  // per tile index: the hash of the data in place as built, 0 for none
  uint64_t version_ = 0;
  double lastBuildMs_ = 0.0;
  int lastTilesBuilt_ = 0;
  uint64_t buildCount_ = 0;
  std::unique_ptr<Job> job_;
  std::unique_ptr<Worker> worker_;
  dtNavMesh* nav_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  std::unique_ptr<dtQueryFilter> filter_;
  std::unique_ptr<Grid> grid_;
};

}  // namespace engine
