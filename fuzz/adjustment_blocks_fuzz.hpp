// What the adjustment-block fuzz targets share: range checks that end the run on a breach,
// and reading one block into a filter where a PSD error is a clean end and any other image
// framework error must be one the kind is allowed to raise.
#pragma once

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace fuzzsupport {

using Bytes = std::vector<std::uint8_t>;

inline bool within(double v, double low, double high) { return v >= low && v <= high; }

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// `allowed` says whether the kind may refuse its block with this image framework error.
template <typename F, typename Allowed>
void read(F& filter, std::string_view key, const Bytes& bytes, Allowed allowed) {
    try {
        filter.readTaggedPSDData({{qio::PSDFourCharCode::literal(key), bytes}});
    } catch (const qio::PSDError&) {
    } catch (const qik::ImageKitError& error) {
        require(allowed(key, error.kind()));
    }
}

} // namespace fuzzsupport
