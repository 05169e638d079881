/*
 * Draws paths, images and gradients with QPainter into pixel memory that belongs to the caller.
 * Drawing goes through Impl::paint, which works out the rows a call can touch, loads them into the
 * Qt surface if the memory cannot be wrapped, runs the painter and stores the rows back. The
 * current transform takes user space to device space with y up, and a flip then gives Qt's y down.
 * The current path is kept in device space outside the saved state, while clips, colours and the
 * transform belong to that state. The caller's memory must outlive the context.
 */
#include "Platform/cg/BitmapContext.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/cg/PixelRow_p.hpp"
#include "Platform/cg/QtBridge_p.hpp"

namespace cg {

namespace {

// How the caller's memory meets QPainter: wrapped as it is, or through a scratch image
// converted at the edges of every drawing call (only the rows the call can touch).
enum class SurfaceKind {
    direct,
    // 8-bit A, R, G, B: each pixel read as a big-endian word is Qt's native 0xAARRGGBB.
    swapARGB,
    // Float grey: painted as float R, G, B, X with R = G = B.
    expandGrayFloat,
    // A layout Qt has, in memory Qt cannot wrap (rows or start not 4-byte aligned).
    copy,
};

struct SurfaceLayout {
    QImage::Format qtFormat = QImage::Format_Invalid;
    SurfaceKind kind = SurfaceKind::direct;
};

// Picks the Qt format and surface kind, or nothing when no case fits, which makes
// BitmapContext::make fail. Grey is accepted only without alpha, and colour only with
// premultiplied alpha. The copy kind is not chosen here, because it depends on the alignment of
// the memory, which make checks.
std::optional<SurfaceLayout> surfaceLayoutFor(const PixelFormat& f) {
    if (f.colorChannels == 1) {
        if (f.alpha != AlphaInfo::none) {
            return std::nullopt;
        }
        switch (f.component) {
        case ComponentType::uint8:
            return SurfaceLayout{QImage::Format_Grayscale8, SurfaceKind::direct};
        case ComponentType::uint16:
            return SurfaceLayout{QImage::Format_Grayscale16, SurfaceKind::direct};
        case ComponentType::float32:
            return SurfaceLayout{QImage::Format_RGBX32FPx4, SurfaceKind::expandGrayFloat};
        }
        return std::nullopt;
    }
    switch (f.component) {
    case ComponentType::uint8:
        if (f.alpha == AlphaInfo::premultipliedFirst) {
            return f.reversed ? SurfaceLayout{QImage::Format_ARGB32_Premultiplied, SurfaceKind::direct}
                              : SurfaceLayout{QImage::Format_ARGB32_Premultiplied, SurfaceKind::swapARGB};
        }
        if (f.alpha == AlphaInfo::premultipliedLast && !f.reversed) {
            return SurfaceLayout{QImage::Format_RGBA8888_Premultiplied, SurfaceKind::direct};
        }
        return std::nullopt;
    case ComponentType::uint16:
        if (f.alpha == AlphaInfo::premultipliedLast) {
            return SurfaceLayout{QImage::Format_RGBA64_Premultiplied, SurfaceKind::direct};
        }
        return std::nullopt;
    case ComponentType::float32:
        if (f.alpha == AlphaInfo::premultipliedLast) {
            return SurfaceLayout{QImage::Format_RGBA32FPx4_Premultiplied, SurfaceKind::direct};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The layout of pixels handed to QPainter as images: premultiplied RGBA in the surface's
// depth, so that drawing needs no conversion inside Qt.
struct SourceLayout {
    QImage::Format qtFormat;
    PixelFormat format;
};

// Chooses the pixels that draw converts images to. A swapARGB surface counts as plain ARGB32 here,
// since the painter sees the scratch image and not the caller's byte order. Grey surfaces ask for
// one channel plus alpha, because an image may be partly transparent even though the surface is
// not.
SourceLayout sourceLayoutFor(const SurfaceLayout& surface, const PixelFormat& target) {
    switch (surface.qtFormat) {
    case QImage::Format_ARGB32_Premultiplied:
        return {surface.qtFormat, {ComponentType::uint8, 3, AlphaInfo::premultipliedFirst, true}};
    case QImage::Format_RGBA8888_Premultiplied:
        return {surface.qtFormat, {ComponentType::uint8, 3, AlphaInfo::premultipliedLast, false}};
    case QImage::Format_RGBA64_Premultiplied:
        return {surface.qtFormat, PixelFormat::rgba16()};
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return {surface.qtFormat, PixelFormat::rgbaf()};
    default:
        break;
    }
    // Grey surfaces take grey images expanded to premultiplied RGBA of their depth.
    switch (target.component) {
    case ComponentType::uint8:
        return {QImage::Format_RGBA8888_Premultiplied, {ComponentType::uint8, 1, AlphaInfo::premultipliedLast, false}};
    case ComponentType::uint16:
        return {QImage::Format_RGBA64_Premultiplied, {ComponentType::uint16, 1, AlphaInfo::premultipliedLast, false}};
    case ComponentType::float32:
        break;
    }
    return {QImage::Format_RGBA32FPx4_Premultiplied, {ComponentType::float32, 1, AlphaInfo::premultipliedLast, false}};
}

// Grey + alpha pixels (premultiplied) widened in place to grey, grey, grey, alpha; the row
// holds room for four channels.
template <class T>
void expandGrayAlphaRow(std::byte* row, std::size_t width) {
    // Runs from the last pixel to the first, since wide pixels overlap narrow ones not read yet.
    // With 8-bit samples and width 3, pixel 2 goes from bytes 4 and 5 to 8 to 11, then pixel 1
    // from 2 and 3 to 4 to 7. Going forwards, pixel 0 would overwrite pixel 1.
    for (std::size_t x = width; x-- > 0;) {
        const T g = detail::load<T>(row + x * 2 * sizeof(T));
        const T a = detail::load<T>(row + (x * 2 + 1) * sizeof(T));
        std::byte* out = row + x * 4 * sizeof(T);
        detail::store<T>(out, g);
        detail::store<T>(out + sizeof(T), g);
        detail::store<T>(out + 2 * sizeof(T), g);
        detail::store<T>(out + 3 * sizeof(T), a);
    }
}

// Two components mean grey and alpha; otherwise the first four are read, so a colour must have at
// least that many. Values outside 0 to 1 are cut to the ends, so 1.2 becomes 1.
QColor toQColor(const Color& c) {
    const auto v = c.components();
    auto unit = [](double x) { return static_cast<float>(std::clamp(x, 0.0, 1.0)); };
    if (v.size() == 2) {
        return QColor::fromRgbF(unit(v[0]), unit(v[0]), unit(v[0]), unit(v[1]));
    }
    return QColor::fromRgbF(unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3]));
}

Qt::PenCapStyle toQt(LineCap cap) {
    switch (cap) {
    case LineCap::round:
        return Qt::RoundCap;
    case LineCap::square:
        return Qt::SquareCap;
    case LineCap::butt:
        break;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle toQt(LineJoin join) {
    switch (join) {
    case LineJoin::round:
        return Qt::RoundJoin;
    case LineJoin::bevel:
        return Qt::BevelJoin;
    case LineJoin::miter:
        break;
    }
    // Past the miter limit the platform bevels, as Qt's SVG-style miter does.
    return Qt::SvgMiterJoin;
}

// Convex hull of points (monotone chain), counterclockwise.
QPolygonF convexHull(std::vector<QPointF> pts) {
    std::sort(pts.begin(), pts.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    // Fewer than three points enclose no area and are returned sorted. This also keeps pts.size()
    // - 1 below from wrapping round on an empty list.
    if (pts.size() < 3) {
        return QPolygonF(QList<QPointF>(pts.begin(), pts.end()));
    }
    auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> hull(2 * pts.size());
    std::size_t k = 0;
    for (const QPointF& p : pts) {
        // Zero or less means the middle point lies on the line, repeats a neighbour or makes a
        // right turn, so it is dropped. For (0, 0), (1, 0), (2, 0) the product is 0 and (1, 0)
        // goes.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // The upper chain goes back from the last point but one, as the last one is already on the
    // hull. The bound t stops it from popping the finished lower chain.
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) {
            --k;
        }
        hull[k++] = pts[i];
    }
    // The way back ends on the starting point, so that repeated point is left out.
    hull.resize(k - 1);
    return QPolygonF(QList<QPointF>(hull.begin(), hull.end()));
}

std::vector<QPointF> circlePoints(Point c, double r, int count) {
    std::vector<QPointF> out;
    out.reserve(static_cast<std::size_t>(count));
    // A polygon around the circle (not inscribed), so the hull never cuts into the disc.
    const double outer = r / std::cos(M_PI / count);
    // The corners lie at r / cos(pi / count), which puts the middle of each side at distance r.
    // With 4 points and radius 1 they are 1.414 from the centre; with 128 points and radius 100
    // only 100.03.
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count;
        out.emplace_back(c.x + outer * std::cos(a), c.y + outer * std::sin(a));
    }
    return out;
}

// What saveGState copies and restoreGState brings back. Clips belong to it, so a restore is the
// way to widen the paintable area again. Colours are held already matched to the context's space.
struct GState {
    AffineTransform ctm;
    // Clip paths in Qt's device space (y down), intersected in order.
    std::vector<QPainterPath> clips;
    QColor fill{0, 0, 0, 255};
    QColor stroke{0, 0, 0, 255};
    StrokeStyle style;
    double alpha = 1;
    BlendMode blend = BlendMode::normal;
    bool antialias = true;
    InterpolationQuality interpolation = InterpolationQuality::defaultQuality;
    RenderingIntent intent = RenderingIntent::defaultIntent;
};

} // namespace

// Does the painting for the public methods. With a scratch image, data is the authority between
// calls: rows are loaded from it before painting and stored after, so nothing may rely on what the
// scratch image still holds.
struct BitmapContext::Impl {
    std::span<std::byte> data;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
    PixelFormat format;
    ColorSpace space;
    SurfaceLayout layout;
    QImage surface; // wraps `data` (direct) or is the scratch image
    GState state;
    std::vector<GState> stack;
    Path path; // device space, y up

    Impl(std::span<std::byte> d, std::size_t w, std::size_t h, std::size_t bpr, PixelFormat f, ColorSpace s,
         SurfaceLayout l)
        : data(d), width(w), height(h), bytesPerRow(bpr), format(f), space(std::move(s)), layout(l) {}

    // Maps y to height - y, so with a height of 100 the point y = 10 lands at 90. Applying it
    // twice gives the point back.
    [[nodiscard]] QTransform flip() const { return {1, 0, 0, -1, 0, static_cast<double>(height)}; }
    // In a QTransform product the left factor is applied first: user space to device space, then
    // the flip. The reverse order would flip before scaling or moving and put drawings in the
    // wrong place.
    [[nodiscard]] QTransform userTransform() const { return detail::toQTransform(state.ctm) * flip(); }

    // Uses the rendering intent in force now and gives nothing if the conversion fails. The colour
    // setters store the result, so a later change of intent does not alter a colour already set.
    [[nodiscard]] std::optional<QColor> matched(const Color& color) const {
        const auto c = color.converted(space, state.intent);
        if (!c) {
            return std::nullopt;
        }
        return toQColor(*c);
    }

    // Scratch conversion of rows [y0, y1) between the caller's memory and the surface.
    void loadRows(int y0, int y1) {
        const std::size_t w = width;
        for (int y = y0; y < y1; ++y) {
            const std::byte* src = data.data() + static_cast<std::size_t>(y) * bytesPerRow;
            auto* dst = reinterpret_cast<std::byte*>(surface.scanLine(y));
            switch (layout.kind) {
            case SurfaceKind::direct:
                return;
            case SurfaceKind::swapARGB:
                for (std::size_t x = 0; x < w; ++x) {
                    detail::store<std::uint32_t>(dst + x * 4, std::byteswap(detail::load<std::uint32_t>(src + x * 4)));
                }
                break;
            case SurfaceKind::expandGrayFloat:
                for (std::size_t x = 0; x < w; ++x) {
                    const float g = detail::load<float>(src + x * 4);
                    const float px[4] = {g, g, g, 1.0f};
                    std::memcpy(dst + x * 16, px, 16);
                }
                break;
            case SurfaceKind::copy:
                // Copies the pixels without the row padding, since the stride of the scratch image
                // can differ from bytesPerRow. A row of 5 grey 8-bit pixels may take 5 bytes in
                // the caller's memory and 8 in Qt's.
                std::memcpy(dst, src, w * static_cast<std::size_t>(format.bytesPerPixel()));
                break;
            }
        }
    }

    // Undoes loadRows after painting, over the full width of the same rows. Padding bytes past the
    // last pixel are not written.
    void storeRows(int y0, int y1) {
        const std::size_t w = width;
        for (int y = y0; y < y1; ++y) {
            std::byte* dst = data.data() + static_cast<std::size_t>(y) * bytesPerRow;
            const auto* src = reinterpret_cast<const std::byte*>(surface.constScanLine(y));
            switch (layout.kind) {
            case SurfaceKind::direct:
                return;
            case SurfaceKind::swapARGB:
                for (std::size_t x = 0; x < w; ++x) {
                    detail::store<std::uint32_t>(dst + x * 4, std::byteswap(detail::load<std::uint32_t>(src + x * 4)));
                }
                break;
            case SurfaceKind::expandGrayFloat:
                for (std::size_t x = 0; x < w; ++x) {
                    // Red alone is enough, since grey colours and images reach the painter with
                    // three equal channels.
                    detail::store<float>(dst + x * 4, detail::load<float>(src + x * 16));
                }
                break;
            case SurfaceKind::copy:
                std::memcpy(dst, src, w * static_cast<std::size_t>(format.bytesPerPixel()));
                break;
            }
        }
    }

    // Runs one drawing call. `bounds` is what it can touch in Qt's device space (y down);
    // none means anywhere.
    template <class Body>
    void paint(std::optional<QRectF> bounds, Body&& body) {
        // Starts from the whole surface and shrinks it by the bounds and the clips' boxes, with
        // margins for antialiased edges. Bounds from y = 10.3 to 20.6 grow to 8.3 to 22.6 and give
        // rows 8 to 22, as y1 = 23 is excluded. The area may be too large but must not be too
        // small, or a drawing would be cut off at the row limits.
        QRectF area(0, 0, static_cast<double>(width), static_cast<double>(height));
        if (bounds) {
            area = area.intersected(bounds->adjusted(-2, -2, 2, 2));
        }
        for (const QPainterPath& c : state.clips) {
            area = area.intersected(c.controlPointRect().adjusted(-1, -1, 1, 1));
        }
        if (area.isEmpty()) {
            return;
        }
        const int y0 = std::clamp(static_cast<int>(std::floor(area.top())), 0, static_cast<int>(height));
        const int y1 = std::clamp(static_cast<int>(std::ceil(area.bottom())), 0, static_cast<int>(height));
        if (y0 >= y1) {
            return;
        }
        loadRows(y0, y1);
        {
            // The painter lives in its own block so that it has ended before storeRows reads the
            // surface.
            QPainter painter(&surface);
            painter.setRenderHint(QPainter::Antialiasing, state.antialias);
            painter.setCompositionMode(state.blend == BlendMode::copy ? QPainter::CompositionMode_Source
                                                                      : QPainter::CompositionMode_SourceOver);
            painter.setOpacity(std::clamp(state.alpha, 0.0, 1.0));
            // Nothing outside the converted rows may change.
            painter.setClipRect(QRectF(0, y0, static_cast<double>(width), y1 - y0));
            // Set while the painter still has the identity transform, because the clips are in
            // device space; body installs its own transform afterwards.
            for (const QPainterPath& c : state.clips) {
                painter.setClipPath(c, Qt::IntersectClip);
            }
            body(painter);
        }
        storeRows(y0, y1);
    }

    // Control points enclose the curve they belong to, so their box is cheap and not too small.
    // The outset is in device pixels, as it is added after the mapping.
    [[nodiscard]] std::optional<QRectF> deviceBounds(const QPainterPath& userPath, double outset) const {
        const QRectF r = userTransform().map(userPath).controlPointRect();
        return r.adjusted(-outset, -outset, outset, outset);
    }

    // How far a stroke can reach beyond its path in device pixels.
    [[nodiscard]] double strokeOutset() const {
        const AffineTransform& m = state.ctm;
        const double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
        // A square cap reaches sqrt(2), about 1.41, half widths from the end of a line, which 1.5
        // covers; a miter join can reach miterLimit half widths. Width 4 with a miter limit of 10
        // at scale 2 gives 2 x 10 x 2 + 1 = 41 pixels, and with a round join 2 x 1.5 x 2 + 1 = 7.
        const double reach = state.style.lineWidth / 2 *
                             std::max({1.5, state.style.lineJoin == LineJoin::miter ? state.style.miterLimit : 1.0});
        return reach * std::max(scale, 1.0) + 1;
    }

    [[nodiscard]] QPen pen() const {
        QPen p(state.stroke);
        p.setWidthF(std::max(0.0, state.style.lineWidth));
        p.setCapStyle(toQt(state.style.lineCap));
        p.setJoinStyle(toQt(state.style.lineJoin));
        p.setMiterLimit(std::max(1.0, state.style.miterLimit));
        // Without a pattern the line stays solid. Qt counts the dash offset in pen widths and not
        // in user units, so the phase is divided by dashUnit.
        if (const auto pattern = detail::dashPatternFor(state.style)) {
            p.setDashPattern(*pattern);
            p.setDashOffset(state.style.dashPhase / detail::dashUnit(state.style.lineWidth));
        }
        return p;
    }

    void fillUserPath(const QPainterPath& userPath) {
        paint(deviceBounds(userPath, 1), [&](QPainter& painter) {
            painter.setTransform(userTransform());
            painter.fillPath(userPath, state.fill);
        });
    }

    void strokeUserPath(const QPainterPath& userPath) {
        // Written as a negated test so that NaN is refused along with negative widths. Zero
        // passes, and Qt draws a zero-width pen as a line one pixel wide whatever the transform.
        if (!(state.style.lineWidth >= 0) || !std::isfinite(state.style.lineWidth)) {
            return;
        }
        paint(deviceBounds(userPath, strokeOutset()), [&](QPainter& painter) {
            painter.setTransform(userTransform());
            painter.strokePath(userPath, pen());
        });
    }

    // The device rectangle's corners in user space; none for a singular transform.
    [[nodiscard]] std::optional<std::array<Point, 4>> userCorners() const {
        // A singular transform squeezes the plane to a line or a point and has no inverse, so no
        // corners can be given.
        if (state.ctm.determinant() == 0 || !std::isfinite(state.ctm.determinant())) {
            return std::nullopt;
        }
        const AffineTransform inverse = state.ctm.inverted();
        const double w = static_cast<double>(width);
        const double h = static_cast<double>(height);
        return std::array<Point, 4>{cg::apply(inverse, Point{0, 0}), cg::apply(inverse, Point{w, 0}),
                                    cg::apply(inverse, Point{w, h}), cg::apply(inverse, Point{0, h})};
    }

    [[nodiscard]] QGradientStops stopsFor(const Gradient& gradient) const {
        // Sampled in the gradient's own space so that interpolation happens there, then
        // matched to the context's.
        constexpr int samples = 256;
        QGradientStops stops;
        stops.reserve(samples);
        for (int i = 0; i < samples; ++i) {
            // Dividing by 255 makes the samples include both ends: i = 0 gives 0, i = 51 gives 0.2
            // and i = 255 gives 1.
            const double t = double(i) / (samples - 1);
            const auto c = matched(gradient.colorAt(t));
            if (!c) {
                // One colour that cannot be matched discards the whole ramp, and the gradient
                // methods then draw nothing.
                return {};
            }
            stops.append({t, *c});
        }
        return stops;
    }
};

BitmapContext::BitmapContext(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
BitmapContext::~BitmapContext() = default;

std::unique_ptr<BitmapContext> BitmapContext::make(std::span<std::byte> data, std::size_t width, std::size_t height,
                                                   int bitsPerComponent, std::size_t bytesPerRow,
                                                   const ColorSpace& space, std::uint32_t bitmapInfo) {
    // QImage and the row numbers in paint use int, so larger sizes are refused before the casts
    // below.
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        return nullptr;
    }
    // Colour pixels are four samples wide because of the alpha channel: 8 bits per component give
    // 32 per pixel, while monochrome gives 8.
    const int channels = space.model() == ColorSpaceModel::monochrome ? 1 : 4;
    const auto format = PixelFormat::make(bitsPerComponent, bitsPerComponent * channels, space.model(), bitmapInfo);
    if (!format) {
        return nullptr;
    }
    auto layout = surfaceLayoutFor(*format);
    if (!layout) {
        return nullptr;
    }
    const auto need = requiredBytes(width, height, bytesPerRow, *format);
    if (!need || *need > data.size() || bytesPerRow > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max())) {
        return nullptr;
    }
    const bool aligned = reinterpret_cast<std::uintptr_t>(data.data()) % 4 == 0 && bytesPerRow % 4 == 0;
    if (layout->kind == SurfaceKind::direct && !aligned) {
        // Has to be settled before Impl is made, as Impl keeps its own copy of the layout. The
        // other kinds already draw in a scratch image and need no change. A row length of 5 bytes,
        // for example, turns direct into copy.
        layout->kind = SurfaceKind::copy;
    }
    auto impl = std::make_unique<Impl>(data, width, height, bytesPerRow, *format, space, *layout);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    if (layout->kind == SurfaceKind::direct) {
        impl->surface =
            QImage(reinterpret_cast<uchar*>(data.data()), w, h, static_cast<qsizetype>(bytesPerRow), layout->qtFormat);
    } else {
        impl->surface = QImage(w, h, layout->qtFormat);
    }
    if (impl->surface.isNull()) {
        return nullptr;
    }
    return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(impl)));
}

