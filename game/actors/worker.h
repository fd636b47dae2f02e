#pragma once
// A hired worker. For now only its component exists, so that its template can be made; the restocking behaviour
// is added with the workers.
#include "engine/scene/component.h"

namespace Tovaro::Mechanics {

class Worker : public engine::Component {};

}  // namespace Tovaro::Mechanics
