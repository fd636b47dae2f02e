/*
 * Generates meshes in code and hands them out by MeshId. GetMesh looks in its cache and on a miss
 * calls Generate, which runs a primitive generator or a composite. Generators push vertices with
 * outward normals and leave winding and bounds to Finish. Composites place finished primitives
 * with At matrices in a MeshBuilder, whose Build computes the bounds of the whole. The cache and
 * the name table are indexed by MeshId, so a new shape goes into the enum, the switch and the
 * names together.
 */
#include "engine/render/mesh_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
const glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

uint32_t Push(MeshData& m, const glm::vec3& p, const glm::vec3& n) {
  m.vertices.push_back({p, n, kWhite});
  return uint32_t(m.vertices.size() - 1);
}
void Tri(MeshData& m, uint32_t a, uint32_t b, uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
void Quad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Tri(m, a, b, c);
  Tri(m, a, c, d);
}

// Makes every triangle face the way its vertex normals point (cross(b - a, c - a) outward), drops degenerate
// ones (poles of spheres), and computes the bounds. The generators below only need to get the quads right.
MeshData Finish(MeshData m) {
  std::vector<uint32_t> kept;
  kept.reserve(m.indices.size());
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
    const auto& va = m.vertices[a];
    const auto& vb = m.vertices[b];
    const auto& vc = m.vertices[c];
    const glm::vec3 face = glm::cross(vb.position - va.position, vc.position - va.position);
    // The limit applies to the squared length, so a cross product shorter than 1e-7 is dropped. A
    // test for exact zero would miss a sphere's bottom pole, where the sine of kPi is slightly off
    // zero in float. Tiny real triangles go too (legs of 0.0003 give 9e-8), so build at ordinary
    // size and scale down in MeshBuilder::Add.
    if (glm::dot(face, face) < 1e-14f) continue;
    // The three normals are summed because on a curved surface no single one matches the flat
    // face; swapping two indices reverses the winding.
    if (glm::dot(face, va.normal + vb.normal + vc.normal) < 0.0f) std::swap(b, c);
    kept.insert(kept.end(), {a, b, c});
  }
  m.indices = std::move(kept);
  m.bounds = {};
  for (const auto& v : m.vertices) m.bounds.Encapsulate(v.position);
  return m;
}

// The six faces of an axis box: normal n and in-face axes u, v with cross(u, v) = n.
struct Face {
  glm::vec3 n, u, v;
};
constexpr std::array<Face, 6> kFaces{{
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
}};

// The dot product picks one coordinate and abs drops the axis sign: (0.5, 0.2, 0.5) along (0, -1,
// 0) gives 0.2.
float Component(const glm::vec3& v, const glm::vec3& axis) { return std::abs(glm::dot(v, axis)); }

}  // namespace

MeshData MakeBox(const glm::vec3& size) {
  MeshData m;
  const glm::vec3 h = size * 0.5f;
  for (const Face& f : kFaces) {
    const glm::vec3 c = f.n * Component(h, f.n);
    const glm::vec3 u = f.u * Component(h, f.u);
    const glm::vec3 v = f.v * Component(h, f.v);
    const uint32_t a = Push(m, c - u - v, f.n), b = Push(m, c + u - v, f.n), cc = Push(m, c + u + v, f.n),
                   d = Push(m, c - u + v, f.n);
    Quad(m, a, b, cc, d);
  }
  return Finish(std::move(m));
}

