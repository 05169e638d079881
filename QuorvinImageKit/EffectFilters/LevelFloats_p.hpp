// The floats 8-bit levels stand for, level / 255.0f (what a load gives), for the kernels that
// read a page's levels where they lie.
#pragma once

#include "Platform/ci/Format.hpp"

#include <array>

namespace qik {

[[nodiscard]] inline const std::array<float, 256>& levelFloats() { return ci::levelFloats(); }

} // namespace qik
