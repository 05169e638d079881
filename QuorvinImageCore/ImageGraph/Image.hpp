// Image: the value that flows along the image graph, a lazy recipe (ci::Image) paired with
// what its pixels mean. Building or transforming one never reads or writes pixels; only a
// render does. Values are cheap to copy (the recipe is shared), immutable in effect, and may
// be made and passed on any thread. Coordinates count from the bottom-left.
//
// Every operation returns a new value and keeps the receiver's intent; the argument images'
// intents are not looked at.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"
#include "QuorvinImageCore/PixelModel/Pixel.hpp"

#include <optional>
#include <string_view>

namespace qic {

class Image {
public:
    enum class Intent {
        image, // colour with alpha, as drawn on a page or layer
        mask,  // coverage: white lets through, black hides
        data,  // numbers that are neither shown nor used as coverage
    };

    Image(ci::Image ciImage, Intent intent) : m_ciImage(std::move(ciImage)), m_intent(intent) {}
    [[nodiscard]] static Image image(ci::Image ciImage) { return {std::move(ciImage), Intent::image}; }
    [[nodiscard]] static Image mask(ci::Image ciImage) { return {std::move(ciImage), Intent::mask}; }
    [[nodiscard]] static Image data(ci::Image ciImage) { return {std::move(ciImage), Intent::data}; }
    // A constant colour everywhere (infinite extent), intent image.
    template <Pixel P>
    explicit Image(const P& pixel) : Image(ci::Image::constant(pixel.ciColor()), Intent::image) {}

    // The empty image (intent image), and the infinite constants: a mask that hides
    // nothing (white), a mask that hides everything (black), zero data (black).
    // The recipes are made once and shared, so these values compare equal to themselves.
    [[nodiscard]] static Image empty();
    [[nodiscard]] static Image emptyMask();
    [[nodiscard]] static Image hidingMask();
    [[nodiscard]] static Image zeroData();

    [[nodiscard]] const ci::Image& ciImage() const { return m_ciImage; }
    void setCIImage(ci::Image ciImage) { m_ciImage = std::move(ciImage); }
    [[nodiscard]] Intent intent() const { return m_intent; }
    void setIntent(Intent intent) { m_intent = intent; }
    [[nodiscard]] cg::Rect extent() const { return m_ciImage.extent(); }

    [[nodiscard]] Image samplingNearest() const { return with(m_ciImage.samplingNearest()); }
    [[nodiscard]] Image samplingLinear() const { return with(m_ciImage.samplingLinear()); }
    [[nodiscard]] Image insertingIntermediate() const { return with(m_ciImage.insertingIntermediate()); }
    [[nodiscard]] Image cropped(const cg::Rect& rect) const { return with(m_ciImage.cropped(rect)); }
    // Edge pixels of the rectangle repeat outwards; the extent becomes infinite.
    [[nodiscard]] Image clamped(const cg::Rect& rect) const { return with(m_ciImage.clamped(rect)); }
    [[nodiscard]] Image offset(const cg::Vector& by) const { return with(m_ciImage.offset(by.dx, by.dy)); }
    // With no parameters the filter's defaults apply.
    [[nodiscard]] Image applyingFilter(std::string_view name,
                                       const std::optional<ci::Parameters>& parameters = std::nullopt) const;

    // The colour-matrix operations crop to the receiver's extent, so a finite image stays
    // finite even with a bias.
    [[nodiscard]] Image colorMatrix(const ci::Vector& red, const ci::Vector& green, const ci::Vector& blue,
                                    const ci::Vector& alpha, const ci::Vector& bias) const;
    [[nodiscard]] Image gammaAdjusted(double power) const;
    // Alpha (and so the premultiplied colour) scaled by the opacity; applied also for 1.
    [[nodiscard]] Image applyingOpacity(double opacity) const;
    // c' = 1 − c for red, green and blue; alpha kept.
    [[nodiscard]] Image inverted() const;
    // Grey 0.3·R + 0.59·G + 0.11·B, alpha kept.
    [[nodiscard]] Image luminosityImage() const;
    [[nodiscard]] Image premultiplied() const { return with(m_ciImage.premultiplied()); }
    [[nodiscard]] Image unpremultiplied() const { return with(m_ciImage.unpremultiplied()); }
    // Components clamped to 0 … 1.
    [[nodiscard]] Image saturated() const;
    [[nodiscard]] Image colorClamped(const ci::Vector& min, const ci::Vector& max) const;
    [[nodiscard]] Image applyingGaussianBlur(double sigma) const { return with(m_ciImage.applyingGaussianBlur(sigma)); }
    // passes must be at least 1 (fatal otherwise); each pass blurs the previous one's output.
    [[nodiscard]] Image boxBlurred(double radius, int passes) const;
    // fraction 1 gives this image, 0 gives other.
    [[nodiscard]] Image mixed(const Image& other, double fraction) const;

    friend bool operator==(const Image&, const Image&) = default;

private:
    [[nodiscard]] Image with(ci::Image ciImage) const { return {std::move(ciImage), m_intent}; }

    ci::Image m_ciImage;
    Intent m_intent;
};

} // namespace qic
