/*
 * Checks histogramBars(), which turns a histogram, a display type and a rectangle into lists of
 * bars, one list per fill colour. The tests fill single buckets with chosen counts and compare the
 * resulting rectangles, in coordinates with the top at the smallest y. The first covers how the
 * three channels of a bucket are stacked, the second how the counts are scaled to the height.
 */
#include "QuorvinImageKit/UI/Controls/HistogramDrawing.hpp"

#include <gtest/gtest.h>

namespace {

using qik::ui::HistogramDisplayType;
using qik::ui::HistogramFill;

// Puts the three counts into one bucket of 0 to 255 and leaves all other buckets, and alpha, at
// zero.
qic::Histogram histogram(std::size_t bucket, std::uint64_t r, std::uint64_t g, std::uint64_t b) {
    std::vector<std::uint64_t> red(256), green(256), blue(256), alpha(256);
    red[bucket] = r, green[bucket] = g, blue[bucket] = b;
    return qic::Histogram(red, green, blue, alpha);
}

const QVector<QRectF>& list(const qik::ui::HistogramBars& bars, HistogramFill fill) {
    return bars[static_cast<std::size_t>(fill)];
}

TEST(HistogramDrawingTest, RGBStacksGreyOverlapAndPeak) {
    const QRectF rect(0, 0, 256, 90);
    // r 10, g 20, b 30, M 30: grey to a third, cyan to two thirds, blue to the top.
    const auto bars = histogramBars(histogram(100, 10, 20, 30), HistogramDisplayType::rgb, rect);
    ASSERT_EQ(list(bars, HistogramFill::gray).size(), 1);
    EXPECT_EQ(list(bars, HistogramFill::gray)[0], QRectF(100, 60, 1, 30));
    ASSERT_EQ(list(bars, HistogramFill::cyan).size(), 1);
    EXPECT_EQ(list(bars, HistogramFill::cyan)[0], QRectF(100, 30, 1, 30));
    ASSERT_EQ(list(bars, HistogramFill::blue).size(), 1);
    EXPECT_EQ(list(bars, HistogramFill::blue)[0], QRectF(100, 0, 1, 30));

    // Two smallest alike: no middle band; all alike: grey only.
    const auto shared = histogramBars(histogram(100, 10, 10, 30), HistogramDisplayType::rgb, rect);
    EXPECT_TRUE(list(shared, HistogramFill::cyan).empty() && list(shared, HistogramFill::magenta).empty() &&
                list(shared, HistogramFill::yellow).empty());
    // Grey takes the lower 30 for the shared 10; blue fills the remaining 60 up to its own 30.
    EXPECT_EQ(list(shared, HistogramFill::blue)[0], QRectF(100, 0, 1, 60));
    const auto equal = histogramBars(histogram(100, 7, 7, 7), HistogramDisplayType::rgb, rect);
    EXPECT_EQ(list(equal, HistogramFill::gray)[0], QRectF(100, 0, 1, 90));
    EXPECT_TRUE(list(equal, HistogramFill::blue).empty());
}

TEST(HistogramDrawingTest, ScaleLeavesOutTheEndBucketsUnlessOnlyTheyHoldPixels) {
    const QRectF rect(4, 4, 192, 92);
    auto h = histogram(0, 1000, 0, 0);
    // The scale comes from this 10, not from the 1000 in bucket 0. Bucket 128 thus fills the
    // height of 92, and bucket 0 gets 1000 / 10 * 92 = 9200.
    h.red[128] = 10;
    const auto bars = histogramBars(h, HistogramDisplayType::red, rect);
    ASSERT_EQ(list(bars, HistogramFill::red).size(), 2);
    EXPECT_DOUBLE_EQ(list(bars, HistogramFill::red)[1].height(), 92);
    EXPECT_DOUBLE_EQ(list(bars, HistogramFill::red)[0].height(), 9200); // cut by the clip
    EXPECT_DOUBLE_EQ(list(bars, HistogramFill::red)[1].x(), 4 + 192.0 / 256 * 128);

    // Here the end bucket holds the only pixels, so it sets the scale after all. Luminosity
    // averages 0, 0 and 40 to a third of the peak of 40, hence a third of the height.
    const auto ends = histogramBars(histogram(255, 0, 0, 40), HistogramDisplayType::luminosity, rect);
    EXPECT_DOUBLE_EQ(list(ends, HistogramFill::gray)[0].height(), 92.0 / 3);
    // With every count at zero there is no peak to divide by, and no bars may come out.
    const auto empty = histogramBars(histogram(3, 0, 0, 0), HistogramDisplayType::rgb, rect);
    for (const auto& l : empty) {
        EXPECT_TRUE(l.empty());
    }
}

} // namespace
