#include "CorvaloApp/Canvas/Overlays/SelectionOverlay.hpp"

#include "Platform/ci/Context.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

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

// Where the row line between `above` and `here` has edge from `from` to `to`, as runs from
// the left. Eight pixels whose selection all agree (or all differ) are passed at once, as the
// top bits of their bytes tell.
template <typename Run>
void rowRuns(const uchar* above, const uchar* here, int from, int to, std::vector<Run>& runs) {
    runs.clear();
    if (std::memcmp(above + from, here + from, static_cast<std::size_t>(to - from)) == 0) {
        return;
    }
    constexpr std::uint64_t tops = 0x8080808080808080u;
    int run = -1;
    int x = from;
    while (x < to) {
        if (x + 8 <= to) {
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
            runs.push_back({run, x});
            run = -1;
        }
        ++x;
    }
    if (run >= 0) {
        runs.push_back({run, to});
    }
}

// The column lines `from` … `to` (line x lies between columns x − 1 and x) over rows `top` to
// `bottom` (excluded): each line's runs from the top, into fresh[x − from]. Only the columns
// the lines touch are read, a row at a time; a row whose part equals the one above changes no
// run.
template <typename Run>
void columnRuns(const QImage& mask, int from, int to, int top, int bottom, std::vector<std::vector<Run>>& fresh) {
    const int w = mask.width();
    const int first = std::max(from - 1, 0);
    const int last = std::min(to, w - 1);
    const auto span = static_cast<std::size_t>(last - first + 1);
    const auto lines = static_cast<std::size_t>(to - from) + 1;
    if (fresh.size() < lines) {
        fresh.resize(lines);
    }
    // Whether each column from `from` − 1 to `to` is selected in this row (outside: not).
    std::vector<std::uint8_t> here(lines + 1, 0);
    std::vector<int> start(lines, -1);
    for (std::size_t i = 0; i < lines; ++i) {
        fresh[i].clear();
    }
    for (int y = top; y < bottom; ++y) {
        const uchar* row = mask.constScanLine(y);
        if (y > top && std::memcmp(row + first, mask.constScanLine(y - 1) + first, span) == 0) {
            continue;
        }
        for (int x = from - 1; x <= to; ++x) {
            here[static_cast<std::size_t>(x - from + 1)] = x >= 0 && x < w && selected(row, x) ? 1 : 0;
        }
        for (std::size_t i = 0; i < lines; ++i) {
            const bool differs = here[i] != here[i + 1];
            if (differs && start[i] < 0) {
                start[i] = y;
            } else if (!differs && start[i] >= 0) {
                fresh[i].push_back({start[i], y});
                start[i] = -1;
            }
        }
    }
    for (std::size_t i = 0; i < lines; ++i) {
        if (start[i] >= 0) {
            fresh[i].push_back({start[i], bottom});
        }
    }
}

// A line's runs with those from `from` to `to` replaced by `fresh` (found there again): a run
// crossing either end keeps its part outside and joins a fresh one it touches. The runs stay
// apart, from the start of the line.
// `middle` is scratch.
template <typename Run>
void spliceRuns(std::vector<Run>& line, int from, int to, const std::vector<Run>& fresh, std::vector<Run>& middle) {
    // The runs that reach into the span or touch either end of it.
    const auto first = std::ranges::lower_bound(line, from, {}, &Run::end);
    const auto last = std::ranges::upper_bound(line, to, {}, &Run::start);
    if (first == last && fresh.empty()) {
        return;
    }
    middle.clear();
    const auto join = [&](Run run) {
        if (!middle.empty() && middle.back().end == run.start) {
            middle.back().end = run.end;
        } else {
            middle.push_back(run);
        }
    };
    if (first != last && first->start < from) {
        join({first->start, from});
    }
    for (const Run& run : fresh) {
        join(run);
    }
    if (first != last && std::prev(last)->end > to) {
        join({to, std::prev(last)->end});
    }
    const auto at = line.erase(first, last);
    line.insert(at, middle.begin(), middle.end());
}

// Boxes whose joined box takes few more pixels than theirs are taken as one: a render of the
// mask's graph costs more to set up than this many pixels of it.
constexpr std::int64_t kPartSlack = 16384;
// More parts than this are taken as their one box.
constexpr std::size_t kMostParts = 64;

std::int64_t areaOf(const QRect& r) { return std::int64_t(r.width()) * std::int64_t(r.height()); }

// The parts of a width × height page that `changed` reaches, boxes near one another joined.
std::vector<QRect> pagePartsOf(std::span<const cg::Rect> changed, int width, int height) {
    std::vector<QRect> parts;
    const cg::Rect page{0, 0, static_cast<double>(width), static_cast<double>(height)};
    for (const cg::Rect& rect : changed) {
        const cg::Rect inPage = rect.integral().intersection(page);
        if (!inPage.isNull() && !inPage.isEmpty()) {
            parts.emplace_back(static_cast<int>(inPage.minX()), static_cast<int>(inPage.minY()),
                               static_cast<int>(inPage.width()), static_cast<int>(inPage.height()));
        }
    }
    if (parts.size() > kMostParts) {
        QRect all;
        for (const QRect& part : parts) {
            all = all.united(part);
        }
        return {all};
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const QRect u = parts[i].united(parts[j]);
                if (areaOf(u) <= areaOf(parts[i]) + areaOf(parts[j]) + kPartSlack) {
                    parts[i] = u;
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    --j;
                }
            }
        }
    }
    return parts;
}

} // namespace

