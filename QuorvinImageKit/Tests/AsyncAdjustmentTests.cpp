#include "AdjustmentTestSupport.hpp"

#include "QuorvinImageKit/Canvases/Adjustments/AsyncAdjustment_p.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"

#include "Platform/ci/Kernel.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace qiktest;
using qik::CoordinateSpace;
using qik::ImageKitError;
using qik::PaintableImageCanvas;

class RecordingIndicator : public qtk::ProgressIndicator {
public:
    double minValue() const override { return m_min; }
    void setMinValue(double v) override { m_min = v; }
    double maxValue() const override { return m_max; }
    void setMaxValue(double v) override { m_max = v; }
    double doubleValue() const override { return m_value; }
    void setDoubleValue(double v) override {
        m_value = v;
        values.push_back(v);
    }
    std::vector<double> values;

private:
    double m_min = -1, m_max = -1, m_value = -1;
};

class AsyncAdjustmentTest : public ImageCanvasFixture {
protected:
    int beeps = 0;

    void SetUp() override {
        qik::setSystemBeepHandler([this] { ++beeps; });
        ImageCanvasFixture::SetUp();
    }
    void TearDown() override { qik::setSystemBeepHandler({}); }
    citest::Pixels pixels() const {
        static const ci::Context context;
        const ci::Image image = *canvas.pixelBufferImage(CoordinateSpace::page);
        return citest::renderFloat(context, image, image.extent());
    }
    // Starts the work, services the main queue until the completion has run, returns its error.
    std::exception_ptr run(const std::function<void(PaintableImageCanvas::AdjustmentCompletion)>& start) {
        bool done = false;
        std::exception_ptr error;
        start([&](std::exception_ptr e) {
            EXPECT_TRUE(dispatch::isMainThread());
            error = e;
            done = true;
        });
        EXPECT_FALSE(done) << "the completion comes later, on the main queue";
        EXPECT_TRUE(dispatch::runMainUntil([&] { return done; }, std::chrono::seconds(60)));
        return error;
    }
    static std::string describe(const std::exception_ptr& error) {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    static int codeOf(const std::exception_ptr& error) {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const ImageKitError& e) {
            return e.code();
        } catch (...) {
            return -1;
        }
        return 0;
    }
};

// Skin tones with a small step at x = w / 4 on the left half, sky blue on the right.
ci::Image portraitLike(double w, double h) {
    const auto skin = [](float k) { return ci::Color{0.8f * k, 0.6f * k, 0.45f * k, 1}; };
    return solid(skin(1), {0, 0, w / 4, h})
        .compositedOver(solid(skin(1.2f), {w / 4, 0, w / 4, h}))
        .compositedOver(solid({0.2f, 0.45f, 0.9f, 1}, {w / 2, 0, w / 2, h}));
}

TEST_F(AsyncAdjustmentTest, SkinSofteningScalesFollowTheFaceSize) {
    EXPECT_DOUBLE_EQ(qik::adjustments::skinSofteningFaceSize({}, {1000, 800}), 400);
    EXPECT_DOUBLE_EQ(qik::adjustments::skinSofteningFaceSize({{0, 0, 120, 90}, {300, 0, 300, 200}}, {1000, 800}), 300);
    const struct {
        double face, sigma, radius, maskSigma;
    } cases[] = {{400, 400.0 / 150, 8, 2}, {300, 2, 6, 1.5}, {2000, 2000.0 / 150, 25, 10}};
    for (const auto& c : cases) {
        const auto s = qik::adjustments::skinSofteningScales(c.face);
        EXPECT_NEAR(s.coarseSigma, c.sigma, 1e-12) << c.face;
        EXPECT_DOUBLE_EQ(s.bilateralRadius, c.radius) << c.face;
        EXPECT_DOUBLE_EQ(s.maskSigma, c.maskSigma) << c.face;
    }
}

TEST_F(AsyncAdjustmentTest, SoftenSkinSmoothsSkinOnlyAndIsOneUndoStep) {
    // f = 100: coarse sigma 0.67, bilateral radius 2.
    fill(portraitLike(400, 200));
    const auto before = pixels();
    EXPECT_EQ(describe(run([&](auto done) { canvas.softenSkin(nullptr, {}, done); })), "");
    const auto after = pixels();
    // The small step on skin is smoothed out; far from it, and on the sky, nothing changes.
    EXPECT_GT(std::abs(after.at(99, 50)[0] - before.at(99, 50)[0]), 3.0f / 255);
    expectPixelNear(after.at(50, 50), before.at(50, 50), 1.0f / 255);
    expectPixelNear(after.at(300, 50), before.at(300, 50), 1.0f / 255);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Soften Skin");
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    expectPixelNear(pixels().at(99, 50), before.at(99, 50), 0);
}