std::size_t BitmapContext::width() const { return m_impl->width; }
std::size_t BitmapContext::height() const { return m_impl->height; }
std::size_t BitmapContext::bytesPerRow() const { return m_impl->bytesPerRow; }
int BitmapContext::bitsPerComponent() const { return m_impl->format.bitsPerComponent(); }
int BitmapContext::bitsPerPixel() const { return m_impl->format.bitsPerPixel(); }
std::uint32_t BitmapContext::bitmapInfo() const { return m_impl->format.bitmapInfo(); }
const PixelFormat& BitmapContext::pixelFormat() const { return m_impl->format; }
const ColorSpace& BitmapContext::colorSpace() const { return m_impl->space; }
std::span<std::byte> BitmapContext::data() const { return m_impl->data; }

// Copies the state and leaves it in force. The current path is not part of it, so a path under
// construction survives both save and restore.
void BitmapContext::saveGState() { m_impl->stack.push_back(m_impl->state); }

void BitmapContext::restoreGState() {
    // An unbalanced restore is ignored, as the platform ignores it.
    if (m_impl->stack.empty()) {
        return;
    }
    m_impl->state = std::move(m_impl->stack.back());
    m_impl->stack.pop_back();
}

void BitmapContext::translateBy(double tx, double ty) { m_impl->state.ctm = m_impl->state.ctm.translatedBy(tx, ty); }
void BitmapContext::scaleBy(double sx, double sy) { m_impl->state.ctm = m_impl->state.ctm.scaledBy(sx, sy); }
void BitmapContext::rotateBy(double radians) { m_impl->state.ctm = m_impl->state.ctm.rotatedBy(radians); }
void BitmapContext::concatenate(const AffineTransform& transform) {
    // The new transform is the left operand and the ctm the right. The product depends on the
    // order, so a scale and a translation would combine differently if they were swapped.
    m_impl->state.ctm = transform.concatenating(m_impl->state.ctm);
}
AffineTransform BitmapContext::ctm() const { return m_impl->state.ctm; }

