/*
 * Builds the image recipe of one brush dab, either by formula or from a raster, and reads and
 * writes the keyed form of tips. The formula tips get their radii from half the dab size, and
 * hardness below 1 turns into either a soft rim handed to a kernel or a double box blur of the
 * finished shape. Some shapes are first made as grey coverage, then turned into alpha, and only
 * then coloured, so that order matters. A bitmap tip centres its raster once when constructed and
 * scales that stored recipe for each dab. Decoding looks at the type first, then either hands over
 * to the bitmap reader or matches the identifier against the computed tips.
 */
#include "QuorvinImageKit/Brushes/BrushTip.hpp"

#include "Platform/foundation/UUID.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/ImageOperations/CrystallizeFilter.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/KernelImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/PremultiplyWithBackgroundFilter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qik {

namespace {

// Two box blurs in a row: the soft edge of tips whose shape has no rim of its own.
ci::Image twiceBoxBlurred(const ci::Image& image, double radius) {
    // The radius is narrowed to float precision once, so both passes blur by the same
    // single-precision value.
    const auto r = static_cast<double>(static_cast<float>(radius));
    return qic::applyingBoxBlur(qic::applyingBoxBlur(image, r), r);
}

// The colour of the dab laid on a grey coverage: the colour multiplied by the image's alpha.
ci::Image tipColoredByAlpha(const ci::Image& alphaImage, const ci::Color& color) {
    // Multiplies component by component with premultiplied white coverage, which scales colour and
    // alpha together: where the coverage is 0.5 the dab keeps half of each, and where it is 0
    // nothing is left.
    return ci::Image::constant(color).applyingFilter("CIMultiplyCompositing",
                                                     {{std::string(ci::kInputBackgroundImageKey), alphaImage}});
}

// Grey becomes the alpha of a white image, so black turns transparent. The input has to be opaque
// grey for its brightness to stand for coverage, which is why the rough tip is laid on black
// first.
ci::Image tipMaskToAlpha(const ci::Image& image) { return image.applyingFilter("CIMaskToAlpha"); }

// Every component multiplied by the colour's.
ci::Image tipMultipliedByColor(const ci::Image& image, const ci::Color& color) {
    // The matrix is diagonal: each output component reads its own input component alone, and
    // without a bias vector nothing is added.
    return image.applyingFilter("CIColorMatrix",
                                {{std::string(ci::kInputRVectorKey), ci::Vector{color.red, 0, 0, 0}},
                                 {std::string(ci::kInputGVectorKey), ci::Vector{0, color.green, 0, 0}},
                                 {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, color.blue, 0}},
                                 {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, color.alpha}}});
}

// Maps y to ty − y and leaves x alone. For a finite extent ty is the sum of its bottom and top
// edges, so the picture lands on the same rectangle: with minY 10 and height 40, ty is 60, and 10
// and 50 change places. An infinite extent has no such edges and is turned about y = 0.
cg::AffineTransform mirrorTopToBottom(const cg::Rect& extent) {
    const double ty = extent.isInfinite() ? 0 : 2 * extent.minY() + extent.height();
    return {1, 0, 0, -1, 0, ty};
}

// The raster turned over top to bottom, of the same model and depth.
qic::AnyPixelBuffer mirroredBitmap(const qic::AnyPixelBuffer& bitmap) {
    // The flip is rendered into a new buffer and the source is left as it was, since tips share
    // their rasters. Flipping twice restores the row order, which encode() and decode() rely on.
    const ci::Image image = bitmap->image();
    const auto size = bitmap->size();
    return qic::PixelBufferFactory::make(bitmap->model(), bitmap->bitDepth(),
                                         image.transformed(mirrorTopToBottom(image.extent())),
                                         {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)}, "");
}

