#include "engine/physics/shape_overlap.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace engine {

bool ShapesOverlap(const b2Shape* a, const b2Transform& xa, const b2Shape* b, const b2Transform& xb) {
  constexpr float kTolerance = 10.0f * b2_epsilon;  // metres, as b2TestOverlap
  // Given the distance d between the shapes' cores and their skins' sum r.
  auto within = [](float d, float r) { return d > r ? d - r < kTolerance : true; };
  const b2Shape::Type ta = a->GetType(), tb = b->GetType();
  if (ta == b2Shape::e_circle && tb == b2Shape::e_circle) {
    const b2Vec2 d = b2Mul(xa, static_cast<const b2CircleShape*>(a)->m_p) - b2Mul(xb, static_cast<const b2CircleShape*>(b)->m_p);
    return within(d.Length(), a->m_radius + b->m_radius);
  }
  if (ta == b2Shape::e_circle && tb == b2Shape::e_polygon) return ShapesOverlap(b, xb, a, xa);
  if (ta == b2Shape::e_polygon && tb == b2Shape::e_circle) {
    const auto* box = static_cast<const b2PolygonShape*>(a);
    if (box->m_count == 4) {
      // The boxes made here are upright in their body's frame (b2PolygonShape::SetAsBox without an angle lists
      // the corners counter-clockwise from the lower left): the core is the span of corners 0 and 2.
      const b2Vec2* v = box->m_vertices;
      const b2Vec2 lo = v[0], hi = v[2];
      if (v[1].y == lo.y && v[1].x == hi.x && v[3].y == hi.y && v[3].x == lo.x && lo.x <= hi.x && lo.y <= hi.y) {
        const b2Vec2 p = b2MulT(xa, b2Mul(xb, static_cast<const b2CircleShape*>(b)->m_p));
        const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
        const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
        return within(std::sqrt(dx * dx + dy * dy), a->m_radius + b->m_radius);
      }
    }
  }
  return b2TestOverlap(a, 0, b, 0, xa, xb);
}

}  // namespace engine
