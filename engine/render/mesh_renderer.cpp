#include "engine/render/mesh_renderer.h"

#include "engine/scene/scene_object.h"

namespace engine {

namespace {
// Enabled renderers of every world; each entry knows its slot so that removal is O(1).
std::vector<MeshRenderer*>& Listed() {
  static std::vector<MeshRenderer*> list;
  return list;
}
}  // namespace

MeshRenderer::~MeshRenderer() { Unlist(); }

void MeshRenderer::OnEnable() {
  if (listIndex_ != SIZE_MAX) return;
  listIndex_ = Listed().size();
  Listed().push_back(this);
}

void MeshRenderer::OnDisable() { Unlist(); }

void MeshRenderer::Unlist() {
  if (listIndex_ == SIZE_MAX) return;
  auto& list = Listed();
  // Order matters for transparent meshes only, which the renderer sorts anyway: swap-remove.
  list[listIndex_] = list.back();
  list[listIndex_]->listIndex_ = listIndex_;
  list.pop_back();
  listIndex_ = SIZE_MAX;
}

void MeshRenderer::Collect(const World& world, std::vector<MeshRenderer*>& out) {
  for (MeshRenderer* r : Listed())
    if (&r->world() == &world && !r->gameObject().destroyRequested()) out.push_back(r);
}

Bounds MeshRenderer::bounds() const {
  if (!enabled() || !gameObject().activeInHierarchy()) return {};
  return localBounds().Transformed(transform().localToWorldMatrix());
}

namespace {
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
