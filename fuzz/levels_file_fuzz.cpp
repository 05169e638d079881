// Reads arbitrary bytes as a levels preset file (.alv) and as a "levl" block. Reading must
// end in a PSD or corrupt-file error or records within their ranges, never crash; the body
// written afterwards is always 292 bytes and reads back to the same records.
#include "FuzzTarget.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr qik::LevelsChannel kChannels[] = {qik::LevelsChannel::rgb, qik::LevelsChannel::red, qik::LevelsChannel::green,
                                            qik::LevelsChannel::blue};

void levelsCheck(const qik::LevelsFilter& filter) {
    for (const auto channel : kChannels) {
        const auto& r = filter.levels(channel);
        if (!(r.inputLow >= 0 && r.inputLow < 1 && r.inputHigh > 0 && r.inputHigh <= 1 && r.outputLow >= 0 &&
              r.outputLow <= 1 && r.outputHigh >= 0 && r.outputHigh <= 1 && r.inputGamma >= 0.01 &&
              r.inputGamma <= 9.99)) {
            std::abort();
        }
    }
    const auto body = filter.levelsData();
    if (body.size() != 292) {
        std::abort();
    }
    auto again = qik::LevelsFilter::make();
    again->readLevelsData(body);
    for (const auto channel : kChannels) {
        if (!(again->levels(channel) == filter.levels(channel))) {
            std::abort();
        }
    }
}

} // namespace

QV_FUZZ_TARGET(fuzz_levels_file) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto file = qik::LevelsFilter::make();
    try {
        file->readLevelsData(bytes);
    } catch (const qio::PSDError&) {
    } catch (const fnd::CocoaError&) {
    }
    levelsCheck(*file);
    auto block = qik::LevelsFilter::make();
    try {
        block->readTaggedPSDData({{qio::PSDFourCharCode::literal("levl"), bytes}});
    } catch (const qio::PSDError&) {
    } catch (const fnd::CocoaError&) {
    }
    levelsCheck(*block);
    return 0;
}
