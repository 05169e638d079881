// The in-place filters against a plain reference written from the formulas, reading an
// unchanged copy of the plane.
#include "QuorvinImageCore/PixelModel/Prediction.hpp"
#include "QuorvinToolKit/Numeric/BigEndian.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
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
    // Rows shorter than a vector, whole vectors and vectors with a rest.
    const std::pair<std::size_t, std::size_t> shapes[] = {{0, 0}, {0, 3},   {3, 0},  {1, 1},  {1, 9},
                                                          {9, 1}, {17, 13}, {16, 2}, {40, 3}, {1001, 2}};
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

// Splitting a row of four-component pixels gives each component's plane as the reference
// Sub filter makes it, byte-swapped to big-endian: on rows shorter than a step of eight, on
// whole steps and with a rest, with wrapping differences, and for a component order that
// puts the first component last.
TEST(PredictionKernels, SplitRowsAreTheSubFilteredPlanesBigEndian) {
    std::mt19937 random(5);
    const std::array<int, 4> orders[] = {{0, 1, 2, 3}, {1, 2, 3, 0}};
    for (const std::size_t width : {0, 1, 7, 8, 9, 16, 23, 1001}) {
        for (const auto& order : orders) {
            for (const bool extremes : {false, true}) {
                std::vector<std::uint16_t> pixels(width * 4);
                for (auto& v : pixels) {
                    v = extremes ? static_cast<std::uint16_t>(random() % 2 ? 65535 : random() % 3)
                                 : static_cast<std::uint16_t>(random());
                }
                std::array<std::vector<std::uint16_t>, 4> planes;
                std::array<std::uint16_t*, 4> out{};
                for (std::size_t c = 0; c < 4; ++c) {
                    planes[c].assign(width, 0xABCD);
                    out[c] = planes[c].data();
                }
                qic::splitSubFilteredBigEndian(pixels.data(), width, order, out);
                for (std::size_t c = 0; c < 4; ++c) {
                    std::vector<std::uint16_t> component(width);
                    for (std::size_t x = 0; x < width; ++x) {
                        component[x] = pixels[x * 4 + static_cast<std::size_t>(order[c])];
                    }
                    std::vector<std::uint16_t> expected = referenceForward(PredictionType::sub, component, width, 1);
                    for (auto& v : expected) {
                        v = qtk::toBigEndian(v);
                    }
                    EXPECT_EQ(planes[c], expected) << "width " << width << ", plane " << c << ", order " << order[0];
                }
            }
        }
    }
}

// Restoring two stored planes into a pair of components is the split's inverse: each plane
// through the reference Sub filter, byte-swapped, laid into components first and first + 1 of
// the pixels while the other two keep their values; with the 16-bit range expansion each
// sample s comes out as s = 0 ? 0 : 2s − 1 and a sample above 32768 anywhere in the row, in a
// step of eight or in the rest, makes the row invalid.
TEST(PredictionKernels, LaidPairsAreTheRestoredPlanesInTheirComponents) {
    std::mt19937 random(9);
    for (const std::size_t width : {1, 7, 8, 9, 16, 23, 1001}) {
        for (const int first : {0, 2}) {
            for (const bool expand : {false, true}) {
                // The samples as the file holds them: within the expansion's range where it applies,
                // else anything, wrapping differences included.
                std::array<std::vector<std::uint16_t>, 2> samples;
                for (auto& plane : samples) {
                    plane.resize(width);
                    for (auto& v : plane) {
                        v = static_cast<std::uint16_t>(expand ? random() % 32769 : random());
                    }
                    plane[0] = expand ? 32768 : 65535;
                }
                std::array<std::vector<std::uint16_t>, 2> stored;
                for (std::size_t i = 0; i < 2; ++i) {
                    stored[i] = referenceForward(PredictionType::sub, samples[i], width, 1);
                    for (auto& v : stored[i]) {
                        v = qtk::toBigEndian(v);
                    }
                }
                std::vector<std::uint16_t> held(width * 4);
                for (auto& v : held) {
                    v = static_cast<std::uint16_t>(random());
                }
                std::vector<std::uint16_t> expected = held;
                for (std::size_t x = 0; x < width; ++x) {
                    for (std::size_t i = 0; i < 2; ++i) {
                        const std::uint16_t s = samples[i][x];
                        expected[4 * x + static_cast<std::size_t>(first) + i] =
                            !expand || s == 0 ? s : static_cast<std::uint16_t>(2 * s - 1);
                    }
                }
                const std::string what = "width " + std::to_string(width) + ", components from " +
                                         std::to_string(first) + (expand ? ", expanded" : "");
                std::vector<std::uint16_t> pixels = held;
                EXPECT_TRUE(qic::laySubFilteredPairBigEndian(stored[0].data(), stored[1].data(), width, first, expand,
                                                             pixels.data()))
                    << what;
                EXPECT_EQ(pixels, expected) << what;
                if (!expand) {
                    continue;
                }
                // One sample beyond the range, in the first step or in the rest.
                for (const std::size_t x : {std::size_t{0}, width - 1}) {
                    std::vector<std::uint16_t> beyond = samples[1];
                    beyond[x] = 32769;
                    std::vector<std::uint16_t> filtered = referenceForward(PredictionType::sub, beyond, width, 1);
                    for (auto& v : filtered) {
                        v = qtk::toBigEndian(v);
                    }
                    pixels = held;
                    EXPECT_FALSE(qic::laySubFilteredPairBigEndian(stored[0].data(), filtered.data(), width, first,
                                                                  expand, pixels.data()))
                        << what << ", sample " << x << " beyond the range";
                }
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
