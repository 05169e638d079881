/*
 * Runs selectFeature() on a small page with a fake segmentation back end and reads the outcome
 * from single points of the page's selection mask. The fixture installs the fake in a shared slot
 * and puts the earlier services back afterwards, so these tests must not overlap within one
 * process. Foreground, background and main subject get their mask from a segmentation that has to
 * be performed first, while persons get a matte that is scaled to the page. Besides mask values,
 * the tests check the undo step and that a refused or cancelled call leaves selection and undo
 * stack alone.
 */
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/FeatureSelection.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

#include <set>

using namespace qiktest;
using qik::SelectableFeature;
using qik::SelectionMode;

namespace {

// Has to equal the extent of smallPage(), which the first test compares with it. With the left
// half ending at x = 4, samples at x = 1 lie on the feature and those at x = 6 off it.
constexpr cg::Rect kPage{0, 0, 8, 8};
constexpr cg::Rect kLeft{0, 0, 4, 8};

// White over the left half of the page, black over the rest of it.
ci::Image leftHalfMask() { return solid({1, 1, 1, 1}, kLeft).compositedOver(ci::Image::black()).cropped(kPage); }

// Segmentation double: hands out configured masks and counts what ran.
class FakeSegmentationServices final : public qik::SegmentationServices {
public:
    std::set<SelectableFeature> available{SelectableFeature::foreground, SelectableFeature::background,
                                          SelectableFeature::mainSubject, SelectableFeature::persons};
    // Emptying this stands for a segmentation that ran but found nothing.
    std::optional<ci::Image> mask = leftHalfMask();
    std::optional<ci::Image> matte;
    // Only the value 300 has an effect: it makes performSegmentation() throw.
    std::optional<int> segmentationError;
    int segmentations = 0;
    int matteRequests = 0;
    cg::Rect lastInputExtent = cg::Rect::null();

    bool isAvailable(SelectableFeature feature) const override { return available.contains(feature); }

    std::unique_ptr<qik::ImageSegmentation> makeSegmentation(const ci::Image& image) override {
        lastInputExtent = image.extent();
        return std::make_unique<Segmentation>(*this);
    }
    std::optional<ci::Image> personMatte(const ci::Image& image) override {
        lastInputExtent = image.extent();
        ++matteRequests;
        return matte;
    }

private:
    // Refers back to the services that made it, so it must not outlive them. Masks are looked up
    // when asked for, not when the object is made.
    class Segmentation final : public qik::ImageSegmentation {
    public:
        explicit Segmentation(FakeSegmentationServices& owner) : m_owner(owner) {}
        void performSegmentation() override {
            // Counted before the possible throw, so a failed run counts as one as well.
            ++m_owner.segmentations;
            if (m_owner.segmentationError == 300) {
                throw qik::ImageKitError(qik::ImageKitErrorKind::machineLearning);
            }
            // Until this is set the mask getters return nothing, so a caller that skips
            // performSegmentation() fails as if no feature was found.
            m_done = true;
        }
        std::optional<ci::Image> foregroundMask() override { return m_done ? m_owner.mask : std::nullopt; }
        std::optional<ci::Image> backgroundMask() override {
            if (!m_done || !m_owner.mask) {
                return std::nullopt;
            }
            return m_owner.mask->applyingFilter("CIColorInvert");
        }
        // Same mask as the foreground, so only the undo name tells the two features apart in these
        // tests.
        std::optional<ci::Image> mainSubjectMask() override { return foregroundMask(); }

    private:
        FakeSegmentationServices& m_owner;
        bool m_done = false;
    };
};

class FeatureSelection : public ::testing::Test {
protected:
    void SetUp() override {
        // The setter returns the services it replaces. They are fetched here, before reset()
        // installs a double, because reset() drops that return value and may run many times in a
        // test.
        original = qik::setSegmentationServices(nullptr);
        reset();
    }
    void TearDown() override { qik::setSegmentationServices(original); }
    // A fresh page and double, for each case of a table.
    void reset() {
        page = smallPage();
        // The page image is the live composite, not a picture published later.
        page->outputImageCache()->setEnabled(false);
        services = std::make_shared<FakeSegmentationServices>();
        qik::setSegmentationServices(services);
    }

