/*
 * Checks FillGenerator, a fill without edges that paints one colour, a gradient or a repeated
 * pattern, and whose points are stored absolutely or relative to a page or a layer rectangle. The
 * tests share a fixture with a generator bound to an 800 × 600 page, whose undo manager it uses,
 * and to a recorder that collects the rectangles the generator broadcasts. A test changes the
 * generator, runs a run-loop cycle to close the undo step, and then reads the undo stack, the
 * getters, the recorder or single pixels of the output image. Generators made without a page show
 * the unbound behaviour.
 */
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "ModelTestSupport.hpp"

#include <cmath>

namespace {

using qik::FillGenerator;
using qiktest::Counter;
using Ref = FillGenerator::PositionReference;

// Records the rectangles a provider broadcasts.
struct FillGeneratorRecorder final : qic::ImageConsumer {
    // Holds one entry per broadcast in the order of arrival, so a test can check how many came as
    // well as what they covered. It grows until a test clears it.
    std::vector<cg::Rect> rects;
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
};

// With stops at 0 and 1 the grey level equals the fraction of the way from the start point to the
// end point, which lets a test predict a pixel from its position. The result of make is
// dereferenced unchecked, so the stops have to be ones it accepts.
qic::ColorGradient blackToWhite() {
    return *qic::ColorGradient::make(
        {qic::ColorStop(qic::PixelRGBA32(0, 0, 0, 1), 0.0), qic::ColorStop(qic::PixelRGBA32(1, 1, 1, 1), 1.0)},
        {qic::OpacityStop(1, 0), qic::OpacityStop(1, 1)});
}

class FillGeneratorTest : public ::testing::Test {
protected:
    // Binding the generator can itself broadcast and register undo, so the traces are wiped last:
    // the recorder is emptied, the cycle closes the undo group still open, and only then are the
    // actions removed. The other way round, the open group could land on the stack after the
    // clearing and upset the tests that count steps.
    void SetUp() override {
        page->setSize({800, 600});
        generator->setPage(page);
        generator->setUndoManager(page->undoManager(), page);
        generator->setReferenceRect(page->extent());
        generator->addImageConsumer(recorder);
        recorder->rects.clear();
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // Ends the current undo group, as the end of a user event does. Changes made between two calls
    // form one step, so a test calls this before it counts steps or undoes.
    void endEvent() { page->undoManager()->runLoopCycle(); }

    // The fixture owns the page for the whole test. The generator's undo manager disappears with
    // its keeper, so the page has to outlive the changes that are to be undone.
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<FillGenerator> generator = FillGenerator::make();
    std::shared_ptr<FillGeneratorRecorder> recorder = std::make_shared<FillGeneratorRecorder>();
};

// A new generator stores its gradient points as (0.5, 1) and (0.5, 0) while its reference is
// absolute, so they are taken as plain coordinates until the reference or the points change. The
// output extent is infinite and the content extent null: the fill covers the plane but has no
// content rectangle of its own.
TEST_F(FillGeneratorTest, DefaultsAreAGreyColourFillWithTheLibrarysFirstPattern) {
    auto fresh = FillGenerator::make();
    EXPECT_EQ(fresh->contentType(), FillGenerator::ContentType::color);
    EXPECT_EQ(fresh->color(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(fresh->pattern(), qik::PatternManager::shared().groups().front().patterns.front());
    EXPECT_TRUE(fresh->patternTransform().isIdentiy());
    EXPECT_EQ(fresh->gradientType(), qic::GradientType::linear);
    EXPECT_TRUE(fresh->isDitheringGradient());
    EXPECT_EQ(fresh->positionReference(), Ref::absolute);
    EXPECT_EQ(fresh->gradientFromPoint(), (cg::Point{0.5, 1.0}));
    EXPECT_EQ(fresh->gradientToPoint(), (cg::Point{0.5, 0.0}));
    EXPECT_TRUE(fresh->outputImageExtent().isInfinite());
    EXPECT_TRUE(fresh->contentExtent().isNull());
    EXPECT_EQ(fresh->actionName(), "Change Fill");
}

TEST_F(FillGeneratorTest, AChangeRegistersUndoBroadcastsTheWholePlaneAndPosts) {
    Counter posts(qik::propertiesDidChangeNotification, generator.get());
    generator->setColor({1, 0, 0, 1});
    EXPECT_EQ(posts.count, 1);
    ASSERT_EQ(recorder->rects.size(), 1u);
    EXPECT_TRUE(recorder->rects[0].isInfinite());
    endEvent();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Change Fill");
    page->undoManager()->undo();
    EXPECT_EQ(generator->color(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1.0f}));
    // The undo goes through the same change path and posts once more, which brings the count from
    // 1 to 2.
    EXPECT_EQ(posts.count, 2);
    page->undoManager()->redo();
    EXPECT_EQ(generator->color(), (qic::PixelRGBA32{1, 0, 0, 1}));

    // The same value again is no change at all.
    posts.count = 0;
    recorder->rects.clear();
    const auto undoCount = page->undoManager()->undoCount();
    generator->setColor({1, 0, 0, 1});
    generator->setContentType(FillGenerator::ContentType::color);
    generator->setPattern(generator->pattern());
    generator->setGradientFromPoint(generator->gradientFromPoint());
    generator->setPatternTransform(generator->patternTransform());
    generator->setPositionReference(Ref::absolute);
    generator->setReferenceRect(page->extent());
    EXPECT_EQ(posts.count, 0);
    EXPECT_TRUE(recorder->rects.empty());
    // The event is closed before the count is compared, so that an action registered by one of the
    // setters above would show up as a further step.
    endEvent();
    EXPECT_EQ(page->undoManager()->undoCount(), undoCount);
}

TEST_F(FillGeneratorTest, WithoutUndoManagerChangesStillBroadcastAndPost) {
    generator->setUndoManager(nullptr);
    Counter posts(qik::propertiesDidChangeNotification, generator.get());
    generator->setGradientType(qic::GradientType::radial);
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(recorder->rects.size(), 1u);
    endEvent();
    // The generator has no manager to ask, so the page's former one is examined: the change must
    // not have reached it.
    EXPECT_FALSE(page->undoManager()->canUndo());
}

// The second argument of setUndoManager is the object that keeps the manager alive. Here it is the
// only reference to the other page, so the reset destroys it; the generator must notice this,
// report null and still accept a new colour without registering undo.
TEST_F(FillGeneratorTest, AGoneKeeperLeavesNoDanglingUndoManager) {
    auto other = qik::Page::make();
    generator->setUndoManager(other->undoManager(), other);
    other.reset();
    EXPECT_EQ(generator->undoManager(), nullptr);
    generator->setColor({0, 1, 0, 1});
    EXPECT_EQ(generator->color(), (qic::PixelRGBA32{0, 1, 0, 1}));
}

TEST_F(FillGeneratorTest, PatternScaleIsClampedIntoItsRange) {
    struct Case {
        cg::Size in;
        cg::Size stored;
    };
    // Each direction is limited by itself to 0.001 … 1000. In the first case the width 0.0005
    // rises to 0.001 and the height 2000 falls to 1000. A negative scale and NaN both end at the
    // lower limit; NaN needs care because its comparisons are all false.
    for (const Case& c :
         {Case{{0.0005, 2000}, {0.001, 1000}}, Case{{2, 0.5}, {2, 0.5}}, Case{{-3, NAN}, {0.001, 0.001}}}) {
        auto t = qik::PixelBufferTransformAffine::identity();
        t.setScale(c.in);
        generator->setPatternTransform(t);
        EXPECT_EQ(generator->patternTransform().scale(), c.stored);
        // Without rotation the matrix element a is the horizontal scale, so this shows that the
        // limited value, and not the one passed in, has gone into the matrix.
        EXPECT_DOUBLE_EQ(generator->patternTransform().transform().a, c.stored.width);
    }
}

TEST_F(FillGeneratorTest, PositionsMapThroughTheReference) {
    // page: fractions of the page size.
    generator->setPositionReference(Ref::page);
    // The stored default (0.5, 1) times the page's 800 × 600 gives (400, 600). The write below
    // goes the other way: 200 / 800 and 150 / 600 are both 0.25.
    EXPECT_EQ(generator->absoluteGradientFromPoint(), (cg::Point{400, 600}));
    generator->setAbsoluteGradientToPoint({200, 150});
    EXPECT_EQ(generator->gradientToPoint(), (cg::Point{0.25, 0.25}));

    // layer: fractions of the reference rectangle; a zero side divides by one.
    generator->setPositionReference(Ref::layer);
    // The rectangle has no width, so x is only shifted: (130 - 100) / 1 = 30. The height is
    // usable, and y becomes (150 - 50) / 200 = 0.5.
    generator->setReferenceRect(cg::Rect{100, 50, 0, 200});
    generator->setAbsoluteGradientFromPoint({130, 150});
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{30, 0.5}));

