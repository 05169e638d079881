// ci::Image: an immutable, shareable recipe of an image. Building one never reads or
// writes pixels; a Context renders it. Copies share the recipe; two images are equal only
// when they are the same recipe (identity), as the platform's images compare.
//
// Coordinates count from the bottom-left. The extent may be finite, infinite (constant
// colours, clamps), empty (the empty image) or null. Pixels are premultiplied float RGBA in
// the working space device RGB (taken as sRGB primaries and transfer curve, uncalibrated:
// no colour management happens inside a render). Pixel (x, y) covers [x, x + 1) × [y, y + 1).
//
// Images may be built, copied and rendered on any thread. An image made from a Surface is
// live: each render reads the surface under its read lock.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Values.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace ci {

class Surface;

namespace detail {
class Node;
} // namespace detail

enum class Sampling { linear, nearest };

// A name for cached tiles that outlive the recipe that made them: images made cache points
// with the same one (each render's recipe built again) share their tiles in a context's
// intermediate cache while the surfaces under them hold the same pixels. The owner vouches
// that everything else those images stand for is the same; it makes a new one when that
// ends. The tiles leave every cache when the last holder lets go.
class KeptTiles {
public:
    KeptTiles();
    ~KeptTiles();
    KeptTiles(const KeptTiles&) = delete;
    KeptTiles& operator=(const KeptTiles&) = delete;
    [[nodiscard]] std::uint64_t id() const { return m_id; }

private:
    std::uint64_t m_id;
};

class Image {
public:
    // The empty image.
    Image();
    explicit Image(std::shared_ptr<const detail::Node> node) : m_node(std::move(node)) {}

    [[nodiscard]] static Image empty();
    // A colour everywhere (infinite extent). Components may be +infinity.
    [[nodiscard]] static Image constant(const Color& color);
    [[nodiscard]] static Image black() { return constant(Color::black()); }
    [[nodiscard]] static Image white() { return constant(Color::white()); }
    [[nodiscard]] static Image clear() { return constant(Color::clear()); }
    // A snapshot of bitmap data, rows from the top down, colour premultiplied (for formats
    // with alpha); extent (0, 0, width, height). A size below 1, a row length too short for
    // the width or data too short for the rows give the empty image.
    //
    // Pixels tagged with a colour space other than the device spaces are converted into the
    // working space as they are read (one-channel formats need a grey space, the others an
    // RGB space); a space that does not fit the format is ignored.
    [[nodiscard]] static Image fromBitmap(std::span<const std::byte> data, std::size_t bytesPerRow, std::int64_t width,
                                          std::int64_t height, Format format,
                                          const std::optional<cg::ColorSpace>& colorSpace = std::nullopt);
    // The surface's pixels when a render of it is set up (see pinningSurfaces); extent
    // (0, 0, width, height).
    [[nodiscard]] static Image fromSurface(std::shared_ptr<Surface> surface,
                                           const std::optional<cg::ColorSpace>& colorSpace = std::nullopt);

    [[nodiscard]] cg::Rect extent() const;

    [[nodiscard]] Image cropped(const cg::Rect& rect) const;
    // Affine transform sampled as the sampling mode of this image says (linear unless
    // samplingNearest() was applied).
    [[nodiscard]] Image transformed(const cg::AffineTransform& transform) const;
    // What the samples of a transform may read. unorm16: where this image is a cache point
    // and its samples linear, one a pixel, they read its cached tiles kept a second time as
    // 16-bit levels, half the memory to read: for a picture shown while it changes (a drag),
    // on the caller's word that the pixels lie in [0, 1], each component then within half a
    // level (2⁻¹⁷) and a few units in the last place of exact's. Anything else samples as exact.
    enum class Precision { exact, unorm16 };
    [[nodiscard]] Image transformed(const cg::AffineTransform& transform, Precision precision) const;
    [[nodiscard]] Image offset(double dx, double dy) const {
        return transformed(cg::AffineTransform::translation(dx, dy));
    }
    [[nodiscard]] Image samplingNearest() const;
    [[nodiscard]] Image samplingLinear() const;
    // Edge pixels of the rectangle repeat to infinity.
    [[nodiscard]] Image clamped(const cg::Rect& rect) const;
    [[nodiscard]] Image clampedToExtent() const { return clamped(extent()); }
    [[nodiscard]] Image premultiplied() const;
    [[nodiscard]] Image unpremultiplied() const;
    [[nodiscard]] Image settingAlphaOne() const;
    // This image with every surface it reads held as its pixels are now, for as long as the
    // returned image (or one made from it) lives: a render of it sees those pixels whatever
    // is written into the surfaces in place meanwhile. Call it where the writes happen (the
    // model's thread) when a recipe is made there and rendered elsewhere later. A render
    // pins what is not pinned yet when it is set up, on the thread that starts it.
    [[nodiscard]] Image pinningSurfaces() const;
    // A cache point: renders keep this image's tiles in the context's intermediate cache.
    [[nodiscard]] Image insertingIntermediate() const;
    // A cache point whose tiles are named by `kept` and the state of the surfaces it reads
    // rather than by this recipe, so that a recipe built again finds them.
    [[nodiscard]] Image insertingIntermediate(std::shared_ptr<const KeptTiles> kept) const;
    // The same pixels, on the caller's word that every one of them has red = green = blue and
    // alpha 1 (a mask kept as opaque grey): its shifts and transforms then sample one channel
    // instead of four, with the same bits. A caller that cannot vouch for it must not use it.
    [[nodiscard]] Image markedOpaqueGrey() const;
    // The same pixels, worked out once on each thread of a render for the readers of a tile
    // there: a rectangle asked for is rendered grown by `margin` and kept, and a later one
    // inside what is kept is copied from it (a blur's reader asks for its rectangle grown by
    // the blur's reach, another reader of the same image for the rectangle alone). Only for an
    // image whose pixels do not depend on the rectangle they are rendered in (a recursive
    // Gaussian's do: its window is that rectangle); a caller that cannot vouch for it must not
    // use it.
    [[nodiscard]] Image sharingPulls(std::int64_t margin) const;
    // Source over: Dca' = Sca + Dca·(1 − Sa), Da' = Sa + Da·(1 − Sa); extent the union.
    [[nodiscard]] Image compositedOver(const Image& background) const;
    // The filter of that name with "inputImage" set to this image; a missing name is a
    // programming error (fatal).
    [[nodiscard]] Image applyingFilter(std::string_view name, const Parameters& parameters = {}) const;
    [[nodiscard]] Image applyingGaussianBlur(double sigma) const;

    [[nodiscard]] const std::shared_ptr<const detail::Node>& node() const { return m_node; }

    friend bool operator==(const Image& a, const Image& b) { return a.m_node == b.m_node; }

private:
    std::shared_ptr<const detail::Node> m_node;
};

} // namespace ci
