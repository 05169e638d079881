/*
 * Computes where a buffer lands on the page and builds the image recipe that puts it there. The
 * setters normalise a field and rebuild the cached matrix through compose. Rotating, scaling,
 * skewing and flipping change a copy through those setters, then correct its offset so that a
 * chosen page point stays put. Drawing applies the whole matrix in one step, except that bicubic
 * and Lanczos first filter the image to size and place the result with the remaining matrix.
 * Decoding fills the fields directly and rebuilds the matrix once, at the end.
 */
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/Filter.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qik {

namespace {

constexpr double kPi = 3.141592653589793;

// Indexed by the value of Quality, so the order here must follow the enum. The keyed form stores
// these strings, and changing one would make placements already written with it unreadable.
constexpr std::array<std::string_view, 6> kQualityNames{"Nearest Neighbor", "Bilinear",      "Bicubic Smooth",
                                                        "Bicubic",          "Bicubic Sharp", "Lanczos"};

// Rounds to a tenth, halves away from zero.
double roundedToTenth(double value) { return std::round(value * 10) / 10; }

// fmod keeps the sign of the dividend, hence the addition for negative angles: -30.04 rounds to
// -30 and becomes 330, while 450 becomes 90.
double normalizedRotation(double degrees) {
    double v = std::fmod(roundedToTenth(degrees), 360.0);
    if (v < 0) {
        v += 360;
    }
    // fmod of a value just below 0 can land on 360 after the addition.
    return v >= 360 ? 0 : v;
}

// The tangent of a skew grows without bound towards 90 degrees, so the angle stops at 89.9.
// Rounding comes before the test because 89.96 rounds to 90 and must still be caught.
double limitedSkew(double degrees) {
    const double v = roundedToTenth(degrees);
    if (v <= -90) {
        return -89.9;
    }
    if (v >= 90) {
        return 89.9;
    }
    return v;
}

// The matrix of the fields with the scale step taken from (sx, sy).
cg::AffineTransform compose(cg::Vector offset, double sx, double sy, double rotation, cg::Point skew) {
    const double theta = rotation * kPi / 180;
    const double cosT = rotation == 0 ? 1.0 : std::cos(theta);
    const double sinT = rotation == 0 ? 0.0 : std::sin(theta);
    const double kx = std::tan(skew.x * kPi / 180);
    const double ky = std::tan(skew.y * kPi / 180);
    // The first pair is the page step for one buffer pixel along x, the second for one along y.
    // With scale (2, 3), a rotation of 90 and no skew they are about (0, 2) and (-3, 0). The
    // offset is added last and untouched by the other fields, which keepingFixed relies on.
    return {sx * (cosT - ky * sinT),
            sx * (sinT + ky * cosT),
            sy * (kx * cosT - sinT),
            sy * (kx * sinT + cosT),
            offset.dx,
            offset.dy};
}

// Adds the key to the container's path, so that the error names the field and not just the
// dictionary around it.
fnd::CodingPath pathOf(const fnd::KeyedDecodingContainer& c, std::string_view key) {
    fnd::CodingPath path = c.codingPath();
    path.push_back({std::string(key), std::nullopt});
    return path;
}

// An absent key gives none, which leaves the caller's identity value in place. A list of any other
// length throws, so the two reads at the end stay in range.
std::optional<std::array<double, 2>> decodePair(const fnd::KeyedDecodingContainer& c, std::string_view key) {
    auto values = c.decodeIfPresent<std::vector<double>>(key);
    if (!values) {
        return std::nullopt;
    }
    if (values->size() != 2) {
        throw fnd::DecodingError::typeMismatch("Array", pathOf(c, key), "Expected an array of two numbers.");
    }
    return std::array<double, 2>{(*values)[0], (*values)[1]};
}

void pixelRequireFinite(const fnd::KeyedDecodingContainer& c, std::string_view key,
                        std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) {
            throw c.dataCorruptedError(key, "The placement value is not a finite number.");
        }
    }
}

} // namespace

std::string_view PixelBufferTransformAffine::rawValue(Quality quality) {
    return kQualityNames.at(static_cast<std::size_t>(quality));
}

std::optional<PixelBufferTransformAffine::Quality> PixelBufferTransformAffine::quality(std::string_view rawValue) {
    for (std::size_t i = 0; i < kQualityNames.size(); ++i) {
        if (kQualityNames[i] == rawValue) {
            return static_cast<Quality>(i);
        }
    }
    return std::nullopt;
}