    // Without page or rectangle a write is ignored and the stored point reads as itself.
    auto loose = FillGenerator::make();
    loose->setPositionReference(Ref::page);
    loose->setAbsoluteGradientFromPoint({10, 10});
    EXPECT_EQ(loose->gradientFromPoint(), (cg::Point{0.5, 1.0}));
    EXPECT_EQ(loose->absoluteGradientFromPoint(), (cg::Point{0.5, 1.0}));
}

TEST_F(FillGeneratorTest, PatternOriginCountsFromALayerReferenceAndRendersThere) {
    generator->setContentType(FillGenerator::ContentType::pattern);
    generator->setPositionReference(Ref::layer);
    generator->setReferenceRect(cg::Rect{100, 50, 300, 300});
    // The origin is given in absolute coordinates and stored from the rectangle's corner: 120 -
    // 100 = 20 and 80 - 50 = 30. Reading it back adds the corner again.
    generator->setPatternOrigin({120, 80});
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{20, 30}));
    EXPECT_EQ(generator->patternOrigin(), (cg::Point{120, 80}));
    // The built-in checkerboard: white square at the origin, grey square beside it.
    const auto image = generator->outputImage(qic::RenderContext::defaultContext());
    // The samples lie at pixel centres. One is the origin's own pixel, one is eight pixels further
    // in the neighbouring square, and one is just left of the origin in the square before it. An
    // origin off by a pixel to the right would make the first and the last alike.
    const auto origin = qiktest::pixel(image, 120.5, 80.5);
    const auto beside = qiktest::pixel(image, 128.5, 80.5);
    const auto before = qiktest::pixel(image, 119.5, 80.5);
    EXPECT_NE(origin[0], beside[0]);
    EXPECT_NE(origin[0], before[0]);
}

