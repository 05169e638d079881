#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"
#include "QuorvinImageCore/Tests/ImageGraphTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace qic {
namespace {

ci::Image tiledSolid(ci::Color color, const cg::Rect& rect) { return ci::Image::constant(color).cropped(rect); }

std::set<std::pair<std::int64_t, std::int64_t>> indexes(const TiledImageAccumulator<PixelGray8>& accumulator) {
    std::set<std::pair<std::int64_t, std::int64_t>> result;
    for (const auto& [index, tile] : accumulator.tiles()) {
        result.insert({index.x, index.y});
    }
    return result;
}

TEST(MakeImageAccumulator, ChoosesByExtentAgainstTheSurfaceMaximum) {
    test::SurfaceMaximumOverride maximum(1000);
    EXPECT_EQ(makeImageAccumulator({0, 0, 0, 10}, 8, false), nullptr);
    EXPECT_EQ(makeImageAccumulator({0, 0, 10, 0}, 8, false), nullptr);
    EXPECT_EQ(makeImageAccumulator(cg::Rect::infinite(), 8, false), nullptr);
    EXPECT_EQ(makeImageAccumulator(cg::Rect::null(), 8, false), nullptr);

    auto atMaximum = makeImageAccumulator({0, 0, 1000, 20}, 8, false);
    EXPECT_NE(dynamic_cast<SurfaceImageAccumulator<PixelARGB8>*>(atMaximum.get()), nullptr);
    EXPECT_EQ(atMaximum->title(), std::nullopt);

    auto wider = makeImageAccumulator({0, 0, 1001, 20.5}, 16, true);
    auto* tiled = dynamic_cast<TiledImageAccumulator<PixelGray16>*>(wider.get());
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->tileSize(), 21);
    EXPECT_EQ(tiled->bitDepth(), 16);

    auto taller = makeImageAccumulator({0, 0, 30, 1001}, 32, false);
    EXPECT_NE(dynamic_cast<TiledImageAccumulator<PixelRGBA32>*>(taller.get()), nullptr);
    EXPECT_DEATH((void)makeImageAccumulator({0, 0, 10, 10}, 4, false), "Unsupported bit depth\\.");
}

TEST(MakeImageAccumulator, SquaresNeverExceedTheSurfaceMaximum) {
    // Both sides past the maximum: squares of the maximum side still keep every render.
    test::SurfaceMaximumOverride maximum(64);
    auto accumulator = makeImageAccumulator({0, 0, 200, 100}, 8, true);
    auto* tiled = dynamic_cast<TiledImageAccumulator<PixelGray8>*>(accumulator.get());
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->tileSize(), 64);
    tiled->setImage(tiledSolid({1, 1, 1, 1}, {0, 0, 200, 100}), {0, 0, 200, 100});
    tiled->waitUntilCompleted();
    EXPECT_EQ(tiled->tiles().size(), 8u);
    EXPECT_EQ(tiled->extent(), cg::Rect(0, 0, 256, 128));
    EXPECT_EQ(test::pixelAt(tiled->image(), 199, 99), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(TiledImageAccumulator, AWholeWideRenderMakesOneRowOfSquares) {
    test::SurfaceMaximumOverride maximum(16384);
    auto accumulator = makeImageAccumulator({0, 0, 40000, 300}, 8, true);
    auto* tiled = dynamic_cast<TiledImageAccumulator<PixelGray8>*>(accumulator.get());
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->tileSize(), 300);
    tiled->setImage(tiledSolid({1, 1, 1, 1}, {0, 0, 40000, 300}), {0, 0, 40000, 300});
    tiled->waitUntilCompleted();
    EXPECT_EQ(tiled->tiles().size(), 134u);
    for (const auto& [index, tile] : tiled->tiles()) {
        EXPECT_EQ(index.y, 0);
    }
    EXPECT_EQ(tiled->extent(), cg::Rect(0, 0, 40200, 300));
    // The last square reaches beyond the image: what lies outside it stays black.
    const auto last = tiled->tiles().at(TileIndex{133, 0});
    EXPECT_EQ(last->unsafePixel(39999, 0).grayComponent, 255);
    EXPECT_EQ(last->unsafePixel(40000, 0).grayComponent, 0);
}