TEST_F(AsyncAdjustmentTest, SoftenSkinRefusalsAndCancellation) {
    // A shorter side below 10 pixels beeps and changes nothing.
    fill(solid({0.8f, 0.6f, 0.5f, 1}, {0, 0, 9, 2000}));
    EXPECT_EQ(run([&](auto done) { canvas.softenSkin(nullptr, {}, done); }), nullptr);
    EXPECT_EQ(beeps, 1);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
    // Ten pixels are enough (at that size the result equals the source: no undo step).
    fill(solid({0.8f, 0.6f, 0.5f, 1}, {0, 0, 10, 10}));
    EXPECT_EQ(describe(run([&](auto done) { canvas.softenSkin(nullptr, {}, done); })), "");
    EXPECT_EQ(beeps, 1);

    fill(portraitLike(20, 20));
    const auto before = pixels();
    qtk::CancellationToken token;
    token.cancel();
    const auto error = run([&](auto done) { canvas.softenSkin(nullptr, token, done); });
    EXPECT_THROW(std::rethrow_exception(error), qtk::CancellationError);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo()) << "cancel leaves no undo";
    expectPixelNear(pixels().at(3, 3), before.at(3, 3), 0);

    canvas.clearCanvas();
    EXPECT_EQ(codeOf(run([&](auto done) { canvas.softenSkin(nullptr, {}, done); })), 701);
}

// The source pixels a render pulls, and the cancel of a token once they pass a count, as a
// Cancel clicked while the render runs would.
struct PulledSource {
    std::atomic<std::int64_t> pixels{0};
    std::int64_t cancelAt = std::numeric_limits<std::int64_t>::max();
    qtk::CancellationToken token;
};
PulledSource* g_pulled = nullptr;

ci::Image countingPulls(const ci::Image& image) {
    static const auto kernel = [] {
        auto& library = ci::KernelLibrary::named("com.quorvin-it.Tests.AsyncAdjustments");
        library.registerColorKernel("countPulls", [](const ci::ColorKernelRow& row) {
            std::copy_n(row.inputs[0], 4 * row.count, row.output);
            if ((g_pulled->pixels += row.count) >= g_pulled->cancelAt) {
                g_pulled->token.cancel();
            }
        });
        return library.colorKernel("countPulls");
    }();
    return kernel->apply(image.extent(), {image});
}

// The skin recipe's render looks at the token between its tiles: cancelled a tile's worth of
// reads in, it ends with the cancellation before half of the reads a whole render makes, on
// two threads and a page of sixteen tiles.
TEST_F(AsyncAdjustmentTest, SoftenSkinRenderEndsSoonAfterACancel) {
    const ci::Image recipe = qik::adjustments::softenedSkin(countingPulls(portraitLike(1024, 1024)), 150);
    tbb::task_arena twoThreads(2);
    PulledSource whole;
    g_pulled = &whole;
    twoThreads.execute([&] { (void)qik::adjustments::renderOffMainThread(recipe, 8, whole.token); });
    ASSERT_GT(whole.pixels.load(), 1024 * 1024);
    PulledSource cancelled;
    cancelled.cancelAt = whole.pixels.load() / 16;
    g_pulled = &cancelled;
    twoThreads.execute([&] {
        EXPECT_THROW((void)qik::adjustments::renderOffMainThread(recipe, 8, cancelled.token), qtk::CancellationError);
    });
    EXPECT_LT(cancelled.pixels.load(), whole.pixels.load() / 2);
    g_pulled = nullptr;
}

// An opaque red core (5 … 25) with a half-transparent green ring one pixel wide around it.
ci::Image fringed() {
    return solid({0.8f, 0.1f, 0.1f, 1}, {5, 5, 20, 20}).compositedOver(solid({0, 0.5f, 0, 0.5f}, {4, 4, 22, 22}));
}

