// The floats 8-bit levels stand for, level / 255.0f (what a load gives), for the kernels that
// read a page's levels where they lie.
#pragma once

#include <array>
#include <cstddef>

namespace qik {

[[nodiscard]] inline const std::array<float, 256>& levelFloats() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<float>(i) / 255.0f;
        }
        return t;
    }();
    return table;
}

} // namespace qik
