/*
 * Turns an item's index into the position where it is to be placed, and measures templates by
 * building a throwaway copy. The box organizer's short overloads fill in its own _row, _col and
 * _page, the long ones pick an origin and two signs, and they end in GridPosition for grids or
 * RingPosition for circles. The character and token organizers throw from their two-sided layouts.
 * Measuring keeps its results in the world's local state, so a template is built again only after
 * a failed attempt or in another world.
 */
#include "game/mechanics/organizers.h"

#include <cmath>
#include <map>
#include <string>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace Tovaro::Utility {

// ---- BoxOrganizer ----

glm::vec3 BoxOrganizer::Get3DGridPositionAtIndex(const engine::Bounds& renderer, int32_t index, int32_t row,
                                                 int32_t col, int32_t page) const {
  // The origin is zero here, where the overloads below pass the first item's world position.
  return GridPosition(renderer, glm::vec3(0.0f), index, row, col, page, +1.0f, +1.0f);
}

glm::vec3 BoxOrganizer::Get3DGridPositionAtIndex(const engine::Bounds& renderer, int32_t index) const {
  return Get3DGridPositionAtIndex(renderer, index, _row, _col, _page);
}

glm::vec3 BoxOrganizer::Get3DGridPositionAtIndexUp(const engine::Bounds& renderer,
                                                   const engine::Transform& firstItemTransform, int32_t index,
                                                   int32_t row, int32_t col, int32_t page) const {
  // Differs from the one-sided grid from the first item only in the last sign, -1 instead of +1.
  return GridPosition(renderer, firstItemTransform.position(), index, row, col, page, +1.0f, -1.0f);
}

glm::vec3 BoxOrganizer::Get3DGridPositionAtIndexUp(const engine::Bounds& renderer,
                                                   const engine::Transform& firstItemTransform, int32_t index) const {
  return Get3DGridPositionAtIndexUp(renderer, firstItemTransform, index, _row, _col, _page);
}

glm::vec3 BoxOrganizer::Get3DGridPositionAtIndex(const engine::Bounds& renderer,
                                                 const engine::Transform& firstItemTransform, int32_t index,
                                                 int32_t row, int32_t col, int32_t page, bool anotherSide) const {
  // anotherSide flips the first of the two signs and leaves the second at +1.
  return GridPosition(renderer, firstItemTransform.position(), index, row, col, page, anotherSide ? -1.0f : +1.0f,
                      +1.0f);
}

glm::vec3 BoxOrganizer::Get3DGridPositionAtIndex(const engine::Bounds& renderer,
                                                 const engine::Transform& firstItemTransform, int32_t index,
                                                 bool anotherSide) const {
  return Get3DGridPositionAtIndex(renderer, firstItemTransform, index, _row, _col, _page, anotherSide);
}

glm::vec3 BoxOrganizer::GetGridPositionAtIndex(const glm::vec3& centerPos, int32_t index,
                                               const engine::Transform& firstItemTransform, float radius, float angle,
                                               int32_t countInRow) const {
  // Only the page limit comes from the organizer; countInRow stays the caller's, and _row and _col
  // play no part in a ring.
  return Get3DGridPositionAtIndex(centerPos, index, firstItemTransform, radius, angle, countInRow, _page);
}

glm::vec3 BoxOrganizer::Get3DGridPositionAtIndex(const glm::vec3& centerPos, int32_t index,
                                                 const engine::Transform& firstItemTransform, float radius,
                                                 float angle, int32_t countInRow, int32_t page) const {
  return RingPosition(centerPos, index, firstItemTransform.position(), radius, angle, countInRow, page);
}