// The lambda takes unsigned char because std::toupper is undefined for negative values other than
// EOF, which a plain char may hold.
std::string newTipIdentifier() {
    std::string text = fnd::UUID().uuidString();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

// ---- computed tips

void ComputedBrushTip::encode(fnd::Encoder& encoder) const {
    // The anti-aliasing flag and the variant mode are not written, so a decoded tip starts with
    // the defaults of its class.
    auto c = encoder.container();
    c.encode(kBrushTipTypeKey, kComputedBrushTipType);
    c.encode(kBrushTipIdentifierKey, identifier());
}

// The soft rim straddles the nominal radius. Size 20 at hardness 0.5 gives r 10 and f 5, a fade
// between 5 and 15; at hardness 0 it runs from the centre to 20, twice the nominal radius. At
// hardness 1 both radii equal r.
ci::Image RoundBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    const double f = r * (1 - hardness);
    return qik_roundBrushTip(color, r - f, r + f, isAntiAliased());
}

// Uses the round tip's rim arithmetic, but the anti-aliasing flag has no effect on this shape.
ci::Image SquareBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    const double f = r * (1 - hardness);
    return qik_squareBrushTip(color, r - f, r + f);
}

// The kernel takes no softness, so hardness is applied afterwards as a blur: size 20 at hardness
// 0.75 blurs by 2.5 in each pass. Full hardness skips the blur and keeps the kernel's edge.
ci::Image TriangleBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    const ci::Image tip = qik_triangleBrushTip(color, r, isAntiAliased());
    return hardness < 1 ? twiceBoxBlurred(tip, r * (1 - hardness)) : tip;
}

// This kernel takes the nominal radius and the width of the softness, not an inner and an outer
// radius as the round one does.
ci::Image RoundedRectBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    return qik_roundedRectBrushTip(color, r, r * (1 - hardness), isAntiAliased());
}

namespace {

// One disc of the kernel at a place, supersampled as the round tip's.
ci::Image tipPlacedDisc(const ci::Color& color, double inner, double outer, bool antiAliased, cg::Point at) {
    // The disc is drawn about the origin and moved afterwards, so its radii do not depend on the
    // place.
    return qik_roundBrushTip(color, inner, outer, antiAliased)
        .transformed(cg::AffineTransform::translation(at.x, at.y));
}

} // namespace

ci::Image DotRowBrushTip::image(const ci::Color& color, double size, double hardness) const {
    // The 8.5 makes four hard discs span exactly the dab size: the outer centres lie 3.75 d out
    // and each disc adds d / 2, giving 4.25 d on either side. For size 85, d is 10, the centres
    // are ±12.5 and ±37.5, and the row ends at ±42.5. Changing the offsets means changing the
    // divisor with them.
    const double d = size / 8.5;
    const double q = d / 2;
    const double g = q * (1 - hardness);
    ci::Image row = ci::Image::empty();
    for (const double x : {-3.75 * d, -1.25 * d, 1.25 * d, 3.75 * d}) {
        row = tipPlacedDisc(color, q - g, q + g, isAntiAliased(), {x, 0}).compositedOver(row);
    }
    return row;
}

// Up to radius 1.5 a single bristle fills the whole tip. Up to 6 the bristles stay at radius 1
// with the outer ring alone; above that they are a tenth of the radius and both rings are drawn.
// Radius 4 gives {1, no inner, outer}, radius 20 gives {2, inner, outer}.
BristleLayout BristleLayout::forRadius(double radius) {
    const double b = radius <= 1.5 ? radius : (radius <= 6 ? 1 : radius / 10);
    return {b, radius > 6, radius > 1.5};
}