void BitmapContext::setFillColor(const Color& color) {
    // A colour that cannot be converted leaves the previous fill colour in force.
    if (const auto c = m_impl->matched(color)) {
        m_impl->state.fill = *c;
    }
}

void BitmapContext::setStrokeColor(const Color& color) {
    if (const auto c = m_impl->matched(color)) {
        m_impl->state.stroke = *c;
    }
}

void BitmapContext::setLineWidth(double width) { m_impl->state.style.lineWidth = width; }
void BitmapContext::setLineCap(LineCap cap) { m_impl->state.style.lineCap = cap; }
void BitmapContext::setLineJoin(LineJoin join) { m_impl->state.style.lineJoin = join; }
void BitmapContext::setMiterLimit(double limit) { m_impl->state.style.miterLimit = limit; }
void BitmapContext::setLineDash(double phase, std::span<const double> lengths) {
    m_impl->state.style.dashPhase = phase;
    m_impl->state.style.dashLengths.assign(lengths.begin(), lengths.end());
}
const StrokeStyle& BitmapContext::strokeStyle() const { return m_impl->state.style; }
// Infinity and NaN count as opaque. Finite values are stored as given and limited to 0 to 1 only
// in paint, so 1.5 paints like 1.
void BitmapContext::setAlpha(double alpha) { m_impl->state.alpha = std::isfinite(alpha) ? alpha : 1.0; }
void BitmapContext::setBlendMode(BlendMode mode) { m_impl->state.blend = mode; }
void BitmapContext::setShouldAntialias(bool antialias) { m_impl->state.antialias = antialias; }
void BitmapContext::setInterpolationQuality(InterpolationQuality quality) { m_impl->state.interpolation = quality; }
void BitmapContext::setRenderingIntent(RenderingIntent intent) { m_impl->state.intent = intent; }

