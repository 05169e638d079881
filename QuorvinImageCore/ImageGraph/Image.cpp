/*
 * Builds the image value's constants and filter steps. Each operation wraps one or more filters
 * round the held recipe and hands the result to with(), which carries the receiver's intent over.
 * Opacity, inversion and luminosity are only different rows of numbers for colorMatrix(), and
 * saturated() is colorClamped() with fixed bounds.
 */
#include "QuorvinImageCore/ImageGraph/Image.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <string>

namespace qic {

namespace {

// Each colour vector holds one output channel's weights over the input's R, G, B and A, and bias
// is added after: red' = red · (R, G, B, A) + bias's first component.
ci::Parameters colorMatrixParameters(const ci::Vector& red, const ci::Vector& green, const ci::Vector& blue,
                                     const ci::Vector& alpha, const ci::Vector& bias) {
    return {{std::string(ci::kInputRVectorKey), red},
            {std::string(ci::kInputGVectorKey), green},
            {std::string(ci::kInputBVectorKey), blue},
            {std::string(ci::kInputAVectorKey), alpha},
            {std::string(ci::kInputBiasVectorKey), bias}};
}

// A function-local static is made once even when several threads ask at the same time, so the
// constants need no lock.
const ci::Image& sharedEmpty() {
    static const ci::Image image = ci::Image::empty();
    return image;
}

const ci::Image& sharedWhite() {
    static const ci::Image image = ci::Image::white();
    return image;
}

const ci::Image& sharedBlack() {
    static const ci::Image image = ci::Image::black();
    return image;
}

} // namespace

Image Image::empty() { return {sharedEmpty(), Intent::image}; }
Image Image::emptyMask() { return {sharedWhite(), Intent::mask}; }
Image Image::hidingMask() { return {sharedBlack(), Intent::mask}; }
// Shares hidingMask()'s recipe, yet the two compare unequal because their intents differ.
Image Image::zeroData() { return {sharedBlack(), Intent::data}; }

Image Image::applyingFilter(std::string_view name, const std::optional<ci::Parameters>& parameters) const {
    return with(parameters ? m_ciImage.applyingFilter(name, *parameters) : m_ciImage.applyingFilter(name));
}

Image Image::colorMatrix(const ci::Vector& red, const ci::Vector& green, const ci::Vector& blue,
                         const ci::Vector& alpha, const ci::Vector& bias) const {
    return with(m_ciImage.applyingFilter("CIColorMatrix", colorMatrixParameters(red, green, blue, alpha, bias))
                    .cropped(m_ciImage.extent()));
}

Image Image::gammaAdjusted(double power) const {
    return with(m_ciImage.applyingFilter("CIGammaAdjust", {{std::string(ci::kInputPowerKey), power}}));
}

Image Image::applyingOpacity(double opacity) const {
    return colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, opacity}, {0, 0, 0, 0});
}

Image Image::inverted() const {
    // A component of 0.25 becomes −1 · 0.25 + 1 = 0.75; the alpha row and the bias's last 0 leave
    // alpha alone.
    return colorMatrix({-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}, {1, 1, 1, 0});
}

Image Image::luminosityImage() const {
    // The weights add up to 1, so white stays 1, while pure green gives 0.59.
    const ci::Vector grey{0.3, 0.59, 0.11, 0};
    return colorMatrix(grey, grey, grey, {0, 0, 0, 1}, {0, 0, 0, 0});
}

Image Image::saturated() const { return colorClamped({0, 0, 0, 0}, {1, 1, 1, 1}); }

Image Image::colorClamped(const ci::Vector& min, const ci::Vector& max) const {
    return with(m_ciImage.applyingFilter("CIColorClamp", {{std::string(ci::kInputMinComponentsKey), min},
                                                          {std::string(ci::kInputMaxComponentsKey), max}}));
}

Image Image::boxBlurred(double radius, int passes) const {
    if (passes < 1) {
        QTK_FATAL("A box blur needs at least one pass.");
    }
    ci::Image result = m_ciImage;
    for (int i = 0; i < passes; ++i) {
        result = result.applyingFilter("CIBoxBlur", {{std::string(ci::kInputRadiusKey), radius}});
    }
    return with(std::move(result));
}

Image Image::mixed(const Image& other, double fraction) const {
    // The receiver is the filter's input and other its background: at fraction 0.25, a 1 here over
    // a 0 there gives 0.25.
    return with(m_ciImage.applyingFilter("CIMix", {{std::string(ci::kInputBackgroundImageKey), other.m_ciImage},
                                                   {std::string(ci::kInputAmountKey), fraction}}));
}

} // namespace qic