// A scaled pattern is drawn about pixel centres: the texel at the tile's origin is centred
// on the origin's pixel, its neighbours share the pixels between (bilinear), at every scale.
TEST_F(FillGeneratorTest, AScaledPatternCentresItsFirstTexelOnTheOriginsPixel) {
    const cg::Rect tileRect{0, 0, 4, 4};
    // The tile is white but for one black texel in its corner at (0, 0), so a grey level tells how
    // much that texel contributes to a pixel.
    const ci::Image tile =
        qiktest::solid(ci::Color::black(), {0, 0, 1, 1}).compositedOver(qiktest::solid(ci::Color::white(), tileRect));
    generator->setPattern(std::make_shared<qik::BitmapPattern>(
        "dot", "dot", qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, tile, tileRect, "")));
    generator->setContentType(FillGenerator::ContentType::pattern);
    struct Case {
        double scale;
        // Grey levels at the origin's pixel, the one before it along x and y, and the next.
        float origin, beforeX, beforeY, next;
    };
    // At scale 2 the texel centres lie two pixels apart, so a pixel next to the origin's is
    // halfway between black and white: 0.5. At scale 4 it is a quarter of the way from black to
    // white: 0.25. At scale 1 it falls on the white texel.
    for (const Case c : {Case{1, 0, 1, 1, 1}, Case{2, 0, 0.5f, 0.5f, 0.5f}, Case{4, 0, 0.25f, 0.25f, 0.25f}}) {
        SCOPED_TRACE(c.scale);
        qik::PixelBufferTransformAffine t;
        t.setScale({c.scale, c.scale});
        generator->setPatternTransform(t);
        // Set after the transform, whose own offset is zero and would otherwise replace the
        // origin.
        generator->setPatternOrigin({10, 20});
        const auto image = generator->outputImage(qic::RenderContext::defaultContext());
        EXPECT_NEAR(qiktest::pixel(image, 10.5, 20.5)[0], c.origin, 0.01);
        EXPECT_NEAR(qiktest::pixel(image, 9.5, 20.5)[0], c.beforeX, 0.01);
        EXPECT_NEAR(qiktest::pixel(image, 10.5, 19.5)[0], c.beforeY, 0.01);
        EXPECT_NEAR(qiktest::pixel(image, 11.5, 20.5)[0], c.next, 0.01);
    }
}

