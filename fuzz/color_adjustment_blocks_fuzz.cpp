// Feeds arbitrary bytes as the "hue2", "selc", "blnc" and "vibA" blocks to fresh filters.
// Reading ends in values within their ranges or a clean error (a PSD error, or for "hue2"
// a hue range out of order), never a crash; writing the filter back never fails and reads
// back to the same values.
#include "FuzzTarget.hpp"
#include "adjustment_blocks_fuzz.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ColorBalanceFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/SelectiveColorFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/VibranceFilter.hpp"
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
void colorAdjustmentRead(F& filter, std::string_view key, const Bytes& bytes) {
    // Only a hue range out of cyclic order is refused this way.
    fuzzsupport::read(filter, key, bytes, [](std::string_view k, qik::ImageKitErrorKind kind) {
        return k == "hue2" && kind == qik::ImageKitErrorKind::unknownError;
    });
}

void checkHueSaturation(const qik::HueSaturationFilter& f) {
    require(within(f.colorization().hue, 0, 360) && f.colorization().hue < 360);
    require(within(f.colorization().saturation, 0, 1) && within(f.colorization().lightness, -1, 1));
    const auto adjustment = [](const qik::HueSaturationFilter::HueAdjustment& a) {
        require(within(a.hueRotationAngle, -180, 180) && a.hueRotationAngle > -180);
        require(within(a.saturation, -1, 1) && within(a.lightness, -1, 1));
    };
    adjustment(f.hueAdjustment());
    require(!f.hueAdjustment().range);
    for (const auto color : qik::HueSaturationFilter::colors) {
        adjustment(f.colorAdjustment(color));
        require(f.colorAdjustment(color).range && f.colorAdjustment(color).range->isValid());
    }
    const Bytes body = f.hueSaturationData();
    require(body.size() == 100);
    auto again = qik::HueSaturationFilter::make();
    again->readHueSaturationData(body);
    require(again->hueSaturationData() == body);
}

void checkSelectiveColor(const qik::SelectiveColorFilter& f) {
    for (const auto range : qik::SelectiveColorFilter::ranges) {
        const auto& c = f.correction(range);
        require(within(c.cyan, -1, 1) && within(c.magenta, -1, 1) && within(c.yellow, -1, 1) && within(c.black, -1, 1));
    }
    const Bytes body = f.selectiveColorData();
    require(body.size() == 84);
    auto again = qik::SelectiveColorFilter::make();
    again->readSelectiveColorData(body);
    require(again->selectiveColorData() == body);
}

void checkColorBalance(const qik::ColorBalanceFilter& f) {
    using T = qik::ColorBalanceFilter::TonalRange;
    for (const T range : {T::shadows, T::midtones, T::highlights}) {
        const auto& b = f.balance(range);
        const double lo = qik::ColorBalanceFilter::lowerBound(range), hi = qik::ColorBalanceFilter::upperBound(range);
        require(within(b.red, lo, hi) && within(b.green, lo, hi) && within(b.blue, lo, hi));
    }
    const Bytes body = f.colorBalanceData();
    require(body.size() == 19);
    auto again = qik::ColorBalanceFilter::make();
    again->readColorBalanceData(body);
    require(again->colorBalanceData() == body);
}

void checkVibrance(const qik::VibranceFilter& f) {
    require(within(f.vibrance(), -1, 1) && within(f.saturation(), -1, 1));
    const Bytes body = f.vibranceData();
    auto again = qik::VibranceFilter::make();
    again->readVibranceData(body);
    require(again->vibranceData() == body);
}

} // namespace

QV_FUZZ_TARGET(fuzz_color_adjustment_blocks) {
    const Bytes bytes(data, data + size);
    auto hue = qik::HueSaturationFilter::make();
    colorAdjustmentRead(*hue, "hue2", bytes);
    checkHueSaturation(*hue);
    auto selective = qik::SelectiveColorFilter::make();
    colorAdjustmentRead(*selective, "selc", bytes);
    checkSelectiveColor(*selective);
    auto balance = qik::ColorBalanceFilter::make();
    colorAdjustmentRead(*balance, "blnc", bytes);
    checkColorBalance(*balance);
    auto vibrance = qik::VibranceFilter::make();
    colorAdjustmentRead(*vibrance, "vibA", bytes);
    checkVibrance(*vibrance);
    return 0;
}
