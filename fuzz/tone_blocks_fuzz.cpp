// Feeds arbitrary bytes to fresh tone adjustments as each of their PSD blocks ("expA",
// "brit", "CgEd", "thrs", "post", "nvrt"). Reading must end in a PSD error or in values
// within the filters' ranges, never crash; what the filter then writes must read back.
#include "FuzzTarget.hpp"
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

using ToneBytes = std::vector<std::uint8_t>;

// The list holds exactly one block, so a filter under test sees the bytes under this key and
// nothing else.
qik::TaggedPSDBlocks one(std::string_view key, const ToneBytes& body) {
    return {{qio::PSDFourCharCode::literal(key), body}};
}

// Swallows only the two expected error types; any other exception reaches the caller. After a
// swallowed error the filter is still used, so the range checks and the write that follow also
// cover a filter whose read stopped partway.
template <typename F>
void toneRead(F& filter, const qik::TaggedPSDBlocks& blocks) {
    try {
        filter.readTaggedPSDData(blocks);
    } catch (const qio::PSDError&) {
    } catch (const fnd::CocoaError&) {
    }
}

// Calls abort directly rather than assert, so the checks stay active when NDEBUG is defined.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Both ends are included. NaN fails either comparison, so a NaN read from a block ends in an
// abort.
bool within(double v, double low, double high) { return v >= low && v <= high; }

void exposure(const ToneBytes& bytes) {
    auto filter = qik::ExposureGammaFilter::make();
    toneRead(*filter, one("expA", bytes));
    using F = qik::ExposureGammaFilter;
    require(within(filter->exposure(), F::exposureMin, F::exposureMax) &&
            within(filter->offset(), F::offsetMin, F::offsetMax) && within(filter->gamma(), F::gammaMin, F::gammaMax));
    auto again = qik::ExposureGammaFilter::make();
    // Read without toneRead: an error on the filter's own output must not be swallowed.
    again->readTaggedPSDData(filter->taggedPSDData());
    // The value has to come back rounded to single precision: 0.1 returns as about 0.1000000015,
    // which would differ from the original double.
    require(again->exposure() == static_cast<double>(static_cast<float>(filter->exposure())));
}

void brightnessContrast(const ToneBytes& bytes, std::string_view key) {
    auto filter = qik::BrightnessContrastFilter::make();
    toneRead(*filter, one(key, bytes));
    // The limits are asked of the filter after the read, so the values are judged by what it
    // reports at that point.
    require(within(filter->brightness(), filter->brightnessMin(), filter->brightnessMax()) &&
            within(filter->contrast(), filter->contrastMin(), filter->contrastMax()));
    auto again = qik::BrightnessContrastFilter::make();
    again->readTaggedPSDData(filter->taggedPSDData());
    require(again->isLinear() == filter->isLinear());
}

void threshold(const ToneBytes& bytes) {
    auto filter = qik::ThresholdFilter::make();
    toneRead(*filter, one("thrs", bytes));
    require(within(filter->threshold(), 0, 1));
    auto again = qik::ThresholdFilter::make();
    again->readTaggedPSDData(filter->taggedPSDData());
    // Compares one write with the next instead of the values, so precision lost in the first write
    // is accepted as long as the second gives the same blocks.
    require(again->taggedPSDData() == filter->taggedPSDData());
}

void posterize(const ToneBytes& bytes) {
    auto filter = qik::PosterizeFilter::make();
    toneRead(*filter, one("post", bytes));
    // 2 and 255 pass; 1 and 256 abort.
    require(filter->levels() >= 2 && filter->levels() <= 255);
    auto again = qik::PosterizeFilter::make();
    again->readTaggedPSDData(filter->taggedPSDData());
    require(again->levels() == filter->levels());
}

} // namespace

QV_FUZZ_TARGET(fuzz_tone_blocks) {
    // With size 0 this is an empty body, which still goes through every check.
    const ToneBytes bytes(data, data + size);
    exposure(bytes);
    brightnessContrast(bytes, "brit");
    brightnessContrast(bytes, "CgEd");
    threshold(bytes);
    posterize(bytes);
    auto invert = qik::InvertFilter::make();
    // Also outside toneRead, so this read must accept any body without throwing.
    invert->readTaggedPSDData(one("nvrt", bytes));
    // Whatever bytes were read, none may be carried into the first block written.
    require(invert->taggedPSDData().begin()->second.empty());
    return 0;
}
