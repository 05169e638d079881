// Byte helpers shared by the channel tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace qic::test {

using Bytes = std::vector<std::uint8_t>;

// Host-order bytes of samples, as a raster would hand them over.
template <typename T>
Bytes hostBytes(const std::vector<T>& samples) {
    Bytes bytes(samples.size() * sizeof(T));
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), samples.data(), bytes.size());
    }
    return bytes;
}

template <typename T>
std::vector<T> hostSamples(const Bytes& bytes) {
    std::vector<T> samples(bytes.size() / sizeof(T));
    if (!samples.empty()) {
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
    }
    return samples;
}

} // namespace qic::test
