#include "QuorvinImageKit/Brushes/BrushStroke.hpp"

#include "QuorvinImageCore/Geometry/QuadraticBezier.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qik {

namespace {

constexpr double kStrokeMinimumMove = 0.75;
constexpr double kStrokeMinimumSpacing = 0.75;
constexpr double kStrokeMinimumPressure = 0.1;
// Strokes over more pixels than this keep their pixels in squares of kStrokeTileSide.
constexpr double kStrokeWholeRasterArea = 1024.0 * 1024.0;
constexpr std::int64_t kStrokeTileSide = 256;

double strokeClampedPressure(double p) { return std::clamp(p, 0.0, 1.0); }

double strokeDistance(cg::Point a, cg::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

cg::Rect strokeRectsUnion(const qtk::RectSet& rects) {
    cg::Rect u = cg::Rect::null();
    for (std::size_t i = 0; i < rects.count(); ++i) {
        u = u.unionWith(rects[i]);
    }
    return u;
}

// (dab, stroke, opacity): s = o·D + A·(1 − o·Dα), then scaled so that its alpha is at most
// max(Aα, o·Dα).
void dynamicBrushOpacityRow(const ci::ColorKernelRow& row) {
    const float* dab = row.inputs[0];
    const float* over = row.inputs[1];
    const auto o = static_cast<float>(row.values.number(0));
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float da = dab[4 * i + 3] * o;
        const float aa = over[4 * i + 3];
        float out[4];
        for (int c = 0; c < 4; ++c) {
            out[c] = dab[4 * i + c] * o + over[4 * i + c] * (1 - da);
        }
        const float cap = std::max(aa, da);
        const float k = out[3] > cap && out[3] > 0 ? cap / out[3] : 1.0f;
        for (int c = 0; c < 4; ++c) {
            row.output[4 * i + c] = out[c] * k;
        }
    }
}

const ci::ColorKernel& dynamicBrushOpacityKernel() {
    static std::once_flag once;
    std::call_once(once,
                   [] { imageKitKernelLibrary().registerColorKernel("dynamicBrushOpacity", dynamicBrushOpacityRow); });
    static const auto kernel = imageKitKernelLibrary().colorKernel("dynamicBrushOpacity");
    return *kernel;
}

} // namespace

ci::Image qik_tapped(const ci::Image& dab, const ci::Image& over, double dynamicOpacity) {
    const cg::Rect extent = dab.extent().unionWith(over.extent());
    return dynamicBrushOpacityKernel().apply(extent, {dab, over, dynamicOpacity});
}

std::unique_ptr<BrushStroke> BrushStroke::make(const Brush& brush, int bitDepth, bool isMask, const cg::Rect& extent) {
    if (bitDepth != 8 && bitDepth != 16 && bitDepth != 32) {
        return nullptr;
    }
    std::shared_ptr<qic::ImageAccumulator> accumulator;
    if (!extent.isEmpty() && !extent.isInfinite() && extent.width() * extent.height() > kStrokeWholeRasterArea) {
        // On a large page a raster of the whole extent would cost the page at the first dab;
        // squares made where dabs land cost what the stroke covers.
        accumulator = qic::detail::withAccumulatorPixelType(isMask, bitDepth, [&]<qic::Pixel P>() {
            return std::static_pointer_cast<qic::ImageAccumulator>(
                std::make_shared<qic::TiledImageAccumulator<P>>(kStrokeTileSide));
        });
    } else {
        accumulator = qic::makeImageAccumulator(extent, bitDepth, isMask);
    }
    if (!accumulator) {
        return nullptr;
    }
    return make(brush, isMask, extent, std::move(accumulator));
}

std::unique_ptr<BrushStroke> BrushStroke::make(const Brush& brush, bool isMask, const cg::Rect& extent,
                                               std::shared_ptr<qic::ImageAccumulator> accumulator) {
    if (!accumulator) {
        return nullptr;
    }
    accumulator->setTitle("Brush Stroke Canvas");
    return std::unique_ptr<BrushStroke>(new BrushStroke(brush, isMask, extent, std::move(accumulator)));
}

