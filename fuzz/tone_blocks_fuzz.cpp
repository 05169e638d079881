// Feeds arbitrary bytes to fresh tone adjustments as each of their PSD blocks ("expA",
// "brit", "CgEd", "thrs", "post", "nvrt"). Reading must end in a PSD error or in values
// within the filters' ranges, never crash; what the filter then writes must read back.
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

qik::TaggedPSDBlocks one(std::string_view key, const Bytes& body) {
    return {{qio::PSDFourCharCode::literal(key), body}};
}

template <typename F>
void read(F& filter, const qik::TaggedPSDBlocks& blocks) {
    try {
        filter.readTaggedPSDData(blocks);
    } catch (const qio::PSDError&) {
    } catch (const fnd::CocoaError&) {
    }
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool within(double v, double low, double high) { return v >= low && v <= high; }

void exposure(const Bytes& bytes) {
    auto filter = qik::ExposureGammaFilter::make();
    read(*filter, one("expA", bytes));
    using F = qik::ExposureGammaFilter;
    require(within(filter->exposure(), F::exposureMin, F::exposureMax) &&
            within(filter->offset(), F::offsetMin, F::offsetMax) && within(filter->gamma(), F::gammaMin, F::gammaMax));
    auto again = qik::ExposureGammaFilter::make();
    again->readTaggedPSDData(filter->taggedPSDData());
    require(again->exposure() == static_cast<double>(static_cast<float>(filter->exposure())));
}

void brightnessContrast(const Bytes& bytes, std::string_view key) {
    auto filter = qik::BrightnessContrastFilter::make();
    read(*filter, one(key, bytes));
    require(within(filter->brightness(), filter->brightnessMin(), filter->brightnessMax()) &&
            within(filter->contrast(), filter->contrastMin(), filter->contrastMax()));
    auto again = qik::BrightnessContrastFilter::make();
    again->readTaggedPSDData(filter->taggedPSDData());
    require(again->isLinear() == filter->isLinear());
}

void threshold(const Bytes& bytes) {
    auto filter = qik::ThresholdFilter::make();
    read(*filter, one("thrs", bytes));
    require(within(filter->threshold(), 0, 1));
    auto again = qik::ThresholdFilter::make();
    again->readTaggedPSDData(filter->taggedPSDData());
    require(again->taggedPSDData() == filter->taggedPSDData());
}

void posterize(const Bytes& bytes) {
    auto filter = qik::PosterizeFilter::make();
    read(*filter, one("post", bytes));
    require(filter->levels() >= 2 && filter->levels() <= 255);
    auto again = qik::PosterizeFilter::make();
    again->readTaggedPSDData(filter->taggedPSDData());
    require(again->levels() == filter->levels());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    exposure(bytes);
    brightnessContrast(bytes, "brit");
    brightnessContrast(bytes, "CgEd");
    threshold(bytes);
    posterize(bytes);
    auto invert = qik::InvertFilter::make();
    invert->readTaggedPSDData(one("nvrt", bytes));
    require(invert->taggedPSDData().begin()->second.empty());
    return 0;
}
