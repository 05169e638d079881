// PixelBufferTransformAffine: where an image that lives in its own pixel space (a canvas's
// buffer, a pattern tile) lands on the page: an offset, two scale factors, a rotation and
// two skew angles in degrees, an optional interpolation quality, and the affine matrix they
// compose to (scale, then skew, then rotation about the buffer origin, then the offset).
// The matrix is kept in the value and recomputed whenever a geometric field changes.
//
// The field setters bring rotation into 0 ≤ angle < 360 and the skews into ±89.9, both at
// steps of 0.1; reading a keyed form stores the fields as read. A matrix that cannot be
// inverted serves as its own inverse.
//
// Keyed form: "Offset", "Scale", "Rotation", "Skew", "Quality", each written only when it
// differs from the identity. PixelBufferTransformCoder wraps a placement behind the type tag
// "Type" = "Affine Transform".
//
// A plain value; the image operations build recipes on any thread and render nothing.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

#include <concepts>
#include <memory>
#include <optional>
#include <string_view>

namespace qik {

class PixelBufferTransformAffine;

// The image a scaled placement filtered its source to, kept by the source's owner (a canvas,
// on its thread): a drag that rotates, skews or moves a scaled layer keeps the scale, and the
// kept image (an intermediate the render context caches tile by tile) spares filtering the
// layer again at every step. Holds one image; a new source, scale or quality replaces it.
class PlacementResampling {
    friend class PixelBufferTransformAffine;
    std::shared_ptr<const ci::detail::Node> m_source;
    int m_quality = -1;
    double m_sx = 0, m_sy = 0;
    std::optional<ci::Image> m_resampled;
};

class PixelBufferTransformAffine {
public:
    enum class Quality { nearestNeighbor, bilinear, bicubicSmooth, bicubic, bicubicSharp, lanczos };

    [[nodiscard]] static std::string_view rawValue(Quality quality);
    // Exact, case-sensitive match; none otherwise.
    [[nodiscard]] static std::optional<Quality> quality(std::string_view rawValue);
    // 1 ... 6 in table order; 0 stands for no quality.
    [[nodiscard]] static int tag(Quality quality) { return static_cast<int>(quality) + 1; }
    [[nodiscard]] static std::optional<Quality> qualityWithTag(int tag);

    PixelBufferTransformAffine() = default;
    explicit PixelBufferTransformAffine(cg::Vector offset);
    [[nodiscard]] static const PixelBufferTransformAffine& identity();

    [[nodiscard]] cg::Vector offset() const { return m_offset; }
    [[nodiscard]] cg::Size scale() const { return m_scale; }
    [[nodiscard]] double rotationAngle() const { return m_rotationAngle; }
    [[nodiscard]] cg::Point skew() const { return m_skew; }
    [[nodiscard]] std::optional<Quality> quality() const { return m_quality; }
    [[nodiscard]] const cg::AffineTransform& transform() const { return m_transform; }

    void setOffset(cg::Vector offset);
    void setScale(cg::Size scale);
    void setRotationAngle(double degrees);
    void setSkew(cg::Point skew);
    void setQuality(std::optional<Quality> quality) { m_quality = quality; }

    [[nodiscard]] bool isIdentiy() const { return *this == identity(); }
    [[nodiscard]] bool isTranslationOnly() const;

    void move(const qic::IntegralVector& by);
    // Each keeps the page point `around` over the same buffer point.
    void rotate(double byDegrees, cg::Point around);
    void rotateTo(double degrees, cg::Point around) { *this = rotated(degrees, around); }
    void scaleTo(cg::Size scale, cg::Point around) { *this = scaled(scale, around); }
    void skewTo(cg::Point skew, cg::Point around) { *this = skewed(skew, around); }
    void flipHorizontally(cg::Point around) { *this = flippedHorizontally(around); }
    void flipVertically(cg::Point around) { *this = flippedVertically(around); }
    [[nodiscard]] PixelBufferTransformAffine rotated(double toDegrees, cg::Point around) const;
    [[nodiscard]] PixelBufferTransformAffine scaled(cg::Size scale, cg::Point around) const;
    [[nodiscard]] PixelBufferTransformAffine skewed(cg::Point skew, cg::Point around) const;
    [[nodiscard]] PixelBufferTransformAffine flippedHorizontally(cg::Point around) const;
    [[nodiscard]] PixelBufferTransformAffine flippedVertically(cg::Point around) const;

