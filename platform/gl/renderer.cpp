/*
 * Draws a frame in two stages: the 3D world goes straight to the bound framebuffer as instanced
 * meshes, while text, sprites and shapes are queued as triangles and drawn together at the end.
 * DrawScene packs the frame's mesh instances into one buffer, and DrawInstances draws slices of
 * it. The UI methods append to uiVertices_ and uiBatches_, and nothing of theirs shows until
 * FlushUi. DrawWorldLabels also builds the uiList_ that DrawCanvases reads, so it must run first
 * when there is a camera. The GL context must be current throughout, and ContextLost must be
 * called before destruction if that context has died.
 */
#include "platform/gl/renderer.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstddef>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/anim/pose.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_burst.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/shaders.h"

namespace platform {

namespace {

// Only `s` is lowered, so `what` must be given in lower case: "walk" finds "WalkFast", while
// "Walk" would match nothing. The cast keeps bytes above 127 from reaching tolower as negative
// values, which is undefined.
bool Contains(std::string_view s, std::string_view what) {
  return std::search(s.begin(), s.end(), what.begin(), what.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != s.end();
}

// The character mesh has no skeleton: its animator's state moves the whole figure a little instead (a bounce
// while walking or running, a slow breath while idle), so that animation states read on screen.
glm::mat4 PoseCharacter(const engine::MeshRenderer& r, const glm::mat4& model) {
  // Without a pose source the mesh is drawn where its transform puts it.
  const engine::IPoseSource* src = r.gameObject().GetComponentInParent<engine::IPoseSource>();
  if (!src) return model;
  const engine::PoseInfo pose = src->Pose();
  const float t = pose.timeInState;
  if (Contains(pose.state, "walk") || Contains(pose.state, "run")) {
    // abs folds the sine into one hop per half period, pi / 9 or about 0.35 s, with the foot of
    // each hop at zero height.
    const float step = std::abs(std::sin(t * 9.0f));  // two steps per 0.7 s of state time
    // The offset multiplies on the right of the model matrix, so it acts in the figure's own space
    // and scales with it.
    glm::mat4 m = glm::translate(model, {0.0f, 0.07f * step, 0.0f});
    // The signed sine leans the figure to one side on one hop and to the other on the next, by up
    // to 0.06 radians (about 3.4 degrees), about its local z axis.
    return glm::rotate(m, 0.06f * std::sin(t * 9.0f), glm::vec3(0, 0, 1));
  }
  if (Contains(pose.state, "idle")) {
    // Only height changes, by 1.5 % either way, with a period of about 2.5 s. Points at local y =
    // 0 stay put.
    return glm::scale(model, {1.0f, 1.0f + 0.015f * std::sin(t * 2.5f), 1.0f});
  }
  return model;
}

// A box is visible unless it lies wholly outside one of the six clip planes of viewProj.
struct Frustum {
  std::array<glm::vec4, 6> planes;
  // GLM indexes by column first, so r0 to r3 gather the rows of the matrix. A clip-space point is
  // inside when -w <= x <= w, and likewise for y and z, which gives one plane from each sum and
  // difference with r3. The normals point inward and are not normalised, as Visible needs only the
  // sign.
  explicit Frustum(const glm::mat4& m) {
    const glm::vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]};
    const glm::vec4 r1{m[0][1], m[1][1], m[2][1], m[3][1]};
    const glm::vec4 r2{m[0][2], m[1][2], m[2][2], m[3][2]};
    const glm::vec4 r3{m[0][3], m[1][3], m[2][3], m[3][3]};
    planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  }
  // Tests the corner farthest along each plane's inward normal; if even that one is outside, the
  // whole box is. For the plane x <= 5, stored as (-1, 0, 0, 5), a box from x = 6 to 8 gives -6 +
  // 5 = -1 and is rejected, while one from 4 to 8 gives 1 and passes. A box outside the frustum
  // but not behind any single plane is still drawn, which costs time but never drops a visible
  // mesh.
  bool Visible(const engine::Bounds& b) const {
    for (const glm::vec4& p : planes) {
      const glm::vec3 n(p);
      const glm::vec3 far{p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y, p.z >= 0 ? b.max.z : b.min.z};
      if (glm::dot(n, far) + p.w < 0.0f) return false;
    }
    return true;
  }
};

// 64 bytes of matrix and two 16-byte vectors make 96. It must stay equal to sizeof(Instance),
// because DrawScene computes its byte offsets from that type.
constexpr GLuint kInstanceStride = sizeof(glm::mat4) + 2 * sizeof(glm::vec4);

// Replaces the buffer's contents from its start and leaves it bound to GL_ARRAY_BUFFER. Capacity
// never shrinks and at least doubles when exceeded: from 1000 bytes, a need of 1200 gives 2000 and
// a need of 5000 gives 5000. `capacity` must belong to this one buffer.
void EnsureBuffer(GLuint buffer, size_t bytes, size_t& capacity, const void* data) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) {
    capacity = std::max(bytes, capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
  } else {
    // Orphan the old storage so that the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
}

}  // namespace