std::optional<PixelBufferTransformAffine::Quality> PixelBufferTransformAffine::qualityWithTag(int tag) {
    // The range is tested before the cast, which would accept other numbers too. Tag 6 gives index
    // 5, lanczos.
    if (tag < 1 || tag > static_cast<int>(kQualityNames.size())) {
        return std::nullopt;
    }
    return static_cast<Quality>(tag - 1);
}

PixelBufferTransformAffine::PixelBufferTransformAffine(cg::Vector offset) { setOffset(offset); }

const PixelBufferTransformAffine& PixelBufferTransformAffine::identity() {
    static const PixelBufferTransformAffine value;
    return value;
}

void PixelBufferTransformAffine::setOffset(cg::Vector offset) {
    m_offset = offset;
    updateTransform();
}

void PixelBufferTransformAffine::setScale(cg::Size scale) {
    m_scale = scale;
    updateTransform();
}

void PixelBufferTransformAffine::setRotationAngle(double degrees) {
    m_rotationAngle = normalizedRotation(degrees);
    updateTransform();
}

void PixelBufferTransformAffine::setSkew(cg::Point skew) {
    m_skew = {limitedSkew(skew.x), limitedSkew(skew.y)};
    updateTransform();
}

bool PixelBufferTransformAffine::isTranslationOnly() const {
    // Quality is left out: a pure offset with a quality set still counts as translation only.
    return m_scale == cg::Size{1, 1} && m_rotationAngle == 0 && m_skew == cg::Point{0, 0};
}

void PixelBufferTransformAffine::updateTransform() {
    m_transform = compose(m_offset, m_scale.width, m_scale.height, m_rotationAngle, m_skew);
}

cg::AffineTransform PixelBufferTransformAffine::inverseMatrix() const { return m_transform.inverted(); }

void PixelBufferTransformAffine::move(const qic::IntegralVector& by) {
    setOffset({m_offset.dx + static_cast<double>(by.dx), m_offset.dy + static_cast<double>(by.dy)});
}

// Call it on the placement before the change, with a copy that still has the old offset. The old
// inverse finds the buffer point under `around`, the new matrix shows where that point went, and
// the offset takes back the difference. Scaling the identity to 2 around (10, 0) sends 10 to 20,
// so the offset becomes -10 and 10 * 2 - 10 is 10 again.
PixelBufferTransformAffine PixelBufferTransformAffine::keepingFixed(PixelBufferTransformAffine changed,
                                                                    cg::Point around) const {
    const cg::Point q0 = cg::apply(inverseMatrix(), around);
    const cg::Point q1 = cg::apply(changed.m_transform, q0);
    changed.setOffset({changed.m_offset.dx - (q1.x - around.x), changed.m_offset.dy - (q1.y - around.y)});
    return changed;
}

void PixelBufferTransformAffine::rotate(double byDegrees, cg::Point around) {
    // Also true for a step too small to change the sum, not just for zero.
    if (m_rotationAngle + byDegrees == m_rotationAngle) {
        return;
    }
    PixelBufferTransformAffine changed = *this;
    changed.setRotationAngle(m_rotationAngle + byDegrees);
    *this = keepingFixed(changed, around);
}

PixelBufferTransformAffine PixelBufferTransformAffine::rotated(double toDegrees, cg::Point around) const {
    // Returning early keeps the offset bit for bit; going through the inverse and back could shift
    // it by a rounding error. The scale and skew versions do the same.
    if (m_rotationAngle == toDegrees) {
        return *this;
    }
    PixelBufferTransformAffine changed = *this;
    changed.setRotationAngle(toDegrees);
    return keepingFixed(changed, around);
}

PixelBufferTransformAffine PixelBufferTransformAffine::scaled(cg::Size scale, cg::Point around) const {
    if (m_scale == scale) {
        return *this;
    }
    PixelBufferTransformAffine changed = *this;
    changed.setScale(scale);
    return keepingFixed(changed, around);
}

PixelBufferTransformAffine PixelBufferTransformAffine::skewed(cg::Point skew, cg::Point around) const {
    if (m_skew == skew) {
        return *this;
    }
    PixelBufferTransformAffine changed = *this;
    changed.setSkew(skew);
    return keepingFixed(changed, around);
}

