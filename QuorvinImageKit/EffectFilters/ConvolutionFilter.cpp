/*
 * Runs an editable 5 × 5 kernel over an image and moves that kernel in and out of presets and
 * kernel files. The 25 weights live in m_weights, while scale and offset are numbered parameters
 * held by the base. Rendering passes all three to convolved(), which chains the platform's
 * convolution with a clamping kernel of its own. Presets and files both store weights through
 * setWeights(), so cleaning, undo and change notices happen in one place.
 */
#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kConvolutionWeightsKey = "Weights";

// The order is part of the contract: scale() and offset() read entries 0 and 1 by number.
constexpr std::array<FilterParameter, 2> convolutionParameters{{
    {.key = "scale",
     .type = FilterParameter::Type::integer,
     .minimum = static_cast<double>(ConvolutionFilter::scaleMin),
     .maximum = static_cast<double>(ConvolutionFilter::scaleMax),
     .defaultValue = 1,
     .presetKey = "Scale",
     .title = "Scale"},
    {.key = "offset",
     .minimum = ConvolutionFilter::offsetMin,
     .maximum = ConvolutionFilter::offsetMax,
     .defaultValue = 0,
     .presetKey = "Offset",
     .title = "Offset"},
}};

std::vector<double> convolutionIdentityKernel() {
    std::vector<double> weights(ConvolutionFilter::weightCount, 0.0);
    // Row 2, column 2 is the centre, 5 · 2 + 2 = 12. With scale 1 and offset 0 each pixel then
    // gives back itself.
    weights[12] = 1;
    return weights;
}

// Every premultiplied colour component clamped to 0…alpha (straight colour to 0…1): a
// weighted sum may pass its pixel's coverage, which no compositing could show.
void clampedToAlphaRow(const ci::ColorKernelRow& row) {
    // Pixels are four floats with alpha last, so component c of pixel i is at 4 · i + c.
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = std::clamp(in[4 * i + 3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) {
            const float v = in[4 * i + c];
            // With alpha 0.5, a component of 0.7 becomes 0.5 and one of −0.1 becomes 0. A NaN
            // component fails both comparisons and becomes 0 too.
            row.output[4 * i + c] = v > a ? a : (v > 0 ? v : 0.0f);
        }
        row.output[4 * i + 3] = a;
    }
}

[[noreturn]] void refuseKernelFile() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }

} // namespace

ci::Image convolved(const ci::Image& input, std::span<const double> weights, std::int64_t scale, double offset) {
    // The platform's weights run from the top row down (y up): the kernel's last row first.
    const double s = static_cast<double>(scale);
    std::vector<double> reversed;
    reversed.reserve(ConvolutionFilter::weightCount);
    // Only the rows are turned over; columns keep their order. The first weight pushed is
    // therefore weights[20] and the last is weights[4], each already divided by the scale, which
    // must not be 0.
    for (std::size_t row = 5; row-- > 0;) {
        for (std::size_t column = 0; column < 5; ++column) {
            reversed.push_back(weights[5 * row + column] / s);
        }
    }
    const ci::Image sum = input.applyingFilter(
        "CIConvolutionRGB5X5", {{"inputWeights", ci::Vector(std::move(reversed))}, {"inputBias", offset}});
    // Static, so the kernel unit is built once, on the first call, and shared by later ones.
    static const KernelUnit unit("QuorvinImageKit/ConvolutionFilter",
                                 {{"convolutionClampedToAlpha", clampedToAlphaRow}});
    return unit.colorKernel("convolutionClampedToAlpha")->apply(input.extent(), {sum});
}

ConvolutionFilter::ConvolutionFilter() : Filter(convolutionParameters), m_weights(convolutionIdentityKernel()) {}