TEST_F(FillGeneratorTest, DitherLevelsFollowThePageDepth) {
    // The levels are the highest value of a channel at the page's depth: 2^8 - 1 = 255 and 2^16 -
    // 1 = 65535. A generator without a page uses the 16-bit count, and with dithering off there is
    // no count at all.
    EXPECT_EQ(generator->ditherLevels(), 255);
    page->setBitDepth(16);
    EXPECT_EQ(generator->ditherLevels(), 65535);
    EXPECT_EQ(FillGenerator::make()->ditherLevels(), 65535);
    generator->setDitheringGradient(false);
    EXPECT_EQ(generator->ditherLevels(), std::nullopt);
}

TEST_F(FillGeneratorTest, ChangingTheReferenceKeepsTheFillInPlaceAndUndoesInOneStep) {
    generator->setReferenceRect(cg::Rect{100, 50, 400, 200});
    generator->setGradientFromPoint({300, 250});
    generator->setGradientToPoint({300, 50});
    auto t = generator->patternTransform();
    t.setOffset({130, 70});
    generator->setPatternTransform(t);
    generator->setContentType(FillGenerator::ContentType::pattern);
    const auto before = qiktest::pixel(generator->outputImage({}), 140.5, 75.5);
    endEvent();
    const auto undoCount = page->undoManager()->undoCount();

    // The points become fractions of the rectangle: (300 - 100) / 400 = 0.5 and (250 - 50) / 200 =
    // 1. The pattern offset is only moved by the rectangle's corner, (130 - 100, 70 - 50), and not
    // divided. All of these values change in a single undo step, and the sampled pixel stays the
    // same.
    generator->changePositionReference(Ref::layer);
    EXPECT_EQ(generator->positionReference(), Ref::layer);
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{0.5, 1.0}));
    EXPECT_EQ(generator->gradientToPoint(), (cg::Point{0.5, 0.0}));
    EXPECT_EQ(generator->absoluteGradientFromPoint(), (cg::Point{300, 250}));
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{30, 20}));
    qiktest::expectPixelNear(qiktest::pixel(generator->outputImage({}), 140.5, 75.5), before);
    endEvent();
    EXPECT_EQ(page->undoManager()->undoCount(), undoCount + 1);

    generator->changePositionReference(Ref::absolute);
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{300, 250}));
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{130, 70}));
    endEvent();
    page->undoManager()->undo();
    EXPECT_EQ(generator->positionReference(), Ref::layer);
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{0.5, 1.0}));

    // To the current reference: nothing changes.
    Counter posts(qik::propertiesDidChangeNotification, generator.get());
    generator->changePositionReference(Ref::layer);
    EXPECT_EQ(posts.count, 0);
}

TEST_F(FillGeneratorTest, ChangingTheReferenceAgainstADegenerateRectangleResetsThePoints) {
    generator->setGradientFromPoint({10, 20});
    generator->setReferenceRect(cg::Rect{0, 0, 0, 10});
    // A rectangle without width cannot express the old points as fractions, so both return to the
    // defaults (0.5, 1) and (0.5, 0). On the way back the rectangle is infinite, and the points
    // come out as those fractions of the 800 × 600 page.
    generator->changePositionReference(Ref::layer);
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{0.5, 1.0}));
    EXPECT_EQ(generator->gradientToPoint(), (cg::Point{0.5, 0.0}));
    generator->setReferenceRect(cg::Rect::infinite());
    generator->changePositionReference(Ref::absolute);
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{400, 600}));
    EXPECT_EQ(generator->gradientToPoint(), (cg::Point{400, 0}));
}