void BitmapContext::beginPath() { m_impl->path = Path(); }
// Points are fixed in device space with the ctm of this moment; a later transform affects later
// additions but not what is already in the path.
void BitmapContext::addPath(const Path& path) { m_impl->path.addPath(path, m_impl->state.ctm); }
void BitmapContext::addRect(const Rect& rect) { addPath(Path::rect(rect)); }
void BitmapContext::addEllipse(const Rect& rect) { addPath(Path::ellipse(rect)); }
bool BitmapContext::isPathEmpty() const { return m_impl->path.isEmpty(); }

// Gives the box in the user space of the present ctm, which need not be the one the path was added
// under. An empty path or a singular transform gives the null rectangle.
Rect BitmapContext::pathBoundingBox() const {
    const AffineTransform& m = m_impl->state.ctm;
    if (m_impl->path.isEmpty() || m.determinant() == 0) {
        return Rect::null();
    }
    return m_impl->path.transformed(m.inverted()).pathBoundingBox();
}

void BitmapContext::fillPath(FillRule rule) {
    Impl& d = *m_impl;
    const QPainterPath device = detail::toQPainterPath(d.path, rule);
    d.path = Path();
    const QTransform flip = d.flip();
    d.paint(flip.map(device).controlPointRect().adjusted(-1, -1, 1, 1), [&](QPainter& painter) {
        // The points already went through the ctm in addPath, so only the flip is applied;
        // userTransform would apply the ctm twice.
        painter.setTransform(flip);
        painter.fillPath(device, d.state.fill);
    });
}