std::shared_ptr<ConvolutionFilter> ConvolutionFilter::make() {
    auto filter = std::shared_ptr<ConvolutionFilter>(new ConvolutionFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<Filter> ConvolutionFilter::copy() const {
    auto fresh = make();
    // The weights are not in the parameter table, so they are carried over here by hand.
    fresh->setWeights(m_weights);
    return copiedInto(fresh);
}

void ConvolutionFilter::setWeights(std::vector<double> weights) {
    if (weights.size() != weightCount) {
        return;
    }
    for (double& w : weights) {
        w = std::isnan(w) ? 0 : std::clamp(w, weightMin, weightMax);
    }
    // Compared after cleaning, so a weight of 2000 over a stored 999 counts as no change and
    // leaves no undo step.
    if (weights == m_weights) {
        return;
    }
    auto previous = std::exchange(m_weights, std::move(weights));
    // Undoing goes through setWeights() again, which registers the opposite step in turn.
    registerSettingUndo(
        [previous = std::move(previous)](Filter& f) { static_cast<ConvolutionFilter&>(f).setWeights(previous); });
    ownSettingDidChange();
    if (const auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
}

ci::Image ConvolutionFilter::filteredImage(const ci::Image& input) const {
    return convolved(input, m_weights, scale(), offset());
}

fnd::plist::Dictionary ConvolutionFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary d = basePresetProperties(includingDefaults);
    fnd::plist::Array weights(m_weights.begin(), m_weights.end());
    d.set(std::string(kConvolutionWeightsKey), std::move(weights));
    addParameterPresets(d);
    return d;
}

void ConvolutionFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    if (const auto* entry = properties.find(kConvolutionWeightsKey)) {
        if (const auto* array = entry->getIf<fnd::plist::Array>(); array && array->size() == weightCount) {
            std::vector<double> weights;
            for (const auto& value : *array) {
                // An entry that is no number is dropped, which leaves fewer than 25 weights, and
                // setWeights() then keeps the old kernel.
                if (const auto number = presetNumber(&value)) {
                    weights.push_back(*number);
                }
            }
            setWeights(std::move(weights));
        }
    }
    applyParameterPresets(properties);
}

void ConvolutionFilter::loadKernelFile(std::span<const std::uint8_t> data) {
    // 27 values of two bytes make 54, so after this check the scans below cannot run past the
    // data.
    if (data.size() != kernelFileSize) {
        refuseKernelFile();
    }
    qio::PSDScanner scanner(data);
    std::vector<double> weights;
    weights.reserve(weightCount);
    for (std::size_t i = 0; i < weightCount; ++i) {
        // Sixteen bits reach beyond ±999, and setWeights() would clamp silently, so an excess is
        // refused here instead.
        const auto w = static_cast<double>(scanner.scanInt16());
        if (w < weightMin || w > weightMax) {
            refuseKernelFile();
        }
        weights.push_back(w);
    }
    const std::int64_t fileScale = scanner.scanInt16();
    if (fileScale < scaleMin || fileScale > scaleMax) {
        refuseKernelFile();
    }
    // A stored 51 becomes 0.2. The limit is computed by the same division, so a stored 9999 equals
    // offsetMax exactly and passes.
    const double fileOffset = static_cast<double>(scanner.scanInt16()) / 255;
    if (fileOffset < offsetMin || fileOffset > offsetMax) {
        refuseKernelFile();
    }
    // Setters start only once every value has passed, so a refused file leaves the filter as it
    // was.
    setWeights(std::move(weights));
    setScale(fileScale);
    setOffset(fileOffset);
}

std::vector<std::uint8_t> ConvolutionFilter::kernelFileData() const {
    qio::PSDWriter writer;
    // The order must match loadKernelFile(): weights row by row, then scale, then offset. An
    // offset of 0.5 is written as 127, since 127.5 loses its fraction, and reads back as about
    // 0.498.
    for (const double w : m_weights) {
        writer.appendInt16(static_cast<std::int64_t>(std::trunc(w)));
    }
    writer.appendInt16(scale());
    writer.appendInt16(static_cast<std::int64_t>(std::trunc(offset() * 255)));
    return writer.takeData();
}

bool ConvolutionFilter::isKernelFileName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    // Only the last dot counts: "a.kernel.txt" is refused and "A.KERNEL" accepted.
    const std::string_view extension = fileName.substr(dot + 1);
    // The four-iterator form also compares lengths. The cast matters because tolower is undefined
    // for negative char values.
    return std::equal(extension.begin(), extension.end(), kernelFileExtension.begin(), kernelFileExtension.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace qik
