/*
 * Applies a saturation change and then vibrance as two Core Image filters, and carries both
 * settings to and from a PSD descriptor. The parameter table feeds the base class, and the getters
 * and setters reach it by position. Writing scales the settings by 100 into integers; reading
 * divides them again and goes through the setters, so values from a block meet the same bounds as
 * any others.
 */
#include "QuorvinImageKit/AdjustmentFilters/VibranceFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <array>

namespace qik {

namespace {

// Vibrance must stay entry 0 and saturation entry 1, because vibranceIndex and saturationIndex
// address this table by position.
constexpr std::array<FilterParameter, 2> vibranceParameters{{
    {.key = VibranceFilter::vibranceSetting,
     .minimum = -1,
     .maximum = 1,
     .codingKey = "Vibrance",
     .presetKey = "Vibrance",
     .coding = FilterParameter::Coding::unlessDefault,
     .title = "Vibrance"},
    {.key = VibranceFilter::saturationSetting,
     .minimum = -1,
     .maximum = 1,
     .codingKey = "Saturation",
     .presetKey = "Saturation",
     .coding = FilterParameter::Coding::unlessDefault,
     .title = "Saturation"},
}};

// The luma the colour controls keep while changing saturation.
constexpr double kLumaR = 0.2125, kLumaG = 0.7154, kLumaB = 0.0721;

const qio::PSDUnifiedStringValue& vibranceProperty() {
    static const auto key = qio::PSDUnifiedStringValue::string("vibrance");
    return key;
}
const qio::PSDUnifiedStringValue& saturationProperty() {
    static const auto key = qio::PSDUnifiedStringValue::fourCharCode("Strt");
    return key;
}

// c' = Y + s·(c − Y) as a matrix: row i holds (1 − s)·luma + s on the diagonal.
ci::Image saturationAdjusted(const ci::Image& image, double s) {
    // With s = 2, k is −1 and the red row is (1.7875, −0.7154, −0.0721). Each row sums to 1, so
    // grays pass unchanged; with s = 0 all three rows are the luma and the image turns gray.
    const double k = 1 - s;
    const auto row = [&](int i) {
        return ci::Vector{k * kLumaR + (i == 0 ? s : 0), k * kLumaG + (i == 1 ? s : 0), k * kLumaB + (i == 2 ? s : 0),
                          0};
    };
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), row(0)},
                                                  {std::string(ci::kInputGVectorKey), row(1)},
                                                  {std::string(ci::kInputBVectorKey), row(2)},
                                                  {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                                  {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 0}}});
}

} // namespace

VibranceFilter::VibranceFilter() : Filter(vibranceParameters) {}

std::shared_ptr<VibranceFilter> VibranceFilter::make() {
    // The constructor is private, so std::make_shared could not call it.
    auto filter = std::shared_ptr<VibranceFilter>(new VibranceFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image VibranceFilter::filteredImage(const ci::Image& input) const {
    const double s = saturation();
    // The setting −1...1 becomes a factor of 0...2. At 0 the matrix would be the identity, so the
    // step is left out.
    const ci::Image saturated = s == 0 ? input : saturationAdjusted(input, s + 1);
    return saturated.applyingFilter("CIVibrance", {{std::string(ci::kInputAmountKey), vibrance()}});
}

// Bounds widened through the bounds setters do not reach the block: each value is first held to
// −1...1, so the integers stay within −100...100. A vibrance of 0.29 is written as 29.
std::vector<std::uint8_t> VibranceFilter::vibranceData() const {
    qio::PSDDescriptor descriptor;
    // The setters keep both within their bounds; the fields hold any such value.
    descriptor.set(vibranceProperty(), static_cast<std::int32_t>(truncatedScaled(clampedInto(vibrance(), -1, 1), 100)));
    descriptor.set(saturationProperty(),
                   static_cast<std::int32_t>(truncatedScaled(clampedInto(saturation(), -1, 1), 100)));
    return descriptor.data();
}

void VibranceFilter::readVibranceData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    qio::PSDDescriptor descriptor;
    // The whole descriptor is read before either setter runs, so a read that throws leaves both
    // settings as they were.
    descriptor.read(scanner, false);
    if (const auto* value = descriptor.get<std::int32_t>(vibranceProperty())) {
        setVibrance(static_cast<double>(*value) / 100);
    }
    if (const auto* value = descriptor.get<std::int32_t>(saturationProperty())) {
        setSaturation(static_cast<double>(*value) / 100);
    }
}

AdjustmentPSDBlocks VibranceFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = vibranceData();
    return blocks;
}

void VibranceFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readVibranceData(found->second);
}

} // namespace qik
