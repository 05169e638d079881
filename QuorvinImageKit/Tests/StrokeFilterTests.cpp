// The stroke filter: the band's radius and position, the shape it follows (filter mask,
// selection, the input's opaque pixels, the page), its edges, the reuse of its masks, and its
// keyed form and presets.
#include "ModelTestSupport.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qiktest {
namespace {

using Position = qik::StrokeFilter::Position;
using fnd::plist::Dictionary;

// Counts both calls in one number, so a single change may add two. The tests therefore ask only
// whether the count is zero or above zero.
struct StrokeObserver final : qik::FilterChangeObserver {
    void filterWillChange(qik::Filter&) override { ++notices; }
    void filterDidChange(qik::Filter&) override { ++notices; }
    int notices = 0;
};

// Wraps the shared pointer that StrokeFilter::decode returns in a type with its own static decode,
// the form in which these tests hand a type to decodeValue.
struct DecodedStroke {
    std::shared_ptr<qik::StrokeFilter> filter;
    static DecodedStroke decode(const fnd::Decoder& decoder) { return {qik::StrokeFilter::decode(decoder)}; }
};

class StrokeFilterTest : public ::testing::Test {
protected:
    // The observer is attached and settle() called last, so that page and filter setup leave no
    // notice and no undo step for a test to stumble over.
    void SetUp() override {
        page->setSize({100, 100});
        stroke->setPage(page);
        stroke->setChangeObserver(observer);
        settle();
    }
    fnd::UndoManager& undo() { return *page->undoManager(); }
    // Runs the undo manager's cycle before removing the actions, so a group still open from
    // earlier edits is closed first and goes with the rest.
    void settle() {
        undo().runLoopCycle();
        undo().removeAllActions();
        observer->notices = 0;
    }
    // The cycle closes the group of the edits just made, so call this after the setter and before
    // asking for an undo.
    bool undoable() {
        undo().runLoopCycle();
        return undo().canUndo();
    }
    // The band's alpha along the row through the square's middle.
    float alphaAt(const ci::Image& band, double x) { return pixel(band, x, 50)[3]; }

