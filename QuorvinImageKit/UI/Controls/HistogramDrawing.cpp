#include "QuorvinImageKit/UI/Controls/HistogramDrawing.hpp"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace qik::ui {

namespace {

std::uint64_t count(const std::vector<std::uint64_t>& list, std::size_t i) { return i < list.size() ? list[i] : 0; }

std::uint64_t largest(const qic::Histogram& h, std::size_t from, std::size_t to) {
    std::uint64_t m = 0;
    for (const auto* list : {&h.red, &h.green, &h.blue}) {
        for (std::size_t i = from; i <= to; ++i) {
            m = std::max(m, count(*list, i));
        }
    }
    return m;
}

} // namespace

HistogramBars histogramBars(const qic::Histogram& h, HistogramDisplayType type, const QRectF& rect) {
    HistogramBars bars;
    std::uint64_t m = largest(h, 1, 254);
    if (m == 0) {
        m = largest(h, 0, 255);
    }
    if (m == 0) {
        return bars;
    }
    const double w = rect.width() * 0.00390625;
    const double height = rect.height();
    const auto level = [&](double c) { return height * c / static_cast<double>(m); };
    const auto add = [&](HistogramFill fill, double x, double from, double to) {
        if (to > from) {
            bars[static_cast<std::size_t>(fill)].push_back(QRectF(x, rect.bottom() - to, w, to - from));
        }
    };
    for (std::size_t i = 0; i < qic::Histogram::levelCount; ++i) {
        const std::uint64_t r = count(h.red, i), g = count(h.green, i), b = count(h.blue, i);
        const double x = rect.left() + w * static_cast<double>(i);
        switch (type) {
        case HistogramDisplayType::red:
            add(HistogramFill::red, x, 0, level(static_cast<double>(r)));
            break;
        case HistogramDisplayType::green:
            add(HistogramFill::green, x, 0, level(static_cast<double>(g)));
            break;
        case HistogramDisplayType::blue:
            add(HistogramFill::blue, x, 0, level(static_cast<double>(b)));
            break;
        case HistogramDisplayType::luminosity:
            add(HistogramFill::gray, x, 0, level(static_cast<double>(r + g + b) / 3));
            break;
        case HistogramDisplayType::rgb: {
            const std::uint64_t low = std::min({r, g, b}), high = std::max({r, g, b});
            double top = level(static_cast<double>(low));
            add(HistogramFill::gray, x, 0, top);
            std::optional<HistogramFill> middle;
            std::uint64_t middleCount = 0;
            if (r < g && r < b) {
                middle = HistogramFill::cyan, middleCount = std::min(g, b);
            } else if (g < r && g < b) {
                middle = HistogramFill::magenta, middleCount = std::min(r, b);
            } else if (b < r && b < g) {
                middle = HistogramFill::yellow, middleCount = std::min(r, g);
            }
            if (middle) {
                const double to = level(static_cast<double>(middleCount));
                add(*middle, x, top, to);
                top = to;
            }
            std::optional<HistogramFill> peak;
            if (r > g && r > b) {
                peak = HistogramFill::red;
            } else if (g > r && g > b) {
                peak = HistogramFill::green;
            } else if (b > r && b > g) {
                peak = HistogramFill::blue;
            }
            if (peak) {
                add(*peak, x, top, level(static_cast<double>(high)));
            }
            break;
        }
        }
    }
    return bars;
}

void drawHistogram(QPainter& painter, const QWidget& widget, const std::optional<qic::Histogram>& histogram,
                   HistogramDisplayType type, const QRectF& rect) {
    if (!histogram) {
        return;
    }
    const HistogramBars bars = histogramBars(*histogram, type, rect);
    const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
    const std::array<QColor, 7> colors{dark ? QColor(Qt::lightGray) : QColor(Qt::darkGray),
                                       QColor(Qt::cyan),
                                       QColor(175, 82, 222),
                                       QColor(Qt::yellow),
                                       QColor(Qt::red),
                                       QColor(Qt::green),
                                       QColor(Qt::blue)};
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        painter.setBrush(colors[i]);
        painter.drawRects(bars[i]);
    }
    painter.restore();
}

} // namespace qik::ui