MeshData MakeRoundedBox(const glm::vec3& size, float radius, int cornerSegments) {
  const glm::vec3 h = size * 0.5f;
  // A radius above half the shortest side would turn the inner box inside out. Sizes must not be
  // negative, since clamp needs an upper limit of at least 0.
  const float r = std::clamp(radius, 0.0f, std::min({h.x, h.y, h.z}));
  const int k = std::max(cornerSegments, 1);
  // Each face covers half of the edge arc (0..45 degrees); tan spacing gives equal angles after projection.
  auto coords = [&](float half) {
    std::vector<float> c;
    // For half 0.5, r 0.12 and k 2 the values are about -0.5, -0.43, -0.38, 0.38, 0.43, 0.5: arc
    // steps at both ends, one wide step across the flat middle.
    for (int j = k; j >= 0; --j) c.push_back(-(half - r + r * std::tan(float(j) / float(k) * kPi / 4)));
    for (int j = 0; j <= k; ++j) c.push_back(half - r + r * std::tan(float(j) / float(k) * kPi / 4));
    return c;
  };
  const glm::vec3 inner = h - glm::vec3(r);
  MeshData m;
  for (const Face& f : kFaces) {
    const std::vector<float> cu = coords(Component(h, f.u));
    const std::vector<float> cv = coords(Component(h, f.v));
    const uint32_t base = uint32_t(m.vertices.size());
    for (float b : cv)
      for (float a : cu) {
        const glm::vec3 p = f.n * Component(h, f.n) + f.u * a + f.v * b;
        // Clamping gives the nearest point of the inner box, and the surface lies r away from it
        // along d. In the flat middle d is the face normal; on the border between two faces both
        // compute the same point and normal, so shading crosses it without a crease.
        const glm::vec3 in = glm::clamp(p, -inner, inner);
        const glm::vec3 d = p - in;
        // With r at 0 the inner box reaches the faces and d is zero, which cannot be normalized.
        // The face normal is used instead, and the result is a plain box.
        const glm::vec3 n = glm::dot(d, d) > 1e-12f ? glm::normalize(d) : f.n;
        Push(m, in + n * r, n);
      }
    const uint32_t w = uint32_t(cu.size());
    for (uint32_t j = 0; j + 1 < cv.size(); ++j)
      for (uint32_t i = 0; i + 1 < w; ++i) {
        const uint32_t a = base + j * w + i;
        Quad(m, a, a + 1, a + 1 + w, a + w);
      }
  }
  return Finish(std::move(m));
}

namespace {
void Disc(MeshData& m, float radius, float y, const glm::vec3& n, int segments) {
  const uint32_t c = Push(m, {0, y, 0}, n);
  const uint32_t first = uint32_t(m.vertices.size());
  // The last rim point repeats the first, so index i + 1 never has to wrap round. segments is a
  // divisor and must be positive.
  for (int i = 0; i <= segments; ++i) {
    const float a = 2 * kPi * float(i) / float(segments);
    Push(m, {radius * std::cos(a), y, radius * std::sin(a)}, n);
  }
  // This order faces down, since x cross z is -y; when n points up, Finish swaps the triangles.
  for (int i = 0; i < segments; ++i) Tri(m, c, first + i, first + i + 1);
}
}  // namespace

MeshData MakeCylinder(float radius, float height, int segments) {
  MeshData m;
  const float h = height * 0.5f;
  for (int i = 0; i <= segments; ++i) {
    const float a = 2 * kPi * float(i) / float(segments);
    const glm::vec3 n{std::cos(a), 0, std::sin(a)};
    Push(m, n * radius + glm::vec3(0, -h, 0), n);
    Push(m, n * radius + glm::vec3(0, h, 0), n);
  }
  // Even indices are the bottom ring, odd ones the top. The caps push their own rim vertices,
  // because a shared vertex could not hold both normals.
  for (int i = 0; i < segments; ++i) Quad(m, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
  Disc(m, radius, h, {0, 1, 0}, segments);
  Disc(m, radius, -h, {0, -1, 0}, segments);
  return Finish(std::move(m));
}

MeshData MakeCone(float radius, float height, int segments) {
  MeshData m;
  const float h = height * 0.5f;
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * kPi * float(i) / float(segments);
    const float a1 = 2 * kPi * float(i + 1) / float(segments);
    const float am = (a0 + a1) * 0.5f;
    // The slant from rim to tip is (-radius, height), and (height, radius) is perpendicular to it.
    // Radius 0.5 and height 1 give about 0.894 outward and 0.447 up.
    auto normal = [&](float a) { return glm::normalize(glm::vec3(height * std::cos(a), radius, height * std::sin(a))); };
    const uint32_t b0 = Push(m, {radius * std::cos(a0), -h, radius * std::sin(a0)}, normal(a0));
    const uint32_t b1 = Push(m, {radius * std::cos(a1), -h, radius * std::sin(a1)}, normal(a1));
    // The tip has no single normal, so each segment gets its own tip vertex with the normal of its
    // middle angle.
    const uint32_t t = Push(m, {0, h, 0}, normal(am));
    Tri(m, b0, b1, t);
  }
  Disc(m, radius, -h, {0, -1, 0}, segments);
  return Finish(std::move(m));
}