TEST_F(FillGeneratorTest, ChangingTheReferenceWithoutPageOrRectangleFailsUnchanged) {
    auto loose = FillGenerator::make();
    loose->setReferenceRect(cg::Rect{0, 0, 10, 10});
    try {
        loose->changePositionReference(Ref::layer);
        // FAIL returns from the test and throws nothing, so the handler below sees the generator's
        // own error and no other.
        FAIL() << "expected an error";
    } catch (const qik::ImageKitError& e) {
        EXPECT_EQ(e.code(), 702);
    }
    EXPECT_EQ(loose->positionReference(), Ref::absolute);
    // The fixture's generator has a page but now lacks the rectangle, the reverse of the generator
    // above; each alone is enough to refuse the change.
    generator->setReferenceRect(std::nullopt);
    EXPECT_THROW(generator->changePositionReference(Ref::layer), qik::ImageKitError);
}

TEST_F(FillGeneratorTest, ReferenceRectBroadcastsOnlyForRelativeFills) {
    Counter posts(qik::propertiesDidChangeNotification, generator.get());
    // For an absolute fill the rectangle does not affect the picture, so the change is posted but
    // nothing is broadcast and no undo registered. Once the reference is the page, the same kind
    // of change broadcasts twice.
    generator->setReferenceRect(cg::Rect{1, 2, 3, 4});
    EXPECT_EQ(posts.count, 1);
    EXPECT_TRUE(recorder->rects.empty());
    endEvent();
    EXPECT_FALSE(page->undoManager()->canUndo());
    generator->setPositionReference(Ref::page);
    recorder->rects.clear();
    generator->setReferenceRect(cg::Rect{5, 6, 7, 8});
    EXPECT_EQ(recorder->rects.size(), 2u);
}

TEST_F(FillGeneratorTest, MoveRotateAndFlipActOnPatternAndEndPoints) {
    generator->setGradientFromPoint({10, 20});
    generator->setGradientToPoint({30, 20});
    generator->move(10, -5);
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{20, 15}));
    EXPECT_EQ(generator->gradientToPoint(), (cg::Point{40, 15}));
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{10, -5}));

    // The start point is the pivot and stays. The end point lies 20 to its right and turns to 20
    // above it in y, from (40, 15) to (20, 35).
    generator->rotate(90, {20, 15});
    EXPECT_DOUBLE_EQ(generator->patternTransform().rotationAngle(), 90);
    EXPECT_NEAR(generator->gradientToPoint().x, 20, 1e-9);
    EXPECT_NEAR(generator->gradientToPoint().y, 35, 1e-9);

    const auto stops = generator->gradient();
    const auto placement = generator->patternTransform();
    // A linear gradient is mirrored by its points alone, so the stops stay as they are, and the
    // pattern's placement is not touched either. An angle gradient also has a direction of sweep,
    // which mirrored points cannot reverse; its stops are reversed instead.
    generator->flipHorizontally({0, 0});
    EXPECT_NEAR(generator->gradientFromPoint().x, -20, 1e-9);
    EXPECT_EQ(generator->gradient(), stops);
    EXPECT_EQ(generator->patternTransform(), placement);
    generator->setGradientType(qic::GradientType::angle);
    generator->flipVertically({0, 0});
    auto reversed = stops;
    reversed.reverse();
    EXPECT_EQ(generator->gradient(), reversed);
    EXPECT_NEAR(generator->gradientFromPoint().y, -15, 1e-9);
}

TEST_F(FillGeneratorTest, ResizeScalesPositionsAndPatternInOneUndoStep) {
    generator->setGradientFromPoint({400, 600});
    auto t = generator->patternTransform();
    t.setOffset({100, 60});
    generator->setPatternTransform(t);
    endEvent();
    const auto undoCount = page->undoManager()->undoCount();
    // The width halves and the height doubles, so (400, 600) becomes (200, 1200) and the offset
    // (100, 60) becomes (50, 120). The pattern's scale is 0.5 in both directions, so its tiles are
    // not stretched.
    generator->resize({800, 600}, {400, 1200});
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{200, 1200}));
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{50, 120}));
    EXPECT_EQ(generator->patternTransform().scale(), (cg::Size{0.5, 0.5}));
    endEvent();
    EXPECT_EQ(page->undoManager()->undoCount(), undoCount + 1);
    // A zero old side leaves that direction alone instead of producing infinities.
    generator->resize({0, 600}, {400, 600});
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{200, 1200}));
}

