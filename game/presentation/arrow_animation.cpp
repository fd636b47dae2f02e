/*
 * Switches the whole object's active flag, so repeating either call changes nothing further.
 */
#include "game/presentation/arrow_animation.h"

#include "engine/scene/scene_object.h"

void ArrowAnimation::ShowAnim() { gameObject().SetActive(true); }

void ArrowAnimation::EndAnim() { gameObject().SetActive(false); }