// Builds the programs and the fixed vertex layouts; mesh buffers wait until Mesh is first asked
// for them. The attribute numbers used here and in Mesh have to agree with the inputs of the
// shaders.
Renderer::Renderer(GlApi api) : api_(api) {
  meshProgram_ = BuildProgram(api, "mesh", shaders::kMeshVertex, shaders::kMeshFragment);
  shadowProgram_ = BuildProgram(api, "shadow", shaders::kShadowVertex, shaders::kShadowFragment);
  uiProgram_ = BuildProgram(api, "ui", shaders::kUiVertex, shaders::kUiFragment);
  // A uniform that the linked program does not use yields -1, which the glUniform calls silently
  // ignore.
  meshViewProj_ = glGetUniformLocation(meshProgram_, "uViewProj");
  meshLightDir_ = glGetUniformLocation(meshProgram_, "uLightDir");
  meshLightColor_ = glGetUniformLocation(meshProgram_, "uLightColor");
  meshSky_ = glGetUniformLocation(meshProgram_, "uSkyAmbient");
  meshGround_ = glGetUniformLocation(meshProgram_, "uGroundAmbient");
  shadowViewProj_ = glGetUniformLocation(shadowProgram_, "uViewProj");
  shadowColor_ = glGetUniformLocation(shadowProgram_, "uShadowColor");
  uiScreen_ = glGetUniformLocation(uiProgram_, "uScreen");
  uiAtlas_ = glGetUniformLocation(uiProgram_, "uAtlas");

  glGenBuffers(1, &instanceBuffer_);

  // Shadows: a unit quad (triangle strip) plus per-instance centre/strength and radii.
  glGenVertexArrays(1, &shadowVao_);
  glBindVertexArray(shadowVao_);
  const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glGenBuffers(1, &shadowQuad_);
  // glVertexAttribPointer records the buffer bound at the time of the call. Location 0 therefore
  // keeps reading the quad after shadowInstances_ is bound for locations 1 and 2.
  glBindBuffer(GL_ARRAY_BUFFER, shadowQuad_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &shadowInstances_);
  glBindBuffer(GL_ARRAY_BUFFER, shadowInstances_);
  glEnableVertexAttribArray(1);
  // Each shadow is six floats, 24 bytes: x, y, z and strength first, then the two radii from byte
  // 16. DrawScene must append them in this order.
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  // A divisor of 1 advances the attribute once per shadow, so the four corners share one centre
  // and strength.
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  glVertexAttribDivisor(2, 1);

  // UI: one stream of vertices.
  glGenVertexArrays(1, &uiVao_);
  glBindVertexArray(uiVao_);
  glGenBuffers(1, &uiBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_);
  // One interleaved vertex carries everything a quad needs, including its shape and fill, so
  // shapes of different kinds can share a draw call without uniform changes.
  const GLsizei st = sizeof(UiVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, local)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, shape)));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, fill)));
  glBindVertexArray(0);

  // Shapes sample a white texel so that one program serves shapes and glyphs.
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  const uint8_t white = 255;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &white);
  // The glyph atlas's sampling (text.cpp): a software driver compiles the program once per sampler state it is
  // drawn with, so a different one here would cost a second compile on the first frame. A single texel reads the
  // same under any filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  text_ = std::make_unique<TextAtlas>();
}

// Only marks the GL names as dead. The programs and vertex arrays are made nowhere but in the
// constructor, so drawing on a new context takes a new Renderer.
void Renderer::ContextLost() {
  contextLost_ = true;
  if (text_) text_->ContextLost();
}