// Uses up the path even when the transform is singular and nothing is drawn. With a scale of 2, a
// line width of 3 comes out 6 pixels wide. If the ctm changes between adding and stroking, the
// outline stays where it was and the width follows the new ctm.
void BitmapContext::strokePath() {
    Impl& d = *m_impl;
    const Path devicePath = std::move(d.path);
    d.path = Path();
    const AffineTransform& m = d.state.ctm;
    if (m.determinant() == 0 || !std::isfinite(m.determinant())) {
        return;
    }
    // Line width and dashes are in user space, so the path goes back there to be stroked.
    d.strokeUserPath(detail::toQPainterPath(devicePath.transformed(m.inverted())));
}

void BitmapContext::clip(FillRule rule) {
    Impl& d = *m_impl;
    // Flipped to Qt's device space now, so later transforms do not move the clip. Another path can
    // only shrink the paintable area, since paint intersects the whole list.
    d.state.clips.push_back(d.flip().map(detail::toQPainterPath(d.path, rule)));
    d.path = Path();
}

// Starts a new current path, so one the caller was still building is lost. The other fill and
// stroke shortcuts and the rectangular clip do the same.
void BitmapContext::fill(const Path& path, FillRule rule) {
    beginPath();
    addPath(path);
    fillPath(rule);
}