// Mirroring the page after the placement equals negating one scale factor, the rotation and both
// skews, so the result still fits the fields. The new values are read from the unchanged original,
// not from the copy. Flipping the identity around x = 50 gives scale (-1, 1) and offset 100, which
// puts buffer x 0 at page x 100.
PixelBufferTransformAffine PixelBufferTransformAffine::flippedHorizontally(cg::Point around) const {
    PixelBufferTransformAffine changed = *this;
    changed.setScale({-m_scale.width, m_scale.height});
    changed.setRotationAngle(360 - m_rotationAngle);
    changed.setSkew({-m_skew.x, changed.m_skew.y});
    changed.setSkew({changed.m_skew.x, -m_skew.y});
    return keepingFixed(changed, around);
}

PixelBufferTransformAffine PixelBufferTransformAffine::flippedVertically(cg::Point around) const {
    PixelBufferTransformAffine changed = *this;
    changed.setScale({m_scale.width, -m_scale.height});
    // 360 minus the angle is its negative within range: 30 becomes 330, and 0 becomes 360, which
    // the setter turns back into 0.
    changed.setRotationAngle(360 - m_rotationAngle);
    changed.setSkew({-m_skew.x, changed.m_skew.y});
    changed.setSkew({changed.m_skew.x, -m_skew.y});
    return keepingFixed(changed, around);
}

ci::Image PixelBufferTransformAffine::transform(const ci::Image& image) const {
    // This holder is dropped on return, so a filtered placement is filtered anew on each call.
    PlacementResampling none;
    return transform(image, none);
}

ci::Image PixelBufferTransformAffine::transform(const ci::Image& image, PlacementResampling& kept,
                                                ci::Image::Precision precision) const {
    // Kept only while the placement filters.
    PlacementResampling held = std::exchange(kept, {});
    // A zero factor flattens the image to nothing and would also break the division for the aspect
    // ratio below. The image comes back unplaced, and `kept` is already empty.
    if (m_scale.width == 0 || m_scale.height == 0) {
        return image;
    }
    const Quality q = m_quality.value_or(Quality::bilinear);
    switch (q) {
    case Quality::nearestNeighbor:
        return image.samplingNearest().transformed(m_transform);
    case Quality::bilinear:
        return image.transformed(m_transform);
    case Quality::bicubicSmooth:
    case Quality::bicubic:
    case Quality::bicubicSharp:
    case Quality::lanczos:
        break;
    }
    // With no scale there is nothing to resize, so the matrix is applied directly, as for
    // bilinear.
    if (m_scale == cg::Size{1, 1}) {
        return image.transformed(m_transform);
    }
    const double sx = std::abs(m_scale.width);
    const double sy = std::abs(m_scale.height);
    // Scale is the first step of the matrix, so it can be split: the filter takes the magnitudes
    // and the matrix keeps the signs. A scale of (-2, 0.5) filters by 2 and 0.5 and then places
    // with (-1, 1).
    const cg::AffineTransform placed =
        compose(m_offset, m_scale.width < 0 ? -1 : 1, m_scale.height < 0 ? -1 : 1, m_rotationAngle, m_skew);
    // Offset, rotation and skew are not compared, since they act only through `placed`. Comparing
    // node pointers is enough because the holder shares ownership of the node, so its address
    // cannot pass to another one meanwhile.
    if (held.m_resampled && held.m_source == image.node() && held.m_quality == static_cast<int>(q) && held.m_sx == sx &&
        held.m_sy == sy) {
        kept = std::move(held);
        return kept.m_resampled->transformed(placed, precision);
    }
    std::shared_ptr<ci::Filter> filter;
    if (q == Quality::lanczos) {
        filter = lanczosScaleFilter();
    } else {
        filter = bicubicScaleFilter();
        // The pairs of B and C come out as 0.4 and 0.75 for smooth, 0 and 0.75 for plain, 0.2 and
        // 1 for sharp.
        const double b = q == Quality::bicubicSmooth ? 0.4 : q == Quality::bicubic ? 0.0 : 0.2;
        const double c = q == Quality::bicubicSharp ? 1.0 : 0.75;
        filter->setValue("inputB", b);
        filter->setValue("inputC", c);
    }
    filter->setValue(ci::kInputImageKey, image);
    filter->setValue("inputScale", sy);
    // The filter scales height by inputScale and width by that times the ratio: factors 3 and 2
    // give scale 2 and ratio 1.5, and 2 * 1.5 = 3.
    filter->setValue("inputAspectRatio", sx / sy);
    const ci::Image resampled = filter->outputImage().value_or(image);
    // These kernels have negative lobes and can overshoot at hard edges, hence the saturation
    // before the result is kept.
    const ci::Image clamped = saturated(resampled).insertingIntermediate();
    kept.m_source = image.node(), kept.m_quality = static_cast<int>(q), kept.m_sx = sx, kept.m_sy = sy;
    kept.m_resampled = clamped;
    return clamped.transformed(placed, precision);
}

