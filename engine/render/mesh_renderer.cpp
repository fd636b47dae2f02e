/*
 * Keeps a list of enabled mesh renderers per world and measures their world boxes. OnEnable adds a
 * renderer to the list, OnDisable and the destructor remove it through Unlist, and Collect reads
 * the list for drawing.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

// The enabled renderers of one world (its per-world state); each renderer knows its slot so that removal is O(1).
struct MeshRenderer::Listed {
  std::vector<MeshRenderer*> renderers;
};

MeshRenderer::~MeshRenderer() { Unlist(); }

void MeshRenderer::OnEnable() {
  if (list_) return;
  list_ = &world().Local<Listed>();
  listIndex_ = list_->renderers.size();
  list_->renderers.push_back(this);
}

void MeshRenderer::OnDisable() { Unlist(); }

void MeshRenderer::Unlist() {
  if (!list_) return;
  auto& list = list_->renderers;
  // Order matters for transparent meshes only, which the renderer sorts anyway: swap-remove.
  list[listIndex_] = list.back();
  // The moved renderer must learn its new slot, or its own removal would hit the wrong entry. If
  // this renderer is the last, it only rewrites itself.
  list[listIndex_]->listIndex_ = listIndex_;
  list.pop_back();
  list_ = nullptr;
  listIndex_ = SIZE_MAX;
}

void MeshRenderer::Collect(const World& world, std::vector<MeshRenderer*>& out) {
  const Listed* listed = world.FindLocal<Listed>();
  if (!listed) return;
  for (MeshRenderer* r : listed->renderers)
    if (!r->gameObject().destroyRequested()) out.push_back(r);
}

Bounds MeshRenderer::bounds() const {
  if (!enabled() || !gameObject().activeInHierarchy()) return {};
  return localBounds().Transformed(transform().localToWorldMatrix());
}

namespace {
// Grows out by each renderer's box, then recurses into the children. Without includeInactive an
// inactive object ends its whole branch.
void Measure(const SceneObject& o, bool includeInactive, Bounds& out) {
  if (!includeInactive && !o.activeInHierarchy()) return;
  std::vector<MeshRenderer*> rs;
  o.GetComponents(rs);
  for (MeshRenderer* r : rs)
    if (includeInactive || r->enabled()) out.Encapsulate(r->localBounds().Transformed(o.transform().localToWorldMatrix()));
  for (Transform* ch : o.transform().children()) Measure(ch->gameObject(), includeInactive, out);
}
}  // namespace

Bounds MeasureRendererBounds(const SceneObject& root, bool includeInactive) {
  Bounds b;
  Measure(root, includeInactive, b);
  return b;
}

}  // namespace engine