TEST(TiledImageAccumulator, DirtyRectanglesTouchTheSquaresTheyOverlap) {
    struct Case {
        cg::Rect dirty;
        std::set<std::pair<std::int64_t, std::int64_t>> squares;
    };
    const Case cases[] = {
        {{250, 10, 100, 10}, {{0, 0}, {1, 0}}},
        {{-10, -10, 5, 5}, {{-1, -1}}},
        {{299, 299, 2, 2}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {{0, 0, 0, 5}, {}},
        {cg::Rect::null(), {}},
        {cg::Rect::infinite(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(cg::toString(c.dirty));
        TiledImageAccumulator<PixelGray8> tiled(300);
        tiled.setImage(tiledSolid({1, 1, 1, 1}, {-1000, -1000, 3000, 3000}), c.dirty);
        EXPECT_EQ(indexes(tiled), c.squares);
    }
}

// A writer handed over, or lent, reaches every square the rectangle touches once each, with
// that square's share of the rectangle: one square, a row, a column and a block of them; and a
// lent writer is still whole for its caller afterwards.
TEST(TiledImageAccumulator, AWriterReachesEverySquareItsRectangleTouches) {
    constexpr std::int64_t side = 16;
    const cg::Rect cases[] = {
        {3, 4, 5, 6},    // one square
        {10, 2, 30, 3},  // three squares of a row
        {1, 12, 2, 40},  // four squares of a column
        {-5, -7, 40, 25} // a block of four by three, from below the origin
    };
    for (const bool handedOver : {true, false}) {
        for (const cg::Rect& rect : cases) {
            SCOPED_TRACE(testing::Message() << cg::toString(rect) << (handedOver ? ", handed over" : ", lent"));
            TiledImageAccumulator<PixelGray8> tiled(side);
            std::mutex lock;
            std::vector<cg::Rect> parts;
            const auto record = [&](const WritableRows& rows, const cg::Rect& part) {
                const std::scoped_lock held(lock);
                parts.push_back(part);
                EXPECT_TRUE(rows.extent.intersection(part) == part) << cg::toString(part) << " past its square";
            };
            PixelWriter lent = record;
            ASSERT_TRUE(handedOver ? tiled.startWritingPixels(rect, PixelWriter(record))
                                   : tiled.startWritingPixels(rect, lent));
            tiled.waitUntilCompleted();
            std::set<std::pair<std::int64_t, std::int64_t>> expected;
            for (auto x = static_cast<std::int64_t>(std::floor(rect.minX() / side)); x * side < rect.maxX(); ++x) {
                for (auto y = static_cast<std::int64_t>(std::floor(rect.minY() / side)); y * side < rect.maxY(); ++y) {
                    expected.insert({x, y});
                }
            }
            EXPECT_EQ(indexes(tiled), expected);
            ASSERT_EQ(parts.size(), expected.size());
            double area = 0;
            for (const cg::Rect& part : parts) {
                area += part.width() * part.height();
            }
            EXPECT_EQ(area, rect.width() * rect.height()) << "the parts cover the rectangle once";
            if (!handedOver) {
                EXPECT_TRUE(static_cast<bool>(lent)) << "the caller's writer was taken";
            }
        }
    }
}

TEST(TiledImageAccumulator, SquaresAreReusedAndShownTogether) {
    TiledImageAccumulator<PixelGray8> tiled(10);
    EXPECT_TRUE(tiled.extent().isNull());
    EXPECT_TRUE(tiled.image().extent().isEmpty());
    tiled.setImage(tiledSolid({1, 1, 1, 1}, {0, 0, 100, 100}));
    EXPECT_TRUE(tiled.tiles().empty()) << "writing the image of an empty accumulator changes nothing";

    tiled.setImage(tiledSolid({1, 1, 1, 1}, {0, 0, 100, 100}), {0, 0, 10, 10});
    tiled.setImage(tiledSolid({0.5, 0.5, 0.5, 1}, {0, 0, 100, 100}), {5, 5, 1, 1});
    tiled.setImage(tiledSolid({1, 1, 1, 1}, {0, 0, 100, 100}), {30, 0, 1, 1});
    tiled.waitUntilCompleted();
    EXPECT_EQ(tiled.tiles().size(), 2u);
    EXPECT_EQ(tiled.tiles().at(TileIndex{0, 0})->unsafePixel(0, 0).grayComponent, 255) << "first render kept";
    EXPECT_EQ(tiled.tiles().at(TileIndex{0, 0})->unsafePixel(5, 5).grayComponent, 128);

    const ci::Image image = tiled.image();
    EXPECT_EQ(image.extent(), cg::Rect(0, 0, 40, 10));
    EXPECT_EQ(test::pixelAt(image, 30, 0), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(test::pixelAt(image, 20, 0), (std::array<float, 4>{0, 0, 0, 0})) << "outside every square";

    // Writing the image covers the area of the squares there are, and no more.
    tiled.setImage(tiledSolid({0.2, 0.2, 0.2, 1}, {0, 0, 100, 100}));
    tiled.waitUntilCompleted();
    EXPECT_EQ(tiled.extent(), cg::Rect(0, 0, 40, 10));
    EXPECT_EQ(tiled.tiles().at(TileIndex{3, 0})->unsafePixel(30, 0).grayComponent, 51);
    EXPECT_EQ(tiled.tiles().at(TileIndex{2, 0})->unsafePixel(20, 0).grayComponent, 51);
}

// A stroke's squares take the memory of the last stroke's, which wrote bands of rows in them by
// writes in place and by renders. The new squares' rows that no write of theirs reached read
// zero through the joined image, each square's own pixels and a copy of them; the rows they
// wrote read what was written.
TEST(TiledImageAccumulator, SquaresInTheLastStrokesMemoryReadZeroWhereNothingWrote) {
    constexpr std::int64_t side = 40;
    const cg::Rect all{0, 0, 2 * side, side};
    // Every pixel of the part opaque white, as written in place.
    const PixelWriter white = [](const WritableRows& rows, const cg::Rect& part) {
        const auto top = static_cast<std::int64_t>(rows.extent.maxY());
        const auto left = static_cast<std::int64_t>(rows.extent.minX());
        for (auto y = static_cast<std::int64_t>(part.minY()); y < static_cast<std::int64_t>(part.maxY()); ++y) {
            std::byte* row = rows.first + static_cast<std::size_t>(top - 1 - y) * rows.bytesPerRow;
            std::memset(row + static_cast<std::size_t>(static_cast<std::int64_t>(part.minX()) - left) * 8, 0xFF,
                        static_cast<std::size_t>(part.width()) * 8);
        }
    };
    std::set<void*> lastMemory;
    std::vector<std::weak_ptr<ci::Surface>> lastSurfaces;
    std::int64_t squareWidth = 0, squareHeight = 0;
    ci::Format squareFormat{};
    {
        TiledImageAccumulator<PixelRGBA16> last(side);
        ASSERT_TRUE(last.startWritingPixels({0, 5, 2 * side, 3}, white));
        last.setImage(tiledSolid({1, 1, 1, 1}, all), {0, 30, side, 10});
        last.waitUntilCompleted();
        ASSERT_EQ(last.tiles().size(), 2u);
        for (const auto& [index, tile] : last.tiles()) {
            lastMemory.insert(tile->ioSurface()->baseAddress());
            lastSurfaces.push_back(tile->ioSurface());
            squareWidth = tile->ioSurface()->width();
            squareHeight = tile->ioSurface()->height();
            squareFormat = tile->ioSurface()->format();
        }
    }
    // A finished write's job may hold its square a moment after the accumulator goes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::any_of(lastSurfaces.begin(), lastSurfaces.end(), [](const auto& s) { return !s.expired(); }) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    // A square goes on its job's worker, so its memory may come back a moment after it expired:
    // until a square's memory is back, surfaces of its shape get other memory, held meanwhile.
    std::vector<std::shared_ptr<ci::Surface>> misses;
    while (std::chrono::steady_clock::now() < until) {
        auto probe = ci::Surface::make(squareWidth, squareHeight, squareFormat, ci::SurfaceClearing::byFirstLock);
        ASSERT_TRUE(probe);
        if (lastMemory.count(probe->baseAddress()) != 0) {
            break; // back in the kept memory when the probe goes
        }
        misses.push_back(std::move(probe));
        std::this_thread::yield();
    }
    const cg::Rect written{0, 20, 2 * side, 2};
    TiledImageAccumulator<PixelRGBA16> next(side);
    ASSERT_TRUE(next.startWritingPixels(written, white));
    next.waitUntilCompleted();
    ASSERT_EQ(next.tiles().size(), 2u);
    std::size_t reused = 0;
    for (const auto& [index, tile] : next.tiles()) {
        reused += lastMemory.count(tile->ioSurface()->baseAddress());
    }
    const auto expected = [&](std::int64_t y) { return y >= 20 && y < 22 ? 1.0f : 0.0f; };
    const std::vector<float> image = test::renderRGBAf(next.image(), all);
    std::int64_t wrongRows = 0;
    for (std::int64_t y = 0; y < side; ++y) {
        const auto* row = image.data() + static_cast<std::size_t>(side - 1 - y) * 2 * side * 4;
        wrongRows += std::all_of(row, row + 2 * side * 4, [&](float v) { return v == expected(y); }) ? 0 : 1;
    }
    EXPECT_EQ(wrongRows, 0) << "in the joined image";
    for (const auto& [index, tile] : next.tiles()) {
        const std::int64_t column = index.x;
        tile->withUnsafeBuffer(
            [&](const PixelRGBA16* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
                for (std::int64_t row = 0; row < height; ++row) {
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(first + row * stride);
                    const std::uint8_t level = expected(side - 1 - row) == 1 ? 0xFF : 0;
                    EXPECT_TRUE(std::all_of(bytes, bytes + 8 * width, [&](std::uint8_t b) { return b == level; }))
                        << "square " << column << ", memory row " << row;
                }
            });
    }
    TiledImageAccumulator<PixelRGBA16> copy(side);
    ASSERT_TRUE(copy.startWritingPixels(written, white));
    copy.waitUntilCompleted();
    EXPECT_EQ(copy.hasSamePixels(next, all), std::optional<bool>(true));
    ASSERT_TRUE(copy.copyPixels(next, all));
    EXPECT_EQ(test::renderRGBAf(copy.image(), all), image) << "in a copy";
    // The memory went on from the last stroke's squares, which is what the test is about.
    EXPECT_GT(reused, 0u);
}

// Waiting, a thread runs the squares' writes that no worker has started itself: with every worker
// busy, the wait ends with each square written, every write on this thread, the squares' writes
// in the order they were started.
TEST(TiledImageAccumulator, AWaitRunsTheSquaresWritesNoWorkerHasStarted) {
    constexpr std::int64_t side = 16;
    TiledImageAccumulator<PixelGray8> tiled(side);
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    // Each write sets its part to its level, so the last write over a pixel shows.
    const auto writing = [&](std::uint8_t level) -> PixelWriter {
        return [&, level](const WritableRows& rows, const cg::Rect& part) {
            const auto top = static_cast<std::int64_t>(rows.extent.maxY());
            const auto left = static_cast<std::int64_t>(rows.extent.minX());
            for (auto y = static_cast<std::int64_t>(part.minY()); y < static_cast<std::int64_t>(part.maxY()); ++y) {
                std::byte* row = rows.first + static_cast<std::size_t>(top - 1 - y) * rows.bytesPerRow;
                std::memset(row + static_cast<std::size_t>(static_cast<std::int64_t>(part.minX()) - left), level,
                            static_cast<std::size_t>(part.width()));
            }
            std::lock_guard guard(mutex);
            threads.push_back(std::this_thread::get_id());
        };
    };
    citest::BusyQueueWorkers busy;
    // Three squares across and two down; the band of rows crosses every square of the lower row,
    // then a second write over the middle of it.
    ASSERT_TRUE(tiled.startWritingPixels({0, 4, 3 * side, 4}, writing(51)));
    ASSERT_TRUE(tiled.startWritingPixels({0, side + 2, side, 2}, writing(102)));
    ASSERT_TRUE(tiled.startWritingPixels({side - 2, 5, 4, 2}, writing(255)));
    tiled.waitUntilCompleted();
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(threads.size(), 6u);
        EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 6);
    }
    busy.release();
    EXPECT_EQ(tiled.tiles().size(), 4u);
    const ci::Image image = tiled.image();
    const auto level = [&](double x, double y) { return 255 * test::pixelAt(image, x, y)[0]; };
    EXPECT_NEAR(level(1, 4), 51, 1e-3);
    EXPECT_NEAR(level(2 * side + 3, 7), 51, 1e-3);
    EXPECT_NEAR(level(side - 1, 5), 255, 1e-3);
    EXPECT_NEAR(level(side, 6), 255, 1e-3);
    EXPECT_NEAR(level(3, side + 3), 102, 1e-3);
    EXPECT_NEAR(level(3, side + 5), 0, 1e-3);
}

// The squares' image, joined in halves, renders to the same bits as every square composited
// over the last in turn: 8- and 16-bit colour and grey, with translucent overlapping paint,
// squares left clear in parts and places no square covers, rendered whole and in small parts.
template <Pixel P>
void expectSquaresJoinedWithTheChainsBits() {
    TiledImageAccumulator<P> tiled(16);
    const struct {
        ci::Color color;
        cg::Rect rect;
    } paint[] = {
        {{0.2f, 0.1f, 0.05f, 0.3f}, {3, 5, 70, 20}},   {{0.5f, 0.6f, 0.1f, 0.7f}, {40, -9, 25, 60}},
        {{0.01f, 0, 0.3f, 0.33f}, {-20, 30, 130, 11}}, {{0.9f, 0.8f, 0.7f, 1}, {60.5, 20.25, 9.5, 30}},
        {{0, 0, 0, 0.001f}, {-31, -31, 40, 40}},
    };
    for (const auto& p : paint) {
        // Each layer of paint over what the squares hold, as a stroke lays its dabs.
        tiled.setImage(tiledSolid(p.color, p.rect).compositedOver(tiled.image()), p.rect);
        tiled.waitUntilCompleted();
    }
    ASSERT_GT(tiled.tiles().size(), 12u);
    ci::Image chain = ci::Image::empty();
    for (const auto& [index, tile] : tiled.tiles()) {
        chain = tile->image().compositedOver(chain);
    }
    for (const cg::Rect rect : {cg::Rect{-40, -40, 160, 120}, cg::Rect{41, 3, 7, 9}, cg::Rect{15, 15, 2, 2}}) {
        const std::vector<float> joined = test::renderRGBAf(tiled.image(), rect);
        const std::vector<float> chained = test::renderRGBAf(chain, rect);
        ASSERT_EQ(joined.size(), chained.size());
        EXPECT_EQ(std::memcmp(joined.data(), chained.data(), joined.size() * sizeof(float)), 0)
            << rect.minX() << "," << rect.minY() << " bits " << P::bitDepth;
    }
}

TEST(TiledImageAccumulator, SquaresJoinedInHalvesKeepTheChainsBits) {
    expectSquaresJoinedWithTheChainsBits<PixelRGBA16>();
    expectSquaresJoinedWithTheChainsBits<PixelARGB8>();
    expectSquaresJoinedWithTheChainsBits<PixelGray16>();
    expectSquaresJoinedWithTheChainsBits<PixelGray8>();
}

TEST(TiledImageAccumulator, ErrorsOfASquareStopTheRender) {
    TiledImageAccumulator<PixelARGB8> tiled(4);
    tiled.setImage(test::failingImage({0, 0, 8, 4}), {0, 0, 8, 4});
    EXPECT_THROW(tiled.waitUntilCompleted(), std::runtime_error);
}

// A picture with edges and partial alpha, so that a shifted or flipped copy shows.
ci::Image patchwork(const cg::Rect& extent) {
    return tiledSolid({0.25, 0.5, 0.75, 0.5}, {3, 2, 9, 7})
        .compositedOver(tiledSolid({0.9, 0.1, 0.3, 1}, {0, 5, 17, 4}))
        .compositedOver(tiledSolid({0.2, 0.6, 0.4, 0.8}, extent));
}

// Copying pixels gives what rendering the source's image over the rectangle gives, inside
// it only, for a surface and for a tiled accumulator; other kinds or placements refuse.
TEST(ImageAccumulatorCopyPixels, EqualsTheRenderOfTheSourceInsideTheRectangle) {
    test::SurfaceMaximumOverride maximum(8); // the tiled ones get squares of 8
    for (const cg::Rect extent : {cg::Rect(0, 0, 8, 8), cg::Rect(0, 0, 20, 13)}) {
        for (const int depth : {8, 16, 32}) {
            auto source = makeImageAccumulator(extent, depth, false);
            auto copied = makeImageAccumulator(extent, depth, false);
            auto rendered = makeImageAccumulator(extent, depth, false);
            source->setImage(patchwork(extent), extent);
            const ci::Image before = tiledSolid({0, 0, 1, 1}, extent);
            copied->setImage(before, extent);
            rendered->setImage(before, extent);
            source->waitUntilCompleted();
            copied->waitUntilCompleted();
            rendered->waitUntilCompleted();
            const cg::Rect rect{2.5, 1, 4, 6.5}; // made integral: 2 … 7 × 1 … 8
            ASSERT_TRUE(copied->copyPixels(*source, rect)) << extent.width() << " " << depth;
            rendered->setImage(source->image(), rect);
            rendered->waitUntilCompleted();
            for (std::int64_t y = 0; y < static_cast<std::int64_t>(extent.height()); ++y) {
                for (std::int64_t x = 0; x < static_cast<std::int64_t>(extent.width()); ++x) {
                    const auto got = test::pixelAt(copied->image(), static_cast<double>(x), static_cast<double>(y));
                    EXPECT_EQ(got, test::pixelAt(rendered->image(), static_cast<double>(x), static_cast<double>(y)))
                        << extent.width() << " " << depth << " at " << x << ", " << y;
                    const bool inside = x >= 2 && x < 7 && y >= 1 && y < 8;
                    if (!inside) {
                        EXPECT_EQ(got, test::pixelAt(before, static_cast<double>(x), static_cast<double>(y)));
                    }
                }
            }
            // A raster of another depth or placement is never copied from.
            const auto otherDepth = makeImageAccumulator(extent, depth == 8 ? 16 : 8, false);
            EXPECT_FALSE(otherDepth->copyPixels(*source, rect));
            const auto moved = makeImageAccumulator(extent.offsetBy(1, 0), depth, false);
            if (dynamic_cast<SurfaceImageAccumulator<PixelARGB8>*>(moved.get()) ||
                dynamic_cast<SurfaceImageAccumulator<PixelRGBA16>*>(moved.get()) ||
                dynamic_cast<SurfaceImageAccumulator<PixelRGBA32>*>(moved.get())) {
                EXPECT_FALSE(moved->copyPixels(*source, rect));
            }
        }
    }
}

// A copy large enough to run in bands on every core (a raster just made, brought up to date
// with the page) keeps every byte inside the rectangle and none outside; every row differs from
// its neighbours, so a band copied from or to the wrong rows shows.
TEST(ImageAccumulatorCopyPixels, ALargeCopyInBandsKeepsEveryByte) {
    const cg::Rect extent{0, 0, 2100, 1100};
    const auto source = SurfaceImageAccumulator<PixelARGB8>::make(extent);
    const auto copied = SurfaceImageAccumulator<PixelARGB8>::make(extent);
    ASSERT_TRUE(source && copied);
    const auto level = [](std::int64_t row, std::int64_t byte) {
        return static_cast<std::uint8_t>((row * 37 + byte * 11) % 256);
    };
    source->withUnsafeMutableBuffer(
        [&](PixelARGB8* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
            for (std::int64_t row = 0; row < height; ++row) {
                auto* bytes = reinterpret_cast<std::uint8_t*>(first + row * stride);
                for (std::int64_t i = 0; i < 4 * width; ++i) {
                    bytes[i] = level(row, i);
                }
            }
        });
    copied->withUnsafeMutableBuffer([&](PixelARGB8* first, auto, std::int64_t height, std::int64_t stride) {
        std::memset(static_cast<void*>(first), 0x11, static_cast<std::size_t>(height * stride) * sizeof(PixelARGB8));
    });
    // 9 MB: memory rows 3 … 1097, columns 3 … 2092.
    ASSERT_TRUE(copied->copyPixels(*source, {3, 2, 2090, 1095}));
    std::int64_t wrongRows = 0;
    copied->withUnsafeBuffer(
        [&](const PixelARGB8* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
            for (std::int64_t row = 0; row < height; ++row) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(first + row * stride);
                bool right = true;
                for (std::int64_t i = 0; i < 4 * width && right; ++i) {
                    const bool inside = row >= 3 && row < 1098 && i >= 4 * 3 && i < 4 * 2093;
                    right = bytes[i] == (inside ? level(row, i) : 0x11);
                }
                wrongRows += right ? 0 : 1;
            }
        });
    EXPECT_EQ(wrongRows, 0);
}

// A tiled raster copies only where both have the squares; otherwise it leaves the work to
// a render, which makes them.
TEST(ImageAccumulatorCopyPixels, ATiledRasterWithoutTheSquaresRefuses) {
    test::SurfaceMaximumOverride maximum(8);
    const cg::Rect extent{0, 0, 20, 13};
    auto source = makeImageAccumulator(extent, 8, true);
    auto fresh = makeImageAccumulator(extent, 8, true);
    source->setImage(tiledSolid({0.5, 0.5, 0.5, 0.5}, extent), {0, 0, 8, 8});
    source->waitUntilCompleted();
    EXPECT_FALSE(fresh->copyPixels(*source, {0, 0, 4, 4})); // the copy has no square yet
    fresh->setImage(tiledSolid({1, 1, 1, 1}, extent), extent);
    fresh->waitUntilCompleted();
    EXPECT_FALSE(fresh->copyPixels(*source, {6, 6, 4, 4})); // the source lacks three of four
    EXPECT_TRUE(fresh->copyPixels(*source, {1, 1, 4, 4}));
    EXPECT_EQ(test::pixelAt(fresh->image(), 2, 2), test::pixelAt(source->image(), 2, 2));
    EXPECT_EQ(test::pixelAt(fresh->image(), 12, 2), (std::array<float, 4>{1, 1, 1, 1}));
}

// Two rasters of one kind tell whether a rectangle holds the same bits in both, a surface one and
// a tiled one, at every depth: one pixel changed inside it makes them differ, one outside does
// not. A tiled raster lacking a square the rectangle touches, or a raster of another kind or
// placement, cannot tell.
TEST(ImageAccumulatorSamePixels, TellTheRectanglesBitsApartOnlyBetweenRastersOfOneKind) {
    test::SurfaceMaximumOverride maximum(8); // the tiled ones get squares of 8
    for (const cg::Rect extent : {cg::Rect(0, 0, 8, 8), cg::Rect(0, 0, 20, 13)}) {
        for (const int depth : {8, 16, 32}) {
            SCOPED_TRACE(::testing::Message() << extent.width() << " wide, " << depth << " bits");
            auto first = makeImageAccumulator(extent, depth, false);
            auto second = makeImageAccumulator(extent, depth, false);
            for (auto* raster : {first.get(), second.get()}) {
                raster->setImage(patchwork(extent), extent);
                raster->waitUntilCompleted();
            }
            const cg::Rect rect{2.5, 1, 4, 6.5}; // made integral: 2 … 7 × 1 … 8
            EXPECT_EQ(first->hasSamePixels(*second, rect), true);
            EXPECT_EQ(first->hasSamePixels(*first, rect), true);
            second->setImage(tiledSolid({0.3, 0.3, 0.3, 1}, extent), {7, 4, 1, 1}); // beside it
            second->waitUntilCompleted();
            EXPECT_EQ(first->hasSamePixels(*second, rect), true);
            second->setImage(tiledSolid({0.3, 0.3, 0.3, 1}, extent), {6, 7, 1, 1}); // its last pixel
            second->waitUntilCompleted();
            EXPECT_EQ(first->hasSamePixels(*second, rect), false);
            EXPECT_EQ(second->hasSamePixels(*first, rect), false);
            EXPECT_EQ(first->hasSamePixels(*makeImageAccumulator(extent, depth == 8 ? 16 : 8, false), rect),
                      std::nullopt);
        }
    }
    const cg::Rect extent{0, 0, 20, 13};
    auto made = makeImageAccumulator(extent, 8, true);
    auto partial = makeImageAccumulator(extent, 8, true);
    made->setImage(tiledSolid({0.5, 0.5, 0.5, 0.5}, extent), extent);
    partial->setImage(tiledSolid({0.5, 0.5, 0.5, 0.5}, extent), {0, 0, 8, 8});
    made->waitUntilCompleted();
    partial->waitUntilCompleted();
    EXPECT_EQ(made->hasSamePixels(*partial, {1, 1, 4, 4}), true);
    EXPECT_EQ(made->hasSamePixels(*partial, {6, 6, 4, 4}), std::nullopt) << "three of four squares missing";
}

// A surface raster averaged down gives each output pixel the mean of the pixels it covers,
// rows from the top, at every depth, or of an even grid of them under a span; rasters of
// several squares and sizes outside 1 ... the extent give none.
TEST(ImageAccumulatorAreaAveraged, IsTheMeanOfTheCoveredPixelsRowsFromTheTop) {
    const cg::Rect extent{0, 0, 4, 4};
    for (const int depth : {8, 16, 32}) {
        auto raster = makeImageAccumulator(extent, depth, false);
        raster->setImage(tiledSolid({1, 0, 0, 1}, extent), {0, 2, 4, 2});
        raster->setImage(tiledSolid({0, 0, 1, 1}, extent), {0, 0, 4, 2});
        raster->waitUntilCompleted();
        const auto halves = raster->areaAveraged({2, 2}, 0);
        ASSERT_TRUE(halves) << depth;
        EXPECT_EQ(halves->extent(), cg::Rect(0, 0, 2, 2));
        EXPECT_EQ(test::pixelAt(*halves, 0, 1), (std::array<float, 4>{1, 0, 0, 1})) << depth;
        EXPECT_EQ(test::pixelAt(*halves, 1, 0), (std::array<float, 4>{0, 0, 1, 1})) << depth;
        const auto whole = raster->areaAveraged({1, 1}, 0);
        ASSERT_TRUE(whole);
        EXPECT_EQ(test::pixelAt(*whole, 0, 0), (std::array<float, 4>{0.5, 0, 0.5, 1})) << depth;
        EXPECT_FALSE(raster->areaAveraged({5, 4}, 0));
        EXPECT_FALSE(raster->areaAveraged({0, 1}, 0));
    }
    // With a span of 2 an 8 × 8 block is read at columns and rows 0 and 4 only.
    const cg::Rect square{0, 0, 8, 8};
    auto sparse = makeImageAccumulator(square, 8, false);
    for (const auto& [x, y] : {std::pair{0, 7}, std::pair{4, 7}, std::pair{0, 3}, std::pair{4, 3}}) {
        sparse->setImage(tiledSolid({1, 0, 0, 1}, square), {double(x), double(y), 1, 1});
    }
    sparse->waitUntilCompleted();
    const auto grid = sparse->areaAveraged({1, 1}, 2);
    ASSERT_TRUE(grid);
    EXPECT_EQ(test::pixelAt(*grid, 0, 0), (std::array<float, 4>{1, 0, 0, 1}));
    const auto every = sparse->areaAveraged({1, 1}, 0);
    ASSERT_TRUE(every);
    EXPECT_FLOAT_EQ(test::pixelAt(*every, 0, 0)[3], 4.0f / 64);

    test::SurfaceMaximumOverride maximum(8);
    auto tiled = makeImageAccumulator({0, 0, 20, 13}, 8, false);
    tiled->setImage(tiledSolid({1, 1, 1, 1}, {0, 0, 20, 13}), {0, 0, 20, 13});
    tiled->waitUntilCompleted();
    EXPECT_FALSE(tiled->areaAveraged({4, 4}, 0));
}

} // namespace
} // namespace qic
