// The closed-form overlap of a circle with an upright box or another circle answers as Box2D's GJK test
// (b2TestOverlap) does: at the skin of a box's edge and corner, over a wide sweep of sizes, offsets and turns, and
// for boxes that are not upright (which go to GJK).
#include <gtest/gtest.h>

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <random>
#include <string>

#include "engine/physics/shape_overlap.h"

using engine::ShapesOverlap;

namespace {

b2PolygonShape Box(float hx, float hy, b2Vec2 centre = {0, 0}, float angle = 0.0f) {
  b2PolygonShape s;
  s.SetAsBox(hx, hy, centre, angle);
  return s;
}
b2CircleShape Circle(float r, b2Vec2 centre = {0, 0}) {
  b2CircleShape s;
  s.m_radius = r;
  s.m_p = centre;
  return s;
}
b2Transform At(float x, float y, float angle = 0.0f) { return b2Transform({x, y}, b2Rot(angle)); }

// Both orders of the two shapes give the closed form's answer, which must be GJK's.
void ExpectAsGjk(const b2Shape& a, const b2Transform& xa, const b2Shape& b, const b2Transform& xb, const std::string& what) {
  const bool gjk = b2TestOverlap(&a, 0, &b, 0, xa, xb);
  EXPECT_EQ(ShapesOverlap(&a, xa, &b, xb), gjk) << what;
  EXPECT_EQ(ShapesOverlap(&b, xb, &a, xa), gjk) << what << " (swapped)";
}

// The distance between two shapes' skins, as GJK measures it (0 when they overlap by more than their skins).
float SkinGap(const b2Shape& a, const b2Transform& xa, const b2Shape& b, const b2Transform& xb) {
  b2DistanceInput in;
  in.proxyA.Set(&a, 0);
  in.proxyB.Set(&b, 0);
  in.transformA = xa;
  in.transformB = xb;
  in.useRadii = false;
  b2SimplexCache cache;
  cache.count = 0;
  b2DistanceOutput out;
  b2Distance(&out, &cache, &in);
  return out.distance - a.m_radius - b.m_radius;
}

TEST(ShapeOverlap, AtTheSkinOfABoxEdgeAndCornerAndOfACircle) {
  const b2PolygonShape box = Box(1.0f, 0.5f, {0.25f, -0.5f});
  const b2CircleShape c = Circle(0.3f);
  const float skin = b2_polygonRadius + 0.3f;  // the box's skin and the circle's radius
  struct Case {
    const char* name;
    b2Vec2 p;
    bool overlap;
  };
  const Case cases[] = {
      {"inside", {0.25f, -0.5f}, true},
      {"edge, just within", {1.25f + skin - 1e-4f, -0.5f}, true},
      {"edge, just outside", {1.25f + skin + 1e-4f, -0.5f}, false},
      {"lower edge, just within", {0.0f, -1.0f - skin + 1e-4f}, true},
      {"lower edge, just outside", {0.0f, -1.0f - skin - 1e-4f}, false},
      {"corner diagonal, within", {1.25f + 0.7f * skin, 0.7f * skin}, true},
      {"corner diagonal, outside", {1.25f + 0.72f * skin, 0.72f * skin}, false},
  };
  for (const Case& k : cases) {
    for (float turn : {0.0f, 0.7f, -2.5f}) {
      // The box's body turned and moved; the circle placed at the same spot in the box's frame.
      const b2Transform xb = At(3.0f, -2.0f, turn);
      const b2Transform xc = At(b2Mul(xb, k.p).x, b2Mul(xb, k.p).y, 1.0f);
      const std::string what = std::string(k.name) + " turn " + std::to_string(turn);
      EXPECT_EQ(ShapesOverlap(&box, xb, &c, xc), k.overlap) << what;
      ExpectAsGjk(box, xb, c, xc, what);
    }
  }
  const b2CircleShape d = Circle(0.5f, {0.1f, 0.0f});
  ExpectAsGjk(c, At(0, 0), d, At(0.7f - 1e-4f, 0), "circles, just within");
  ExpectAsGjk(c, At(0, 0), d, At(0.7f + 1e-4f, 0), "circles, just outside");
  EXPECT_TRUE(ShapesOverlap(&c, At(0, 0), &d, At(0.7f - 1e-4f, 0)));
  EXPECT_FALSE(ShapesOverlap(&c, At(0, 0), &d, At(0.7f + 1e-4f, 0)));
}

TEST(ShapeOverlap, AgreesWithGjkOverASweepOfShapesAndPlacesAndForTurnedBoxes) {
  std::mt19937 rng(18);
  std::uniform_real_distribution<float> size(0.02f, 2.0f), place(-3.0f, 3.0f), turn(-3.2f, 3.2f), off(-0.5f, 0.5f);
  int compared = 0, overlapping = 0;
  for (int i = 0; i < 4000; ++i) {
    const b2CircleShape c = Circle(size(rng) * 0.5f, {off(rng), off(rng)});
    const b2Transform xc = At(place(rng), place(rng), turn(rng));
    const b2Transform xo = At(place(rng), place(rng), turn(rng));
    // Every third box is turned in its own body's frame: not upright, so GJK answers it.
    const b2PolygonShape box = Box(size(rng), size(rng), {off(rng), off(rng)}, i % 3 == 0 ? turn(rng) : 0.0f);
    const b2CircleShape other = Circle(size(rng) * 0.5f, {off(rng), off(rng)});
    for (const b2Shape* s : {static_cast<const b2Shape*>(&box), static_cast<const b2Shape*>(&other)}) {
      // Within rounding of the boundary either answer is right.
      if (std::abs(SkinGap(c, xc, *s, xo) - 10.0f * b2_epsilon) < 1e-5f) continue;
      ++compared;
      overlapping += b2TestOverlap(&c, 0, s, 0, xc, xo);
      ExpectAsGjk(c, xc, *s, xo, "case " + std::to_string(i));
    }
  }
  // The sweep met both answers often (else it tested nothing).
  EXPECT_GT(overlapping, compared / 10);
  EXPECT_LT(overlapping, compared - compared / 10);
}

}  // namespace