    // The image placed on the page, resampled as the quality says (none: bilinear).
    [[nodiscard]] ci::Image transform(const ci::Image& image) const;
    // The same, reusing what the last call with `kept` filtered when the source and scale match.
    // `precision` says how the filtered image is sampled (see ci::Image::Precision): unorm16
    // only for a picture shown while the placement changes.
    [[nodiscard]] ci::Image transform(const ci::Image& image, PlacementResampling& kept,
                                      ci::Image::Precision precision = ci::Image::Precision::exact) const;
    // Page space back to buffer space, linear sampling whatever the quality.
    [[nodiscard]] ci::Image inverseTransform(const ci::Image& image) const;
    [[nodiscard]] cg::Rect boundsWhenTransforming(const cg::Rect& rect) const;
    [[nodiscard]] cg::Rect boundsWhenInverseTransforming(const cg::Rect& rect) const;
    [[nodiscard]] cg::AffineTransform inverseMatrix() const;

    void encode(fnd::Encoder& encoder) const;
    // Fields as read; a non-finite number is refused as corrupt data, since no placement
    // with one can be drawn or written again.
    [[nodiscard]] static PixelBufferTransformAffine decode(const fnd::Decoder& decoder);

    // The matrix is not compared.
    friend bool operator==(const PixelBufferTransformAffine& a, const PixelBufferTransformAffine& b) {
        return a.m_offset == b.m_offset && a.m_scale == b.m_scale && a.m_rotationAngle == b.m_rotationAngle &&
               a.m_skew == b.m_skew && a.m_quality == b.m_quality;
    }

private:
    void updateTransform();
    [[nodiscard]] PixelBufferTransformAffine keepingFixed(PixelBufferTransformAffine changed, cg::Point around) const;

    cg::Vector m_offset{0, 0};
    cg::Size m_scale{1, 1};
    double m_rotationAngle = 0;
    cg::Point m_skew{0, 0};
    std::optional<Quality> m_quality;
    cg::AffineTransform m_transform;
};

// What the image and rectangle conveniences of the framework take.
template <typename T>
concept AnyPixelBufferTransform = requires(T t, const T ct, const ci::Image& image, const cg::Rect& rect, cg::Point p,
                                           fnd::Encoder& encoder, const fnd::Decoder& decoder) {
    { T::decode(decoder) } -> std::same_as<T>;
    ct.encode(encoder);
    { ct.isIdentiy() } -> std::same_as<bool>;
    t.move(qic::IntegralVector{});
    t.rotate(0.0, p);
    t.rotateTo(0.0, p);
    t.flipHorizontally(p);
    t.flipVertically(p);
    { ct.transform(image) } -> std::same_as<ci::Image>;
    { ct.inverseTransform(image) } -> std::same_as<ci::Image>;
    { ct.boundsWhenTransforming(rect) } -> std::same_as<cg::Rect>;
    { ct.boundsWhenInverseTransforming(rect) } -> std::same_as<cg::Rect>;
};
static_assert(AnyPixelBufferTransform<PixelBufferTransformAffine>);

inline constexpr std::string_view kAffineTransformTypeName = "Affine Transform";

// The box through which a canvas writes its placement: the same dictionary as the
// placement's own, read back only behind an accepted "Type" (absent counts as affine).
struct PixelBufferTransformCoder {
    std::optional<PixelBufferTransformAffine> transform;

    void encode(fnd::Encoder& encoder) const;
    // A "Type" other than "Affine Transform" throws ImageKitError code 108.
    [[nodiscard]] static PixelBufferTransformCoder decode(const fnd::Decoder& decoder);
};

} // namespace qik
