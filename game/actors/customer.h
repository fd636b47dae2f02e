#pragma once
// A customer. For now only its component exists, so that customer templates can be made; the shopping behaviour
// is added with the customers.
#include "engine/scene/component.h"

namespace Tovaro::Mechanics {

class Customer : public engine::Component {};

}  // namespace Tovaro::Mechanics
