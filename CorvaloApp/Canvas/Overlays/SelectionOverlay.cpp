#include "CorvaloApp/Canvas/Overlays/SelectionOverlay.hpp"

#include "Platform/ci/Context.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace corvalo {

namespace {

const ci::Context& selectionRenderContext() {
    static const ci::Context context;
    return context;
}

// Runs of page-pixel edges where the selection changes, each run one line: the rows' edges
// row by row from the top, then the columns' edges column by column from the left, each from
// its top. The mask is read a row at a time, once: a row equal to the one above it changes no
// run (a page-sized mask is redrawn after every change of the selection, on the main thread).
std::vector<QLineF> maskEdges(const QImage& mask) {
    const int w = mask.width();
    const int h = mask.height();
    std::vector<QLineF> edges;
    // Whether each pixel of the row above and of this row is selected, one column of padding on
    // either side (the page's outside is not selected).
    std::vector<std::uint8_t> above(static_cast<std::size_t>(w) + 2, 0), here(above.size(), 0);
    // Where the open run of each column line's edge started (−1: none), and the runs each line
    // has closed, in the order of its rows.
    std::vector<int> start(static_cast<std::size_t>(w) + 1, -1);
    std::vector<std::vector<QLineF>> columns(static_cast<std::size_t>(w) + 1);
    for (int y = 0; y <= h; ++y) {
        if (y > 0 && y < h &&
            std::memcmp(mask.constScanLine(y), mask.constScanLine(y - 1), static_cast<std::size_t>(w)) == 0) {
            continue;
        }
        if (y < h) {
            const uchar* row = mask.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                here[static_cast<std::size_t>(x) + 1] = row[x] >= 128 ? 1 : 0;
            }
        } else {
            std::fill(here.begin(), here.end(), std::uint8_t{0});
        }
        int run = -1;
        for (int x = 0; x <= w; ++x) {
            const auto i = static_cast<std::size_t>(x) + 1;
            const bool differs = x < w && above[i] != here[i];
            if (differs && run < 0) {
                run = x;
            } else if (!differs && run >= 0) {
                edges.emplace_back(run, y, x, y);
                run = -1;
            }
        }
        for (int x = 0; x <= w; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const bool differs = y < h && here[i] != here[i + 1];
            if (differs && start[i] < 0) {
                start[i] = y;
            } else if (!differs && start[i] >= 0) {
                columns[i].emplace_back(x, start[i], x, y);
                start[i] = -1;
            }
        }
        std::swap(above, here);
    }
    for (const auto& column : columns) {
        edges.insert(edges.end(), column.begin(), column.end());
    }
    return edges;
}

} // namespace

void SelectionOverlay::clear() {
    m_mask = QImage();
    m_edges.clear();
    m_overlay = QImage();
}

bool SelectionOverlay::renderInto(QImage& mask, const ci::Image& maskImage, const QRect& part) {
    const int w = part.width();
    const int h = part.height();
    std::vector<std::byte> band(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const cg::Rect area{static_cast<double>(part.x()), static_cast<double>(part.y()), static_cast<double>(w),
                        static_cast<double>(h)};
    try {
        selectionRenderContext().render(
            maskImage, area,
            ci::RenderDestination::memory(band.data(), w, h, static_cast<std::size_t>(w), ci::Format::L8));
    } catch (const std::exception&) {
        return false;
    }
    // A render's first row is the largest y, the part's bottom row.
    for (int row = 0; row < h; ++row) {
        std::memcpy(mask.scanLine(part.y() + h - 1 - row) + part.x(),
                    band.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w),
                    static_cast<std::size_t>(w));
    }
    return true;
}

void SelectionOverlay::update(const ci::Image& maskImage, int width, int height, bool isEmpty) {
    clear();
    if (isEmpty || width <= 0 || height <= 0) {
        return;
    }
    QImage mask(width, height, QImage::Format_Grayscale8);
    // The mask shows nothing until it renders.
    if (mask.isNull() || !renderInto(mask, maskImage, QRect(0, 0, width, height))) {
        return;
    }
    m_mask = std::move(mask);
    m_edges = maskEdges(m_mask);
}