ci::Image PixelBufferTransformAffine::inverseTransform(const ci::Image& image) const {
    return image.samplingLinear().transformed(inverseMatrix());
}

cg::Rect PixelBufferTransformAffine::boundsWhenTransforming(const cg::Rect& rect) const {
    // A rotated rectangle is returned as its upright bounding box, so a 10 by 10 square at 45
    // degrees measures about 14.1 each way.
    return rect.applying(m_transform);
}

cg::Rect PixelBufferTransformAffine::boundsWhenInverseTransforming(const cg::Rect& rect) const {
    return rect.applying(inverseMatrix());
}

void PixelBufferTransformAffine::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    if (m_offset.dx != 0 || m_offset.dy != 0) {
        c.encode("Offset", std::vector<double>{m_offset.dx, m_offset.dy});
    }
    if (m_scale.width != 1 || m_scale.height != 1) {
        c.encode("Scale", std::vector<double>{m_scale.width, m_scale.height});
    }
    if (m_rotationAngle != 0) {
        c.encode("Rotation", m_rotationAngle);
    }
    if (m_skew.x != 0 || m_skew.y != 0) {
        c.encode("Skew", std::vector<double>{m_skew.x, m_skew.y});
    }
    // Written whenever set, even as bilinear, which draws like none, so that the two stay distinct
    // after reading.
    if (m_quality) {
        c.encode("Quality", std::string(rawValue(*m_quality)));
    }
}

PixelBufferTransformAffine PixelBufferTransformAffine::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    PixelBufferTransformAffine t;
    if (auto offset = decodePair(c, "Offset")) {
        pixelRequireFinite(c, "Offset", {(*offset)[0], (*offset)[1]});
        t.m_offset = {(*offset)[0], (*offset)[1]};
    }
    if (auto scale = decodePair(c, "Scale")) {
        pixelRequireFinite(c, "Scale", {(*scale)[0], (*scale)[1]});
        t.m_scale = {(*scale)[0], (*scale)[1]};
    }
    if (auto rotation = c.decodeIfPresent<double>("Rotation")) {
        pixelRequireFinite(c, "Rotation", {*rotation});
        // Bypasses the setter, so 12.345 stays 12.345 until a later setRotationAngle rounds it.
        t.m_rotationAngle = *rotation;
    }
    if (auto skew = decodePair(c, "Skew")) {
        pixelRequireFinite(c, "Skew", {(*skew)[0], (*skew)[1]});
        t.m_skew = {(*skew)[0], (*skew)[1]};
    }
    if (auto name = c.decodeIfPresent<std::string>("Quality")) {
        auto q = quality(*name);
        if (!q) {
            throw c.dataCorruptedError("Quality", "Unknown interpolation quality \"" + *name + "\".");
        }
        t.m_quality = q;
    }
    // Needed because no setter ran: without it the matrix would not reflect the fields just read.
    t.updateTransform();
    return t;
}

void PixelBufferTransformCoder::encode(fnd::Encoder& encoder) const {
    if (transform) {
        transform->encode(encoder);
    }
}

PixelBufferTransformCoder PixelBufferTransformCoder::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    // The type is judged before any placement field is read, so an unknown one throws this error
    // even when the fields are malformed too.
    const std::string type = c.decodeIfPresent<std::string>("Type").value_or(std::string(kAffineTransformTypeName));
    if (type != kAffineTransformTypeName) {
        throw ImageKitError(ImageKitErrorKind::unsupportedTransformType);
    }
    // The result holds a placement even for an empty dictionary, which reads as the identity.
    return {PixelBufferTransformAffine::decode(decoder)};
}

} // namespace qik
