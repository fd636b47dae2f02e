#pragma once
// The unlock confetti: the "ConfettiParticle" template that UnlockNewItem copies at an unlocked zone and destroys
// 2 seconds later. A burst of paper pieces thrown up from the copy's position as soon as it is placed; every piece
// is gone before the copy is (lifetimes below UnlockNewItem::kConfettiSeconds).
namespace Tovaro::Presentation {

// Registers the template (idempotent: registering again replaces the builder). The level calls it once when it
// registers its templates.
void RegisterConfettiTemplate();

}  // namespace Tovaro::Presentation