void SelectionOverlay::update(const ci::Image& maskImage, int width, int height, bool isEmpty,
                              const cg::Rect& changed) {
    if (isEmpty || m_mask.isNull() || m_mask.width() != width || m_mask.height() != height || changed.isInfinite()) {
        update(maskImage, width, height, isEmpty);
        return;
    }
    const cg::Rect inPage =
        changed.integral().intersection({0, 0, static_cast<double>(width), static_cast<double>(height)});
    if (inPage.isNull() || inPage.isEmpty()) {
        return;
    }
    const QRect part(static_cast<int>(inPage.minX()), static_cast<int>(inPage.minY()), static_cast<int>(inPage.width()),
                     static_cast<int>(inPage.height()));
    m_overlay = QImage();
    if (!renderInto(m_mask, maskImage, part)) {
        clear();
        return;
    }
    m_edges = maskEdges(m_mask);
}

const QImage& SelectionOverlay::colorOverlay(QColor red) const {
    if (m_mask.isNull() || (!m_overlay.isNull() && red == m_overlayRed)) {
        return m_overlay;
    }
    m_overlayRed = red;
    m_overlay = QImage(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_overlay.isNull()) {
        return m_overlay;
    }
    const double r = red.redF();
    const double g = red.greenF();
    const double b = red.blueF();
    for (int y = 0; y < m_mask.height(); ++y) {
        const uchar* in = m_mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(m_overlay.scanLine(y));
        for (int x = 0; x < m_mask.width(); ++x) {
            // The unselected share, at three quarters.
            const double a = colorOverlayOpacity * (255 - in[x]) / 255.0;
            out[x] = qRgba(static_cast<int>(std::lround(255 * a * r)), static_cast<int>(std::lround(255 * a * g)),
                           static_cast<int>(std::lround(255 * a * b)), static_cast<int>(std::lround(255 * a)));
        }
    }
    return m_overlay;
}

void SelectionOverlay::paintMarchingAnts(QPainter& painter, const QRectF& pageRect, const QRectF& exposed, int phase,
                                         double backingScale, QPointF stripeOrigin) const {
    if (m_edges.empty() || m_mask.isNull()) {
        return;
    }
    const double s = backingScale > 0 ? backingScale : 1.0;
    const double perPixelX = pageRect.width() / m_mask.width();
    const double perPixelY = pageRect.height() / m_mask.height();
    const double halfLine = antsLineWidth(s) / s / 2;
    const QRectF reach = exposed.adjusted(-halfLine, -halfLine, halfLine, halfLine);
    std::vector<QLineF> lines;
    for (const QLineF& edge : m_edges) {
        const QLineF line(pageRect.left() + edge.x1() * perPixelX, pageRect.top() + edge.y1() * perPixelY,
                          pageRect.left() + edge.x2() * perPixelX, pageRect.top() + edge.y2() * perPixelY);
        if (QRectF(line.p1(), line.p2()).normalized().adjusted(-1, -1, 1, 1).intersects(reach)) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        return;
    }
    // Dashes across the diagonal that runs up and to the right on screen, laid from the
    // origin and moved along their direction by one step (a device pixel) per phase.
    const QPointF along(1 / std::sqrt(2.0), -1 / std::sqrt(2.0));
    const double period = 2 * antsStripeWidth(s) / s;
    const QPointF start = stripeOrigin + along * static_cast<double>(phase);
    QLinearGradient stripes(start, start + along * period);
    stripes.setSpread(QGradient::RepeatSpread);
    stripes.setColorAt(0, Qt::white);
    stripes.setColorAt(0.4999, Qt::white);
    stripes.setColorAt(0.5, Qt::black);
    stripes.setColorAt(1, Qt::black);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QBrush(stripes), 2 * halfLine, Qt::SolidLine, Qt::SquareCap));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    painter.restore();
}

} // namespace corvalo
