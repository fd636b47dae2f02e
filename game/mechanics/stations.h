#pragma once
// Stations of a shop. For now only the stand's component exists, so that stand templates can be made; the
// production and display behaviour is added with the shops.
#include "engine/scene/component.h"

namespace Tovaro::Mechanics {

// A display stand: unpacks boxes into goods and hands goods to customers.
class Stand : public engine::Component {};

}  // namespace Tovaro::Mechanics