BrushStroke::BrushStroke(const Brush& brush, bool isMask, const cg::Rect& extent,
                         std::shared_ptr<qic::ImageAccumulator> accumulator)
    : m_brush(brush), m_isMask(isMask), m_extent(extent), m_accumulator(std::move(accumulator)) {}

void BrushStroke::report(const qtk::RectSet& rects) {
    if (auto d = delegate.lock()) {
        d->brushStrokeDidChange(rects);
    }
}

ci::Image BrushStroke::firstTap(cg::Point at) {
    ci::Image dab = m_brush.tapImage(at, at);
    if (tapBrushCallback) {
        dab = tapBrushCallback(*this, dab, at);
    }
    return dab.cropped(m_extent);
}

void BrushStroke::tapBrush(cg::Point at, std::vector<Tap>& taps) {
    ci::Image dab = m_brush.tapImage(at, m_lastBrushPoint);
    if (tapBrushCallback) {
        dab = tapBrushCallback(*this, dab, at);
    }
    m_lastBrushPoint = at;
    if (!dab.extent().intersects(m_extent)) {
        return;
    }
    m_lastStrokeSegmentRects.add(dab.extent());
    ++m_tapCount;
    taps.push_back(
        {std::move(dab), m_brush.opacityIsDynamic() ? std::optional(m_brush.dynamicOpacity()) : std::nullopt});
}

ci::Image BrushStroke::tapped(const std::vector<Tap>& taps, ci::Image image) {
    for (const Tap& tap : taps) {
        image = tap.dynamicOpacity ? qik_tapped(tap.dab, image, *tap.dynamicOpacity) : tap.dab.compositedOver(image);
    }
    return image;
}

void BrushStroke::beginStroke(cg::Point at, double pressure) {
    const double q = std::max(pressure, kStrokeMinimumPressure);
    if (beginStrokeCallback) {
        beginStrokeCallback(*this, at, q);
    }
    m_lastBrushPoint = at;
    lastSegment.reset();
    m_lastTabletPressure = q;
    m_brush.randomizeJitter();
    m_brush.setPressure(strokeClampedPressure(q));
    m_firstTapImage = firstTap(at);
    const cg::Rect r = m_firstTapImage->extent();
    m_lastStrokeSegmentRects.add(r);
    m_strokeExtent = r;
    report(qtk::RectSet(r));
}

void BrushStroke::tabletPressureDidChange(cg::Point at, double pressure) {
    const double q = std::max(pressure, kStrokeMinimumPressure);
    if (tabletPressureCallback) {
        tabletPressureCallback(*this, at, q);
    }
    if (!m_firstTapImage || !(q > m_lastTabletPressure)) {
        return;
    }
    m_lastTabletPressure = q;
    m_brush.setPressure(strokeClampedPressure(q));
    const cg::Rect old = m_firstTapImage->extent();
    m_firstTapImage = firstTap(m_lastBrushPoint);
    const cg::Rect r = m_firstTapImage->extent();
    m_lastStrokeSegmentRects.add(r);
    m_strokeExtent = r;
    report(qtk::RectSet(old.unionWith(r)));
}