ci::Image BristlesBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    const BristleLayout layout = BristleLayout::forRadius(r);
    const double b = layout.bristleRadius;
    const double fb = (1 - hardness) * b;
    // The centre bristle has the narrowest rim. The spread factor grows from 0.5 here to 0.75 in
    // the inner ring and 1 in the outer, so softness increases outwards.
    ci::Image picture = qik_roundBrushTip(color, b - 0.5 * fb, b + 0.5 * fb, isAntiAliased());
    auto ring = [&](int count, double firstAngle, double rho, double spread) {
        for (int k = 0; k < count; ++k) {
            // Bristles are spaced evenly around the circle. The inner ring starts at 22.5° with
            // steps of 45°, the outer at 0° with steps of 30°.
            const double t = k * 2 * std::numbers::pi / count + firstAngle;
            const ci::Image bristle = tipPlacedDisc(color, b - spread * fb, b + spread * fb, isAntiAliased(),
                                                    {rho * std::cos(t), rho * std::sin(t)});
            // Each new bristle goes beneath what is already drawn, leaving the centre one on top.
            picture = picture.compositedOver(bristle);
        }
    };
    if (layout.innerRing) {
        ring(8, std::numbers::pi / 8, (r - b) / 2, 0.75);
    }
    if (layout.outerRing) {
        // With r 10 and b 1 the outer centres lie at 9.5, so even hard bristles reach 10.5, half a
        // bristle radius past the nominal edge.
        ring(12, 0, r - b / 2, 1);
    }
    return picture;
}

ci::Image RoughRoundBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    const ci::Image disc = qik_roundBrushTip(qic::qik_deviceWhite, r, r, isAntiAliased());
    // The offsets are taken anew on each call, whatever mode was asked for, because this tip
    // ignores setMultiBrushTipMode(). They shift the crystal cells against the disc.
    const double cx = brushRandomOffset();
    const double cy = brushRandomOffset();
    const ci::Image crystals = crystallized(disc, 0.15 * r, {cx, cy}).value_or(disc);
    // The black backing is unbounded, so the result is cropped to the crystals' extent again
    // before its brightness is turned into alpha.
    const ci::Image onBlack =
        crystals.compositedOver(ci::Image::constant(qic::qik_deviceBlack)).cropped(crystals.extent());
    const ci::Image tip = tipColoredByAlpha(tipMaskToAlpha(onBlack), color);
    return hardness < 1 ? twiceBoxBlurred(tip, r * (1 - hardness)) : tip;
}

ci::Image CloudsBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    const double f = r * (1 - hardness);
    const ci::Image disc = qik_roundBrushTip(color, r - f, r + f, isAntiAliased());
    auto noise = softNoiseFilter();
    noise->setValue(kInputNoiseScaleKey, 0.25 * r);
    ci::Image clouds = noise->outputImage().value_or(ci::Image::empty());
    // In single mode the noise stays where the filter puts it; random mode moves it under the dab,
    // so another part of the clouds shows.
    if (multiBrushTipMode() == MultiBrushTipMode::random) {
        const double dx = brushRandomOffset();
        const double dy = brushRandomOffset();
        clouds = clouds.transformed(cg::AffineTransform::translation(dx, dy));
    }
    // Zero colour rows with a bias of 1 make the noise white and keep only its alpha. The
    // multiplication below then thins the dab without shifting its hue.
    const ci::Image whiteNoise =
        clouds.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 0, 0}},
                                                {std::string(ci::kInputGVectorKey), ci::Vector{0, 0, 0, 0}},
                                                {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 0, 0}},
                                                {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                                {std::string(ci::kInputBiasVectorKey), ci::Vector{1, 1, 1, 0}}});
    return disc.applyingFilter("CIMultiplyCompositing", {{std::string(ci::kInputBackgroundImageKey), whiteNoise}});
}

// Radius 15 still takes 2 passes. The result indexes the three scales in image(), so a higher
// count needs more entries there.
int GraphiteBrushTip::crystallizePasses(double radius) { return 1 + (radius >= 9 ? 1 : 0) + (radius > 15 ? 1 : 0); }

