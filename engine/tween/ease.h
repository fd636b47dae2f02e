#pragma once
// Easing curves: map a tween's linear progress t (0 at the start, 1 at the end) to the eased progress. Every curve
// gives 0 at t = 0 and 1 at t = 1; the Back and Elastic curves overshoot past 1 (or below 0) in between, so values
// driven by them leave the segment between start and end for a moment. The formulas are the standard ones.
namespace engine {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,  // the default of every tween
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InBack,
  OutBack,
  OutBounce,
  OutElastic,
  InOutSine,
};

// The eased progress at t; t is clamped to [0, 1].
float ApplyEase(Ease ease, float t);

}  // namespace engine