Renderer::~Renderer() {
  if (contextLost_) {
    // The names died with their context; deleting them now could hit objects of the next context.
    text_.reset();
    return;
  }
  // From here on, names are deleted in whichever context is current, so it must be the one this
  // renderer was built on.
  text_.reset();
  for (GpuMesh& m : meshes_) {
    // A kind that was never drawn still has zero names here.
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
  }
  GLuint buffers[] = {instanceBuffer_, shadowQuad_, shadowInstances_, uiBuffer_};
  glDeleteBuffers(4, buffers);
  GLuint vaos[] = {shadowVao_, uiVao_};
  glDeleteVertexArrays(2, vaos);
  glDeleteTextures(1, &whiteTexture_);
  glDeleteProgram(meshProgram_);
  glDeleteProgram(shadowProgram_);
  glDeleteProgram(uiProgram_);
}

// Uploads a mesh the first time it is drawn and returns the kept copy afterwards. A nonzero vao
// marks it as uploaded, so later changes to the engine's mesh data would not reach the GPU.
Renderer::GpuMesh& Renderer::Mesh(engine::MeshId id) {
  GpuMesh& g = meshes_[size_t(id)];
  if (g.vao) return g;
  const engine::MeshData& m = engine::GetMesh(id);
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(engine::MeshVertex)), m.vertices.data(),
               GL_STATIC_DRAW);
  const GLsizei st = sizeof(engine::MeshVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(engine::MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(engine::MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(engine::MeshVertex, color)));
  glGenBuffers(1, &g.ibo);
  // The index buffer binding is part of the vertex array's state, so it has to be made while g.vao
  // is bound. DrawInstances then gets the indices by binding the vertex array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
               GL_STATIC_DRAW);
  g.indexCount = GLsizei(m.indices.size());
  // Locations 3 to 6 hold the four columns of the model matrix, 7 the colour and 8 the emission.
  // They are only enabled here; DrawInstances sets their pointers before each draw.
  for (GLuint a = 3; a <= 8; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  return g;
}

// Draws `count` instances that already lie in instanceBuffer_ from `byteOffset` on. A group that
// begins at instance 5 has offset 480, and its third matrix column is read from 480 + 32 = 512. A
// count of zero returns before Mesh, so kinds that are not in view are not uploaded.
void Renderer::DrawInstances(engine::MeshId id, const Instance* /*data*/, size_t count, size_t byteOffset) {
  if (count == 0) return;
  GpuMesh& g = Mesh(id);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // GLES 3.0 has no base instance: point the instance attributes at this group's slice instead.
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                          reinterpret_cast<void*>(byteOffset + c * sizeof(glm::vec4)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                        reinterpret_cast<void*>(byteOffset + offsetof(Instance, color)));
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                        reinterpret_cast<void*>(byteOffset + offsetof(Instance, emissive)));
  glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(count));
  ++stats_.drawCalls;
  stats_.instances += int(count);
  // Three indices make a triangle: 10 instances of a 36-index mesh add 120.
  stats_.triangles += int(count) * g.indexCount / 3;
}

// With no main camera the scene and the world labels are left out, but the canvases are still
// drawn over a default sky colour.
void Renderer::Render(const engine::World& world, glm::ivec2 size) {
  stats_ = {};
  // A minimised window can report a zero size, and the aspect ratio divides by the height.
  size = glm::max(size, glm::ivec2(1));
  glViewport(0, 0, size.x, size.y);
  const engine::Camera* cam = engine::Camera::Main(world);
  const glm::vec4 clear = cam ? cam->clearColor : glm::vec4(0.53f, 0.75f, 0.92f, 1.0f);
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  // glClear obeys the depth mask, so with writes off the last frame's depth would survive and hide
  // new geometry.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (cam) DrawScene(world, *cam, size);
  DrawWorldLabels(world, cam, size);
  DrawCanvases(world, size);
  // The queued quads have to be drawn before the atlas is told that the frame is over.
  FlushUi(size);
  glBindVertexArray(0);
  if (text_) text_->EndFrame();
}