namespace {
// Rows of a sphere-like surface: each row is a ring at height y with radius rr and normal tilt; consecutive rows
// are stitched into quads.
void LatheRows(MeshData& m, const std::vector<std::array<float, 4>>& rows, int segments) {
  // row: {ringRadius, y, normalRadial, normalY}
  const uint32_t base = uint32_t(m.vertices.size());
  const uint32_t w = uint32_t(segments + 1);
  for (const auto& row : rows)
    for (int i = 0; i <= segments; ++i) {
      const float a = 2 * kPi * float(i) / float(segments);
      const float c = std::cos(a), s = std::sin(a);
      Push(m, {row[0] * c, row[1], row[0] * s}, glm::normalize(glm::vec3(row[2] * c, row[3], row[2] * s)));
    }
  for (uint32_t j = 0; j + 1 < rows.size(); ++j)
    for (uint32_t i = 0; i < uint32_t(segments); ++i) {
      const uint32_t a = base + j * w + i;
      // Where a row has zero radius its points coincide: one triangle of each quad collapses and
      // is dropped by Finish, leaving a fan round the pole.
      Quad(m, a, a + 1, a + 1 + w, a + w);
    }
}
}  // namespace

MeshData MakeSphere(float radius, int segments, int rings) {
  MeshData m;
  std::vector<std::array<float, 4>> rows;
  for (int j = 0; j <= rings; ++j) {
    // phi runs from the top pole to the bottom one. An even ring count puts a row on the equator
    // (j 4 of 8 has the full radius); an odd count misses it, and the bounds come out narrower
    // than the diameter.
    const float phi = kPi * float(j) / float(rings);
    rows.push_back({radius * std::sin(phi), radius * std::cos(phi), std::sin(phi), std::cos(phi)});
  }
  LatheRows(m, rows, segments);
  return Finish(std::move(m));
}

MeshData MakeCapsule(float radius, float height, int segments, int capRings) {
  MeshData m;
  // Half the length of the straight side: radius 0.5 and height 2 give 0.5. A height below the
  // diameter gives 0, and the result is a whole sphere, taller than asked.
  const float c = std::max(height * 0.5f - radius, 0.0f);
  std::vector<std::array<float, 4>> rows;
  for (int j = 0; j <= capRings; ++j) {
    const float phi = kPi * 0.5f * float(j) / float(capRings);
    rows.push_back({radius * std::sin(phi), c + radius * std::cos(phi), std::sin(phi), std::cos(phi)});
  }
  // The equator row appears twice, at c and at -c, and the quads between the two form the straight
  // side. With c at 0 they collapse and Finish drops them.
  for (int j = 0; j <= capRings; ++j) {
    const float phi = kPi * 0.5f + kPi * 0.5f * float(j) / float(capRings);
    rows.push_back({radius * std::sin(phi), -c + radius * std::cos(phi), std::sin(phi), std::cos(phi)});
  }
  LatheRows(m, rows, segments);
  return Finish(std::move(m));
}

MeshData MakePlane(const glm::vec2& size) {
  MeshData m;
  const glm::vec3 n{0, 1, 0};
  const float x = size.x * 0.5f, z = size.y * 0.5f;
  // C++ does not fix the order in which the four Push calls run. Each returns the index of its own
  // corner, so the quad is right in any order.
  Quad(m, Push(m, {-x, 0, -z}, n), Push(m, {-x, 0, z}, n), Push(m, {x, 0, z}, n), Push(m, {x, 0, -z}, n));
  return Finish(std::move(m));
}

MeshData MakeRing(float outer, float inner, int segments) {
  MeshData m;
  const glm::vec3 n{0, 1, 0};
  for (int i = 0; i <= segments; ++i) {
    const float a = 2 * kPi * float(i) / float(segments);
    const glm::vec3 d{std::cos(a), 0, std::sin(a)};
    Push(m, d * inner, n);
    Push(m, d * outer, n);
  }
  for (int i = 0; i < segments; ++i) Quad(m, 2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2);
  return Finish(std::move(m));
}

MeshData MakeTorus(float major, float minor, int segments, int sides) {
  MeshData m;
  const uint32_t w = uint32_t(sides + 1);
  for (int i = 0; i <= segments; ++i) {
    const float t = 2 * kPi * float(i) / float(segments);
    for (int j = 0; j <= sides; ++j) {
      const float p = 2 * kPi * float(j) / float(sides);
      const glm::vec3 n{std::cos(p) * std::cos(t), std::sin(p), std::cos(p) * std::sin(t)};
      Push(m, glm::vec3(major * std::cos(t), 0, major * std::sin(t)) + n * minor, n);
    }
  }
  for (uint32_t i = 0; i < uint32_t(segments); ++i)
    for (uint32_t j = 0; j < uint32_t(sides); ++j) {
      const uint32_t a = i * w + j;
      Quad(m, a, a + w, a + w + 1, a + 1);
    }
  return Finish(std::move(m));
}

