// The taps of the image graph's Gaussian blur, for code that blurs its own buffers and must
// give the graph's numbers.
#pragma once

#include <vector>

namespace ci {

// taps[0] is the centre tap and taps[j] the taps at ±j, for j up to ⌈3σ⌉, normalised so that
// all of them sum to 1.
[[nodiscard]] std::vector<float> gaussianTaps(double sigma);

} // namespace ci