TEST_F(AsyncAdjustmentTest, DefringeRecoloursOnlyTheFringeAndKeepsAlpha) {
    fill(fringed());
    const auto before = pixels();
    EXPECT_EQ(describe(run([&](auto done) { canvas.defringe(2, nullptr, nullptr, {}, done); })), "");
    const auto after = pixels();
    ASSERT_EQ(after.data.size(), before.data.size());
    for (std::int64_t y = before.y0; y < before.y0 + before.height; ++y) {
        for (std::int64_t x = before.x0; x < before.x0 + before.width; ++x) {
            const Px a = before.at(x, y), b = after.at(x, y);
            ASSERT_EQ(a[3], b[3]) << "alpha at " << x << ", " << y;
            // Inside the core shrunk by 2 nothing changes.
            if (x >= 7 && x < 23 && y >= 7 && y < 23) {
                ASSERT_EQ(a, b) << x << ", " << y;
            }
        }
    }
    // The green ring takes the red of the band inside.
    const Px ring = after.at(4, 15);
    EXPECT_NEAR(ring[0], 0.4f, 2.0f / 255);
    EXPECT_NEAR(ring[1], 0.05f, 2.0f / 255);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Defringe");
}

// The synthesis draws at random: a neighbour's source shifted onto a transparent pixel left a
// fringe pixel unfilled in about one run in fifteen.
TEST_F(AsyncAdjustmentTest, DefringeFillsEveryRingPixelWhateverItsDraws) {
    for (int i = 0; i < 60; ++i) {
        fill(fringed());
        ASSERT_EQ(describe(run([&](auto done) { canvas.defringe(2, nullptr, nullptr, {}, done); })), "");
        const auto after = pixels();
        for (std::int64_t y = 5; y < 25; ++y) {
            for (const std::int64_t x : {std::int64_t{4}, std::int64_t{25}}) {
                ASSERT_NEAR(after.at(x, y)[0], 0.4f, 2.0f / 255) << "run " << i << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(AsyncAdjustmentTest, DefringeSelectionAndProgress) {
    RecordingIndicator indicator;
    // Without pixels the indicator is still set up first, then 701.
    EXPECT_EQ(codeOf(run([&](auto done) { canvas.defringe(5, nullptr, &indicator, {}, done); })), 701);
    EXPECT_EQ(indicator.minValue(), 0);
    EXPECT_EQ(indicator.maxValue(), 10);
    EXPECT_EQ(indicator.values, std::vector<double>{0});

    fill(fringed().compositedOver(ci::Image::empty()));
    auto selection = qik::PaintableMaskCanvas::make();
    selection->setPage(page);
    selection->setBackgroundColor(qic::PixelGray32{0.0f});
    selection->setPixels(solid({1, 1, 1, 1}, {0, 0, 15, 30}), {0, 0, 15, 30}, CoordinateSpace::page, 8);
    indicator.values.clear();
    EXPECT_EQ(describe(run([&](auto done) { canvas.defringe(5, selection, &indicator, {}, done); })), "");
    ASSERT_FALSE(indicator.values.empty());
    EXPECT_EQ(indicator.values.front(), 0);
    // The synthesis then takes the indicator over, counting its visits of the fringe.
    EXPECT_EQ(indicator.minValue(), 0);
    EXPECT_GT(indicator.maxValue(), 0);
    EXPECT_LE(indicator.values.back(), indicator.maxValue());
    EXPECT_TRUE(std::is_sorted(indicator.values.begin(), indicator.values.end()));
    const auto after = pixels();
    EXPECT_LT(after.at(4, 15)[1], 0.1f) << "selected fringe recoloured";
    EXPECT_NEAR(after.at(25, 15)[1], 0.25f, 1.0f / 255) << "unselected fringe keeps its green";
}

TEST_F(AsyncAdjustmentTest, CancelledDefringeWritesNothing) {
    fill(fringed());
    const auto before = pixels();
    page->undoManager()->runLoopCycle();
    page->undoManager()->removeAllActions();
    qtk::CancellationToken token;
    token.cancel();
    const auto error = run([&](auto done) { canvas.defringe(2, nullptr, nullptr, token, done); });
    EXPECT_THROW(std::rethrow_exception(error), qtk::CancellationError);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo()) << "cancel leaves no undo";
    EXPECT_EQ(pixels().data, before.data);
}

} // namespace
