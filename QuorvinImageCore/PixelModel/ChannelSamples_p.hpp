// Typed views of a channel's bytes and the per-sample byte-order swap.
#pragma once

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinToolKit/Numeric/BigEndian.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qic::detail {

// The bytes as samples. Channel bytes live in a std::vector, whose allocation is aligned for
// every component type; a trailing partial sample is not part of the view.
template <typename T>
[[nodiscard]] inline std::span<T> samples(std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)};
}

// Host order ↔ big-endian, in place; the same swap both ways. The bytes must be aligned for
// the component's words.
template <ChannelComponentType Component>
inline void swapSamples(std::span<std::uint8_t> bytes) {
    if constexpr (sizeof(Component) == 2) {
        for (std::uint16_t& v :
             std::span<std::uint16_t>(reinterpret_cast<std::uint16_t*>(bytes.data()), bytes.size() / 2)) {
            v = qtk::toBigEndian(v);
        }
    } else if constexpr (sizeof(Component) == 4) {
        // Floats travel as their bit patterns.
        for (std::uint32_t& v :
             std::span<std::uint32_t>(reinterpret_cast<std::uint32_t*>(bytes.data()), bytes.size() / 4)) {
            v = qtk::toBigEndian(v);
        }
    }
}
template <ChannelComponentType Component>
inline void swapSamples(std::vector<std::uint8_t>& bytes) {
    swapSamples<Component>(std::span<std::uint8_t>(bytes));
}

} // namespace qic::detail
