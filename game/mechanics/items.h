#pragma once
// The item components carried between holders: a box, a good on display, a shopping bag, a money token. Each sits
// on the root object of its template; the factories return it.
//
// For now they carry no behaviour: the holders and carriers that move them fill them in.
#include "engine/scene/component.h"

namespace Tovaro::Mechanics {

class BoxInstance : public engine::Component {};
class ShopItemInstance : public engine::Component {};
class BagInstance : public engine::Component {};
class TokenInstance : public engine::Component {};

}  // namespace Tovaro::Mechanics
