#pragma once
// The chain of tutorial hints. For now only its component exists, so that its template can be made; building and
// showing the hints is added with the tutorial library.
#include "engine/scene/component.h"

namespace Nubra::Tutorial {

class TutorialChain : public engine::Component {};

}  // namespace Nubra::Tutorial
