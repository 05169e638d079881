/*
 * Checks the distance maps at three depths: the chamfer transform run in place on a float buffer,
 * the chamfer and Euclidean maps built as images and rendered, and the processor kernel called
 * directly on surfaces. In the raw fields a seed is 0 and the other pixels start at infinity, so
 * infinity in a result means that no seed reached the pixel. The image tests take white squares as
 * seeds.
 */
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/DistanceMaps/ImageProcessingKernelCache.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qic {
namespace {

constexpr float kTransformInf = std::numeric_limits<float>::infinity();

// A white square of side `side` at (x, y) on nothing: the shape of a mask.
ci::Image square(double x, double y, double side) { return test::patch(ci::Color::white(), {x, y, side, side}); }

// ADD_FAILURE records a failure without throwing, so a call that returns normally never enters the
// catch. An exception of another type passes through to GoogleTest and fails the test there.
void expectParameterError(auto&& call) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const ImageCoreError& e) {
        EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
    }
}

// The expected values are the cheapest sums of steps of length 1, √2 and √5, not true distances.
// Offset (3, 1) costs 1 + √5 = 3.236 where the exact distance is √10 = 3.162, and (3, 2) costs √2
// + √5 = 3.650.
TEST(ChamferDistanceTransform, SingleSeedGivesTheChamferValuesAtTheKnownOffsets) {
    std::vector<float> field(49, kTransformInf);
    field[3 * 7 + 3] = 0;
    chamferDistanceTransform(field.data(), 7, 7, 7);
    struct Case {
        int dx, dy;
        float expected;
    };
    const Case cases[] = {{1, 0, 1.0f}, {1, 1, 1.4142135f}, {2, 1, 2.236068f},  {2, 2, 2.828427f},
                          {3, 0, 3.0f}, {3, 1, 3.236068f},  {3, 2, 3.6502815f}, {3, 3, 4.2426405f}};
    for (const Case& c : cases) {
        // Symmetric in every direction.
        for (const auto& [sx, sy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) {
            // Offsets go up to 3 from the centre (3, 3), so both indices stay within 0 … 6, also
            // when x and y are swapped below.
            const int x = 3 + sx * c.dx, y = 3 + sy * c.dy;
            EXPECT_FLOAT_EQ(field[static_cast<std::size_t>(y * 7 + x)], c.expected) << c.dx << "," << c.dy;
            EXPECT_FLOAT_EQ(field[static_cast<std::size_t>(x * 7 + y)], c.expected) << "transposed";
        }
    }
    EXPECT_EQ(field[3 * 7 + 3], 0);
}

TEST(ChamferDistanceTransform, SeedsInTheLastRowAndColumnReachTheWholeField) {
    // These are (2, 6), (6, 3) and the corner (6, 6) as column and row. Most of the field lies
    // before them in memory, where a single sweep from first to last pixel would not carry their
    // distances.
    for (const int seed : {6 * 7 + 2, 3 * 7 + 6, 48}) {
        std::vector<float> field(49, kTransformInf);
        field[static_cast<std::size_t>(seed)] = 0;
        chamferDistanceTransform(field.data(), 7, 7, 7);
        for (float v : field) {
            EXPECT_TRUE(std::isfinite(v));
        }
    }
}

TEST(ChamferDistanceTransform, FieldsWithoutSeedsAndOnePixelFieldsStayUnchanged) {
    std::vector<float> field(12, kTransformInf);
    const auto before = field;
    chamferDistanceTransform(field.data(), 3, 3, 4); // the fourth float of each row is padding
    // Infinity equals itself, so the comparison works, while a NaN produced by arithmetic on
    // infinities would fail it.
    EXPECT_EQ(field, before);
    float one = kTransformInf;
    chamferDistanceTransform(&one, 1, 1, 1);
    EXPECT_EQ(one, kTransformInf);
}

TEST(DistanceMap, EmptyOrInfiniteExtentsThrowParameterError) {
    for (const cg::Rect& bad : {cg::Rect(0, 0, 0, 10), cg::Rect::null(), cg::Rect::infinite()}) {
        // The error has to come from building the map, since nothing is rendered here.
        expectParameterError([&] { (void)distanceMap(square(0, 0, 4), bad, 3); });
        expectParameterError([&] { (void)edtMap(square(0, 0, 4), bad, 3); });
    }
}

// The square covers pixels 8 … 11 on both axes. Pixel 12 is therefore 1 away and pixel 15 is 4
// away, while (13, 13) lies two diagonal steps from (11, 11), which gives 2√2.
TEST(DistanceMap, ChamferMapOfAShapeIsZeroInsideAndGrowsOutward) {
    const cg::Rect extent(0, 0, 20, 20);
    const ci::Image map = distanceMap(square(8, 8, 4), extent, 4);
    EXPECT_EQ(map.extent(), extent);
    const auto p = test::render(map, extent);
    EXPECT_EQ(p.red(9, 9), 0);
    EXPECT_FLOAT_EQ(p.red(12, 9), 1);
    EXPECT_FLOAT_EQ(p.red(15, 9), 4);
    EXPECT_FLOAT_EQ(p.red(13, 13), 2.828427f);
    // Grey and opaque.
    EXPECT_EQ(p.at(15, 9)[1], p.red(15, 9));
    EXPECT_EQ(p.at(15, 9)[2], p.red(15, 9));
    EXPECT_EQ(p.at(15, 9)[3], 1);
}

TEST(DistanceMap, MarginOutsideTheExtentIsReadFromTheImageNotTakenAsSeeds) {
    // A shape 2 px left of the extent is seen through the margin; the extent's own border is
    // no seed, so without a shape in reach everything stays far.
    const ci::Image near = distanceMap(square(-3, 0, 1), {0, 0, 10, 1}, 4);
    const auto p = test::render(near, {0, 0, 10, 1});
    EXPECT_FLOAT_EQ(p.red(0, 0), 3);
    // The seed pixel is at x = -3, so this distance of 8 is twice the radius of 4. The radius does
    // not cap chamfer distances.
    EXPECT_FLOAT_EQ(p.red(5, 0), 8);
    const auto empty = test::render(distanceMap(ci::Image::clear(), {0, 0, 10, 10}, 3), {0, 0, 10, 10});
    for (std::size_t i = 0; i < empty.data.size(); i += 4) {
        EXPECT_EQ(empty.data[i], kTransformInf);
    }
}

TEST(DistanceMap, TiledRendersAgreeWithOneRender) {
    const cg::Rect extent(0, 0, 40, 30);
    const ci::Image shape = square(5, 5, 3).compositedOver(square(30, 20, 2));
    const auto whole = test::render(distanceMap(shape, extent, 5), extent);
    const ci::Image map = distanceMap(shape, extent, 5);
    // The last tile holds no shape, and the nearest one ends at y = 7, 13 rows below it and well
    // past the radius of 5. Its pixels must still carry the distances of the whole render, so a
    // tile cannot be worked out from its own surroundings alone.
    for (const cg::Rect& tile : {cg::Rect(0, 0, 17, 13), cg::Rect(17, 13, 23, 17), cg::Rect(3, 20, 9, 10)}) {
        const auto part = test::render(map, tile);
        for (auto y = static_cast<std::int64_t>(tile.minY()); y < tile.maxY(); ++y) {
            for (auto x = static_cast<std::int64_t>(tile.minX()); x < tile.maxX(); ++x) {
                ASSERT_EQ(part.red(x, y), whole.red(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(ChamferKernel, SecondProcessOfAnUnchangedSurfaceOnlyCopies) {
    const auto& kernel = chamferDistanceImageProcessorKernel();
    auto input = ci::Surface::make(5, 1, ci::Format::Rf);
    {
        ci::SurfaceLock lock(*input, ci::LockOptions::readWrite);
        auto* f = static_cast<float*>(input->baseAddress());
        std::fill(f, f + 5, kTransformInf);
        f[0] = 0;
    }
    const cg::Rect region(0, 0, 5, 1);
    auto cache = ImageProcessingKernelCache<bool>::make();
    const ci::Parameters arguments{{"extent", region}, {"searchLimitRadius", 0.0}, {"cache", cache}};
    const ci::ProcessorInput in{input, region, ci::Format::Rf, 42};
    const auto processInto = [&] {
        auto out = ci::Surface::make(5, 1, ci::Format::Rf);
        kernel->process({&in, 1}, arguments, {out, region, ci::Format::Rf});
        // The vector is filled before the lock is released at the end of the lambda.
        ci::SurfaceLock lock(*out, ci::LockOptions::readOnly);
        const auto* f = static_cast<const float*>(out->baseAddress());
        return std::vector<float>(f, f + 5);
    };
    EXPECT_EQ(processInto(), (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(cache->value.size(), 1u);
    // A second seed slipped in without a write lock keeps the seed: the kernel must not
    // transform again, so the copy still shows the old distances.
    {
        ci::SurfaceLock lock(*input, ci::LockOptions::readOnly);
        static_cast<float*>(input->baseAddress())[4] = 0;
    }
    // The copied values 1, 2 and 3 show that the first run left its distances in the input surface
    // itself. A second transform would have turned the 3 next to the new seed into 1.
    EXPECT_EQ(processInto(), (std::vector<float>{0, 1, 2, 3, 0}));
    // A real write changes the seed, and the transform runs again.
    {
        ci::SurfaceLock lock(*input, ci::LockOptions::readWrite);
        static_cast<float*>(input->baseAddress())[3] = 10;
    }
    // The transform now starts from 0, 1, 2, 10, 0, and the 10 drops to 1, its distance from the
    // seed at index 4.
    EXPECT_EQ(processInto(), (std::vector<float>{0, 1, 2, 1, 0}));
}

TEST(ChamferKernel, MissingInputOrCacheIsAParameterError) {
    const auto& kernel = chamferDistanceImageProcessorKernel();
    const cg::Rect region(0, 0, 2, 2);
    auto out = ci::Surface::make(2, 2, ci::Format::Rf);
    auto input = ci::Surface::make(2, 2, ci::Format::Rf);
    const ci::ProcessorInput in{input, region, ci::Format::Rf, 1};
    expectParameterError([&] {
        kernel->process({}, {{"cache", ImageProcessingKernelCache<bool>::make()}}, {out, region, ci::Format::Rf});
    });
    // Here a number stands where the cache belongs, and the next call passes no arguments at all.
    expectParameterError([&] { kernel->process({&in, 1}, {{"cache", 3.0}}, {out, region, ci::Format::Rf}); });
    expectParameterError([&] { kernel->process({&in, 1}, {}, {out, region, ci::Format::Rf}); });
}

TEST(EuclideanMap, ExactDistancesToTheEdgeSeedsAndFarBeyondTheRadius) {
    // One seed pixel (an edge) at (10, 10).
    const cg::Rect extent(0, 0, 24, 24);
    const ci::Image map = edtMap(square(10, 10, 1), extent, 6);
    const auto p = test::render(map, extent);
    EXPECT_EQ(p.red(10, 10), 0);
    EXPECT_FLOAT_EQ(p.red(13, 11), std::sqrt(10.0f));
    EXPECT_FLOAT_EQ(p.red(14, 13), 5);
    // This pixel is 10 away with a radius of 6. Unlike the chamfer map, the Euclidean map gives
    // infinity there instead of a larger distance.
    EXPECT_EQ(p.red(20, 10), kTransformInf);
    EXPECT_EQ(p.at(13, 11)[2], p.red(13, 11));
}

TEST(EuclideanMap, FractionalRadiusDoesNotShiftTheMap) {
    // The margin is rounded outward to 3 for r = 2.5; the map must still line up with the
    // image pixel for pixel, also for a seed that sits in the margin.
    const cg::Rect extent(0, 0, 12, 12);
    // At r = 2 the checked distances of 2 lie exactly on the radius, so the limit is inclusive.
    for (const double r : {2.0, 2.5, 3.0}) {
        const auto p = test::render(edtMap(square(5, 6, 1).compositedOver(square(-2, 0, 1)), extent, r), extent);
        EXPECT_EQ(p.red(5, 6), 0) << r;
        EXPECT_FLOAT_EQ(p.red(7, 6), 2) << r;
        EXPECT_FLOAT_EQ(p.red(0, 0), 2) << r;
    }
}

} // namespace
} // namespace qic
