// Feeds arbitrary bytes as the "phfl", "blwh", "mixr" and "grdm" blocks to fresh filters.
// Reading ends in values within their ranges or a clean error (a PSD error, or for "phfl"
// the colour-space error of a colour that needs a page), never a crash; writing the filter
// back never fails and reads back to the same block.
#include "FuzzTarget.hpp"
#include "adjustment_blocks_fuzz.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/AdjustmentFilters/BlackWhiteFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ChannelMixerFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PhotoFilter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using fuzzsupport::Bytes;
using fuzzsupport::require;
using fuzzsupport::within;

template <typename F>
void colorMixingRead(F& filter, std::string_view key, const Bytes& bytes) {
    // Only an XYZ or Lab photo filter colour, read without a page, is refused this way.
    fuzzsupport::read(filter, key, bytes, [](std::string_view k, qik::ImageKitErrorKind kind) {
        return k == "phfl" && kind == qik::ImageKitErrorKind::colorSpaceConversion;
    });
}

void checkPhotoFilter(const qik::PhotoFilter& f) {
    const auto& c = f.color();
    require(within(c.red(), 0, 1) && within(c.green(), 0, 1) && within(c.blue(), 0, 1) && c.alpha() == 1);
    require(std::isfinite(f.density()));
    const Bytes body = f.photoFilterData();
    require(body.size() == qik::PhotoFilter::psdBlockSize);
    auto again = qik::PhotoFilter::make();
    again->readPhotoFilterData(body, nullptr);
    require(again->photoFilterData() == body);
}

void checkBlackWhite(const qik::BlackWhiteFilter& f) {
    for (const auto range : qik::BlackWhiteFilter::hueRanges) {
        require(within(f.factor(range), qik::BlackWhiteFilter::minimumFactor, qik::BlackWhiteFilter::maximumFactor));
    }
    require(f.colorTone().alpha() == 1);
    const Bytes body = f.blackWhiteData();
    auto again = qik::BlackWhiteFilter::make();
    again->readBlackWhiteData(body);
    require(again->blackWhiteData() == body);
}

void checkChannelMixer(const qik::ChannelMixerFilter& f) {
    using C = qik::ChannelMixerFilter::Channel;
    for (const C channel : {C::red, C::green, C::blue, C::monochrome}) {
        const auto& d = f.data(channel);
        for (const double v : {d.red, d.green, d.blue, d.constant}) {
            require(within(v, qik::ChannelMixerFilter::minimumValue, qik::ChannelMixerFilter::maximumValue));
        }
    }
    const Bytes body = f.channelMixerData();
    require(body.size() == qik::ChannelMixerFilter::psdBlockSize);
    auto again = qik::ChannelMixerFilter::make();
    again->readChannelMixerData(body);
    require(again->channelMixerData() == body);
}

void checkGradientMap(const qik::GradientMapFilter& f) {
    const auto& g = f.gradient();
    require(g.colorStops().size() >= 2 && g.opacityStops().size() >= 2);
    for (const auto& stop : g.colorStops()) {
        require(within(stop.location(), 0, 1) && within(stop.midPoint(), 0, 1));
    }
    for (const auto& stop : g.opacityStops()) {
        require(within(stop.location(), 0, 1) && within(stop.midPoint(), 0, 1) && within(stop.opacity(), 0, 1));
    }
    const Bytes body = f.gradientMapData();
    auto again = qik::GradientMapFilter::make();
    again->readGradientMapData(body);
    require(again->gradientMapData() == body);
}

} // namespace

QV_FUZZ_TARGET(fuzz_color_mixing_blocks) {
    const Bytes bytes(data, data + size);
    auto photo = qik::PhotoFilter::make();
    colorMixingRead(*photo, "phfl", bytes);
    checkPhotoFilter(*photo);
    auto bw = qik::BlackWhiteFilter::make();
    colorMixingRead(*bw, "blwh", bytes);
    checkBlackWhite(*bw);
    auto mixer = qik::ChannelMixerFilter::make();
    colorMixingRead(*mixer, "mixr", bytes);
    checkChannelMixer(*mixer);
    auto map = qik::GradientMapFilter::make();
    colorMixingRead(*map, "grdm", bytes);
    checkGradientMap(*map);
    return 0;
}
