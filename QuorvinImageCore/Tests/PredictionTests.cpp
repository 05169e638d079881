// The in-place filters against a plain reference written from the formulas, reading an
// unchanged copy of the plane.
#include "QuorvinImageCore/PixelModel/Prediction.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using qic::PredictionType;

template <typename T>
std::vector<T> referenceForward(PredictionType prediction, const std::vector<T>& s, std::size_t w, std::size_t h) {
    auto at = [&](std::size_t x, std::size_t y) -> std::int64_t { return s[y * w + x]; };
    std::vector<T> d = s;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            std::int64_t predicted = 0;
            switch (prediction) {
            case PredictionType::none:
                break;
            case PredictionType::sub:
                predicted = x >= 1 ? at(x - 1, y) : 0;
                break;
            case PredictionType::up:
                predicted = y >= 1 ? at(x, y - 1) : 0;
                break;
            case PredictionType::average: {
                const std::int64_t left = x >= 1 ? at(x - 1, y) : 0;
                const std::int64_t above = y >= 1 ? at(x, y - 1) : 0;
                predicted = std::min(left, above) + (std::max(left, above) - std::min(left, above)) / 2;
                break;
            }
            case PredictionType::paeth:
                predicted = x >= 1 && y >= 1 ? qic::paethPredictor(at(x - 1, y), at(x, y - 1), at(x - 1, y - 1)) : 0;
                break;
            }
            d[y * w + x] = static_cast<T>(at(x, y) - predicted);
        }
    }
    return d;
}

template <typename T>
class PredictionKernels : public testing::Test {};
using SampleTypes = testing::Types<std::uint8_t, std::uint16_t>;
TYPED_TEST_SUITE(PredictionKernels, SampleTypes);

TYPED_TEST(PredictionKernels, MatchTheReferenceAndInvert) {
    using T = TypeParam;
    std::mt19937 random(11);
    const std::pair<std::size_t, std::size_t> shapes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {1, 9}, {9, 1}, {17, 13}};
    for (const auto prediction : {PredictionType::none, PredictionType::sub, PredictionType::up,
                                  PredictionType::average, PredictionType::paeth}) {
        for (const auto& [w, h] : shapes) {
            for (const bool extremes : {false, true}) {
                std::vector<T> plane(w * h);
                for (auto& v : plane) {
                    // Extremes drive the wrapping and the overflow-free mean.
                    v = extremes ? static_cast<T>(random() % 2 ? T(~T{0}) : T(random() % 3)) : static_cast<T>(random());
                }
                const std::vector<T> expected = referenceForward(prediction, plane, w, h);
                std::vector<T> filtered = plane;
                qic::applyFilter<T>(prediction, filtered, w, h);
                EXPECT_EQ(filtered, expected) << static_cast<int>(prediction) << " " << w << "x" << h;
                qic::removeFilter<T>(prediction, filtered, w, h);
                EXPECT_EQ(filtered, plane) << static_cast<int>(prediction) << " " << w << "x" << h;
            }
        }
    }
}

TEST(PaethPredictor, PrefersLeftThenAbove) {
    EXPECT_EQ(qic::paethPredictor(9, 9, 9), 9);
    EXPECT_EQ(qic::paethPredictor(5, 7, 5), 7);
    EXPECT_EQ(qic::paethPredictor(30, 20, 10), 30);
    EXPECT_EQ(qic::paethPredictor(7, 5, 5), 7);
    EXPECT_EQ(qic::paethPredictor(10, 20, 30), 10); // p = 0: pa = 10, pb = 20, pc = 30
    EXPECT_EQ(qic::paethPredictor(0, 65535, 65535), 0);
    EXPECT_EQ(qic::paethPredictor(100, 0, 60), 60); // p = 40: pa = 60, pb = 40, pc = 20
    EXPECT_EQ(qic::paethPredictor(8, 14, 10), 14);  // pb = pc = 2 < pa = 4: above before upper left
}

} // namespace
