// A drawing context over caller-owned pixel memory, with the platform's bitmap-context
// behaviour: user space with the origin at the bottom-left and y up (memory row 0 is the
// top row, at y = height), a current transform, a current path, a clip, fill and stroke
// colours matched to the context's colour space, and a stack of graphics states.
//
// Layouts (bits per component, bitmap info; colour layouts are premultiplied):
//   RGB  8-bit  2 (A, R, G, B), 1 (R, G, B, A), 0x2002 (B, G, R, A)
//   RGB  16-bit 0x1001 (R, G, B, A little-endian); RGB float 0x2101 (R, G, B, A)
//   grey 8-bit 0, 16-bit 0x1000, float 0x2100
// Straight (unpremultiplied) alpha is refused, as the platform refuses it.
//
// The memory must outlive the context and hold height rows of bytesPerRow. Every drawing
// call has finished writing the memory when it returns. A context is used by one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Gradient.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/cg/Path.hpp"
#include "Platform/cg/PixelFormat.hpp"

namespace cg {

// Raw values as the platform's.
enum class BlendMode { normal = 0, copy = 17 };
enum class InterpolationQuality { defaultQuality = 0, none = 1, low = 2, high = 3, medium = 4 };

struct GradientDrawingOptions {
    bool drawsBeforeStartLocation = false;
    bool drawsAfterEndLocation = false;
};

class BitmapContext {
public:
    // No context for an unsupported layout, a space of another model than the layout's,
    // a zero or too large size, or memory too short for the rows.
    [[nodiscard]] static std::unique_ptr<BitmapContext> make(std::span<std::byte> data, std::size_t width,
                                                             std::size_t height, int bitsPerComponent,
                                                             std::size_t bytesPerRow, const ColorSpace& space,
                                                             std::uint32_t bitmapInfo);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    [[nodiscard]] std::size_t width() const;
    [[nodiscard]] std::size_t height() const;
    [[nodiscard]] std::size_t bytesPerRow() const;
    [[nodiscard]] int bitsPerComponent() const;
    [[nodiscard]] int bitsPerPixel() const;
    [[nodiscard]] std::uint32_t bitmapInfo() const;
    [[nodiscard]] const PixelFormat& pixelFormat() const;
    [[nodiscard]] const ColorSpace& colorSpace() const;
    [[nodiscard]] std::span<std::byte> data() const;

    // Graphics state: transform, clip, colours, line attributes, alpha, blend mode,
    // antialiasing, interpolation quality and rendering intent. The current path is not
    // part of it.
    void saveGState();
    void restoreGState();

    void translateBy(double tx, double ty);
    void scaleBy(double sx, double sy);
    void rotateBy(double radians);
    void concatenate(const AffineTransform& transform);
    [[nodiscard]] AffineTransform ctm() const;

    // The colour is matched to the context's space with the context's rendering intent; no
    // change when it cannot be.
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    void setLineDash(double phase, std::span<const double> lengths);
    [[nodiscard]] const StrokeStyle& strokeStyle() const;
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    void setShouldAntialias(bool antialias);
    void setInterpolationQuality(InterpolationQuality quality);
    void setRenderingIntent(RenderingIntent intent);

    // The current path, kept in device space: points are transformed by the transform in
    // force when they are added.
    void beginPath();
    void addPath(const Path& path);
    void addRect(const Rect& rect);
    void addEllipse(const Rect& rect);
    [[nodiscard]] bool isPathEmpty() const;
    // In user space; the null rectangle when the path is empty.
    [[nodiscard]] Rect pathBoundingBox() const;

    // Each paints the current path and then clears it.
    void fillPath(FillRule rule = FillRule::winding);
    void strokePath();
    // Intersects the clip with the current path.
    void clip(FillRule rule = FillRule::winding);

    void fill(const Path& path, FillRule rule = FillRule::winding);
    void stroke(const Path& path);
    void fill(const Rect& rect);
    void stroke(const Rect& rect);
    void clip(const Rect& rect);

    // Draws the image scaled into the rectangle (its top row at the rectangle's maximum y),
    // converted from its colour space, depth and layout to the context's with the image's
    // rendering intent (the context's when the image has the default intent).
    void draw(const Image& image, const Rect& rect);
    // The gradient between two points, extended with its end colours past them as the
    // options say; matched to the context's space.
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, GradientDrawingOptions options = {});
    void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, GradientDrawingOptions options = {});

    // A copy of the current pixels as an image in the context's layout and space.
    [[nodiscard]] std::optional<Image> makeImage() const;

private:
    struct Impl;
    explicit BitmapContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace cg
