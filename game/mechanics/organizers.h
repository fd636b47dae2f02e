#pragma once
// Organizers: data assets that turn a slot index into a world position, counted from the position of slot 0.
// They hold no items and no state; holders and the customer queue ask them where slot n goes when an item arrives.
//
// Spacing comes from a reference renderer chosen by the caller: the organizer takes the size of that renderer's
// world box (the `renderer` argument below is that box: MeshRenderer::bounds() of a live renderer, or
// MeasureTemplate(name).bounds for an object template that is not in the scene) plus a per-organizer extra gap.
//
// Rectangular rule (every grid, line and stack form delegates to it): items fill a row along +X first, then
// further rows along +Z, then the next layer up. Indices past the top layer stay on layer `page` and reuse its
// positions. Divisions are 32-bit integer divisions toward zero, and a divisor of 0 gives a quotient of 0
// (col 0: every item in column i, a line along X; row 0: everything in layer 0).
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/render/bounds.h"
#include "engine/render/mesh_renderer.h"
#include "game/mechanics/not_implemented.h"

namespace engine {
class Transform;
class World;
}  // namespace engine

namespace Tovaro::Utility {

using Tovaro::NotImplementedError;

// T names the kind of renderer the organizer is measured against; only its world box enters the layout.
template <class T>
class IOrganizer {
 public:
  virtual ~IOrganizer() = default;
  virtual glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const glm::vec3& firstItemPos,
                                             int32_t index, int32_t row, int32_t col, int32_t page) const = 0;
};

template <class T>
class OrganizerBase : public IOrganizer<T> {
 public:
  // Editor values. Counts are items (>= 0; 0 behaves as described at the top); the offset is scene units.
  int32_t _row = 1;              // rows per layer, counted along +Z
  int32_t _col = 1;              // items per row, counted along +X
  int32_t _page = 1;             // highest layer index: layers 0.._page exist (_page + 1 layers)
  glm::vec3 _offset{0.0f};       // extra gap between neighbours, per axis

  // Items in one layer.
  int32_t FullRawAmount() const { return _row * _col; }

  // 1. The editor grid (_row, _col, _page) from firstItemPos.
  virtual glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const glm::vec3& firstItemPos,
                                             int32_t index) const {
    return Get3DGridPositionAtIndex(renderer, firstItemPos, index, _row, _col, _page);
  }
  // 2. The base rule with the given counts.
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const glm::vec3& firstItemPos, int32_t index,
                                     int32_t row, int32_t col, int32_t page) const override {
    return GridPosition(renderer, firstItemPos, index, row, col, page, +1.0f, +1.0f);
  }
  // 3. A grid of row x col on two layers (page 1).
  virtual glm::vec3 GetGridPositionAtIndex(const engine::Bounds& renderer, const glm::vec3& firstItemPos,
                                           int32_t index, int32_t row, int32_t col) const {
    return Get3DGridPositionAtIndex(renderer, firstItemPos, index, row, col, 1);
  }
  // 4. A line of `max` items along X, then one layer up.
  virtual glm::vec3 GetHorizontalPositionAtIndex(const engine::Bounds& renderer, const glm::vec3& firstItemPos,
                                                 int32_t index, int32_t max) const {
    return Get3DGridPositionAtIndex(renderer, firstItemPos, index, 1, max, 1);
  }
  // 5. A line of `max` items along Z, then one layer up.
  virtual glm::vec3 GetVerticalTPositionAtIndex(const engine::Bounds& renderer, const glm::vec3& firstItemPos,
                                                int32_t index, int32_t max) const {
    return Get3DGridPositionAtIndex(renderer, firstItemPos, index, max, 1, 1);
  }
  // 6. A column in Y of at most max + 1 levels.
  virtual glm::vec3 GetStackedPositionAtIndex(const engine::Bounds& renderer, const glm::vec3& firstItemPos,
                                              int32_t index, int32_t max) const {
    return Get3DGridPositionAtIndex(renderer, firstItemPos, index, 1, 1, max);
  }
  // 7. The base rule from a transform's position, running along -X when anotherSide is set.
  virtual glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                             int32_t index, int32_t row, int32_t col, int32_t page,
                                             bool anotherSide) const = 0;
  // 8. The same with the editor grid.
  virtual glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                             int32_t index, bool anotherSide) const = 0;

  virtual ~OrganizerBase() = default;

  // The rule itself. xSign -1 runs the columns along -X, ySign -1 stacks the layers downward.
  glm::vec3 GridPosition(const engine::Bounds& renderer, const glm::vec3& origin, int32_t index, int32_t row,
                         int32_t col, int32_t page, float xSign, float ySign) const;
};