TEST_F(FillGeneratorTest, OutputImagesOfTheThreeContents) {
    auto image = generator->outputImage({});
    EXPECT_TRUE(image.extent().isInfinite());
    qiktest::expectPixelNear(qiktest::pixel(image, -1e6, 3e6), {0.5f, 0.5f, 0.5f, 1});

    generator->setContentType(FillGenerator::ContentType::gradient);
    // Dithering would add noise to the sampled levels. Without it the pixel at x = 25 of 100 is
    // close to 0.25.
    generator->setDitheringGradient(false);
    generator->setGradient(blackToWhite());
    generator->setGradientFromPoint({0, 0});
    generator->setGradientToPoint({100, 0});
    image = generator->outputImage({});
    EXPECT_NEAR(qiktest::pixel(image, 25, 10)[0], 0.25, 0.02);
    EXPECT_NEAR(qiktest::pixel(image, 75, 10)[0], 0.75, 0.02);
}

TEST_F(FillGeneratorTest, ColourSpaceConversionReachesColourAndStopsButNotThePattern) {
    generator->setColor({1, 0, 0, 1});
    generator->setGradient(*qic::ColorGradient::make(
        {qic::ColorStop(qic::PixelRGBA32(1, 0, 0, 1), 0.0), qic::ColorStop(qic::PixelRGBA32(1, 1, 1, 1), 1.0)},
        {qic::OpacityStop(1, 0), qic::OpacityStop(1, 1)}));
    const auto pattern = generator->pattern();
    endEvent();
    generator->convertColorSpace(cg::ColorSpace::sRGB(), cg::ColorSpace::displayP3(), cg::RenderingIntent::perceptual);
    // Pure sRGB red lies inside P3: less red, some green.
    EXPECT_LT(generator->color().red(), 0.95f);
    EXPECT_GT(generator->color().green(), 0.1f);
    // The colour and the first stop began as the same red, so the conversion has to bring them to
    // the same value.
    EXPECT_NEAR(generator->gradient().colorStops().front().color().red(), generator->color().red(), 1e-4);
    EXPECT_EQ(generator->pattern(), pattern);
    endEvent();
    generator->convertColorSpace(cg::ColorSpace::displayP3(), cg::ColorSpace::sRGB(), cg::RenderingIntent::perceptual);
    EXPECT_NEAR(generator->color().red(), 1, 0.01);
    EXPECT_NEAR(generator->color().green(), 0, 0.01);
    endEvent();
    // Undoes the second conversion alone, which leaves the colour as the first one made it.
    page->undoManager()->undo();
    EXPECT_LT(generator->color().red(), 0.95f);
}

TEST_F(FillGeneratorTest, CopySharesThePatternButNoBinding) {
    generator->setContentType(FillGenerator::ContentType::pattern);
    generator->setPositionReference(Ref::layer);
    generator->setGradientFromPoint({0.1, 0.2});
    auto copy = generator->copy();
    EXPECT_EQ(copy->pattern(), generator->pattern());
    EXPECT_EQ(copy->contentType(), FillGenerator::ContentType::pattern);
    EXPECT_EQ(copy->positionReference(), Ref::layer);
    EXPECT_EQ(copy->gradientFromPoint(), (cg::Point{0.1, 0.2}));
    // What ties the original to its document stays behind: the page, the undo manager, the
    // reference rectangle and the consumers. The copy has to be bound anew before its
    // layer-relative points can be mapped.
    EXPECT_EQ(copy->page(), nullptr);
    EXPECT_EQ(copy->undoManager(), nullptr);
    EXPECT_EQ(copy->referenceRect(), std::nullopt);
    EXPECT_TRUE(copy->imageConsumers().empty());
    // A pattern counts as used only while the content is a pattern. A fresh generator holds a
    // default pattern too, but fills with a colour and reports none.
    EXPECT_EQ(copy->usedPatterns().size(), 1u);
    EXPECT_TRUE(FillGenerator::make()->usedPatterns().empty());
}

} // namespace
