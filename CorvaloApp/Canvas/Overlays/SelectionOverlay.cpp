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

bool selected(const uchar* row, int x) { return row[x] >= 128; }

// Eight bytes of a row, in memory order.
std::uint64_t eightBytes(const uchar* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The row edges along boundary lines `from` … `to` (line y lies between rows y − 1 and y; the
// page's outside is not selected), each line's runs from the left, into rows[y]. A line
// between two equal rows has none; eight pixels whose selection all agree (or all differ)
// are passed at once, as the top bits of their bytes tell.
void scanRowEdges(const QImage& mask, int from, int to, std::vector<std::vector<QLineF>>& rows) {
    const int w = mask.width();
    const int h = mask.height();
    const std::vector<uchar> outside(static_cast<std::size_t>(w), 0);
    constexpr std::uint64_t tops = 0x8080808080808080u;
    for (int y = from; y <= to; ++y) {
        auto& line = rows[static_cast<std::size_t>(y)];
        line.clear();
        const uchar* above = y > 0 ? mask.constScanLine(y - 1) : outside.data();
        const uchar* here = y < h ? mask.constScanLine(y) : outside.data();
        if (std::memcmp(above, here, static_cast<std::size_t>(w)) == 0) {
            continue;
        }
        int run = -1;
        int x = 0;
        while (x < w) {
            if (x + 8 <= w) {
                const std::uint64_t differs = (eightBytes(above + x) ^ eightBytes(here + x)) & tops;
                if (differs == (run < 0 ? 0 : tops)) {
                    x += 8;
                    continue;
                }
            }
            const bool differs = selected(above, x) != selected(here, x);
            if (differs && run < 0) {
                run = x;
            } else if (!differs && run >= 0) {
                line.emplace_back(run, y, x, y);
                run = -1;
            }
            ++x;
        }
        if (run >= 0) {
            line.emplace_back(run, y, w, y);
        }
    }
}

// The column edges along column lines `from` … `to` (line x lies between columns x − 1 and x)
// over the whole height, each line's runs from the top, into columns[x]. Only the columns the
// lines touch are read, a row at a time; a row whose part equals the one above changes no run.
void scanColumnEdges(const QImage& mask, int from, int to, std::vector<std::vector<QLineF>>& columns) {
    const int w = mask.width();
    const int h = mask.height();
    const int first = std::max(from - 1, 0);
    const int last = std::min(to, w - 1);
    const auto span = static_cast<std::size_t>(last - first + 1);
    // Whether each column from `from` − 1 to `to` is selected in this row (outside: not).
    std::vector<std::uint8_t> here(static_cast<std::size_t>(to - from) + 2, 0);
    std::vector<int> start(static_cast<std::size_t>(to - from) + 1, -1);
    for (int x = from; x <= to; ++x) {
        columns[static_cast<std::size_t>(x)].clear();
    }
    for (int y = 0; y <= h; ++y) {
        const uchar* row = y < h ? mask.constScanLine(y) : nullptr;
        if (row && y > 0 && std::memcmp(row + first, mask.constScanLine(y - 1) + first, span) == 0) {
            continue;
        }
        for (int x = from - 1; x <= to; ++x) {
            here[static_cast<std::size_t>(x - from + 1)] = row && x >= 0 && x < w && selected(row, x) ? 1 : 0;
        }
        for (int x = from; x <= to; ++x) {
            const auto i = static_cast<std::size_t>(x - from);
            const bool differs = here[i] != here[i + 1];
            if (differs && start[i] < 0) {
                start[i] = y;
            } else if (!differs && start[i] >= 0) {
                columns[static_cast<std::size_t>(x)].emplace_back(x, start[i], x, y);
                start[i] = -1;
            }
        }
    }
}

} // namespace

void SelectionOverlay::clear() {
    m_mask = QImage();
    m_edges.clear();
    m_rowEdges.clear();
    m_columnEdges.clear();
    m_edgeBounds = QRectF();
    m_overlay = QImage();
}

void SelectionOverlay::takeEdges(const QRect& part) {
    if (m_rowEdges.size() != static_cast<std::size_t>(m_mask.height()) + 1 ||
        m_columnEdges.size() != static_cast<std::size_t>(m_mask.width()) + 1) {
        m_rowEdges.assign(static_cast<std::size_t>(m_mask.height()) + 1, {});
        m_columnEdges.assign(static_cast<std::size_t>(m_mask.width()) + 1, {});
    }
    // A pixel's change moves only the lines along its own sides.
    scanRowEdges(m_mask, part.top(), part.bottom() + 1, m_rowEdges);
    scanColumnEdges(m_mask, part.left(), part.right() + 1, m_columnEdges);
    m_edges.clear();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const auto* lines : {&m_rowEdges, &m_columnEdges}) {
        for (const auto& line : *lines) {
            for (const QLineF& edge : line) {
                minX = m_edges.empty() ? edge.x1() : std::min(minX, edge.x1());
                minY = m_edges.empty() ? edge.y1() : std::min(minY, edge.y1());
                maxX = m_edges.empty() ? edge.x2() : std::max(maxX, edge.x2());
                maxY = m_edges.empty() ? edge.y2() : std::max(maxY, edge.y2());
                m_edges.push_back(edge);
            }
        }
    }
    m_edgeBounds = m_edges.empty() ? QRectF() : QRectF(minX, minY, maxX - minX + 0.001, maxY - minY + 0.001);
}

bool SelectionOverlay::renderInto(QImage& mask, const ci::Image& maskImage, const QRect& part) {
    const int w = part.width();
    const int h = part.height();
    // Kept from change to change: a dab's part is rendered into memory already mapped in.
    std::vector<std::byte>& band = m_band;
    band.resize(std::max(band.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h)));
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
    takeEdges(m_mask.rect());
}

std::optional<QRect> SelectionOverlay::update(const ci::Image& maskImage, int width, int height, bool isEmpty,
                                              const cg::Rect& changed) {
    if (isEmpty || m_mask.isNull() || m_mask.width() != width || m_mask.height() != height || changed.isInfinite()) {
        update(maskImage, width, height, isEmpty);
        return std::nullopt;
    }
    const cg::Rect inPage =
        changed.integral().intersection({0, 0, static_cast<double>(width), static_cast<double>(height)});
    if (inPage.isNull() || inPage.isEmpty()) {
        return QRect();
    }
    const QRect part(static_cast<int>(inPage.minX()), static_cast<int>(inPage.minY()), static_cast<int>(inPage.width()),
                     static_cast<int>(inPage.height()));
    m_overlay = QImage();
    if (!renderInto(m_mask, maskImage, part)) {
        clear();
        return std::nullopt;
    }
    takeEdges(part);
    return part;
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