// Boxes, goods and bags. Adds the origin-free forms, the downward ("Up") forms and the ring of the circle stand.
class BoxOrganizer : public OrganizerBase<engine::MeshRenderer> {
 public:
  using OrganizerBase::Get3DGridPositionAtIndex;
  using OrganizerBase::GetGridPositionAtIndex;

  // From (0, 0, 0).
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, int32_t index, int32_t row, int32_t col,
                                     int32_t page) const;
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, int32_t index) const;
  // Layers grow downward from the transform's position.
  glm::vec3 Get3DGridPositionAtIndexUp(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                       int32_t index, int32_t row, int32_t col, int32_t page) const;
  glm::vec3 Get3DGridPositionAtIndexUp(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                       int32_t index) const;
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                     int32_t index, int32_t row, int32_t col, int32_t page,
                                     bool anotherSide) const override;
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                     int32_t index, bool anotherSide) const override;

  // Ring layout with the editor's top layer.
  glm::vec3 GetGridPositionAtIndex(const glm::vec3& centerPos, int32_t index,
                                   const engine::Transform& firstItemTransform, float radius, float angle,
                                   int32_t countInRow) const;
  // Items on a circle of `radius` around centerPos, `angle` degrees apart, countInRow per ring, rings stepping
  // down 0.22 units (plus the y gap) up to layer `page`. The start angle is the z coordinate of the first item's
  // position read as radians (not its direction from the centre). No renderer size enters.
  glm::vec3 Get3DGridPositionAtIndex(const glm::vec3& centerPos, int32_t index,
                                     const engine::Transform& firstItemTransform, float radius, float angle,
                                     int32_t countInRow, int32_t page) const;
  // The same from a plain first-item position.
  glm::vec3 RingPosition(const glm::vec3& centerPos, int32_t index, const glm::vec3& firstItemPos, float radius,
                         float angle, int32_t countInRow, int32_t page) const;

  static constexpr float kRingLayerStep = 0.22f;  // scene units between two rings, before the y gap
};

// The customer queue. Our characters are drawn with plain mesh renderers, so this is measured against one too.
class CharacterOrganizer : public OrganizerBase<engine::MeshRenderer> {
 public:
  using OrganizerBase::Get3DGridPositionAtIndex;
  // Not offered: raise NotImplementedError.
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                     int32_t index, int32_t row, int32_t col, int32_t page,
                                     bool anotherSide) const override;
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                     int32_t index, bool anotherSide) const override;
};

// Money tokens.
class TokenOrganizer : public OrganizerBase<engine::MeshRenderer> {
 public:
  using OrganizerBase::Get3DGridPositionAtIndex;
  // Not offered: raise NotImplementedError.
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                     int32_t index, int32_t row, int32_t col, int32_t page,
                                     bool anotherSide) const override;
  glm::vec3 Get3DGridPositionAtIndex(const engine::Bounds& renderer, const engine::Transform& firstItemTransform,
                                     int32_t index, bool anotherSide) const override;
};

// ---- measuring object templates ----

// What a copy of a template would measure: the world box of its renderers (inactive ones included) and its root's
// local scale. `found` is false for an unknown template (the box is then empty and the scale 1).
struct TemplateMeasure {
  engine::Bounds bounds;
  glm::vec3 scale{1.0f};
  bool found = false;
};

// Measures a template once per world and name (a copy is built switched off, so none of its components wakes, and
// destroyed at the end of the frame) and remembers the result for the world's lifetime. A template re-registered
// under the same name within one world keeps its first measure; an unknown name is looked up again next time.
// The one-argument form measures in the current world.
TemplateMeasure MeasureTemplate(engine::World& world, std::string_view templateName);
TemplateMeasure MeasureTemplate(std::string_view templateName);

// ---- the rule, shared by every organizer kind ----

namespace detail {
// 32-bit division toward zero where a divisor of 0 gives 0.
inline int32_t Div(int32_t a, int32_t b) { return b == 0 ? 0 : a / b; }
// Clamp that tests the low bound first, so a negative `hi` wins over `lo`.
inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace detail

template <class T>
glm::vec3 OrganizerBase<T>::GridPosition(const engine::Bounds& renderer, const glm::vec3& origin, int32_t index,
                                         int32_t row, int32_t col, int32_t page, float xSign, float ySign) const {
  const glm::vec3 s = renderer.size();
  const glm::vec3 o = _offset;
  const int32_t q = detail::Div(index, col);
  const int32_t ix = index - q * col;
  const int32_t level = detail::Div(q, row);
  const int32_t iz = q - level * row;
  const int32_t ly = detail::Clamp(level, 0, page);
  const float fx = float(ix), fy = float(ly), fz = float(iz);
  return {origin.x + xSign * (s.x * fx + o.x * fx), origin.y + ySign * (s.y * fy + o.y * fy),
          origin.z + (s.z * fz + o.z * fz)};
}

}  // namespace Tovaro::Utility