    // Looked up on each call because reset() replaces the page; a reference kept across it would
    // belong to the earlier page.
    qik::AlphaChannel& selection() { return *page->selectionMask(); }
    fnd::UndoManager& undo() { return *selection().undoManager(); }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<FakeSegmentationServices> services;
    std::shared_ptr<qik::SegmentationServices> original;
};

// One and a half steps of an 8-bit channel, about 0.006: 0.5 rounded to 127/255 or 128/255 passes,
// a value two steps off does not.
constexpr float kTolerance = 1.5f / 255;

} // namespace

TEST_F(FeatureSelection, NewAtHalfOpacitySelectsHalfTheFeatureInsideThePage) {
    // The last argument is the background, so the mask is 1 beyond the painted strip too. That is
    // why (6, 5) reads 1 again after the undo.
    paintMask(selection(), {0, 0, 8, 2}, 1, 1);
    selectFeature(*page, SelectableFeature::foreground, SelectionMode::newSelection, 0.5, 0);
    EXPECT_EQ(services->lastInputExtent, kPage) << "the page image, cropped to the page";
    EXPECT_NEAR(maskValue(selection(), 1, 5), 0.5f, kTolerance);
    EXPECT_NEAR(maskValue(selection(), 6, 5), 0, kTolerance);
    EXPECT_NEAR(maskValue(selection(), 6, 1), 0, kTolerance) << "the earlier selection is replaced";
    EXPECT_NEAR(maskValue(selection(), 30, 30), 0, kTolerance) << "nothing selected outside the page";
    // Closes the event's undo group, so that the action name and undo() see the finished step.
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Select Foreground");
    undo().undo();
    EXPECT_NEAR(maskValue(selection(), 6, 1), 1, kTolerance) << "one undo step";
    EXPECT_NEAR(maskValue(selection(), 6, 5), 1, kTolerance);
}

// The current selection: 0.25 over the page (background 0), or the neutral mask.
TEST_F(FeatureSelection, ModesCombineByTheirOwnOperators) {
    struct Case {
        SelectionMode mode;
        // True leaves the new page's mask unpainted.
        bool neutral;
        float onFeature, offFeature, outside;
    };
    // With 0.25 selected, screen gives 1 − 0.75 × 0 = 1 on the feature and 1 − 0.75 × 1 = 0.25 off
    // it; subtract clamps 0.25 − 1 to 0; multiply gives 0.25 × 1 and 0.25 × 0. The neutral mask is
    // not simply white for add and subtract: screening over white would select the whole page, and
    // white minus black would leave 1 off the feature, where both rows expect 0.
    const Case cases[] = {
        {SelectionMode::newSelection, false, 1, 0, 0},
        {SelectionMode::add, false, 1, 0.25f, 0},       // screen
        {SelectionMode::subtract, false, 0, 0.25f, 0},  // subtract
        {SelectionMode::intersect, false, 0.25f, 0, 0}, // multiply
        {SelectionMode::add, true, 1, 0, 0},            // the feature only
        {SelectionMode::subtract, true, 0, 0, 1},       // background stays 1 outside
        {SelectionMode::intersect, true, 1, 0, 1},      // multiply with the white background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << qik::rawValue(c.mode) << (c.neutral ? " neutral" : ""));
        reset();
        if (!c.neutral) {
            paintMask(selection(), kPage, 0.25f, 0);
        }
        selectFeature(*page, SelectableFeature::foreground, c.mode, 1, 0);
        EXPECT_NEAR(maskValue(selection(), 1, 4), c.onFeature, kTolerance);
        EXPECT_NEAR(maskValue(selection(), 6, 4), c.offFeature, kTolerance);
        EXPECT_NEAR(maskValue(selection(), 30, 30), c.outside, kTolerance);
    }
}

