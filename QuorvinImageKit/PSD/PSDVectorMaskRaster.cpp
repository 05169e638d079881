#include "QuorvinImageKit/PSD/PSDVectorMaskRaster.hpp"

#include "QuorvinImageCore/Paths/CoverageAccumulator.hpp"

#include "Platform/cg/Path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qik {

namespace {

using qio::PSDPathOperation;

struct PSDComponent {
    PSDPathOperation operation = PSDPathOperation::combine;
    std::vector<const qio::PSDSubpath*> subpaths;
};

std::vector<PSDComponent> components(const qio::PSDVectorMask& mask) {
    std::vector<PSDComponent> list;
    for (const auto& subpath : mask.subpaths) {
        if (subpath.knots.empty()) {
            continue;
        }
        // A subpath without its own operation is filled with the one before it.
        if (subpath.operation || list.empty()) {
            list.push_back({subpath.operation.value_or(PSDPathOperation::combine), {}});
        }
        list.back().subpaths.push_back(&subpath);
    }
    return list;
}

struct Bounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    void add(cg::Point p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
};

// The pixels the component's control hull touches, within the clip.
qic::IntegralRect componentRect(const PSDComponent& component, double width, double height,
                                const qic::IntegralRect& clip) {
    Bounds b;
    for (const auto* subpath : component.subpaths) {
        for (const auto& knot : subpath->knots) {
            for (const auto& p : {knot.preceding, knot.anchor, knot.leaving}) {
                b.add({p.x * width, p.y * height});
            }
        }
    }
    const auto lo = [](double v, std::int64_t min, std::int64_t max) {
        return std::clamp(static_cast<std::int64_t>(std::floor(std::clamp(v, -1e15, 1e15))), min, max);
    };
    const auto hi = [](double v, std::int64_t min, std::int64_t max) {
        return std::clamp(static_cast<std::int64_t>(std::ceil(std::clamp(v, -1e15, 1e15))), min, max);
    };
    const std::int64_t x0 = lo(b.minX, clip.minX(), clip.maxX());
    const std::int64_t x1 = hi(b.maxX, clip.minX(), clip.maxX());
    const std::int64_t y0 = lo(b.minY, clip.minY(), clip.maxY());
    const std::int64_t y1 = hi(b.maxY, clip.minY(), clip.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

void addSubpath(qic::CoverageAccumulator& accumulator, const qio::PSDSubpath& subpath, double width, double height) {
    const auto scaled = [&](cg::Point p) { return cg::Point{p.x * width, p.y * height}; };
    const auto& knots = subpath.knots;
    const std::size_t n = knots.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool closing = i + 1 == n;
        const auto& a = knots[i];
        const auto& b = knots[closing ? 0 : i + 1];
        // An open subpath is filled as if closed by a straight line.
        if (closing && !subpath.closed) {
            accumulator.addLine(scaled(a.anchor), scaled(b.anchor));
        } else if (a.leaving == a.anchor && b.preceding == b.anchor) {
            accumulator.addLine(scaled(a.anchor), scaled(b.anchor));
        } else {
            accumulator.addCubic(scaled(a.anchor), scaled(a.leaving), scaled(b.preceding), scaled(b.anchor));
        }
    }
}

// What the first component is applied to: every pixel when the mask says so, and also when
// that component subtracts or intersects, which the authoring editor applies to the whole
// canvas (an ellipse marked intersect is that ellipse, shapes all marked subtract the canvas
// without them), not to nothing.
float initialValue(const qio::PSDVectorMask& mask, const std::vector<PSDComponent>& list) {
    if (mask.initialFillAll) {
        return 1;
    }
    const bool fromCanvas = !list.empty() && (list.front().operation == PSDPathOperation::subtract ||
                                              list.front().operation == PSDPathOperation::intersect);
    return fromCanvas ? 1.0f : 0.0f;
}

// The value far from every component: only an intersection can change it there.
float outsideValue(const std::vector<PSDComponent>& list, float initial) {
    float value = initial;
    for (const auto& component : list) {
        if (component.operation == PSDPathOperation::intersect) {
            value = 0;
        }
    }
    return value;
}

// The outline's bounds in document pixels (curves at their extrema); null without knots.
cg::Rect outlineBounds(const qio::PSDVectorMask& mask, double width, double height) {
    return psdVectorMaskPath(mask, width, height).pathBoundingBox();
}

// Moves and scales one axis of every point so that [from, from + size] (pixels) becomes
// [round(from), round(from) + round(size)]. An axis far beyond any grid, or a shape thinner
// than half a pixel (which rounding would erase), is left as it is.
void snapAxisToPixels(qio::PSDVectorMask& mask, double from, double size, double documentSide,
                      double cg::Point::*axis) {
    const double to = std::round(from);
    const double snappedSize = std::round(size);
    if (!(std::abs(from) < 1e9 && std::abs(size) < 1e9) || snappedSize < 1 || size <= 0) {
        return;
    }
    const double scale = snappedSize / size;
    for (auto& subpath : mask.subpaths) {
        for (auto& knot : subpath.knots) {
            for (cg::Point* p : {&knot.preceding, &knot.anchor, &knot.leaving}) {
                p->*axis = (to + (p->*axis * documentSide - from) * scale) / documentSide;
            }
        }
    }
}

} // namespace

cg::Path psdVectorMaskPath(const qio::PSDVectorMask& mask, double width, double height) {
    const auto scaled = [&](cg::Point p) { return cg::Point{p.x * width, p.y * height}; };
    cg::Path path;
    for (const auto& subpath : mask.subpaths) {
        const auto& knots = subpath.knots;
        if (knots.empty()) {
            continue;
        }
        path.moveTo(scaled(knots.front().anchor));
        const std::size_t segments = subpath.closed ? knots.size() : knots.size() - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const auto& a = knots[i];
            const auto& b = knots[(i + 1) % knots.size()];
            if (a.leaving == a.anchor && b.preceding == b.anchor) {
                path.addLineTo(scaled(b.anchor));
            } else {
                path.addCurveTo(scaled(a.leaving), scaled(b.preceding), scaled(b.anchor));
            }
        }
        if (subpath.closed) {
            path.closeSubpath();
        }
    }
    return path;
}

