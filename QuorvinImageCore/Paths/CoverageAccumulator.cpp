#include "QuorvinImageCore/Paths/CoverageAccumulator.hpp"

#include <algorithm>
#include <cmath>

namespace qic {

CoverageAccumulator::CoverageAccumulator(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
    : m_x(x), m_y(y), m_width(std::max<std::int64_t>(width, 0)), m_height(std::max<std::int64_t>(height, 0)),
      // Two guard cells per row: an edge on the right border leaves its area there.
      m_stride(m_width + 2), m_area(static_cast<std::size_t>(m_stride * m_height), 0.0f) {}

void CoverageAccumulator::addLine(cg::Point from, cg::Point to) {
    double x0 = from.x - static_cast<double>(m_x);
    double y0 = from.y - static_cast<double>(m_y);
    double x1 = to.x - static_cast<double>(m_x);
    double y1 = to.y - static_cast<double>(m_y);
    const double h = static_cast<double>(m_height);
    if (y0 == y1 || (y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h)) {
        return;
    }
    // Only the rows of the rectangle gather area.
    const auto clipY = [&](double limit, bool keepBelow) {
        const bool in0 = keepBelow ? y0 >= limit : y0 <= limit;
        const bool in1 = keepBelow ? y1 >= limit : y1 <= limit;
        if (in0 == in1) {
            return;
        }
        const double t = (limit - y0) / (y1 - y0);
        const double x = x0 + t * (x1 - x0);
        if (in0) {
            x1 = x;
            y1 = limit;
        } else {
            x0 = x;
            y0 = limit;
        }
    };
    clipY(0, true);
    clipY(h, false);
    addClippedLine(x0, y0, x1, y1);
}

void CoverageAccumulator::addClippedLine(double x0, double y0, double x1, double y1) {
    // Left of the rectangle an edge still covers every pixel to its right: it moves onto the
    // left border. Right of it an edge covers nothing: it moves onto the guard cells.
    const double w = static_cast<double>(m_width);
    double xs[4] = {x0, 0, 0, x1};
    double ys[4] = {y0, 0, 0, y1};
    int n = 1;
    for (const double border : {0.0, w}) {
        if ((x0 < border) != (x1 < border) && x0 != border && x1 != border) {
            const double t = (border - x0) / (x1 - x0);
            xs[n] = border;
            ys[n] = y0 + t * (y1 - y0);
            ++n;
        }
    }
    xs[n] = x1;
    ys[n] = y1;
    // The two borders are met in the order the edge runs.
    if (n == 3 && (x1 < x0)) {
        std::swap(xs[1], xs[2]);
        std::swap(ys[1], ys[2]);
    }
    for (int i = 0; i < n; ++i) {
        depositLine(std::clamp(xs[i], 0.0, w), ys[i], std::clamp(xs[i + 1], 0.0, w), ys[i + 1]);
    }
}

// Each row the edge crosses gets its signed height, spread over the cells it passes by the
// area it leaves to its right; summing a row from the left then gives the winding coverage.
void CoverageAccumulator::depositLine(double x0, double y0, double x1, double y1) {
    if (y0 == y1) {
        return;
    }
    double direction = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        direction = -1;
    }
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    const auto rowStart = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(y0)));
    const auto rowEnd = std::min<std::int64_t>(m_height, static_cast<std::int64_t>(std::ceil(y1)));
    for (std::int64_t row = rowStart; row < rowEnd; ++row) {
        float* cells = m_area.data() + row * m_stride;
        const double top = std::max(static_cast<double>(row), y0);
        const double bottom = std::min(static_cast<double>(row + 1), y1);
        const double dy = bottom - top;
        const double xNext = x + dxdy * dy;
        const double d = dy * direction;
        const double xa = std::min(x, xNext);
        const double xb = std::max(x, xNext);
        const double xaFloor = std::floor(xa);
        const auto first = static_cast<std::int64_t>(xaFloor);
        const double xbCeil = std::ceil(xb);
        const auto last = static_cast<std::int64_t>(xbCeil);
        if (last <= first + 1) {
            const double mid = 0.5 * (x + xNext) - xaFloor;
            cells[first] += static_cast<float>(d - d * mid);
            cells[first + 1] += static_cast<float>(d * mid);
        } else {
            const double s = 1.0 / (xb - xa);
            const double fa = xa - xaFloor;
            const double a0 = 0.5 * s * (1 - fa) * (1 - fa);
            const double fb = xb - xbCeil + 1;
            const double am = 0.5 * s * fb * fb;
            cells[first] += static_cast<float>(d * a0);
            if (last == first + 2) {
                cells[first + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - fa);
                cells[first + 1] += static_cast<float>(d * (a1 - a0));
                for (std::int64_t k = first + 2; k < last - 1; ++k) {
                    cells[k] += static_cast<float>(d * s);
                }
                const double a2 = a1 + static_cast<double>(last - first - 3) * s;
                cells[last - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            cells[last] += static_cast<float>(d * am);
        }
        x = xNext;
    }
}

void CoverageAccumulator::addCubic(cg::Point from, cg::Point control1, cg::Point control2, cg::Point to) {
    const double left = static_cast<double>(m_x);
    const double right = left + static_cast<double>(m_width);
    const double top = static_cast<double>(m_y);
    const double bottom = top + static_cast<double>(m_height);
    const double minX = std::min({from.x, control1.x, control2.x, to.x});
    const double maxX = std::max({from.x, control1.x, control2.x, to.x});
    const double minY = std::min({from.y, control1.y, control2.y, to.y});
    const double maxY = std::max({from.y, control1.y, control2.y, to.y});
    if (maxY <= top || minY >= bottom || minX >= right) {
        return; // covers no pixel of the rectangle
    }
    // Left of the rectangle only the edge's rows count, so only its vertical bend does.
    const bool onlyRows = maxX <= left;
    const auto bend = [&](cg::Point a, cg::Point b, cg::Point c) {
        const double dx = onlyRows ? 0.0 : a.x - 2 * b.x + c.x;
        const double dy = a.y - 2 * b.y + c.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    // Uniform steps keep a cubic within 3/4 of its largest second difference over n squared.
    const double dd = std::max(bend(from, control1, control2), bend(control1, control2, to));
    const double tolerance = 0.05;
    const int steps = static_cast<int>(std::clamp(std::ceil(std::sqrt(0.75 * dd / tolerance)), 1.0, 64.0));
    cg::Point previous = from;
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double u = 1 - t;
        const double b0 = u * u * u;
        const double b1 = 3 * u * u * t;
        const double b2 = 3 * u * t * t;
        const double b3 = t * t * t;
        const cg::Point point = i == steps ? to
                                           : cg::Point{b0 * from.x + b1 * control1.x + b2 * control2.x + b3 * to.x,
                                                       b0 * from.y + b1 * control1.y + b2 * control2.y + b3 * to.y};
        addLine(previous, point);
        previous = point;
    }
}

std::vector<float> CoverageAccumulator::coverage() {
    std::vector<float> out(static_cast<std::size_t>(m_width * m_height));
    for (std::int64_t row = 0; row < m_height; ++row) {
        float* cells = m_area.data() + row * m_stride;
        float* target = out.data() + row * m_width;
        float sum = 0;
        for (std::int64_t x = 0; x < m_width; ++x) {
            sum += cells[x];
            target[x] = std::min(1.0f, std::abs(sum));
        }
        std::fill(cells, cells + m_stride, 0.0f);
    }
    return out;
}

} // namespace qic