MeshBuilder& MeshBuilder::Add(const MeshData& part, const glm::mat4& xf, const glm::vec4& color) {
  const uint32_t base = uint32_t(data_.vertices.size());
  // The inverse transpose keeps normals perpendicular under uneven scale: with scale (2, 1, 1), a
  // normal along (1, 1, 0) turns to (0.5, 1, 0), not (2, 1, 0). xf must be invertible, so no scale
  // component may be 0.
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(xf)));
  for (const MeshVertex& v : part.vertices)
    data_.vertices.push_back({glm::vec3(xf * glm::vec4(v.position, 1.0f)), glm::normalize(nm * v.normal), color});
  // A mirroring matrix, such as scale (-1, 1, 1), turns triangles inside out; swapping two indices
  // makes them face outward again.
  const bool mirrored = glm::determinant(glm::mat3(xf)) < 0.0f;
  for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
    const uint32_t a = base + part.indices[i], b = base + part.indices[i + 1], c = base + part.indices[i + 2];
    if (mirrored) data_.indices.insert(data_.indices.end(), {a, c, b});
    else data_.indices.insert(data_.indices.end(), {a, b, c});
  }
  return *this;
}

// Takes an rvalue, as in std::move(b).Build(), because it gives the gathered data away. Bounds are
// computed here and not in Add.
MeshData MeshBuilder::Build() && {
  data_.bounds = {};
  for (const auto& v : data_.vertices) data_.bounds.Encapsulate(v.position);
  return std::move(data_);
}

namespace {

glm::mat4 At(const glm::vec3& p, const glm::vec3& scale = glm::vec3(1.0f), const glm::vec3& eulerDeg = glm::vec3(0)) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
  // The part is scaled along its own axes first, then turned, then moved, so p is where its origin
  // ends up.
  m = m * glm::mat4_cast(glm::quat(glm::radians(eulerDeg)));
  return glm::scale(m, scale);
}