ci::Image GraphiteBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double r = size / 2;
    // Rounding the half side up gives the kernel a rectangle on whole pixels that still holds the
    // full disc: r 7.5 gives e 8, a 16 by 16 area.
    const double e = std::ceil(r);
    ci::Image grey = roundBrushKernel().apply({-e, -e, 2 * e, 2 * e}, {qic::qik_deviceGray, r, r, 1.0});
    auto noise = addNoiseFilter();
    noise->setValue(ci::kInputImageKey, grey);
    noise->setValue(kInputIntensityKey, 1.0);
    noise->setValue(kInputMonochromeKey, 1.0);
    noise->setValue(kInputGaussianKey, 0.0);
    // The threshold turns the noisy grey into two levels, the grain that the crystallising passes
    // gather into flakes. If the noise filter gives no output, the plain disc is used.
    grey = qic::threshold(noise->outputImage().value_or(grey), 0.33);
    cg::Point centre{1, 1};
    if (multiBrushTipMode() == MultiBrushTipMode::random) {
        centre.x = brushRandomOffset();
        centre.y = brushRandomOffset();
    }
    // Cells shrink from pass to pass, each working on the result of the one before: r 30 gives 15,
    // 10 and 6. A pass without a result leaves the picture as it stood.
    const double scales[] = {0.5 * r, r / 3, r / 5};
    const int passes = crystallizePasses(r);
    for (int i = 0; i < passes; ++i) {
        grey = crystallized(grey, scales[i], centre).value_or(grey);
    }
    // The cut comes before the grey turns into alpha, so coverage has two levels only. A hardness
    // below 1 still blurs that edge afterwards.
    if (!isAntiAliased()) {
        grey = qic::threshold(grey, 0.5);
    }
    const ci::Image tip = tipColoredByAlpha(tipMaskToAlpha(grey), color);
    return hardness < 1 ? twiceBoxBlurred(tip, r * (1 - hardness)) : tip;
}

// ---- bitmap tips

BitmapBrushTip::BitmapBrushTip(std::string identifier, qic::AnyPixelBuffer bitmap, qic::BlendMode colorationMode)
    : m_identifier(std::move(identifier)), m_colorationMode(colorationMode), m_bitmap(std::move(bitmap)) {
    // Reads the member, since the parameter has already been moved from. The shift centres a
    // raster whose extent starts at the origin: 100 by 40 then spans ±50 by ±20.
    const ci::Image image = m_bitmap->image();
    const cg::Rect extent = image.extent();
    m_tipImage = image.transformed(cg::AffineTransform::translation(-extent.width() / 2, -extent.height() / 2));
    const auto size = m_bitmap->size();
    // The longer side is the one matched to the dab size, keeping proportions: that 100 by 40
    // raster at size 50 is scaled by 0.5 to 50 by 20.
    m_unscaledSize = static_cast<double>(std::max(size.width, size.height));
}

BitmapBrushTip::BitmapBrushTip(qic::AnyPixelBuffer bitmap, qic::BlendMode colorationMode,
                               std::string legacyBrushTipName)
    : BitmapBrushTip(newTipIdentifier(), std::move(bitmap), colorationMode) {
    // Set in the body because a delegating constructor cannot initialise members itself.
    m_legacyBrushTipName = std::move(legacyBrushTipName);
}

BitmapBrushTip BitmapBrushTip::withColorationMode(qic::BlendMode mode) const {
    if (mode == m_colorationMode) {
        return *this;
    }
    // Goes through the public constructor for the new identifier, so a change of mode does not
    // leave two different tips under one identifier.
    return {m_bitmap, mode, m_legacyBrushTipName};
}

BitmapBrushTip BitmapBrushTip::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    auto identifier = c.decode<std::string>(kBrushTipIdentifierKey);
    const auto mode = c.decodeIfPresent<qic::BlendMode>(kBrushTipColorationModeKey).value_or(qic::BlendMode::multiply);
    // A tip's raster may be deflated a thousandfold: its size is checked before it inflates.
    requireRasterWithin(c, kBrushTipPixelBufferKey, kBrushTipRasterBound);
    const auto stored = c.decode<qic::PixelBufferDecoder>(kBrushTipPixelBufferKey);
    const auto size = stored.pixelBuffer()->size();
    // Checked before construction, as image() divides by the longer side. A raster with just one
    // empty side is refused too.
    if (size.width < 1 || size.height < 1) {
        throw c.dataCorruptedError(kBrushTipPixelBufferKey, "A bitmap brush tip has no pixels.");
    }
    // The stored raster is upside down, so it is turned back here. The stored identifier is kept,
    // unlike for a newly made tip.
    return {std::move(identifier), mirroredBitmap(stored.pixelBuffer()), mode};
}