void BitmapContext::stroke(const Path& path) {
    beginPath();
    addPath(path);
    strokePath();
}

void BitmapContext::fill(const Rect& rect) { fill(Path::rect(rect)); }
void BitmapContext::stroke(const Rect& rect) { stroke(Path::rect(rect)); }

void BitmapContext::clip(const Rect& rect) {
    beginPath();
    addRect(rect);
    clip(FillRule::winding);
}

// Takes the image's pixels in place or converts them, widens grey ones, then paints them mirrored
// into a user-space rectangle. An empty rectangle or a failed conversion draws nothing.
void BitmapContext::draw(const Image& image, const Rect& rect) {
    Impl& d = *m_impl;
    if (rect.isNull() || rect.isEmpty() || image.width() > INT_MAX || image.height() > INT_MAX) {
        return;
    }
    const RenderingIntent intent =
        image.renderingIntent() != RenderingIntent::defaultIntent ? image.renderingIntent() : d.state.intent;
    const SourceLayout source = sourceLayoutFor(d.layout, d.format);
    const int w = static_cast<int>(image.width());
    const int h = static_cast<int>(image.height());
    QImage pixels;
    // Grey sources are excluded, because they need widening in memory of their own.
    const bool sameLayout =
        source.format.colorChannels == 3 && image.colorSpace() == d.space && image.pixelFormat() == source.format;
    const bool aligned =
        reinterpret_cast<std::uintptr_t>(image.bytes().data()) % 4 == 0 && image.bytesPerRow() % 4 == 0;
    if (sameLayout && aligned) {
        // Read in place: the image's bytes never change while it exists.
        pixels = QImage(reinterpret_cast<const uchar*>(image.bytes().data()), w, h,
                        static_cast<qsizetype>(image.bytesPerRow()), source.qtFormat);
    } else {
        const auto transform =
            ColorTransform::make(image.colorSpace(), image.pixelFormat(), d.space, source.format, intent);
        if (!transform) {
            return;
        }
        pixels = QImage(w, h, source.qtFormat);
        if (pixels.isNull()) {
            return;
        }
        // The rows are spaced for Qt's format, which for grey has twice the channels that convert
        // writes. An 8-bit row of 10 pixels fills 20 of its 40 bytes, leaving the room
        // expandGrayAlphaRow needs.
        const auto bpl = static_cast<std::size_t>(pixels.bytesPerLine());
        std::span<std::byte> out(reinterpret_cast<std::byte*>(pixels.bits()),
                                 static_cast<std::size_t>(pixels.sizeInBytes()));
        if (!transform->convert({image.bytes(), image.width(), image.height(), image.bytesPerRow()},
                                {out, image.width(), image.height(), bpl})) {
            return;
        }
        if (source.format.colorChannels == 1) {
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<std::byte*>(pixels.scanLine(y));
                switch (source.format.component) {
                case ComponentType::uint8:
                    expandGrayAlphaRow<std::uint8_t>(row, image.width());
                    break;
                case ComponentType::uint16:
                    expandGrayAlphaRow<std::uint16_t>(row, image.width());
                    break;
                case ComponentType::float32:
                    expandGrayAlphaRow<float>(row, image.width());
                    break;
                }
            }
        }
    }
    const Rect r = rect.standardized();
    QPainterPath area;
    area.addRect(QRectF(r.minX(), r.minY(), r.width(), r.height()));
    const bool smooth = d.state.interpolation != InterpolationQuality::none && image.shouldInterpolate();
    d.paint(d.deviceBounds(area, 1), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // The image's top row goes to the rectangle's maximum y.
        painter.setTransform(QTransform(1, 0, 0, -1, 0, r.minY() + r.maxY()) * d.userTransform());
        painter.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), pixels);
    });
}

