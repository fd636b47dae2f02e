#pragma once
// The GL renderer: draws a World as its main camera sees it (meshes instanced by kind, blob shadows, confetti),
// then world labels and the screen UI, into whatever framebuffer is bound. Needs a current context of the API
// it was made for (GlWindow).
#include "platform/gl/gl_api.h"
#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/render/mesh_library.h"
#include "engine/ui/ui.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/text.h"

namespace engine {
class World;
class Camera;
class MeshRenderer;
class ParticleBurst;
}  // namespace engine

namespace platform {

struct RenderStats {
  int drawCalls = 0;   // glDraw* calls of the last frame
  int instances = 0;   // meshes drawn (after culling)
  int culled = 0;      // meshes outside the view
  int triangles = 0;
  int uiQuads = 0;
};

// The look: a warm sun from above and in front, a soft sky/ground ambient, bluish shadows.
struct Lighting {
  glm::vec3 toLight = glm::normalize(glm::vec3(0.35f, 1.0f, 0.55f));  // unit, world, toward the light
  glm::vec3 lightColor{0.72f, 0.64f, 0.52f};                          // 0..1, added per unit of n.l
  glm::vec3 skyAmbient{0.44f, 0.47f, 0.56f};                          // 0..1, for normals facing up
  glm::vec3 groundAmbient{0.34f, 0.30f, 0.30f};                       // 0..1, for normals facing down
  glm::vec3 shadowColor{0.10f, 0.10f, 0.20f};
  float shadowStrength = 0.45f;   // 0..1, opacity at the shadow's middle
  float groundHeight = 0.0f;      // world y where blob shadows lie
  float shadowFadeHeight = 3.0f;  // world units above the ground at which a shadow has faded out
};

// One 2D shape in screen pixels (origin bottom-left, y up).
struct UiShape {
  glm::vec2 min{0.0f}, max{0.0f};
  glm::vec4 color{1.0f};
  float cornerRadius = 0.0f;  // pixels
  bool ellipse = false;
  int fillMethod = 0;         // 0 none, 1 horizontal, 2 vertical, 3 radial 360
  float fillAmount = 1.0f;    // 0..1
  int fillOrigin = 0;         // see shaders.cpp
  bool fillClockwise = true;
};

class Renderer {
 public:
  // Throws std::runtime_error when a shader does not build or the fonts cannot be opened.
  explicit Renderer(GlApi api);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The GL context this renderer was made on is lost (a phone dropped it in the background): its objects are
  // gone with it. The renderer then deletes nothing when it goes, and must not draw again; the owner makes a new
  // renderer on the new context, which uploads meshes, shaders and glyphs afresh as they are used.
  void ContextLost();

  // One frame of `world` (its main camera; without one, only the clear colour and the UI) into the bound
  // framebuffer of `size` pixels.
  void Render(const engine::World& world, glm::ivec2 size);
  const RenderStats& stats() const { return stats_; }
  Lighting& lighting() { return lighting_; }
  TextAtlas& text() { return *text_; }
  GlApi api() const { return api_; }

  // Queued 2D drawing (screen pixels), drawn in order at the end of the frame after the built-in UI pass (or at
  // once by FlushUi, e.g. for tests and overlays).
  void DrawShape(const UiShape& s);
  void DrawText(std::string_view utf8, float pixelSize, glm::vec4 color, glm::vec2 rectMin, glm::vec2 rectMax,
                TextAlignH h = TextAlignH::Center, TextAlignV v = TextAlignV::Middle, bool bold = false,
                bool wrap = false);
  void FlushUi(glm::ivec2 size);

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
  };
  struct Instance {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 emissive;
  };
  struct UiVertex {
    glm::vec2 position, uv;
    glm::vec4 color;
    glm::vec2 local;
    glm::vec4 shape, fill;
  };
  struct UiBatch {
    GLuint texture;
    size_t first, count;  // vertices
  };

  GpuMesh& Mesh(engine::MeshId id);
  void DrawScene(const engine::World& world, const engine::Camera& cam, glm::ivec2 size);
  void DrawInstances(engine::MeshId id, const Instance* data, size_t count, size_t byteOffset);
  void DrawWorldLabels(const engine::World& world, const engine::Camera* cam, glm::ivec2 size);
  void DrawCanvases(const engine::World& world, glm::ivec2 size);
  void PushQuad(GLuint texture, const glm::vec2& min, const glm::vec2& max, const glm::vec2& uvMin,
                const glm::vec2& uvMax, const glm::vec4& color, const glm::vec4& shape, const glm::vec4& fill);
  // A quad given by its screen corners (bottom-left, bottom-right, top-right, top-left) and the matching points
  // of the unrotated shape relative to its centre.
  void PushCorners(GLuint texture, const glm::vec2 corners[4], const glm::vec2 local[4], const glm::vec2& uvMin,
                   const glm::vec2& uvMax, const glm::vec4& color, const glm::vec4& shape, const glm::vec4& fill);
  void DrawUiText(std::string_view text, float lineHeight, const glm::vec4& color, glm::vec2 rectMin,
                  glm::vec2 rectMax, int alignment, float rotationDeg, glm::vec2 pivot, bool wrap, bool shadow);

  GlApi api_;
  bool contextLost_ = false;
  Lighting lighting_;
  RenderStats stats_;
  std::unique_ptr<TextAtlas> text_;
  GLuint meshProgram_ = 0, shadowProgram_ = 0, uiProgram_ = 0;
  GLint meshViewProj_ = -1, meshLightDir_ = -1, meshLightColor_ = -1, meshSky_ = -1, meshGround_ = -1;
  GLint shadowViewProj_ = -1, shadowColor_ = -1, uiScreen_ = -1, uiAtlas_ = -1;
  std::array<GpuMesh, size_t(engine::MeshId::Count)> meshes_{};
  GLuint instanceBuffer_ = 0;
  size_t instanceCapacity_ = 0;  // bytes
  GLuint shadowVao_ = 0, shadowQuad_ = 0, shadowInstances_ = 0;
  GLuint uiVao_ = 0, uiBuffer_ = 0, whiteTexture_ = 0;
  std::vector<UiVertex> uiVertices_;
  std::vector<UiBatch> uiBatches_;
  // Scratch kept between frames so that a frame allocates nothing once warmed up.
  std::vector<engine::MeshRenderer*> renderers_;
  std::vector<const engine::ParticleBurst*> bursts_;
  std::vector<float> shadows_;  // 6 floats per blob shadow: centre xyz, strength, radius x, radius z
  std::vector<Instance> instances_;
  std::vector<std::pair<size_t, size_t>> groups_;  // per mesh: first instance, count
  engine::UIDrawList uiList_;
};

}  // namespace platform