void BrushStroke::continueStroke(cg::Point to, double pressure) {
    m_lastStrokeSegmentRects.removeAll();
    const cg::Point p1 = m_lastBrushPoint;
    if (strokeDistance(p1, to) < kStrokeMinimumMove) {
        return;
    }
    cg::Point s;
    cg::Point c;
    const cg::Point e = to;
    double t0 = 0.5;
    const double previousLength = lastSegment ? strokeDistance(lastSegment->first, lastSegment->second) : 0;
    const double nextLength = lastSegment ? strokeDistance(lastSegment->second, to) : 0;
    if (lastSegment && previousLength > 0 && nextLength > 0) {
        t0 = previousLength / (previousLength + nextLength);
        s = lastSegment->first;
        c = qic::quadraticBezierCurveThroug3Points(lastSegment->first, lastSegment->second, to, t0).c;
    } else {
        s = {2 * p1.x - to.x, 2 * p1.y - to.y};
        c = p1;
    }
    const double length = 0.5 * (strokeDistance(s, c) + strokeDistance(c, e) + strokeDistance(s, e));
    const double firstSpacing = m_brush.size().value * m_brush.sizeFactor() * m_brush.tappingDistance().value;
    // A spacing that is not a number never compares greater: nothing would ever be drawn.
    if (!std::isfinite(length) || firstSpacing > (1 - t0) * length) {
        return;
    }
    m_brush.setPressure(strokeClampedPressure(m_lastTabletPressure));
    std::vector<Tap> taps;
    if (m_firstTapImage) {
        // A pending dab cropped away entirely changed nothing.
        if (!m_firstTapImage->extent().isEmpty()) {
            m_lastStrokeSegmentRects.add(m_firstTapImage->extent());
        }
        m_lastBrushPoint = {p1.x - (to.x - p1.x), p1.y - (to.y - p1.y)};
        tapBrush(p1, taps);
        m_firstTapImage.reset();
    }
    double t = t0;
    double lastPressure = m_lastTabletPressure;
    bool placed = false;
    for (;;) {
        m_brush.randomizeJitter();
        double spacing = m_brush.size().value * m_brush.sizeFactor() * m_brush.tappingDistance().value;
        // A spacing that is not finite (a huge stored size) would never end the loop or
        // end it at once; the smallest spacing keeps it going and bounded.
        spacing = std::isfinite(spacing) ? std::max(spacing, kStrokeMinimumSpacing) : kStrokeMinimumSpacing;
        t += spacing / length;
        if (!(t <= 1)) {
            break;
        }
        const double q = m_lastTabletPressure + (pressure - m_lastTabletPressure) * t;
        m_brush.setPressure(strokeClampedPressure(q));
        lastPressure = q;
        placed = true;
        tapBrush(qic::pointOnQuadraticBezierCurve(s, e, c, t), taps);
    }
    if (m_lastStrokeSegmentRects.isEmpty()) {
        return;
    }
    const cg::Rect u = strokeRectsUnion(m_lastStrokeSegmentRects);
    try {
        // The dabs only composite over the stroke, so each part of the accumulator may take
        // them over its own pixels.
        m_accumulator->setImageOver([&](const ci::Image& below) { return tapped(taps, below); }, u);
    } catch (const std::exception&) {
        // The stroke goes on with what the accumulator holds.
    }
    lastSegment = std::pair{p1, m_lastBrushPoint};
    if (placed) {
        m_lastTabletPressure = lastPressure;
    }
    m_strokeExtent = m_strokeExtent.unionWith(u);
    report(m_lastStrokeSegmentRects);
}

ci::Image BrushStroke::strokeImage() const {
    ci::Image image = m_accumulator->image();
    const bool dynamic = m_brush.opacityIsDynamic();
    if (m_firstTapImage) {
        image = dynamic ? qik_tapped(*m_firstTapImage, image, m_brush.dynamicOpacity())
                        : m_firstTapImage->compositedOver(image);
    }
    if (!dynamic && m_brush.opacity().value < 1) {
        image = qic::applying(image, m_brush.opacity().value);
    }
    if (const auto mask = selectionMask.lock()) {
        image = qic::masked(image, mask->outputImage(qic::RenderContext::defaultContext()).ciImage());
    }
    return image;
}

void BrushStroke::clear() {
    if (m_tapCount >= 1) {
        try {
            m_accumulator->setImage(ci::Image::clear());
        } catch (const std::exception&) {
            // A failed clear leaves the old pixels; the next stroke paints over them.
        }
    }
    lastSegment.reset();
    m_lastBrushPoint = {0, 0};
    m_strokeExtent = cg::Rect::null();
    m_tapCount = 0;
    m_lastStrokeSegmentRects.removeAll();
    m_lastTabletPressure = 0;
    m_firstTapImage.reset();
}

} // namespace qik