void BitmapContext::drawLinearGradient(const Gradient& gradient, Point start, Point end,
                                       GradientDrawingOptions options) {
    Impl& d = *m_impl;
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    const auto corners = d.userCorners();
    // Without a length there is no direction to paint along; the negated comparison also catches
    // NaN.
    if (!(length > 0) || !std::isfinite(length) || !corners) {
        return;
    }
    const QGradientStops stops = d.stopsFor(gradient);
    if (stops.isEmpty()) {
        return;
    }
    // A band across the whole context, cut at the ends the options leave unpainted.
    double reach = length;
    // Makes reach longer than the distance to the farthest corner. With a 100 x 100 context, no
    // transform, start (0, 0) and a length of 10, it is 141.4 + 10 = 151.4.
    for (const Point& c : *corners) {
        reach = std::max(reach, std::hypot(c.x - start.x, c.y - start.y) + length);
    }
    const double ux = dx / length;
    const double uy = dy / length;
    const double s0 = options.drawsBeforeStartLocation ? -reach : 0.0;
    const double s1 = options.drawsAfterEndLocation ? reach : length;
    // Here s runs along the gradient and n at right angles to it. From (10, 10) with the axis
    // pointing along x, at(5, 2) is (15, 12).
    auto at = [&](double s, double n) { return QPointF(start.x + ux * s - uy * n, start.y + uy * s + ux * n); };
    QPainterPath band;
    band.addPolygon(QPolygonF({at(s0, -reach), at(s1, -reach), at(s1, reach), at(s0, reach)}));
    band.closeSubpath();
    QLinearGradient brush(QPointF(start.x, start.y), QPointF(end.x, end.y));
    brush.setStops(stops);
    brush.setSpread(QGradient::PadSpread);
    d.paint(std::nullopt, [&](QPainter& painter) {
        painter.setTransform(d.userTransform());
        painter.fillPath(band, brush);
    });
}