glm::vec3 BoxOrganizer::RingPosition(const glm::vec3& centerPos, int32_t index, const glm::vec3& firstItemPos,
                                     float radius, float angle, int32_t countInRow, int32_t page) const {
  constexpr float kDegToRad = 0.017453292f;  // pi / 180 in single precision
  // The index is not reset for each level, so the angle keeps growing. With angle 45 and
  // countInRow 8, index 8 has turned a full 360 degrees and shares index 0's x and z, one level
  // on.
  const float theta = firstItemPos.z + angle * kDegToRad * float(index);
  // Level `page` itself can be reached, and higher indexes stay on it: with countInRow 8 and page
  // 2, index 16 gives level 2, and index 40 gives 5, clamped to 2.
  const int32_t level = detail::Clamp(detail::Div(index, countInRow), 0, page);
  const float fl = float(level);
  // Theta 0 points along +Z and a growing theta turns towards -X: at 90 degrees the item sits at
  // centerPos.x - radius. The level's height is subtracted from the centre's y.
  return {centerPos.x + std::sin(-theta) * radius, centerPos.y - (fl * kRingLayerStep + _offset.y * fl),
          centerPos.z + std::cos(theta) * radius};
}

// ---- CharacterOrganizer, TokenOrganizer ----

namespace {
// Being noreturn lets the overrides below end without a return value.
[[noreturn]] void NotOffered(const char* organizer) {
  throw NotImplementedError(std::string(organizer) + ": the two-sided layout is not implemented");
}
}  // namespace

glm::vec3 CharacterOrganizer::Get3DGridPositionAtIndex(const engine::Bounds&, const engine::Transform&, int32_t,
                                                       int32_t, int32_t, int32_t, bool) const {
  NotOffered("CharacterOrganizer");
}
glm::vec3 CharacterOrganizer::Get3DGridPositionAtIndex(const engine::Bounds&, const engine::Transform&, int32_t,
                                                       bool) const {
  NotOffered("CharacterOrganizer");
}
glm::vec3 TokenOrganizer::Get3DGridPositionAtIndex(const engine::Bounds&, const engine::Transform&, int32_t, int32_t,
                                                   int32_t, int32_t, bool) const {
  NotOffered("TokenOrganizer");
}
glm::vec3 TokenOrganizer::Get3DGridPositionAtIndex(const engine::Bounds&, const engine::Transform&, int32_t,
                                                   bool) const {
  NotOffered("TokenOrganizer");
}

// ---- template measures ----

namespace {

// The measures of one world (its per-world state), so that they go with the world and its templates.
struct TemplateMeasureCache {
  // The transparent std::less<> lets find take a string_view without building a std::string for
  // each lookup.
  std::map<std::string, TemplateMeasure, std::less<>> measures;
};

}  // namespace

TemplateMeasure MeasureTemplate(std::string_view templateName) {
  return MeasureTemplate(engine::World::Current(), templateName);
}

TemplateMeasure MeasureTemplate(engine::World& world, std::string_view templateName) {
  TemplateMeasureCache& cache = world.Local<TemplateMeasureCache>();
  // A hit returns the stored values, so a template changed after its first measurement keeps its
  // old measure in this world.
  if (auto it = cache.measures.find(templateName); it != cache.measures.end()) return it->second;

  TemplateMeasure m;
  if (engine::Templates::Has(templateName)) {
    // Declared outside the inner block because the copy is measured only after the build scope has
    // closed.
    engine::SceneObject* copy = nullptr;
    {
      // Switched off before the build ends, so nothing on the copy wakes, registers or draws.
      engine::BuildScope scope(world);
      copy = world.Instantiate(templateName);
      if (copy) copy->SetActive(false);
    }
    if (copy) {
      // Bounds and scale are read into m before the copy is destroyed, so the result does not
      // depend on it.
      m.bounds = engine::MeasureRendererBounds(*copy, true);
      m.scale = copy->transform().localScale();
      m.found = true;
      world.Destroy(copy);
      // Only a successful measurement is stored. An unknown template, or one that gave no copy,
      // returns m as constructed and is tried again on the next call.
      cache.measures.emplace(std::string(templateName), m);
    }
  }
  return m;
}

}  // namespace Tovaro::Utility