qio::PSDVectorMask psdVectorMaskWithAlignedEdges(const qio::PSDVectorMask& mask,
                                                 const qic::IntegralSize& documentSize) {
    qio::PSDVectorMask aligned = mask;
    const auto width = static_cast<double>(documentSize.width);
    const auto height = static_cast<double>(documentSize.height);
    if (width <= 0 || height <= 0) {
        return aligned;
    }
    // The shape's bounds first, as a whole: its slanted sides and curves follow them.
    const cg::Rect bounds = outlineBounds(mask, width, height);
    if (!bounds.isNull()) {
        snapAxisToPixels(aligned, bounds.minX(), bounds.width(), width, &cg::Point::x);
        snapAxisToPixels(aligned, bounds.minY(), bounds.height(), height, &cg::Point::y);
    }
    // Fractions of the document onto the nearest pixel edge; knots far outside keep theirs.
    const auto onPixels = [](double fraction, double size) {
        const double pixels = fraction * size;
        return std::abs(pixels) < 1e9 ? std::round(pixels) / size : fraction;
    };
    for (auto& subpath : aligned.subpaths) {
        const std::size_t n = subpath.knots.size();
        std::vector<char> alignX(n, 0);
        std::vector<char> alignY(n, 0);
        const std::size_t segments = subpath.closed ? n : (n > 0 ? n - 1 : 0);
        for (std::size_t i = 0; i < segments && n > 1; ++i) {
            const std::size_t j = (i + 1) % n;
            const auto& a = subpath.knots[i];
            const auto& b = subpath.knots[j];
            if (a.leaving != a.anchor || b.preceding != b.anchor) {
                continue; // a curve
            }
            if (a.anchor.y == b.anchor.y && a.anchor.x != b.anchor.x) {
                alignY[i] = alignY[j] = 1;
            } else if (a.anchor.x == b.anchor.x && a.anchor.y != b.anchor.y) {
                alignX[i] = alignX[j] = 1;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            auto& knot = subpath.knots[i];
            if (alignX[i]) {
                const double dx = onPixels(knot.anchor.x, width) - knot.anchor.x;
                knot.preceding.x += dx;
                knot.anchor.x += dx;
                knot.leaving.x += dx;
            }
            if (alignY[i]) {
                const double dy = onPixels(knot.anchor.y, height) - knot.anchor.y;
                knot.preceding.y += dy;
                knot.anchor.y += dy;
                knot.leaving.y += dy;
            }
        }
    }
    return aligned;
}

PSDVectorMaskRaster rasterizePSDVectorMask(const qio::PSDVectorMask& mask, const qic::IntegralSize& documentSize,
                                           const qic::IntegralRect& clip) {
    const double width = static_cast<double>(documentSize.width);
    const double height = static_cast<double>(documentSize.height);
    const auto list = components(mask);
    PSDVectorMaskRaster raster;
    const float initial = initialValue(mask, list);
    raster.outside = outsideValue(list, initial);

    std::vector<qic::IntegralRect> rects;
    rects.reserve(list.size());
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t y0 = x0;
    std::int64_t x1 = std::numeric_limits<std::int64_t>::min();
    std::int64_t y1 = x1;
    for (const auto& component : list) {
        const auto rect = componentRect(component, width, height, clip);
        rects.push_back(rect);
        if (rect.width() > 0 && rect.height() > 0) {
            x0 = std::min(x0, rect.minX());
            y0 = std::min(y0, rect.minY());
            x1 = std::max(x1, rect.maxX());
            y1 = std::max(y1, rect.maxY());
        }
    }
    if (x0 < x1 && y0 < y1) {
        raster.rect = {x0, y0, x1 - x0, y1 - y0};
        const std::int64_t w = x1 - x0;
        const std::int64_t h = y1 - y0;
        // Filled with the initial value only when a component needs what lies below it:
        // a first shape over nothing is its own coverage.
        bool started = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& rect = rects[i];
            const auto operation = list[i].operation;
            const std::int64_t cx0 = rect.minX();
            const std::int64_t cy0 = rect.minY();
            const std::int64_t cw = rect.width();
            const std::int64_t ch = rect.height();
            std::vector<float> c;
            if (cw > 0 && ch > 0) {
                qic::CoverageAccumulator accumulator(cx0, cy0, cw, ch);
                for (const auto* subpath : list[i].subpaths) {
                    addSubpath(accumulator, *subpath, width, height);
                }
                c = std::move(accumulator).coverage();
            }
            const bool first = !started && initial == 0;
            if (first && cw == w && ch == h &&
                (operation == PSDPathOperation::combine || operation == PSDPathOperation::exclude)) {
                raster.coverage = std::move(c);
                started = true;
                continue;
            }
            if (!started) {
                raster.coverage.assign(static_cast<std::size_t>(w * h), initial);
                started = true;
            }
            // F' = F + C − F·C (combine), F·(1 − C) (subtract), F + C − 2·F·C (exclude),
            // F·C (intersect: zero wherever the component is not). Only an intersection
            // reaches beyond the component's own pixels.
            const auto apply = [&](auto op) {
                for (std::int64_t y = 0; y < ch; ++y) {
                    float* row = raster.coverage.data() + (cy0 - y0 + y) * w + (cx0 - x0);
                    const float* cover = c.data() + y * cw;
                    for (std::int64_t x = 0; x < cw; ++x) {
                        row[x] = op(row[x], cover[x]);
                    }
                }
            };
            switch (operation) {
            case PSDPathOperation::combine:
                apply([](float f, float cv) { return f + cv - f * cv; });
                break;
            case PSDPathOperation::subtract:
                apply([](float f, float cv) { return f * (1 - cv); });
                break;
            case PSDPathOperation::exclude:
                apply([](float f, float cv) { return f + cv - 2 * f * cv; });
                break;
            case PSDPathOperation::intersect: {
                if (c.empty()) {
                    std::fill(raster.coverage.begin(), raster.coverage.end(), 0.0f);
                    break;
                }
                apply([](float f, float cv) { return f * cv; });
                float* all = raster.coverage.data();
                for (std::int64_t y = 0; y < h; ++y) {
                    float* row = all + y * w;
                    if (y + y0 < cy0 || y + y0 >= cy0 + ch) {
                        std::fill(row, row + w, 0.0f);
                    } else {
                        std::fill(row, row + (cx0 - x0), 0.0f);
                        std::fill(row + (cx0 - x0 + cw), row + w, 0.0f);
                    }
                }
                break;
            }
            }
        }
    }
    if (mask.invert) {
        raster.outside = 1 - raster.outside;
        for (float& v : raster.coverage) {
            v = 1 - v;
        }
    }
    return raster;
}

} // namespace qik