// Fills a region worked out from the options with Qt's two-circle radial gradient. The pad spread
// goes on painting past the circles, so the region is what keeps unwanted parts unpainted.
void BitmapContext::drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius, Point endCenter,
                                       double endRadius, GradientDrawingOptions options) {
    Impl& d = *m_impl;
    if (!std::isfinite(startRadius) || !std::isfinite(endRadius) || startRadius < 0 || endRadius < 0 ||
        (startRadius == 0 && endRadius == 0) || !d.userCorners()) {
        return;
    }
    const QGradientStops stops = d.stopsFor(gradient);
    if (stops.isEmpty()) {
        return;
    }
    QPainterPath region;
    // Painting after the end can reach anywhere, so the region is the whole device seen from user
    // space.
    if (options.drawsAfterEndLocation) {
        const auto corners = *d.userCorners();
        QPolygonF all;
        for (const Point& c : corners) {
            all << QPointF(c.x, c.y);
        }
        region.addPolygon(all);
        region.closeSubpath();
    } else {
        // The circles between the two swept from start to end cover their convex hull.
        std::vector<QPointF> pts = circlePoints(startCenter, startRadius, 128);
        const auto endPts = circlePoints(endCenter, endRadius, 128);
        pts.insert(pts.end(), endPts.begin(), endPts.end());
        region.addPolygon(convexHull(std::move(pts)));
        region.closeSubpath();
    }
    const double centreDistance = std::hypot(endCenter.x - startCenter.x, endCenter.y - startCenter.y);
    // The start circle lies inside the end circle when the distance plus the start radius does not
    // exceed the end radius: with an end radius of 5, 3 + 2 just fits and 4 + 2 does not.
    const bool startInsideEnd = centreDistance + startRadius <= endRadius;
    if (!options.drawsBeforeStartLocation && startRadius > 0 && startInsideEnd) {
        // Inside the start circle only circles before the start would paint.
        QPainterPath inner;
        inner.addEllipse(QPointF(startCenter.x, startCenter.y), startRadius, startRadius);
        region = region.subtracted(inner);
    }
    // Qt's gradient runs from the focal circle at 0 to the outer circle at 1, so the start circle
    // is passed as the focal one and the end circle as the outer one.
    QRadialGradient brush(QPointF(endCenter.x, endCenter.y), endRadius, QPointF(startCenter.x, startCenter.y),
                          startRadius);
    brush.setStops(stops);
    brush.setSpread(QGradient::PadSpread);
    d.paint(d.deviceBounds(region, 1), [&](QPainter& painter) {
        painter.setTransform(d.userTransform());
        painter.fillPath(region, brush);
    });
}

// Takes the pixels from the caller's memory and not from the surface; the two agree between calls
// because paint stores its rows back before it returns. Bytes of the buffer beyond what the layout
// needs are left out.
std::optional<Image> BitmapContext::makeImage() const {
    const Impl& d = *m_impl;
    const auto need = requiredBytes(d.width, d.height, d.bytesPerRow, d.format);
    if (!need) {
        return std::nullopt;
    }
    return Image::make(d.width, d.height, d.format, d.bytesPerRow, d.space, ImageData::copying(d.data.first(*need)));
}

} // namespace cg
