#pragma once
// The cashier counter. For now only its component exists, so that its template can be made; the checkout
// behaviour is added with the money flow.
#include "engine/scene/component.h"

namespace Tovaro::Mechanics {

class Cashier : public engine::Component {};

}  // namespace Tovaro::Mechanics
