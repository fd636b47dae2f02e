#pragma once
// The kinds the stations and carriers share. Values are fixed: they are stored (ShopType is a shop's office index
// in the saved game) and the level data names them by number.
#include <cstdint>

namespace Tovaro::Mechanics {

// The kind of box a holder carries or a station takes. None: an empty carrier, which any station accepts.
enum class BoxType : int32_t { None = 0, Toy = 1, GirlShoe = 2, BoyShoe = 3 };

// How a stand lays out its goods.
enum class StandType : int32_t { Circle = 0, Cross = 1, StraightXMode = 2, StraightZMode = 3 };

}  // namespace Tovaro::Mechanics

// Toy or shoe shop; also the shop's office index in the saved game.
enum class ShopType : int32_t { Toy = 0, Shoe = 1 };