// Intersecting keeps the feature only where the current selection selects it, also where
// the selection is its background colour.
TEST_F(FeatureSelection, IntersectKeepsTheFeatureWhereTheSelectionIs) {
    struct Case {
        const char* name;
        std::function<void(qik::AlphaChannel&)> arrange;
        // Sampled at (1, 1), (6, 1), (1, 6), (6, 6) and (30, 30). The names describe the "left
        // half" row; the other rows use the same points.
        float both, featureOnly, selectionOnly, neither, outside;
    };
    // The rows follow from multiplying: the neutral mask counts as 1 all over and lets the whole
    // feature through, while the empty selection has background 0 and lets nothing through.
    const Case cases[] = {
        {"neutral mask", [](qik::AlphaChannel&) {}, 1, 1, 0, 0, 1},
        {"left half", [](qik::AlphaChannel& s) { paintMask(s, kLeft, 1, 0); }, 1, 0, 0, 0, 0},
        {"empty selection", [](qik::AlphaChannel& s) { paintMask(s, {}, 0, 0); }, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come first, since it replaces page and double and would discard a mask set
        // earlier.
        reset();
        // The feature is the bottom half of the page.
        services->mask = solid({1, 1, 1, 1}, {0, 0, 8, 4}).compositedOver(ci::Image::black()).cropped(kPage);
        c.arrange(selection());
        selectFeature(*page, SelectableFeature::foreground, SelectionMode::intersect, 1, 0);
        EXPECT_NEAR(maskValue(selection(), 1, 1), c.both, kTolerance);
        EXPECT_NEAR(maskValue(selection(), 6, 1), c.featureOnly, kTolerance);
        EXPECT_NEAR(maskValue(selection(), 1, 6), c.selectionOnly, kTolerance);
        EXPECT_NEAR(maskValue(selection(), 6, 6), c.neither, kTolerance);
        EXPECT_NEAR(maskValue(selection(), 30, 30), c.outside, kTolerance);
    }
}

TEST_F(FeatureSelection, BackgroundAndMainSubjectTakeTheirMasks) {
    selectFeature(*page, SelectableFeature::background, SelectionMode::newSelection, 1, 0);
    // The inverted mask is black on the left and white on the right.
    EXPECT_NEAR(maskValue(selection(), 1, 4), 0, kTolerance);
    EXPECT_NEAR(maskValue(selection(), 6, 4), 1, kTolerance);
    // Ends the first undo group, so the second selection gets a step and a name of its own.
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Select Background");
    selectFeature(*page, SelectableFeature::mainSubject, SelectionMode::newSelection, 1, 0);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Select Main Subject");
    EXPECT_NEAR(maskValue(selection(), 1, 4), 1, kTolerance);
}

TEST_F(FeatureSelection, FeatherBlursWithinThePage) {
    // The larger page leaves room between the feathered edge at x = 16 and the page border; the
    // mask has to grow with it.
    page->setSize({32, 32});
    services->mask = solid({1, 1, 1, 1}, {0, 0, 16, 32}).compositedOver(ci::Image::black()).cropped({0, 0, 32, 32});
    selectFeature(*page, SelectableFeature::foreground, SelectionMode::newSelection, 1, 4);
    const float atEdge = maskValue(selection(), 16, 16);
    EXPECT_GT(atEdge, 0.2f);
    EXPECT_LT(atEdge, 0.8f);
    // Blurring in the emptiness beyond the border would darken x = 1, and without a crop after the
    // blur white would spread to x = −2.
    EXPECT_NEAR(maskValue(selection(), 1, 16), 1, 0.02f) << "the page border does not fade";
    EXPECT_NEAR(maskValue(selection(), -2, 16), 0, kTolerance) << "cropped to the page";
}

TEST_F(FeatureSelection, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        SelectableFeature feature;
        std::function<void(FakeSegmentationServices&)> arrange;
        int code;
        int segmentations;
    };
    // An unavailable feature gives 702 before anything runs, a missing or too small result gives
    // 350, and the model's own 300 passes through unchanged. The persons rows expect no
    // segmentation even for 350, because their matte comes from personMatte().
    const Case cases[] = {
        {"main subject unavailable", SelectableFeature::mainSubject,
         [](auto& s) { s.available.erase(SelectableFeature::mainSubject); }, 702, 0},
        {"persons unavailable", SelectableFeature::persons,
         [](auto& s) { s.available.erase(SelectableFeature::persons); }, 702, 0},
        {"no mask", SelectableFeature::foreground, [](auto& s) { s.mask.reset(); }, 350, 1},
        {"no background", SelectableFeature::background, [](auto& s) { s.mask.reset(); }, 350, 1},
        {"model error", SelectableFeature::foreground, [](auto& s) { s.segmentationError = 300; }, 300, 1},
        {"no person matte", SelectableFeature::persons, [](auto&) {}, 350, 0},
        {"empty person matte", SelectableFeature::persons, [](auto& s) { s.matte = ci::Image::empty(); }, 350, 0},
        // 3 of 4 × 4 pixels fully covered: a mean luminance × area of 3.
        {"person matte below four pixels", SelectableFeature::persons,
         [](auto& s) {
             // The mean is 3/16 and the area 16, which makes 3, one short of the four pixels
             // required.
             s.matte = solid({1, 1, 1, 1}, {0, 0, 3, 1}).compositedOver(ci::Image::black()).cropped({0, 0, 4, 4});
         },
         350, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        paintMask(selection(), kLeft, 1, 0);
        c.arrange(*services);
        EXPECT_EQ(errorCode([&] { selectFeature(*page, c.feature, SelectionMode::newSelection, 1, 0); }), c.code);
        EXPECT_EQ(services->segmentations, c.segmentations);
        if (c.code == 702) {
            EXPECT_EQ(services->matteRequests, 0) << "refused before any segmentation";
        }
        // Closing the group first makes anything the failed call registered visible to canUndo().
        // The check also relies on paintMask() leaving nothing to undo.
        undo().runLoopCycle();
        EXPECT_FALSE(undo().canUndo());
        EXPECT_NEAR(maskValue(selection(), 1, 4), 1, kTolerance);
        EXPECT_NEAR(maskValue(selection(), 6, 4), 0, kTolerance);
    }
}

TEST_F(FeatureSelection, PersonMatteIsScaledOntoThePage) {
    // 2 × 4 fully covered pixels of a 4 × 4 matte: the left half at half the page's size.
    services->matte = solid({1, 1, 1, 1}, {0, 0, 2, 4}).compositedOver(ci::Image::black()).cropped({0, 0, 4, 4});
    selectFeature(*page, SelectableFeature::persons, SelectionMode::newSelection, 1, 0);
    EXPECT_EQ(services->matteRequests, 1);
    // The matte is enlarged by 8 / 4 = 2, so its white columns 0 to 2 cover 0 to 4. At y = 6 this
    // point lies above the unscaled matte and would stay unselected without the scaling.
    EXPECT_NEAR(maskValue(selection(), 1, 6), 1, kTolerance);
    EXPECT_NEAR(maskValue(selection(), 6, 6), 0, kTolerance);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Select Persons");
}

TEST_F(FeatureSelection, ACancelledCallChangesNothing) {
    paintMask(selection(), kLeft, 1, 0);
    qtk::CancellationToken token;
    // Cancelled before the call starts, yet the segmentation still runs once, as the token is
    // looked at only afterwards.
    token.cancel();
    EXPECT_THROW(selectFeature(*page, SelectableFeature::foreground, SelectionMode::newSelection, 1, 0, token),
                 qtk::CancellationError);
    EXPECT_EQ(services->segmentations, 1) << "checked after the segmentation";
    // A group the call opened and did not close while the exception passed through would make this
    // 2.
    EXPECT_EQ(undo().groupingLevel(), 1) << "only the event's own group stays open";
    undo().runLoopCycle();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_NEAR(maskValue(selection(), 1, 4), 1, kTolerance);
    EXPECT_NEAR(maskValue(selection(), 6, 4), 0, kTolerance);
}

TEST(FeatureSelectionServices, WithoutBackEndsNothingIsAvailable) {
    // No fixture here, so the test puts the earlier services back itself. With none installed,
    // segmentationServices() still returns an object that can be asked and reports each feature as
    // unavailable.
    const auto previous = qik::setSegmentationServices(nullptr);
    auto page = smallPage();
    for (auto feature : {SelectableFeature::foreground, SelectableFeature::background, SelectableFeature::mainSubject,
                         SelectableFeature::persons}) {
        EXPECT_FALSE(qik::segmentationServices().isAvailable(feature));
        EXPECT_EQ(errorCode([&] { selectFeature(*page, feature, SelectionMode::newSelection, 1, 0); }), 702);
    }
    qik::setSegmentationServices(previous);
    EXPECT_TRUE(page->selectionMask()->isEmpty());
}