// Authored base colours (rgb) with their tint weight (a).
constexpr glm::vec4 kTinted{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kSkin{1.0f, 0.80f, 0.64f, 0.0f};
constexpr glm::vec4 kHair{0.36f, 0.22f, 0.12f, 0.0f};
constexpr glm::vec4 kDark{0.12f, 0.12f, 0.16f, 0.0f};
constexpr glm::vec4 kTrousers{0.24f, 0.30f, 0.48f, 0.0f};
constexpr glm::vec4 kCardboard{0.80f, 0.60f, 0.38f, 0.0f};
constexpr glm::vec4 kTape{0.93f, 0.83f, 0.58f, 0.0f};
constexpr glm::vec4 kCream{1.0f, 0.93f, 0.82f, 0.0f};
constexpr glm::vec4 kSole{0.96f, 0.96f, 0.94f, 0.0f};
constexpr glm::vec4 kHandle{0.30f, 0.20f, 0.12f, 0.0f};
constexpr glm::vec4 kBill{0.36f, 0.74f, 0.38f, 0.0f};
constexpr glm::vec4 kBillBand{0.92f, 0.95f, 0.72f, 0.0f};
constexpr glm::vec4 kBillDark{0.20f, 0.52f, 0.26f, 0.0f};
constexpr glm::vec4 kGold{1.0f, 0.80f, 0.22f, 0.0f};
constexpr glm::vec4 kGoldDark{0.90f, 0.64f, 0.12f, 0.0f};

MeshData MakeCharacter() {
  // Low-poly on purpose: crowds of these are drawn, and the look is faceted anyway.
  const MeshData head = MakeSphere(0.5f, 12, 8);
  const MeshData small = MakeSphere(0.5f, 8, 4);
  const MeshData limb = MakeCapsule(0.5f, 2.0f, 8, 2);
  MeshBuilder b;
  for (float s : {-1.0f, 1.0f}) {
    b.Add(limb, At({0.12f * s, 0.31f, 0}, {0.22f, 0.29f, 0.22f}), kTrousers);                    // leg
    b.Add(MakeRoundedBox({0.17f, 0.1f, 0.27f}, 0.04f, 1), At({0.12f * s, 0.05f, 0.04f}), kDark);  // shoe
    // The limb is 2 tall, so scale 0.24 makes an arm 0.48 long. The 9 degree turn swings its lower
    // end outward by 0.24 * sin 9 = 0.04, to x 0.37, where the hand is placed.
    b.Add(limb, At({0.33f * s, 0.84f, 0}, {0.16f, 0.24f, 0.16f}, {0, 0, 9.0f * s}), kTinted);    // arm
    b.Add(small, At({0.37f * s, 0.58f, 0}, glm::vec3(0.13f)), kSkin);                             // hand
    b.Add(small, At({0.085f * s, 1.36f, 0.215f}, glm::vec3(0.07f)), kDark);                       // eye
  }
  b.Add(MakeRoundedBox({0.5f, 0.56f, 0.32f}, 0.13f, 2), At({0, 0.86f, 0}), kTinted);  // torso
  b.Add(head, At({0, 1.33f, 0}, glm::vec3(0.48f)), kSkin);                             // head
  b.Add(head, At({0, 1.42f, -0.04f}, {0.5f, 0.35f, 0.5f}), kHair);                     // hair
  return std::move(b).Build();
}

MeshData MakeCardboardBox() {
  MeshBuilder b;
  b.Add(MakeRoundedBox({0.5f, 0.4f, 0.5f}, 0.03f, 1), At({0, 0.2f, 0}), kCardboard);
  // Tape and labels are centred on the carton's surface, so half of their 0.012 thickness stands
  // out. This avoids coinciding faces and makes the measured box 0.512 x 0.406 x 0.512.
  b.Add(MakeBox({0.12f, 0.012f, 0.505f}), At({0, 0.4f, 0}), kTape);
  b.Add(MakeBox({0.12f, 0.2f, 0.012f}), At({0, 0.3f, 0.25f}), kTape);
  b.Add(MakeBox({0.12f, 0.2f, 0.012f}), At({0, 0.3f, -0.25f}), kTape);
  for (float s : {-1.0f, 1.0f}) b.Add(MakeBox({0.012f, 0.18f, 0.26f}), At({0.25f * s, 0.2f, 0}), kTinted);  // labels
  b.Add(MakeBox({0.3f, 0.12f, 0.012f}), At({0, 0.12f, 0.25f}), kTinted);
  return std::move(b).Build();
}

MeshData MakeToy() {
  // Ten segments put no vertex at 90 degrees, so these spheres reach only sin 72 = 0.95 of their
  // radius along z.
  const MeshData sphere = MakeSphere(0.5f, 10, 6);
  const MeshData tiny = MakeSphere(0.5f, 6, 4);
  MeshBuilder b;
  b.Add(sphere, At({0, 0.15f, 0}, {0.28f, 0.31f, 0.25f}), kTinted);  // body
  b.Add(sphere, At({0, 0.34f, 0}, glm::vec3(0.22f)), kTinted);       // head
  b.Add(sphere, At({0, 0.32f, 0.095f}, {0.1f, 0.08f, 0.07f}), kCream);
  b.Add(tiny, At({0, 0.335f, 0.128f}, glm::vec3(0.03f)), kDark);  // nose
  for (float s : {-1.0f, 1.0f}) {
    b.Add(sphere, At({0.08f * s, 0.43f, 0}, {0.09f, 0.09f, 0.05f}), kTinted);  // ear
    b.Add(tiny, At({0.045f * s, 0.365f, 0.095f}, glm::vec3(0.025f)), kDark);  // eye
    b.Add(sphere, At({0.14f * s, 0.2f, 0.03f}, glm::vec3(0.1f)), kTinted);      // arm
    b.Add(sphere, At({0.075f * s, 0.045f, 0.06f}, glm::vec3(0.11f)), kTinted);  // foot
  }
  return std::move(b).Build();
}

MeshData MakeShoe() {
  MeshBuilder b;
  b.Add(MakeRoundedBox({0.14f, 0.04f, 0.36f}, 0.018f, 2), At({0, 0.02f, 0}), kSole);
  b.Add(MakeRoundedBox({0.13f, 0.12f, 0.2f}, 0.05f, 2), At({0, 0.1f, -0.07f}), kTinted);
  b.Add(MakeSphere(0.5f, 10, 6), At({0, 0.05f, 0.07f}, {0.13f, 0.1f, 0.22f}), kTinted);
  for (int i = 0; i < 3; ++i) b.Add(MakeBox({0.08f, 0.012f, 0.016f}), At({0, 0.105f - 0.01f * i, 0.03f + 0.035f * i}), kSole);
  return std::move(b).Build();
}

MeshData MakeBag() {
  MeshBuilder b;
  b.Add(MakeRoundedBox({0.4f, 0.45f, 0.2f}, 0.02f, 1), At({0, 0.225f, 0}), kTinted);
  b.Add(MakeBox({0.404f, 0.05f, 0.204f}), At({0, 0.41f, 0}), kCream);
  // The torus lies flat until the 90 degree turn stands it up. Centred on the bag's top edge, its
  // lower half is hidden inside, and the handle raises the bounds to y 0.554.
  b.Add(MakeTorus(0.09f, 0.014f, 16, 6), At({0, 0.45f, 0}, glm::vec3(1.0f), {90.0f, 0, 0}), kHandle);
  return std::move(b).Build();
}

MeshData MakeMoney() {
  MeshBuilder b;
  b.Add(MakeRoundedBox({0.5f, 0.1f, 0.26f}, 0.015f, 1), At({0, 0.05f, 0}), kBill);
  b.Add(MakeBox({0.1f, 0.104f, 0.264f}), At({0, 0.05f, 0}), kBillBand);
  for (float s : {-1.0f, 1.0f}) b.Add(MakeCylinder(0.045f, 0.004f, 12), At({0.16f * s, 0.1f, 0}), kBillDark);
  return std::move(b).Build();
}

MeshData MakeCoin() {
  MeshBuilder b;
  b.Add(MakeCylinder(0.2f, 0.06f, 20), At({0, 0.03f, 0}), kGold);
  // The narrower disc is 0.006 thicker, so it stands 0.003 proud of each face instead of
  // coinciding with it.
  b.Add(MakeCylinder(0.14f, 0.066f, 20), At({0, 0.03f, 0}), kGoldDark);
  return std::move(b).Build();
}

MeshData Generate(MeshId id) {
  switch (id) {
    case MeshId::Box: return MakeBox(glm::vec3(1.0f));
    case MeshId::RoundedBox: return MakeRoundedBox(glm::vec3(1.0f), 0.12f, 2);
    case MeshId::Cylinder: return MakeCylinder(0.5f, 1.0f, 20);
    case MeshId::Cone: return MakeCone(0.5f, 1.0f, 20);
    case MeshId::Sphere: return MakeSphere(0.5f, 16, 8);
    case MeshId::Capsule: return MakeCapsule(0.5f, 2.0f, 16, 5);
    case MeshId::Plane: return MakePlane({1.0f, 1.0f});
    case MeshId::Ring: return MakeRing(0.5f, 0.4f);
    case MeshId::Torus: return MakeTorus(0.4f, 0.1f, 24, 12);
    case MeshId::Character: return MakeCharacter();
    case MeshId::CardboardBox: return MakeCardboardBox();
    case MeshId::Toy: return MakeToy();
    case MeshId::Shoe: return MakeShoe();
    case MeshId::Bag: return MakeBag();
    case MeshId::Money: return MakeMoney();
    case MeshId::Coin: return MakeCoin();
    case MeshId::Count: break;
  }
  // Reached for Count or a value without a case, which therefore yields a unit box.
  return MakeBox(glm::vec3(1.0f));
}

// Entries must follow the order of MeshId, because the lookups below convert between index and id.
// Leaving one out still compiles and gives the last id an empty name.
constexpr std::array<std::string_view, size_t(MeshId::Count)> kNames{
    "box",  "rounded_box", "cylinder", "cone",  "sphere", "capsule", "plane", "ring",
    "torus", "character", "cardboard_box", "toy", "shoe", "bag", "money", "coin"};

}  // namespace

const MeshData& GetMesh(MeshId id) {
  static std::array<std::unique_ptr<MeshData>, size_t(MeshId::Count)> cache;
  // Ids out of range share slot 0, the box. Filling a slot takes no lock, so calls that may build
  // a mesh must not overlap between threads.
  const size_t i = size_t(id) < cache.size() ? size_t(id) : 0;
  if (!cache[i]) cache[i] = std::make_unique<MeshData>(Generate(MeshId(i)));
  return *cache[i];
}

std::string_view MeshName(MeshId id) { return size_t(id) < kNames.size() ? kNames[size_t(id)] : "box"; }

// Matches the exact spelling, case included. Unknown names give nullopt rather than the box that
// MeshName falls back to.
std::optional<MeshId> MeshFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return MeshId(i);
  return std::nullopt;
}

}  // namespace engine