void BitmapBrushTip::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kBrushTipTypeKey, kBitmapBrushTipType);
    c.encode(kBrushTipIdentifierKey, m_identifier);
    if (m_colorationMode != qic::BlendMode::multiply) {
        c.encode(kBrushTipColorationModeKey, m_colorationMode);
    }
    c.encode(kBrushTipPixelBufferKey, mirroredBitmap(m_bitmap));
}

ci::Image BitmapBrushTip::image(const ci::Color& color, double size, double hardness) const {
    const double s = size / m_unscaledSize;
    ci::Image image = m_tipImage.transformed(cg::AffineTransform::scale(s, s));
    if (isMonochrome()) {
        // Only a monochrome tip is cut to two levels; a colour raster keeps its own edge whatever
        // the flag says.
        if (!m_isAntiAliased) {
            image = qic::threshold(image, 0.5);
        }
        // White seen through the grey shape carries the coverage in its alpha, so the colouring
        // steps below can treat grey and colour rasters alike.
        image = qic::masked(ci::Image::constant(qic::qik_deviceWhite), image);
    }
    if (hardness < 1) {
        image = twiceBoxBlurred(image, size / 2 * (1 - hardness));
    }
    // Multiply needs no blending against an opaque copy: scaling each component gives colour and
    // coverage in one step.
    if (m_colorationMode == qic::BlendMode::multiply) {
        return tipMultipliedByColor(image, color);
    }
    // The colour laid over the tip's covered pixels made opaque, in the coloration mode, then
    // given back the tip's alpha: pixels the tip does not cover end transparent.
    const ci::Image withoutAlpha = qik_transparencyRemoved(image, false);
    const ci::Image blended = qic::blended(ci::Image::constant(color), withoutAlpha, m_colorationMode, 1);
    // The constant colour has no bounds, so the crop brings the dab back to the extent of the
    // scaled and perhaps blurred tip.
    return qik_premultiplied(blended, image).cropped(image.extent());
}

// ---- decoding

AnyBrushTip decodeBrushTip(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    const auto type = c.decode<std::string>(kBrushTipTypeKey);
    // The type is checked before the identifier is read, so an unknown type is reported as such
    // even when the identifier is missing.
    if (type != kComputedBrushTipType && type != kBitmapBrushTipType) {
        throw c.dataCorruptedError(kBrushTipTypeKey,
                                   "Cannot initialize BrushTipType from invalid String value " + type);
    }
    const auto identifier = c.decode<std::string>(kBrushTipIdentifierKey);
    if (type == kBitmapBrushTipType) {
        return AnyBrushTip(BitmapBrushTip::decode(decoder));
    }
    if (identifier == RoundBrushTip::kIdentifier) {
        return AnyBrushTip(RoundBrushTip());
    }
    if (identifier == SquareBrushTip::kIdentifier) {
        return AnyBrushTip(SquareBrushTip());
    }
    if (identifier == TriangleBrushTip::kIdentifier) {
        return AnyBrushTip(TriangleBrushTip());
    }
    if (identifier == RoundedRectBrushTip::kIdentifier) {
        return AnyBrushTip(RoundedRectBrushTip());
    }
    if (identifier == DotRowBrushTip::kIdentifier) {
        return AnyBrushTip(DotRowBrushTip());
    }
    if (identifier == BristlesBrushTip::kIdentifier) {
        return AnyBrushTip(BristlesBrushTip());
    }
    if (identifier == CloudsBrushTip::kIdentifier) {
        return AnyBrushTip(CloudsBrushTip());
    }
    if (identifier == GraphiteBrushTip::kIdentifier) {
        return AnyBrushTip(GraphiteBrushTip());
    }
    if (identifier == RoughRoundBrushTip::kIdentifier) {
        return AnyBrushTip(RoughRoundBrushTip());
    }
    // Reached only by a computed type whose identifier matched none above. A new computed tip
    // needs its own branch here, or its saved form ends in this error.
    throw ImageKitError::makeError(ImageKitErrorKind::newerFileFormatVersion);
}

} // namespace qik