void SelectionOverlay::clear() {
    m_mask = QImage();
    m_edges.clear();
    m_rowRuns.clear();
    m_columnRuns.clear();
    m_edgeBounds = QRectF();
    m_overlay = QImage();
    m_overlayStale.clear();
}

void SelectionOverlay::takeEdges(std::span<const QRect> parts) {
    const int w = m_mask.width();
    const int h = m_mask.height();
    if (m_rowRuns.size() != static_cast<std::size_t>(h) + 1 || m_columnRuns.size() != static_cast<std::size_t>(w) + 1) {
        m_rowRuns.assign(static_cast<std::size_t>(h) + 1, {});
        m_columnRuns.assign(static_cast<std::size_t>(w) + 1, {});
    }
    if (m_outsideRow.size() != static_cast<std::size_t>(w)) {
        m_outsideRow.assign(static_cast<std::size_t>(w), 0);
    }
    std::vector<Run>& fresh = m_freshRuns;
    std::vector<Run>& middle = m_spliced;
    // A pixel's change moves only the lines along its own sides, and only there.
    for (const QRect& part : parts) {
        const int left = part.left(), right = part.right() + 1;
        for (int y = part.top(); y <= part.bottom() + 1; ++y) {
            const uchar* above = y > 0 ? m_mask.constScanLine(y - 1) : m_outsideRow.data();
            const uchar* here = y < h ? m_mask.constScanLine(y) : m_outsideRow.data();
            rowRuns(above, here, left, right, fresh);
            spliceRuns(m_rowRuns[static_cast<std::size_t>(y)], left, right, fresh, middle);
        }
        const int top = part.top(), bottom = part.bottom() + 1;
        columnRuns(m_mask, left, right, top, bottom, m_freshColumnRuns);
        for (int x = left; x <= right; ++x) {
            spliceRuns(m_columnRuns[static_cast<std::size_t>(x)], top, bottom,
                       m_freshColumnRuns[static_cast<std::size_t>(x - left)], middle);
        }
    }
    m_edges.clear();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const auto add = [&](const QLineF& edge) {
        minX = m_edges.empty() ? edge.x1() : std::min(minX, edge.x1());
        minY = m_edges.empty() ? edge.y1() : std::min(minY, edge.y1());
        maxX = m_edges.empty() ? edge.x2() : std::max(maxX, edge.x2());
        maxY = m_edges.empty() ? edge.y2() : std::max(maxY, edge.y2());
        m_edges.push_back(edge);
    };
    for (std::size_t y = 0; y < m_rowRuns.size(); ++y) {
        for (const Run& run : m_rowRuns[y]) {
            add(QLineF(run.start, static_cast<double>(y), run.end, static_cast<double>(y)));
        }
    }
    for (std::size_t x = 0; x < m_columnRuns.size(); ++x) {
        for (const Run& run : m_columnRuns[x]) {
            add(QLineF(static_cast<double>(x), run.start, static_cast<double>(x), run.end));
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
    const QRect whole = m_mask.rect();
    takeEdges(std::span(&whole, 1));
}

std::optional<std::vector<QRect>> SelectionOverlay::update(const ci::Image& maskImage, int width, int height,
                                                           bool isEmpty, std::span<const cg::Rect> changed) {
    if (isEmpty || m_mask.isNull() || m_mask.width() != width || m_mask.height() != height ||
        std::ranges::any_of(changed, [](const cg::Rect& r) { return r.isInfinite(); })) {
        update(maskImage, width, height, isEmpty);
        return std::nullopt;
    }
    const std::vector<QRect> parts = pagePartsOf(changed, width, height);
    for (const QRect& part : parts) {
        if (!renderInto(m_mask, maskImage, part)) {
            clear();
            return std::nullopt;
        }
    }
    takeEdges(parts);
    if (!m_overlay.isNull()) {
        m_overlayStale.insert(m_overlayStale.end(), parts.begin(), parts.end());
        // A tint not shown for many changes is given up, and laid whole when it is shown again.
        if (m_overlayStale.size() > kMostParts) {
            m_overlay = QImage();
            m_overlayStale.clear();
        }
    }
    return parts;
}

void SelectionOverlay::tintInto(const QRect& part) const {
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uchar* in = m_mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(m_overlay.scanLine(y));
        for (int x = part.left(); x <= part.right(); ++x) {
            out[x] = m_tint[in[x]];
        }
    }
}

const QImage& SelectionOverlay::colorOverlay(QColor red) const {
    if (m_mask.isNull()) {
        return m_overlay;
    }
    if (!m_overlay.isNull() && red == m_overlayRed) {
        for (const QRect& part : std::exchange(m_overlayStale, {})) {
            tintInto(part);
        }
        return m_overlay;
    }
    m_overlayStale.clear();
    m_overlayRed = red;
    // One premultiplied colour per level: the unselected share, at three quarters. Made once a
    // colour, not once a part laid again.
    const double r = red.redF();
    const double g = red.greenF();
    const double b = red.blueF();
    for (int level = 0; level < 256; ++level) {
        const double a = colorOverlayOpacity * (255 - level) / 255.0;
        m_tint[static_cast<std::size_t>(level)] =
            qRgba(static_cast<int>(std::lround(255 * a * r)), static_cast<int>(std::lround(255 * a * g)),
                  static_cast<int>(std::lround(255 * a * b)), static_cast<int>(std::lround(255 * a)));
    }
    m_overlay = QImage(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (!m_overlay.isNull()) {
        tintInto(m_overlay.rect());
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
