#pragma once
// An axis-aligned box in some frame (world or local). An empty box (the default) has min > max and grows from
// the first point it encapsulates; the game reads renderer sizes through these to stack and space objects.
#include <glm/glm.hpp>

#include <limits>

namespace engine {

struct Bounds {
  glm::vec3 min{std::numeric_limits<float>::max()};
  glm::vec3 max{-std::numeric_limits<float>::max()};

  Bounds() = default;
  Bounds(const glm::vec3& lo, const glm::vec3& hi) : min(lo), max(hi) {}
  static Bounds FromCenterSize(const glm::vec3& center, const glm::vec3& size) {
    return {center - size * 0.5f, center + size * 0.5f};
  }

  bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  glm::vec3 center() const { return empty() ? glm::vec3(0.0f) : (min + max) * 0.5f; }
  glm::vec3 size() const { return empty() ? glm::vec3(0.0f) : max - min; }
  glm::vec3 extents() const { return size() * 0.5f; }

  void Encapsulate(const glm::vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
  void Encapsulate(const Bounds& b) {
    if (b.empty()) return;
    Encapsulate(b.min);
    Encapsulate(b.max);
  }
  bool Contains(const glm::vec3& p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
  }
  // The world box of this local box under an affine matrix (the box of its eight transformed corners).
  Bounds Transformed(const glm::mat4& m) const {
    if (empty()) return {};
    // Arvo's method: each output axis is the centre moved plus the absolute-valued matrix applied to the extents.
    const glm::vec3 c = glm::vec3(m * glm::vec4(center(), 1.0f));
    const glm::vec3 e = extents();
    glm::vec3 r(0.0f);
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) r[row] += std::abs(m[col][row]) * e[col];
    return {c - r, c + r};
  }
};

}  // namespace engine