// Collects, culls and sorts the meshes, uploads all instances at once, then draws opaque meshes,
// blob shadows, transparent meshes and confetti in that order. The blended passes need the opaque
// colours and depth to be there already.
void Renderer::DrawScene(const engine::World& world, const engine::Camera& cam, glm::ivec2 size) {
  const float aspect = float(size.x) / float(size.y);
  // The projection divides by the tangent of half the angle, which is zero at 0 degrees and
  // unbounded at 180, hence the clamp. The _NO variant maps depth to -1..1, the range that GL
  // clips to and that Frustum's near plane assumes.
  const glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 170.0f)), aspect,
                                               cam.nearClip, cam.farClip);
  const glm::mat4 view = cam.ViewMatrix();
  const glm::mat4 viewProj = proj * view;
  const Frustum frustum(viewProj);

  renderers_.clear();
  engine::MeshRenderer::Collect(world, renderers_);

  // Opaque meshes grouped by kind (one instanced draw each); transparent ones sorted far to near.
  constexpr size_t kKinds = size_t(engine::MeshId::Count);
  // Counts visible opaque meshes by kind, so that each can be placed in its group later without a
  // sort.
  std::array<size_t, kKinds> counts{};
  struct Item {
    const engine::MeshRenderer* r;
    glm::mat4 model;
    float depth;
  };
  // Static so that their storage is reused from frame to frame. The raw pointers in them are valid
  // only for the frame that collected them, which is why both are cleared before use.
  static thread_local std::vector<Item> opaque, transparent;
  opaque.clear();
  transparent.clear();
  std::vector<float>& shadows = shadows_;
  shadows.clear();
  for (const engine::MeshRenderer* r : renderers_) {
    // The posed matrix serves bounds, shadow and drawing alike, so a bouncing figure is culled and
    // shaded where it is drawn.
    const glm::mat4 model = r->mesh == engine::MeshId::Character ? PoseCharacter(*r, r->transform().localToWorldMatrix())
                                                                 : r->transform().localToWorldMatrix();
    const engine::Bounds wb = r->localBounds().Transformed(model);
    // Shadows come before the frustum test because a caster just out of view can still have its
    // shadow in view.
    if (r->castsBlobShadow) {
      const float height = wb.min.y - lighting_.groundHeight;
      // Full strength on or below the ground, fading with height: a fade height of 2 and a box
      // bottom 0.5 up give 0.75. The floor of 1e-3 avoids division by zero.
      const float fade = std::clamp(1.0f - height / std::max(lighting_.shadowFadeHeight, 1e-3f), 0.0f, 1.0f);
      if (fade > 0.0f) {
        const glm::vec3 c = wb.center();
        const glm::vec3 s = wb.size();
        // The shadow is lifted by 0.02 to keep it off the ground plane. Its radius is 0.62 of the
        // full width, so it shows a little beyond the box: a width of 1 gives 0.62 against a half
        // width of 0.5. Very thin objects still get 0.12.
        shadows.insert(shadows.end(), {c.x, lighting_.groundHeight + 0.02f, c.z, lighting_.shadowStrength * fade,
                                       std::max(s.x * 0.62f, 0.12f), std::max(s.z * 0.62f, 0.12f)});
      }
    }
    if (!frustum.Visible(wb)) {
      ++stats_.culled;
      continue;
    }
    // In the left-handed view space z grows away from the camera, so a larger depth is farther.
    const float depth = (view * glm::vec4(wb.center(), 1.0f)).z;
    if (r->material.transparent) {
      transparent.push_back({r, model, depth});
    } else {
      opaque.push_back({r, model, depth});
      ++counts[size_t(r->mesh)];
    }
  }

  // Lay the opaque instances out kind by kind in one buffer.
  groups_.assign(kKinds, {0, 0});
  // Running sums turn the counts into start positions: counts of 3, 0 and 2 give starts 0, 3 and
  // 3, and `at` ends as 5, the index of the first transparent instance.
  size_t at = 0;
  for (size_t k = 0; k < kKinds; ++k) {
    groups_[k] = {at, 0};
    at += counts[k];
  }
  instances_.resize(at + transparent.size());
  for (const Item& it : opaque) {
    auto& g = groups_[size_t(it.r->mesh)];
    const engine::Material& m = it.r->material;
    // `second` is the next free place in the group while filling and the group's size once the
    // loop ends, which is how the draw loop reads it. Opaque materials get alpha 1 whatever their
    // colour says.
    instances_[g.first + g.second++] = {it.model, glm::vec4(glm::vec3(m.color), 1.0f), glm::vec4(m.emissive, 0.0f)};
  }
  std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
  for (size_t i = 0; i < transparent.size(); ++i) {
    const engine::Material& m = transparent[i].r->material;
    instances_[at + i] = {transparent[i].model, m.color, glm::vec4(m.emissive, 0.0f)};
  }
  // Confetti: thin two-sided quads (the plane mesh), fading over the last 0.3 s of their life.
  const size_t confettiFirst = instances_.size();
  bursts_.clear();
  engine::ParticleBurst::Collect(world, bursts_);
  for (const engine::ParticleBurst* b : bursts_) {
    for (const auto& p : b->particles()) {
      // With a lifetime of 2 and an age of 1.85, 0.15 / 0.3 leaves half the particle's own alpha;
      // until 0.3 s before the end it is unfaded.
      const float alpha = std::clamp((p.lifetime - p.age) / 0.3f, 0.0f, 1.0f) * p.color.a;
      glm::mat4 m = glm::translate(glm::mat4(1.0f), p.position) * glm::mat4_cast(p.rotation);
      // The plane mesh is flat in y, so the burst's second dimension stretches z.
      m = glm::scale(m, glm::vec3(b->size.x, 1.0f, b->size.y));
      instances_.push_back({m, glm::vec4(glm::vec3(p.color), alpha), glm::vec4(glm::vec3(p.color) * 0.25f, 0.0f)});
    }
  }

  const size_t bytes = instances_.size() * sizeof(Instance);
  // One upload serves every mesh pass below, so all instances must be in place by now and none may
  // be moved afterwards.
  if (bytes > 0) EnsureBuffer(instanceBuffer_, bytes, instanceCapacity_, instances_.data());

  glUseProgram(meshProgram_);
  glUniformMatrix4fv(meshViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  // toLight must not be a zero vector, as normalising one gives NaN. Uniforms stay with their
  // program, so the later mesh passes need not set these again.
  glUniform3fv(meshLightDir_, 1, glm::value_ptr(glm::normalize(lighting_.toLight)));
  glUniform3fv(meshLightColor_, 1, glm::value_ptr(lighting_.lightColor));
  glUniform3fv(meshSky_, 1, glm::value_ptr(lighting_.skyAmbient));
  glUniform3fv(meshGround_, 1, glm::value_ptr(lighting_.groundAmbient));

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Meshes wind with cross(b - a, c - a) outward; in the left-handed frame that is clockwise on screen.
  glFrontFace(GL_CW);
  // Kinds without a visible instance have a count of zero, which DrawInstances skips.
  for (size_t k = 0; k < kKinds; ++k)
    DrawInstances(engine::MeshId(k), nullptr, groups_[k].second, groups_[k].first * sizeof(Instance));

  // Blob shadows on the ground, over the opaque scene.
  if (!shadows.empty()) {
    glUseProgram(shadowProgram_);
    glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(shadowColor_, 1, glm::value_ptr(lighting_.shadowColor));
    glBindVertexArray(shadowVao_);
    glBindBuffer(GL_ARRAY_BUFFER, shadowInstances_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(shadows.size() * sizeof(float)), shadows.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    // Colour blends by source alpha, while the ZERO, ONE pair leaves the alpha already in the
    // framebuffer unchanged.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // Without depth writes overlapping shadows blend instead of hiding one another; the depth test
    // stays on, so objects in front still cover them.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative offsets pull the quads toward the viewer in depth, so that they win against a
    // ground surface almost in the same plane.
    glPolygonOffset(-1.0f, -4.0f);
    glDisable(GL_CULL_FACE);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(shadows.size() / 6));
    ++stats_.drawCalls;
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // Transparent meshes, far to near, runs of one kind drawn together; then confetti.
  glUseProgram(meshProgram_);
  // Blending and depth writes are set again because the shadow block is skipped when nothing casts
  // a shadow; culling is turned back on because that block turns it off.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  // Only neighbours in the sorted order are merged: kinds A, A, B, A make three draws of 2, 1 and
  // 1. Joining the last A to the first two would break the far-to-near order.
  for (size_t i = 0; i < transparent.size();) {
    size_t j = i + 1;
    while (j < transparent.size() && transparent[j].r->mesh == transparent[i].r->mesh) ++j;
    DrawInstances(transparent[i].r->mesh, nullptr, j - i, (at + i) * sizeof(Instance));
    i = j;
  }
  // Confetti is neither culled nor sorted. It is tested against opaque depth but drawn over all
  // transparent meshes, with face culling off so that a tumbling piece shows from both sides.
  if (instances_.size() > confettiFirst) {
    glDisable(GL_CULL_FACE);
    DrawInstances(engine::MeshId::Plane, nullptr, instances_.size() - confettiFirst, confettiFirst * sizeof(Instance));
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(0);
}

namespace {
// Line height to the atlas's pixel size: DejaVu Sans spaces its lines at about 1.164 em.
constexpr float kLineToEm = 1.0f / 1.164f;

// Alignments are numbered row by row from the top left: 5 is column 2 of row 1, so right and
// middle.
void AlignmentOf(int a, TextAlignH& h, TextAlignV& v) {
  const int col = a % 3, row = a / 3;
  h = col == 0 ? TextAlignH::Left : col == 1 ? TextAlignH::Center : TextAlignH::Right;
  v = row == 0 ? TextAlignV::Top : row == 1 ? TextAlignV::Middle : TextAlignV::Bottom;
}

// `c` and `s` are the cosine and sine of the angle, worked out once per text by the caller. UI y
// points up, so a positive angle turns counter-clockwise: 90 degrees about the origin takes (1, 0)
// to (0, 1).
glm::vec2 Rotate(glm::vec2 p, glm::vec2 about, float c, float s) {
  const glm::vec2 d = p - about;
  return about + glm::vec2(d.x * c - d.y * s, d.x * s + d.y * c);
}

// Procedural sprites: the game has no image files, so sprite names pick a shape. Unknown names draw the plain
// (rounded) rectangle, like an empty sprite.
bool IsRoundSprite(std::string_view name) {
  return name.find("circle") != std::string_view::npos || name.find("Circle") != std::string_view::npos ||
         name.find("knob") != std::string_view::npos || name.find("Knob") != std::string_view::npos ||
         name.find("joystick") != std::string_view::npos || name.find("Joystick") != std::string_view::npos ||
         name.find("coin") != std::string_view::npos || name.find("round") != std::string_view::npos;
}
}  // namespace

// Lays the text out in the rectangle, then queues one quad per glyph, turned about `pivot`. The
// size is given as a line height and converted to the atlas's pixel size: 20 becomes about 17.2.
void Renderer::DrawUiText(std::string_view text, float lineHeight, const glm::vec4& color, glm::vec2 rectMin,
                          glm::vec2 rectMax, int alignment, float rotationDeg, glm::vec2 pivot, bool wrap,
                          bool shadow) {
  if (text.empty() || color.a <= 0.0f || lineHeight < 1.0f) return;
  TextAlignH h;
  TextAlignV v;
  AlignmentOf(alignment, h, v);
  const TextLayout& l = text_->LayoutKept(text, lineHeight * kLineToEm, false, rectMin, rectMax, h, v, wrap);
  const float rad = glm::radians(rotationDeg);
  const float c = std::cos(rad), s = std::sin(rad);
  // Down and to the right by 5 % of the line height, but at least a pixel: 2 pixels at a height of
  // 40, 1 at 20 and below. It is added before the rotation, so the shadow's direction turns with
  // the text.
  const glm::vec2 off = glm::vec2(1.0f, -1.0f) * std::max(1.0f, lineHeight * 0.05f);
  // All shadow glyphs are queued before the first coloured one, so no letter's shadow falls on its
  // neighbour.
  for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
    const glm::vec4 col = pass == 0 ? glm::vec4(0.0f, 0.0f, 0.0f, color.a * 0.35f) : color;
    const glm::vec2 d = pass == 0 ? off : glm::vec2(0.0f);
    for (const GlyphQuad& q : l.quads) {
      const glm::vec2 half = (q.max - q.min) * 0.5f;
      const glm::vec2 mn = q.min + d, mx = q.max + d;
      glm::vec2 corners[4] = {{mn.x, mn.y}, {mx.x, mn.y}, {mx.x, mx.y}, {mn.x, mx.y}};
      if (rotationDeg != 0.0f)
        for (auto& p : corners) p = Rotate(p, pivot, c, s);
      // `local` stays unrotated, measured from the glyph's centre, whatever happens to the
      // corners. In `shape`, w tells the kinds of quad apart: 1 for glyphs, 2 for ellipses and 0
      // for rectangles.
      const glm::vec2 local[4] = {-half, {half.x, -half.y}, half, {-half.x, half.y}};
      PushCorners(l.texture, corners, local, q.uvMin, q.uvMax, col, {half, 0.0f, 1.0f}, glm::vec4(0.0f));
    }
  }
}

void Renderer::DrawWorldLabels(const engine::World& world, const engine::Camera* cam, glm::ivec2 size) {
  if (!cam) return;
  uiList_.Clear();
  engine::UI::BuildDrawList(world, uiList_);
  // The UI lays out for Camera::ScreenSize(); a target of another size (a screenshot) scales it.
  const glm::vec2 k = glm::vec2(size) / glm::vec2(engine::Camera::ScreenSize());
  for (const engine::UIWorldLabelItem& w : uiList_.worldLabels) {
    // A point at or behind the camera plane has no meaningful place on screen.
    if (w.screen.z <= 0.0f) continue;
    glm::vec2 p = glm::vec2(w.screen) * k;
    // Fonts scale by height alone, so a target of another aspect ratio does not stretch the
    // letters.
    const float px = w.fontPixels * k.y;
    const engine::Rect safe = engine::Canvas::SafeArea();
    if (w.keepOnScreen && px >= 1.0f && engine::Rect{safe.min * k, safe.max * k}.Contains(p)) {
      // The block as it would be laid out on its point, moved into the safe area less half a line of air. Only
      // while the point itself is on screen: a text whose point is off screen would float at the edge, away from
      // what it names (the edge arrow shows the way there).
      TextAlignH h;
      TextAlignV v;
      AlignmentOf(int(w.alignment), h, v);
      // The rectangle is the single point p, so the alignment decides on which side of it the
      // block lies. DrawUiText repeats this layout after p has moved.
      const TextLayout& l = text_->LayoutKept(w.text, px * kLineToEm, false, p, p, h, v, false);
      if (!l.quads.empty()) {
        // The bounds grow from the first glyph, which is why an empty layout, such as one of
        // blanks, must be ruled out first.
        engine::Rect block{l.quads.front().min, l.quads.front().max};
        for (const GlyphQuad& q : l.quads) {
          block.min = glm::min(block.min, q.min);
          block.max = glm::max(block.max, q.max);
        }
        const glm::vec2 air(px * 0.5f);
        p += engine::ShiftInside(block, {safe.min * k + air, safe.max * k - air});
      }
    }
    DrawUiText(w.text, px, w.color, p, p, int(w.alignment), 0.0f, p, false, true);
  }
}

// Queues the items in list order, and later ones cover earlier ones, since the UI is drawn without
// a depth test.
void Renderer::DrawCanvases(const engine::World& world, glm::ivec2 size) {
  // The draw list was built by DrawWorldLabels when there is a camera; build it here otherwise.
  if (!engine::Camera::Main(world)) {
    uiList_.Clear();
    engine::UI::BuildDrawList(world, uiList_);
  }
  const glm::vec2 k = glm::vec2(size) / glm::vec2(engine::Camera::ScreenSize());
  for (const engine::UIDrawItem& it : uiList_.items) {
    glm::vec2 corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = it.corners[i] * k;
    const glm::vec2 rmin = it.rect.min * k, rmax = it.rect.max * k;
    // Images are placed by their corners but measured by their rectangle, so rounding and fill are
    // worked out in the item's own unrotated frame.
    const glm::vec2 half = (rmax - rmin) * 0.5f;
    if (it.kind == engine::UIDrawKind::Image) {
      if (it.color.a <= 0.0f || half.x <= 0.0f || half.y <= 0.0f) continue;
      const bool round = IsRoundSprite(it.sprite);
      // 0 draws the whole shape, 1 fills horizontally, 2 vertically, and 3 stands for the
      // remaining fill methods.
      int method = 0;
      if (it.imageType == engine::ImageType::Filled) {
        if (it.fillAmount <= 0.0f) continue;
        method = it.fillMethod == engine::FillMethod::Horizontal ? 1
                 : it.fillMethod == engine::FillMethod::Vertical ? 2 : 3;
      }
      const glm::vec4 shape{half, it.cornerRadius * k.y, round ? 2.0f : 0.0f};
      const glm::vec4 fill{float(method), std::clamp(it.fillAmount, 0.0f, 1.0f), float(it.fillOrigin),
                           it.fillClockwise ? 1.0f : 0.0f};
      const glm::vec2 local[4] = {-half, {half.x, -half.y}, half, {-half.x, half.y}};
      PushCorners(whiteTexture_, corners, local, {0, 0}, {1, 1}, it.color, shape, fill);
    } else {
      // The middle of the diagonal is the item's centre however it is rotated, so text turns in
      // place.
      const glm::vec2 centre = (corners[0] + corners[2]) * 0.5f;
      DrawUiText(it.text, it.fontSize * k.y, it.color, rmin, rmax, int(it.alignment), it.rotation, centre, true,
                 false);
    }
  }
}

// Corners run from the minimum corner along x first: bottom left, bottom right, top right, top
// left. `local` must follow the same order.
void Renderer::PushCorners(GLuint texture, const glm::vec2 corners[4], const glm::vec2 local[4],
                           const glm::vec2& uvMin, const glm::vec2& uvMax, const glm::vec4& color,
                           const glm::vec4& shape, const glm::vec4& fill) {
  // A new batch starts only when the texture changes, which keeps the drawing order: two shapes, a
  // glyph run and another shape make three batches.
  if (uiBatches_.empty() || uiBatches_.back().texture != texture)
    uiBatches_.push_back({texture, uiVertices_.size(), 0});
  // The glyph atlas stores rows top-down, so the top edge takes uvMin.y.
  const glm::vec2 uv[4] = {{uvMin.x, uvMax.y}, {uvMax.x, uvMax.y}, {uvMax.x, uvMin.y}, {uvMin.x, uvMin.y}};
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal. There is no index buffer, so each quad
  // adds six vertices, and the batch counts vertices, not quads.
  for (int i : {0, 1, 2, 0, 2, 3}) uiVertices_.push_back({corners[i], uv[i], color, local[i], shape, fill});
  uiBatches_.back().count += 6;
  ++stats_.uiQuads;
}

void Renderer::PushQuad(GLuint texture, const glm::vec2& min, const glm::vec2& max, const glm::vec2& uvMin,
                        const glm::vec2& uvMax, const glm::vec4& color, const glm::vec4& shape,
                        const glm::vec4& fill) {
  const glm::vec2 c = (min + max) * 0.5f;
  const glm::vec2 corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
  const glm::vec2 local[4] = {corners[0] - c, corners[1] - c, corners[2] - c, corners[3] - c};
  PushCorners(texture, corners, local, uvMin, uvMax, color, shape, fill);
}

void Renderer::DrawShape(const UiShape& s) {
  const glm::vec2 half = (s.max - s.min) * 0.5f;
  if (half.x <= 0 || half.y <= 0 || s.color.a <= 0.0f) return;
  // Half a pixel of margin on every side for the anti-aliased edge.
  const glm::vec2 pad(0.5f);
  const glm::vec4 shape{half.x, half.y, std::max(s.cornerRadius, 0.0f), s.ellipse ? 2.0f : 0.0f};
  const glm::vec4 fill{float(s.fillMethod), std::clamp(s.fillAmount, 0.0f, 1.0f), float(s.fillOrigin),
                       s.fillClockwise ? 1.0f : 0.0f};
  // Method 0 ignores the amount, so an unfilled shape with an amount of zero is still drawn.
  if (s.fillMethod != 0 && s.fillAmount <= 0.0f) return;
  // The quad is grown by the pad but `local` stays relative to the unpadded shape.
  const glm::vec2 mn = s.min - pad, mx = s.max + pad;
  // A 10x10 shape gets an 11x11 quad: `local` reaches 5.5 while `shape` says 5, which leaves the
  // shader room to fade the edge out.
  PushQuad(whiteTexture_, mn, mx, {0, 0}, {1, 1}, s.color, shape, fill);
}

// Unlike DrawUiText, this takes the atlas's pixel size directly, without the line height
// conversion, and adds no shadow or rotation.
void Renderer::DrawText(std::string_view utf8, float pixelSize, glm::vec4 color, glm::vec2 rectMin,
                        glm::vec2 rectMax, TextAlignH h, TextAlignV v, bool bold, bool wrap) {
  if (color.a <= 0.0f || utf8.empty()) return;
  const TextLayout& l = text_->LayoutKept(utf8, pixelSize, bold, rectMin, rectMax, h, v, wrap);
  for (const GlyphQuad& q : l.quads)
    PushQuad(l.texture, q.min, q.max, q.uvMin, q.uvMax, color, {(q.max - q.min) * 0.5f, 0.0f, 1.0f},
             glm::vec4(0.0f));
}

// Uploads and draws what is queued, batch by batch, then empties the queue. `size` sets both the
// viewport and the shader's screen size, so UI coordinates are pixels of the target. With nothing
// queued it returns without touching GL state.
void Renderer::FlushUi(glm::ivec2 size) {
  if (uiVertices_.empty()) return;
  glViewport(0, 0, size.x, size.y);
  glUseProgram(uiProgram_);
  glUniform2f(uiScreen_, float(size.x), float(size.y));
  // The sampler reads texture unit 0, the unit made active next, so the binds in the batch loop
  // reach it.
  glUniform1i(uiAtlas_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVertices_.size() * sizeof(UiVertex)), uiVertices_.data(),
               GL_STREAM_DRAW);
  // Overlap is settled by queue order alone, and quads may wind either way.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  for (const UiBatch& b : uiBatches_) {
    glBindTexture(GL_TEXTURE_2D, b.texture);
    glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
    ++stats_.drawCalls;
  }
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
  // Both are cleared together, since each batch's `first` is an index into the vertices. Their
  // storage is kept for the next frame.
  uiVertices_.clear();
  uiBatches_.clear();
}

}  // namespace platform
