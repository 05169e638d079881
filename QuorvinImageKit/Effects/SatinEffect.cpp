/*
 * Draws the satin by blurring the shape's mask, remapping it through the contour and colouring by
 * how far two copies, moved in opposite directions, differ. outputImage and composedOutputImage
 * share render and part at the blur: the first goes through blurredShape, which keeps its result
 * under a mutex, the second runs the general box blur each time. Setters go through the base
 * class's change, while decode writes the fields directly. Shape changes have to reach
 * invalidateInputImage, or the kept blur would go on showing the old outline.
 */
#include "QuorvinImageKit/Effects/SatinEffect.hpp"

#include "QuorvinImageKit/Effects/SatinBlurKernel_p.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/Gradients/ImageMapping.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kSatinColorKey = "Color";
constexpr std::string_view kAngleKey = "Angle";
constexpr std::string_view kSatinDistanceKey = "Distance";
constexpr std::string_view kSatinContourKey = "Contour";
constexpr std::string_view kIsInvertedKey = "Is Inverted";

} // namespace

// The blend mode, opacity and size set here are the base class's; the satin's own settings keep
// their member initialisers.
std::shared_ptr<SatinEffect> SatinEffect::make() {
    auto satin = std::shared_ptr<SatinEffect>(new SatinEffect);
    satin->setBlendMode(qic::BlendMode::multiply);
    satin->setOpacity(0.5);
    satin->setRadius(80);
    return satin;
}

std::string SatinEffect::name() const { return localizedString("Satin"); }

// The kept blur is not handed over, so the copy blurs the shape itself on its first cached render.
std::shared_ptr<LayerEffect> SatinEffect::copy() const {
    auto satin = std::shared_ptr<SatinEffect>(new SatinEffect);
    copyCommonSettings(*satin);
    satin->setColor(m_color);
    satin->setAngle(m_angle);
    satin->setDistance(m_distance);
    satin->setEffectShape(m_effectShape);
    satin->setInverted(m_isInverted);
    return satin;
}

void SatinEffect::setColor(const qic::PixelRGBA32& color) {
    change<SatinEffect>(m_color, color, false, &SatinEffect::setColor);
}

void SatinEffect::setAngle(double degrees) {
    change<SatinEffect>(m_angle, wrappedDegrees(degrees), true, &SatinEffect::setAngle);
}

void SatinEffect::setDistance(double distance) {
    // std::clamp hands NaN back unchanged, as both its comparisons are false, so NaN is turned
    // into the minimum first. 0.2 becomes 1 and 400 becomes 250.
    const double value =
        std::isnan(distance) ? minimumDistance : std::clamp(distance, minimumDistance, maximumDistance);
    change<SatinEffect>(m_distance, value, true, &SatinEffect::setDistance);
}

void SatinEffect::setEffectShape(const CurvesData& contour) {
    change<SatinEffect>(m_effectShape, contour, false, &SatinEffect::setEffectShape);
}

void SatinEffect::setInverted(bool inverted) {
    change<SatinEffect>(m_isInverted, inverted, false, &SatinEffect::setInverted);
}

void SatinEffect::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    // The kept blur is dropped even while the effect is off, or turning it on again would show the
    // old shape. The lock ends with this block, before the broadcast, so a listener that renders
    // at once can take the mutex, which is not recursive.
    if (&sender == inputEffectShapeProvider().get()) {
        const std::scoped_lock lock(m_blurredShapeMutex);
        m_blurredShape.reset();
    }
    if (m_isTurnedOn && &sender == inputEffectShapeProvider().get()) {
        broadcastOutputImageChange(rect);
    }
}

qic::Image SatinEffect::outputImage(const qic::RenderContext& context) const { return render(context, true); }

qic::Image SatinEffect::composedOutputImage(const qic::RenderContext& context) const { return render(context, false); }

