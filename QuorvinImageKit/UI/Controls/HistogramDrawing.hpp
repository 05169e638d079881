// The histogram bars a histogram view or the curve editor draws: per bucket up to three
// stacked bands (grey where all channels overlap, cyan, magenta or yellow where the two
// larger ones overlap, then the largest channel's colour), scaled so that the tallest of
// buckets 1 to 254 fills the rectangle (all buckets when those are empty). Buckets 0 and 255
// may rise above the rectangle; drawing clips them. Bars rise from the rectangle's bottom
// edge. Main thread.
#pragma once

#include "QuorvinImageCore/CoreFilters/Histogram.hpp"

#include <QRectF>
#include <QVector>

#include <array>
#include <optional>

class QPainter;
class QWidget;

namespace qik::ui {

enum class HistogramDisplayType { rgb = 0, red = 1, green = 2, blue = 3, luminosity = 4 };

// The bars by fill colour: grey, cyan, magenta, yellow, red, green, blue.
enum class HistogramFill { gray, cyan, magenta, yellow, red, green, blue };
using HistogramBars = std::array<QVector<QRectF>, 7>;

// Empty lists when the three colour channels hold no pixels.
[[nodiscard]] HistogramBars histogramBars(const qic::Histogram& histogram, HistogramDisplayType type,
                                          const QRectF& rect);

// Fills the bars clipped to rect, one fill per colour; the grey follows the widget's
// palette (light on a dark window). Nothing for no histogram.
void drawHistogram(QPainter& painter, const QWidget& widget, const std::optional<qic::Histogram>& histogram,
                   HistogramDisplayType type, const QRectF& rect);

} // namespace qik::ui