    // An opaque square from 40 to 60.
    const ci::Image square = solid({1, 1, 1, 1}, {40, 40, 20, 20});
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::StrokeFilter> stroke = qik::StrokeFilter::make();
    std::shared_ptr<StrokeObserver> observer = std::make_shared<StrokeObserver>();
};

TEST_F(StrokeFilterTest, StartsBlackOutsideFourWideWithTheMaskSwitchOff) {
    EXPECT_EQ(stroke->color(), (qic::PixelRGBA32{0, 0, 0, 1}));
    EXPECT_EQ(stroke->position(), Position::outside);
    EXPECT_DOUBLE_EQ(stroke->radius(), 4);
    EXPECT_FALSE(stroke->isMaskTurnedOn());
    EXPECT_TRUE(stroke->masksInput());
    EXPECT_FALSE(stroke->masksOutput());
    EXPECT_TRUE(stroke->supportsReplaceBlendMode());
}

TEST_F(StrokeFilterTest, TheRadiusIsClampedAndAnEqualValueChangesNothing) {
    for (const auto& [set, stored] : {std::pair{0.05, 0.1}, std::pair{400.0, 250.0}}) {
        settle();
        stroke->setRadius(set);
        EXPECT_DOUBLE_EQ(stroke->radius(), stored) << set;
        EXPECT_GT(observer->notices, 0) << set;
        EXPECT_TRUE(undoable()) << set;
    }
    settle();
    // The loop above left the radius at 250. Setting 1000 is clamped to 250 and only then
    // compared, so it counts as no change, just like setting 250 itself.
    stroke->setRadius(250);
    stroke->setRadius(1000);
    EXPECT_EQ(observer->notices, 0);
    EXPECT_FALSE(undoable());
}

TEST_F(StrokeFilterTest, EachPositionLaysItsBandAndItsExtent) {
    // The extents follow from the square's 40 to 60. Outside adds the radius on both sides (40 - 4
    // = 36, 20 + 8 = 28), centre adds half of it (38, 24), and inside keeps the square's own
    // rectangle.
    const struct {
        Position position;
        double radius;
        cg::Rect extent;
        // Alpha at pixel columns 35 … 45 (the square's left edge lies between 39 and 40).
        std::array<float, 11> alpha;
    } cases[] = {
        {Position::outside, 4, {36, 36, 28, 28}, {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {Position::center, 4, {38, 38, 24, 24}, {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
        {Position::inside, 4, {40, 40, 20, 20}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}},
        // A radius between whole pixels: the outer pixel is covered by what is left of it.
        {Position::outside, 3.5, {36.5, 36.5, 27, 27}, {0, 0.5f, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        stroke->setPosition(c.position);
        stroke->setRadius(c.radius);
        const ci::Image band = stroke->filteredImage(square);
        EXPECT_EQ(band.extent(), c.extent) << static_cast<int>(c.position) << " " << c.radius;
        for (int i = 0; i < 11; ++i) {
            const double x = 35 + i;
            // Columns whose centre lies beyond the band's extent are not rendered, so the table
            // must hold 0 there. At radius 3.5 the centre of column 36 falls exactly on the
            // extent's edge at 36.5, counts as inside and is measured as 0.5.
            if (!band.extent().contains(cg::Point{x + 0.5, 50.5})) {
                EXPECT_EQ(c.alpha[static_cast<std::size_t>(i)], 0) << x;
                continue;
            }
            EXPECT_NEAR(alphaAt(band, x), c.alpha[static_cast<std::size_t>(i)], 1.0f / 255)
                << static_cast<int>(c.position) << " " << c.radius << " at " << x;
        }
    }
}

TEST_F(StrokeFilterTest, WithoutShapeAnInfiniteOrEmptyInputGetsABandAlongThePage) {
    // The inside position puts the band within the page, where it can be read: with the default
    // radius 4, columns 0 to 3 are covered and column 4 is the first clear one.
    stroke->setPosition(Position::inside);
    for (const ci::Image& input : {ci::Image::white(), ci::Image::empty()}) {
        const ci::Image band = stroke->filteredImage(input);
        EXPECT_EQ(band.extent(), (cg::Rect{0, 0, 100, 100}));
        EXPECT_NEAR(alphaAt(band, 0), 1, 1e-6);
        EXPECT_NEAR(alphaAt(band, 3), 1, 1e-6);
        EXPECT_NEAR(alphaAt(band, 4), 0, 1e-6);
        EXPECT_NEAR(alphaAt(band, 50), 0, 1e-6);
    }
}

TEST_F(StrokeFilterTest, AnAllWhiteBlankFilterMaskCountsAsNone) {
    // Turning the mask on gives a canvas that still counts as empty, so the extent must be the
    // square's 36 to 64, as without a mask.
    stroke->setHasFilterMask(true);
    ASSERT_TRUE(stroke->filterMask()->isEmpty());
    EXPECT_EQ(stroke->filteredImage(square).extent(), (cg::Rect{36, 36, 28, 28})) << "the input's shape";
}

// A mask canvas's image reaches over the plane; its band is laid over the page.
TEST_F(StrokeFilterTest, AFilterMaskWithPixelsGivesTheShape) {
    stroke->setHasFilterMask(true);
    auto& mask = *stroke->filterMask();
    // Painting the mask is preparation, not an edit under test, so it is kept out of the undo
    // history. Registration has to be enabled again afterwards, since the calls come in pairs.
    undo().disableUndoRegistration();
    // The black background confines the shape to the painted rectangle, x from 10 to 40. Its
    // outside band then covers 6 to 10, which holds column 8, while column 20 lies well inside the
    // shape.
    mask.setBackgroundColor(qic::PixelGray32{0.0f});
    mask.setPixels(solid({1, 1, 1, 1}, {10, 10, 30, 80}), {10, 10, 30, 80}, qik::CoordinateSpace::page, 8);
    undo().enableUndoRegistration();
    ASSERT_FALSE(mask.isEmpty());
    const ci::Image band = stroke->filteredImage(square);
    EXPECT_NEAR(alphaAt(band, 8), 1, 1.0f / 255) << "outside the mask's left edge";
    EXPECT_NEAR(alphaAt(band, 20), 0, 1.0f / 255);
}

TEST_F(StrokeFilterTest, ASelectionGivesTheShape) {
    auto& selection = *page->selectionMask()->canvas();
    undo().disableUndoRegistration();
    // With everything else black, the selected shape runs from x = 10 to 40 and its outer band to
    // 44. Column 42 is in that band but also inside the square, where the square's own outside
    // band would be clear.
    selection.setBackgroundColor(qic::PixelGray32{0.0f});
    selection.setPixels(solid({1, 1, 1, 1}, {10, 10, 30, 80}), {10, 10, 30, 80}, qik::CoordinateSpace::page, 8);
    undo().enableUndoRegistration();
    const ci::Image band = stroke->filteredImage(square);
    EXPECT_EQ(band.extent(), (cg::Rect{0, 0, 100, 100})) << "the page grown, as far as the fill reaches";
    EXPECT_NEAR(alphaAt(band, 8), 1, 1.0f / 255) << "outside the selection's left edge";
    EXPECT_NEAR(alphaAt(band, 42), 1, 1.0f / 255) << "outside its right edge";
    EXPECT_NEAR(alphaAt(band, 20), 0, 1.0f / 255);
    EXPECT_NEAR(alphaAt(band, 39 - 4), 0, 1.0f / 255) << "the square itself plays no part";
}

TEST_F(StrokeFilterTest, TheSameShapeAndRadiusReuseTheMasksANewOneMakesThem) {
    (void)stroke->filteredImage(square);
    // The rendered images are thrown away because only the counter matters. It must rise when the
    // radius or the input's shape changes, and stay put for a repeated call, a new colour or a new
    // position.
    EXPECT_EQ(stroke->strokeMaskBuildCount(), 1);
    (void)stroke->filteredImage(square);
    stroke->setColor({1, 0, 0, 1});
    (void)stroke->filteredImage(square);
    stroke->setPosition(Position::inside);
    (void)stroke->filteredImage(square);
    EXPECT_EQ(stroke->strokeMaskBuildCount(), 1) << "colour and position reuse them";
    stroke->setRadius(6);
    (void)stroke->filteredImage(square);
    EXPECT_EQ(stroke->strokeMaskBuildCount(), 2);
    (void)stroke->filteredImage(solid({1, 1, 1, 1}, {10, 10, 5, 5}));
    EXPECT_EQ(stroke->strokeMaskBuildCount(), 3);
}

TEST_F(StrokeFilterTest, PositionAndRadiusTravelInTheKeyedFormAndPresets) {
    stroke->setPosition(Position::center);
    stroke->setRadius(7.5);
    const auto value = fnd::PropertyListEncoder{}.encodeValue(*stroke);
    // Refers into value, so value has to outlive it. The altered dictionaries below are copies and
    // leave the encoded form as it was.
    const auto& d = *value.getIf<Dictionary>();
    EXPECT_EQ(*d.find("Position")->getIf<std::string>(), "Center");
    const auto back = fnd::PropertyListDecoder{}.decodeValue<DecodedStroke>(value).filter;
    EXPECT_EQ(back->position(), Position::center);
    EXPECT_DOUBLE_EQ(back->radius(), 7.5);
    EXPECT_EQ(back->name(), "Stroke");

    Dictionary unknown = d;
    unknown.set("Position", fnd::plist::Value(std::string("Around")));
    // Three outcomes are told apart: no exception reaches ADD_FAILURE, a CocoaError has its code
    // checked, and an exception of another type escapes the handler and fails the test.
    try {
        (void)fnd::PropertyListDecoder{}.decodeValue<DecodedStroke>(fnd::plist::Value(unknown));
        ADD_FAILURE() << "an unknown position reads";
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.code(), fnd::CocoaError::Code::fileReadCorruptFile);
    }
    // Decoding refuses a radius past the upper bound of 250, unlike the setter, which clamps 400
    // to 250.
    Dictionary tooWide = d;
    tooWide.set("Radius", fnd::plist::Value(300.0));
    EXPECT_ANY_THROW((void)fnd::PropertyListDecoder{}.decodeValue<DecodedStroke>(fnd::plist::Value(tooWide)));

    // Presets are more lenient than the keyed form: the same unknown text that stops decoding only
    // leaves the position at its default here, and the radius beside it is still taken.
    Dictionary preset = stroke->presetProperties(true);
    EXPECT_EQ(*preset.find("Position")->getIf<std::string>(), "Center");
    const auto other = qik::StrokeFilter::make();
    preset.set("Position", fnd::plist::Value(std::string("Around")));
    other->setPresetProperties(preset);
    EXPECT_EQ(other->position(), Position::outside) << "an unknown text is ignored";
    EXPECT_DOUBLE_EQ(other->radius(), 7.5) << "the rest applies";

    const auto copy = std::dynamic_pointer_cast<qik::StrokeFilter>(stroke->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->position(), Position::center);
    EXPECT_DOUBLE_EQ(copy->radius(), 7.5);
}

} // namespace
} // namespace qiktest
