#pragma once
// Whether two Box2D shapes (child 0 of each) overlap at these transforms, by the rule of b2TestOverlap: the
// distance between the shapes, their skins included, is under 10 b2_epsilon. The shapes the physics world makes
// most (a character's circle against a zone's upright box, or against another circle) are measured in closed form;
// GJK, which b2TestOverlap runs for any two shapes, was most of the cost of finding a step's overlaps. Other
// shapes go to b2TestOverlap. The two answers agree except within rounding of the boundary (a few 1e-7 m).
class b2Shape;
struct b2Transform;

namespace engine {

bool ShapesOverlap(const b2Shape* a, const b2Transform& xa, const b2Shape* b, const b2Transform& xb);

}  // namespace engine