qic::Image SatinEffect::render(const qic::RenderContext& context, bool fusesBlur) const {
    const auto s = shapeMask(context);
    if (!s) {
        return qic::Image::empty();
    }
    qic::Image m = m_radius <= 0 ? *s : (fusesBlur ? blurredShape(*s, context) : s->boxBlurred(m_radius, 2));
    if (!isIdentityContour(m_effectShape)) {
        try {
            m = qic::mapped(m, m_effectShape.grayMap());
        } catch (const std::exception&) {
            // the mask stays as it was
        }
    }
    // The copies move by opposite vectors, so they end up two offsets apart.
    const cg::Vector d = offsetAlongAngle(m_angle, m_distance);
    const qic::Image a = m.offset(d);
    const qic::Image b = m.offset({-d.dx, -d.dy});
    // Levels 0.9 and 0.2 give 0.7, or 0.3 once inverted.
    qic::Image difference = qic::Image::mask(qic::blended(a.ciImage(), b.ciImage(), qic::BlendMode::difference, 1));
    if (m_isInverted) {
        difference = difference.inverted();
    }
    const qic::Image content = qic::masked(qic::Image(m_color), difference);
    // Far from the shape both copies are 0, which inversion turns into full colour without end;
    // the crop brings the result back to the extent the effect reports.
    return qic::Image::image(content.cropped(shapeExtent()).ciImage());
}

qic::Image SatinEffect::shapeBlur(const qic::Image& shape, const qic::RenderContext& context) const {
    // The radius as the box blur rounds it.
    const double k = std::round(std::min(m_radius, 1000.0));
    const std::shared_ptr<qic::ImageProvider> provider = inputEffectShapeProvider();
    // A size of 2.5 rounds to 3 and takes the one-channel path; 0.4 rounds to 0, below the
    // kernel's least radius, and goes to the general blur.
    if (provider && k >= 1) {
        // A layer's pixels on whole pixels: their coverage over black is the mask, blurred on
        // one channel (a crop at a fractional edge is the general blur's to make).
        const qic::Image image = provider->outputImage(context);
        const cg::Rect extent = image.ciImage().extent();
        if (image.intent() == qic::Image::Intent::image && !extent.isInfinite() && extent == extent.integral()) {
            return qic::Image::mask(satinBlurredShape(image.ciImage(), static_cast<int>(k)));
        }
    }
    return shape.boxBlurred(m_radius, 2);
}

qic::Image SatinEffect::blurredShape(const qic::Image& shape, const qic::RenderContext& context) const {
    // Taken before the lock, so a fresh render neither reads nor replaces the kept blur.
    if (context.disableCaching) {
        return shapeBlur(shape, context);
    }
    const std::shared_ptr<qic::ImageProvider> provider = inputEffectShapeProvider();
    // Held through the blur, so renders arriving together wait for one result instead of each
    // making it. The provider's outputImage runs under this lock and must not call
    // invalidateInputImage on the same thread.
    const std::scoped_lock lock(m_blurredShapeMutex);
    // The weak pointer does not keep the provider alive; once it is gone, lock() gives null, which
    // does not match the current one.
    if (!m_blurredShape || m_blurredShape->provider.lock() != provider || m_blurredShape->radius != m_radius ||
        m_blurredShape->quality != context.quality) {
        m_blurredShape =
            BlurredShape{provider, context.quality, m_radius, shapeBlur(shape, context).insertingIntermediate()};
    }
    return m_blurredShape->blurred;
}

void SatinEffect::encode(fnd::Encoder& encoder) const {
    LayerEffect::encode(encoder);
    auto c = encoder.container();
    c.encode(kSatinColorKey, m_color);
    c.encode(kAngleKey, m_angle);
    c.encode(kSatinDistanceKey, m_distance);
    // An identity contour is left out, and decode then keeps the default curve.
    if (!isIdentityContour(m_effectShape)) {
        encodeContour(c, kSatinContourKey, m_effectShape);
    }
    c.encode(kIsInvertedKey, m_isInverted);
}

std::shared_ptr<SatinEffect> SatinEffect::decode(const fnd::Decoder& decoder) {
    auto satin = std::shared_ptr<SatinEffect>(new SatinEffect);
    const auto c = decoder.container();
    // An absent key leaves the member's initial value, such as distance 50 or inverted true.
    if (auto color = c.decodeIfPresent<qic::PixelRGBA32>(kSatinColorKey)) {
        satin->m_color = *color;
    }
    if (auto angle = c.decodeIfPresent<double>(kAngleKey)) {
        satin->m_angle = *angle;
    }
    if (auto distance = qtk::decodeIfPresent<double>(c, kSatinDistanceKey, 0, maximumDistance)) {
        satin->m_distance = *distance;
    }
    if (auto inverted = c.decodeIfPresent<bool>(kIsInvertedKey)) {
        satin->m_isInverted = *inverted;
    }
    if (c.contains(kSatinContourKey)) {
        satin->m_effectShape = decodeContour(c, kSatinContourKey);
    }
    satin->decodeCommonKeys(c);
    return satin;
}

} // namespace qik
