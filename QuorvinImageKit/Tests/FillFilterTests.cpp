// The fill filter: its change protocol and undo, the fill over the page, dithering, the
// gradient's alignment, the keyed form and its version rule, presets, copies, the geometry
// that follows the layer, the canvas editing of its handles, and its layered-file fill blocks.
#include "ModelTestSupport.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace qiktest {
namespace {

using fnd::plist::Dictionary;
using Content = qik::FillFilter::ContentType;

// Counts finished changes only. The will-change call is ignored, so one setter call that takes
// effect shows up as exactly one in `changes`.
struct FillObserver final : qik::FilterChangeObserver {
    void filterWillChange(qik::Filter&) override {}
    void filterDidChange(qik::Filter&) override { ++changes; }
    int changes = 0;
};

// Stands in for a tool on the canvas and counts how often the filter asks for its overlay to be
// redrawn.
struct FillEditingTool final : qik::FilterEditingTool {
    void refreshToolOverlay() override { ++refreshes; }
    int refreshes = 0;
};

// Records what an overlay pass asks for. `guides` counts the calls and not the guides present, so
// a call with two empty optionals still counts as one, while `handles` keeps the points in drawing
// order and grows until a test clears it.
struct FillDrawing final : qik::FilterOverlayDrawing {
    void drawAlignmentGuides(std::optional<double>, std::optional<double>) override { ++guides; }
    void drawGrabHandle(cg::Point p) override { handles.push_back(p); }
    int guides = 0;
    std::vector<cg::Point> handles;
};

// Wrapper that lets the property-list decoder build a filter: `decodeValue` is given a type whose
// static `decode` returns that same type by value, whereas `FillFilter::decode` hands back a
// shared pointer.
struct DecodedFill {
    std::shared_ptr<qik::FillFilter> filter;
    static DecodedFill decode(const fnd::Decoder& decoder) { return {qik::FillFilter::decode(decoder)}; }
};

// Builds a 4 by 4 opaque red tile. The name is the same for each pattern made here, so tests tell
// patterns apart by identifier or by pointer.
std::shared_ptr<qik::BitmapPattern> fillTestPattern(std::string identifier) {
    const auto page = qik::Page::make();
    page->setSize({4, 4});
    const auto buffer =
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, solid({1, 0, 0, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, "");
    return std::make_shared<qik::BitmapPattern>(std::move(identifier), "Red", buffer);
}

class FillFilterTest : public ::testing::Test {
protected:
    // The page comes first because the undo manager belongs to it. Settling comes last, so that
    // whatever attaching the page, observer and tool recorded or counted is gone before a test
    // body starts.
    void SetUp() override {
        page->setSize({100, 100});
        filter->setPage(page);
        filter->setChangeObserver(observer);
        filter->addEditingTool(tool);
        settle();
    }
    fnd::UndoManager& undo() { return *page->undoManager(); }
    // Returns to a clean baseline without touching the filter's values. The run-loop cycle is
    // ended before the removal, so the group still open for the current cycle is dropped along
    // with the finished ones.
    void settle() {
        undo().runLoopCycle();
        undo().removeAllActions();
        observer->changes = 0;
        tool->refreshes = 0;
    }
    // Undo steps are gathered per run-loop cycle, so the cycle has to end before `canUndo` is
    // asked. This is more than a query: changes made after the call fall into a new group.
    bool undoable() {
        undo().runLoopCycle();
        return undo().canUndo();
    }
    // Encodes to an in-memory property list. With a null context the key is left out of `userInfo`
    // altogether, which is a different case from passing a context that holds nothing.
    fnd::plist::Value encoded(const qik::FillFilter& f,
                              const std::shared_ptr<qik::PageContainerCodingContext>& context) {
        fnd::PropertyListEncoder encoder;
        if (context) {
            encoder.userInfo[std::string(qik::PageContainerCodingContext::codingContextKey)] = context;
        }
        return encoder.encodeValue(f);
    }
    // Counterpart of `encoded`, with the same rule for a null context. Errors from the decoder are
    // let through, since several tests look at the exact error thrown.
    std::shared_ptr<qik::FillFilter> decoded(const fnd::plist::Value& value,
                                             const std::shared_ptr<qik::PageContainerCodingContext>& context = {}) {
        fnd::PropertyListDecoder decoder;
        if (context) {
            decoder.userInfo[std::string(qik::PageContainerCodingContext::codingContextKey)] = context;
        }
        return decoder.decodeValue<DecodedFill>(value).filter;
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::FillFilter> filter = qik::FillFilter::make();
    // Held by the fixture as concrete types so that tests can read and reset the counters while
    // the filter calls them through their base interfaces.
    std::shared_ptr<FillObserver> observer = std::make_shared<FillObserver>();
    std::shared_ptr<FillEditingTool> tool = std::make_shared<FillEditingTool>();
};

// ---- change protocol

TEST_F(FillFilterTest, EachSetterIsOneUndoableStepAndAnEqualValueChangesNothing) {
    // Each row pairs a setter with a predicate that must be false before the change and true after
    // it. The rows share one filter and each ends redone, so later rows run on top of earlier
    // ones: from the second row on, the content is already a gradient. `movesHandles` says whether
    // the overlays must be refreshed, and the placement row expects that even though a gradient is
    // the current content.
    const struct {
        const char* what;
        std::function<void(qik::FillFilter&)> change;
        std::function<bool(const qik::FillFilter&)> isNew;
        bool movesHandles;
    } setters[] = {
        {"content", [](auto& f) { f.setContentType(Content::gradient); },
         [](const auto& f) { return f.contentType() == Content::gradient; }, true},
        {"colour",
         [](auto& f) {
             f.setColor({1, 0, 0, 1});
         },
         [](const auto& f) { return f.color().red() == 1; }, false},
        {"type", [](auto& f) { f.setGradientType(qic::GradientType::radial); },
         [](const auto& f) { return f.gradientType() == qic::GradientType::radial; }, false},
        {"dither", [](auto& f) { f.setGradientDither(false); }, [](const auto& f) { return !f.gradientDither(); },
         false},
        {"from",
         [](auto& f) {
             f.setGradientFromPoint({3, 4});
         },
         [](const auto& f) {
             return f.gradientFromPoint() == cg::Point{3, 4};
         },
         true},
        {"to",
         [](auto& f) {
             f.setGradientToPoint({5, 6});
         },
         [](const auto& f) {
             return f.gradientToPoint() == cg::Point{5, 6};
         },
         true},
        {"placement",
         [](auto& f) {
             qik::PixelBufferTransformAffine t;
             t.setOffset({7, 8});
             f.setPatternTransform(t);
         },
         [](const auto& f) { return f.patternTransform().offset().dx == 7; }, true},
    };
    for (const auto& s : setters) {
        // Drops the steps and counts of the previous row, so that the undo further down can only
        // reach this row's change.
        settle();
        s.change(*filter);
        EXPECT_TRUE(s.isNew(*filter)) << s.what;
        EXPECT_EQ(observer->changes, 1) << s.what;
        EXPECT_EQ(tool->refreshes, s.movesHandles ? 1 : 0) << s.what;
        // Only the counters are reset here, not the undo stack. The step from the first call has
        // to survive, because it is the one undone below.
        observer->changes = 0;
        tool->refreshes = 0;
        s.change(*filter);
        EXPECT_EQ(observer->changes, 0) << s.what << ": the same value again";
        EXPECT_EQ(tool->refreshes, 0) << s.what;
        // Besides checking, this ends the cycle and so closes the group that the next line undoes.
        ASSERT_TRUE(undoable()) << s.what;
        undo().undo();
        EXPECT_FALSE(s.isNew(*filter)) << s.what << ": undone";
        // The counter was zeroed before the repeated call and stayed at zero, so a one here comes
        // from the undo alone.
        EXPECT_EQ(tool->refreshes, s.movesHandles ? 1 : 0) << s.what << ": undo refreshes the overlays too";
        ASSERT_TRUE(undo().canRedo()) << s.what;
        undo().redo();
        EXPECT_TRUE(s.isNew(*filter)) << s.what << ": redone";
    }
}

TEST_F(FillFilterTest, APlacementEqualAfterBoundingItsScaleChangesNothing) {
    qik::PixelBufferTransformAffine t;
    // One factor lies above the upper bound and the other below the lower one, so both get clamped
    // and the stored scale is exactly the pair of limits.
    t.setScale({5000, 0.0001});
    filter->setPatternTransform(t);
    EXPECT_EQ(filter->patternTransform().scale(), (cg::Size{qik::FillFilter::scaleMax, qik::FillFilter::scaleMin}));
    settle();
    // Different numbers, but 2000 is still clamped to the maximum and 0.00001 to the minimum. The
    // setter must therefore compare the bounded value with the stored one; comparing the raw
    // argument would report a change and record an empty step.
    t.setScale({2000, 0.00001});
    filter->setPatternTransform(t);
    EXPECT_EQ(observer->changes, 0);
    EXPECT_FALSE(undoable());
}

TEST_F(FillFilterTest, WhilePreviewingTheChangeTakesEffectWithoutUndo) {
    filter->setPreviewing(true);
    filter->setColor({0, 1, 0, 1});
    // Previewing suppresses only the undo step. The observer is still told, which is what gets a
    // preview redrawn.
    EXPECT_EQ(observer->changes, 1);
    EXPECT_FALSE(undoable());
}

// ---- the fill

TEST_F(FillFilterTest, TheFillCoversThePageUnitedWithTheInput) {
    filter->setColor({0, 0, 1, 1});
    EXPECT_EQ(filter->filteredImage(ci::Image::empty()).extent(), (cg::Rect{0, 0, 100, 100}));
    // Rectangles are x, y, width, height. The input spans x from -10 to 10 and y from 50 to 130;
    // united with the page's 0 to 100 on both axes, that gives x from -10 to 100 and y from 0 to
    // 130, hence 110 by 130.
    EXPECT_EQ(filter->filteredImage(solid({1, 1, 1, 1}, {-10, 50, 20, 80})).extent(), (cg::Rect{-10, 0, 110, 130}));
    // An unbounded input stays unbounded; the union with the page must not crop it.
    EXPECT_TRUE(filter->filteredImage(ci::Image::white()).extent().isInfinite());
    expectPixelNear(pixel(filter->filteredImage(ci::Image::empty()), 50, 50), {0, 0, 1, 1});

    // A filter that has no page has no rectangle to cover, so it passes its input through
    // unchanged instead of filling the input's own extent.
    const auto alone = qik::FillFilter::make();
    const ci::Image input = solid({1, 0, 0, 1}, {0, 0, 5, 5});
    EXPECT_EQ(alone->filteredImage(input), input) << "without a page the input comes back";
}

TEST_F(FillFilterTest, DitherLevelsFollowThePagesBitDepth) {
    // The level count is the highest value of one channel: 2^8 - 1 = 255 for the page as made, and
    // 2^16 - 1 = 65535 once it is set to 16 bits. It is read from the page at each call, so a
    // later depth change is picked up.
    EXPECT_EQ(filter->ditherLevels(), 255);
    page->setBitDepth(16);
    EXPECT_EQ(filter->ditherLevels(), 65535);
    filter->setGradientDither(false);
    // An empty optional means no dithering at all, which is distinct from any level count.
    EXPECT_EQ(filter->ditherLevels(), std::nullopt);
}

TEST_F(FillFilterTest, AlignToRunsTheGradientUpTheRectanglesHeight) {
    // Both points sit at the middle of the width, x = 50. The start is at the lower edge, y = 50,
    // and the end at the upper edge, y = 0, because y grows downward on the page.
    filter->alignTo({0, 0, 100, 50});
    EXPECT_EQ(filter->gradientFromPoint(), (cg::Point{50, 50}));
    EXPECT_EQ(filter->gradientToPoint(), (cg::Point{50, 0}));
    // Ends the cycle so that the two point changes form one closed group, which a single undo then
    // reverts together.
    undo().runLoopCycle();
    undo().undo();
    EXPECT_EQ(filter->gradientFromPoint(), (cg::Point{0, 0})) << "one group, both points";
}

// ---- keyed form, presets, copies

TEST_F(FillFilterTest, KeyedFormWritesOnlyTheCurrentContentAndReadsItBack) {
    filter->setContentType(Content::gradient);
    filter->setGradientType(qic::GradientType::angle);
    filter->setGradientFromPoint({1, 2});
    filter->setGradientToPoint({30, 40});
    const auto value = encoded(*filter, nullptr);
    // A reference into `value`, which is why the encoded form is kept in a local for the rest of
    // the test.
    const auto& d = *value.getIf<Dictionary>();
    EXPECT_EQ(*d.find("Version")->getIf<std::int64_t>(), 1);
    EXPECT_EQ(*d.find("Fill Type")->getIf<std::string>(), "Gradient");
    // Entries for the other content types are left out, not written with default values, so a
    // reader must accept their absence.
    EXPECT_FALSE(d.find("Color"));
    EXPECT_FALSE(d.find("Pattern"));
    const auto back = decoded(value);
    EXPECT_EQ(back->contentType(), Content::gradient);
    EXPECT_EQ(back->gradientType(), qic::GradientType::angle);
    EXPECT_EQ(back->gradientFromPoint(), (cg::Point{1, 2}));
    EXPECT_EQ(back->gradientToPoint(), (cg::Point{30, 40}));
}

TEST_F(FillFilterTest, APatternIsWrittenWholeOrByIdentifierAndAnIdentityPlacementNotAtAll) {
    const auto pattern = fillTestPattern("pattern-1");
    filter->setContentType(Content::pattern);
    filter->setPattern(pattern);
    auto selfContained = std::make_shared<qik::PageContainerCodingContext>();
    // This flag decides how the pattern is stored. When set, the pattern itself goes into the
    // form; without a context only its identifier does, and the reader then needs a table to look
    // it up in.
    selfContained->encodeSelfContained = true;
    const auto whole = encoded(*filter, selfContained);
    const auto& wholePart = *whole.getIf<Dictionary>()->find("Pattern")->getIf<Dictionary>();
    EXPECT_TRUE(wholePart.find("Pattern"));
    // The default placement is implied by a missing entry, and the decode below must turn that
    // absence back into an identity transform.
    EXPECT_FALSE(wholePart.find("Transform"));
    EXPECT_EQ(decoded(whole)->pattern()->identifier(), "pattern-1") << "no table needed";
    EXPECT_TRUE(decoded(whole)->patternTransform().isIdentiy());

    const auto byIdentifier = encoded(*filter, nullptr);
    EXPECT_EQ(*byIdentifier.getIf<Dictionary>()
                   ->find("Pattern")
                   ->getIf<Dictionary>()
                   ->find("Identifier")
                   ->getIf<std::string>(),
              "pattern-1");
    auto table = std::make_shared<qik::PageContainerCodingContext>();
    table->patterns.emplace("pattern-1", pattern);
    // Compares pointers: the filter must take the very pattern held in the table, so filters read
    // with one context share it.
    EXPECT_EQ(decoded(byIdentifier, table)->pattern(), pattern);
    // Two ways for the lookup to fail: no context at all, and a context whose table lacks the
    // identifier. Both must be reported as a corrupt file, not read as a fill without a pattern.
    for (const auto& context :
         {std::shared_ptr<qik::PageContainerCodingContext>{}, std::make_shared<qik::PageContainerCodingContext>()}) {
        try {
            (void)decoded(byIdentifier, context);
            ADD_FAILURE() << "an unknown identifier reads";
        } catch (const fnd::CocoaError& e) {
            EXPECT_EQ(e.code(), fnd::CocoaError::Code::fileReadCorruptFile);
        }
    }
}

TEST_F(FillFilterTest, VersionAndEndpointCountsDecideWhetherAFormOpens) {
    // Needed before encoding, because the nested "Gradient" entry altered below is written only
    // for gradient content.
    filter->setContentType(Content::gradient);
    // Copied and not bound by reference, since the encoded value is a temporary that is gone at
    // the end of this statement.
    const auto base = *encoded(*filter, nullptr).getIf<Dictionary>();
    // Returns a copy of the base form with one entry replaced, either at the top level or inside
    // the dictionary named by `nested`. That dictionary must exist in the base, as the lookup
    // result is dereferenced unchecked. The base stays unaltered, so each case differs from a
    // readable form in one entry only.
    const auto with = [&](const char* key, fnd::plist::Value v, const char* nested = nullptr) {
        Dictionary d = base;
        if (nested) {
            Dictionary inner = *d.find(nested)->getIf<Dictionary>();
            inner.set(key, std::move(v));
            d.set(nested, inner);
        } else {
            d.set(key, std::move(v));
        }
        return fnd::plist::Value(d);
    };
    EXPECT_NO_THROW((void)decoded(with("Version", fnd::plist::Value(std::int64_t{1}))));
    // A form without a version is accepted just like version 1; only a number above the known one
    // is refused.
    Dictionary noVersion = base;
    noVersion.erase("Version");
    EXPECT_NO_THROW((void)decoded(fnd::plist::Value(noVersion)));
    try {
        (void)decoded(with("Version", fnd::plist::Value(std::int64_t{2})));
        ADD_FAILURE() << "a newer version opens";
    } catch (const qik::ImageKitError& e) {
        // The expected error is built from its kind just to obtain the code, so the check does not
        // depend on the code's number.
        EXPECT_EQ(e.code(), qik::ImageKitError(qik::ImageKitErrorKind::newerFilterVersion).code());
    }
    // A gradient has exactly two end points, so the counts on either side of two are tried. Each
    // point is itself well formed, which leaves the count as the only reason for refusal.
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
        fnd::plist::Array points;
        for (std::size_t i = 0; i < count; ++i) {
            points.push_back(fnd::plist::Value(fnd::plist::Array{fnd::plist::Value(1.0), fnd::plist::Value(2.0)}));
        }
        try {
            (void)decoded(with("Endpoints", fnd::plist::Value(points), "Gradient"));
            ADD_FAILURE() << count << " end points read";
        } catch (const fnd::CocoaError& e) {
            EXPECT_EQ(e.code(), fnd::CocoaError::Code::fileReadCorruptFile) << count;
        }
    }
}

TEST_F(FillFilterTest, PresetsCarryTheColourAndABadColourTextKeepsIt) {
    // These components are exact in binary floating point, and the comparison after the round trip
    // is exact too, without a tolerance.
    filter->setColor({0.25f, 0.5f, 0.75f, 1});
    const Dictionary preset = filter->presetProperties(true);
    ASSERT_TRUE(preset.find("Color"));
    const auto other = qik::FillFilter::make();
    other->setPresetProperties(preset);
    EXPECT_EQ(other->color(), filter->color());

    Dictionary bad = preset;
    bad.set("Color", fnd::plist::Value(std::string("not a colour")));
    // A valid entry beside the unreadable one shows that the colour is skipped by itself and does
    // not stop the rest of the preset from being applied.
    bad.set("Opacity", fnd::plist::Value(0.5));
    // White differs from the preset's colour, so the check can tell a kept colour from one that
    // was taken over earlier.
    other->setColor({1, 1, 1, 1});
    other->setPresetProperties(bad);
    EXPECT_EQ(other->color(), (qic::PixelRGBA32{1, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(other->opacity(), 0.5) << "the base entries still apply";
}

TEST_F(FillFilterTest, ACopySharesThePatternHasNoPageAndRegistersNoUndo) {
    const auto pattern = fillTestPattern("shared");
    filter->setContentType(Content::pattern);
    filter->setPattern(pattern);
    filter->setGradientToPoint({9, 9});
    // `copy` is cast back because only the concrete class exposes the fill's properties; a null
    // result would mean the copy lost its type.
    const auto copy = std::dynamic_pointer_cast<qik::FillFilter>(filter->copy());
    ASSERT_TRUE(copy);
    // Pointer equality: the pattern is shared between original and copy, not duplicated.
    EXPECT_EQ(copy->pattern(), pattern);
    EXPECT_EQ(copy->contentType(), Content::pattern);
    EXPECT_EQ(copy->gradientToPoint(), (cg::Point{9, 9}));
    EXPECT_FALSE(copy->page());
    // The setters above recorded steps for the original on the page's undo manager. They are
    // cleared here so that a step found below could only come from the copy.
    settle();
    copy->setColor({0, 0, 0, 1});
    EXPECT_FALSE(undoable());
}

// ---- geometry

TEST_F(FillFilterTest, AMoveShiftsOriginAndBothEndsEvenForColour) {
    // The content is left at its initial colour. The inactive geometry must follow the layer as
    // well, or switching to a gradient or pattern after a move would show it at the old place.
    filter->setGradientFromPoint({10, 10});
    filter->setGradientToPoint({20, 30});
    // The same vector is added everywhere: (10, 10) becomes (13, 8), (20, 30) becomes (23, 28),
    // and the placement's offset goes from zero to (3, -2).
    filter->move(3, -2);
    EXPECT_EQ(filter->patternTransform().offset(), (cg::Vector{3, -2}));
    EXPECT_EQ(filter->gradientFromPoint(), (cg::Point{13, 8}));
    EXPECT_EQ(filter->gradientToPoint(), (cg::Point{23, 28}));
}

TEST_F(FillFilterTest, AFlipMirrorsTheEndsReversesOnlyAnAngleGradientAndKeepsThePattern) {
    qic::ColorGradient gradient = filter->gradient();
    qic::ColorGradient reversed = gradient;
    // Reference for the comparison in the loop. It works only if the initial gradient differs from
    // its own reverse; with a symmetric one the linear case could not be told from the angle case.
    reversed.reverse();
    qik::PixelBufferTransformAffine placement;
    placement.setOffset({5, 5});
    filter->setPatternTransform(placement);
    for (const auto type : {qic::GradientType::angle, qic::GradientType::linear}) {
        // Set anew in each pass, because flipping an angle gradient reverses the stored colours
        // and would otherwise carry over into the linear pass.
        filter->setGradient(gradient);
        filter->setGradientType(type);
        filter->setGradientFromPoint({10, 10});
        filter->setGradientToPoint({30, 20});
        // Mirrors about x = 50, so x becomes 2 * 50 - x: 10 goes to 90 and 30 to 70, while y
        // stays.
        filter->flipHorizontally({50, 50});
        EXPECT_EQ(filter->gradientFromPoint(), (cg::Point{90, 10}));
        EXPECT_EQ(filter->gradientToPoint(), (cg::Point{70, 20}));
        // Mirroring turns the direction of an angular sweep around, which moving the two ends
        // cannot express, so the colours are reversed instead. For a linear gradient the mirrored
        // ends already do the whole job, and reversing as well would undo the flip in effect.
        EXPECT_EQ(filter->gradient() == reversed, type == qic::GradientType::angle);
        EXPECT_EQ(filter->patternTransform(), placement);
    }
}

// ---- canvas editing

class FillFilterEditingTest : public FillFilterTest {
protected:
    void SetUp() override {
        FillFilterTest::SetUp();
        // Snapping is off by default here so that drags land exactly where the pointer movement
        // puts them; the snapping test turns it back on.
        defaults->set(qik::SnappingController::snappingPrefKey, fnd::plist::Value(false));
        view.shownPage = page;
        // A 100 by 100 page shown at 200 by 200 gives a zoom of 2, on which the reach distances in
        // these tests are based.
        view.pageRect = {{0, 0}, {200, 200}};
    }
    // Builds an event from a page position by converting it to view coordinates, as the filter
    // converts back and would otherwise see a point off by the zoom. Window and view locations are
    // equal here. The event points at the fixture's view, so it must not outlive the test.
    qik::ImageKitEvent at(cg::Point pagePoint, qik::ToolEvent::Kind kind) {
        qik::ImageKitEvent e;
        e.event.kind = kind;
        e.event.locationInWindow = view.convertPointFromPage(pagePoint);
        e.event.locationInView = e.event.locationInWindow;
        e.view = &view;
        e.page = page;
        return e;
    }
    // An empty result means that nothing was grabbed. Otherwise the returned information belongs
    // to this press and has to be passed on to each `drag` and to the mouse-up that follow it.
    std::optional<qik::Filter::DraggingInfo> down(cg::Point p) {
        return filter->mouseDown(qik::ImageKitFilterEvent(at(p, qik::ToolEvent::Kind::mouseDown), snapping));
    }
    void drag(cg::Point p, const std::optional<qik::Filter::DraggingInfo>& info) {
        filter->mouseDragged(qik::ImageKitFilterEvent(at(p, qik::ToolEvent::Kind::mouseDragged), snapping), info);
    }
    qik::FilterCursor cursorAt(cg::Point p) {
        return filter->cursor(qik::ImageKitFilterEvent(at(p, qik::ToolEvent::Kind::mouseMoved), snapping));
    }

    // Must stay declared before `snapping`: members are initialised in declaration order, and the
    // controller is constructed from these defaults.
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    qik::SnappingController snapping{*defaults};
    TestView view;
};

TEST_F(FillFilterEditingTest, ColourHasNoHandleAndPatternDragsItsOriginFromAnywhere) {
    FillDrawing drawing;
    filter->drawOverlay(drawing);
    EXPECT_EQ(drawing.guides, 1) << "guides are drawn for every content";
    EXPECT_TRUE(drawing.handles.empty());
    EXPECT_FALSE(down({0, 0}));
    EXPECT_EQ(cursorAt({0, 0}), qik::FilterCursor::arrow);

    filter->setContentType(Content::pattern);
    // Far from the pattern's origin at (0, 0), yet the cursor already shows a move, because with a
    // pattern the whole canvas acts as the handle.
    EXPECT_EQ(cursorAt({90, 90}), qik::FilterCursor::move);
    const auto info = down({80, 70});
    ASSERT_TRUE(info);
    drag({83, 71}, info);
    // The offset follows the distance dragged, (83, 71) - (80, 70) = (3, 1), and does not jump to
    // the pointer.
    EXPECT_EQ(filter->patternTransform().offset(), (cg::Vector{3, 1}));
    // The recorder accumulates, so it is emptied to leave only the handle of the next pass, drawn
    // at the placement's new offset.
    drawing.handles.clear();
    filter->drawOverlay(drawing);
    EXPECT_EQ(drawing.handles, (std::vector<cg::Point>{{3, 1}}));
}

TEST_F(FillFilterEditingTest, GradientEndsAreGrabbedWithinReachTheStartFirst) {
    filter->setContentType(Content::gradient);
    filter->setGradientFromPoint({20, 20});
    // Both ends are put on the same spot, so a press nearby is within reach of either one and the
    // order of the checks decides.
    filter->setGradientToPoint({20, 20});
    auto info = down({21, 21});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clickedPointKeyPath, qik::FillFilter::gradientFromPointKeyPath);
    // 8 view points at zoom 2 are 4 page pixels.
    EXPECT_FALSE(down({20, 24.1})) << "just beyond reach";
    // The distance is 3.9, just inside the limit of 4.
    EXPECT_TRUE(down({20, 23.9}));
    // With two device pixels per point the reach grows from 4 to 8 page pixels, so a distance of
    // 7.9 is still a hit.
    view.backing = 2;
    EXPECT_TRUE(down({20, 27.9})) << "the reach doubles on a high-density screen";
    view.backing = 1;

    filter->setGradientToPoint({60, 20});
    // One pixel below the end point and 40 away from the start, so only the end is in reach and
    // the order of the checks no longer matters.
    info = down({60, 21});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clickedPointKeyPath, qik::FillFilter::gradientToPointKeyPath);
    // The movement is rounded to whole pixels, halves away from zero, and then added to the
    // position at the press: 0.5 becomes 1 and gives 61, -0.5 becomes -1 and gives 59, 0.49
    // becomes 0 and gives 60. Rounding the position itself would send 59.5 to 60. Since each step
    // starts again from 60, the distance is measured from the press and not from the previous
    // drag.
    const struct { double moved, expected; } steps[] = {{0.5, 61}, {-0.5, 59}, {0.49, 60}};
    for (const auto& s : steps) {
        drag({60 + s.moved, 21}, info);
        EXPECT_EQ(filter->gradientToPoint().x, s.expected) << s.moved;
    }
}

TEST_F(FillFilterEditingTest, AGradientEndSnapsToTheCentreLineAndMouseUpClearsTheGuide) {
    defaults->set(qik::SnappingController::snappingPrefKey, fnd::plist::Value(true));
    filter->setContentType(Content::gradient);
    filter->setGradientToPoint({30, 70});
    const auto info = down({30, 70});
    ASSERT_TRUE(info);
    // Discards the refreshes caused by the setup, so that the totals below count from the start of
    // the drag.
    tool->refreshes = 0;
    // Without snapping the end would land on 48. That is close enough to the page's vertical
    // centre line at x = 50 to be pulled onto it, while y = 70 is near no line and stays.
    drag({48.2, 70}, info);
    EXPECT_EQ(filter->gradientToPoint(), (cg::Point{50, 70}));
    // Despite its name, the horizontal guide holds an x coordinate: the position met along the
    // horizontal axis.
    EXPECT_EQ(filter->horizontalAlignmentGuide(), 50);
    EXPECT_EQ(tool->refreshes, 2) << "the handle moved and a guide was met";
    FillDrawing drawing;
    filter->drawOverlay(drawing);
    EXPECT_EQ(drawing.guides, 1);
    filter->mouseUp(qik::ImageKitFilterEvent(at({48.2, 70}, qik::ToolEvent::Kind::mouseUp), snapping), info);
    EXPECT_FALSE(filter->horizontalAlignmentGuide());
    EXPECT_EQ(tool->refreshes, 3) << "clearing the guide asks for a redraw";
}

// ---- layered-file fill blocks

qik::TaggedPSDBlocks fillFilterBlock(std::string_view key, const qio::PSDDescriptor& d) {
    qik::TaggedPSDBlocks blocks;
    blocks.emplace(qio::PSDFourCharCode(key), d.data());
    return blocks;
}

// Codes are exactly four characters long, so shorter names are padded with trailing spaces, as in
// "Clr " or "Nm  ". Dropping a space would make a different key.
qio::PSDUnifiedStringValue fillFilterCode(std::string_view text) {
    return qio::PSDUnifiedStringValue::fourCharCode(text);
}

// The smallest gradient block the tests use: colours and type only. Angle, scale, offset and
// alignment are absent, so the reader's defaults apply unless a test adds an entry.
qio::PSDDescriptor fillFilterGradientBlock(std::string_view type) {
    qio::PSDDescriptor d(fillFilterCode("null"));
    d.set(fillFilterCode("Grad"), qio::psdDescriptor(qic::ColorGradient()));
    d.set(fillFilterCode("Type"), qio::PSDEnumerated{fillFilterCode("GrdT"), fillFilterCode(type)});
    return d;
}

TEST_F(FillFilterTest, AColourBlockWinsOverAGradientBlock) {
    qio::PSDDescriptor colour(fillFilterCode("null"));
    colour.set(fillFilterCode("Clr "), qio::psdDescriptor(qic::PixelRGBA32{1, 0, 0, 1}));
    auto blocks = fillFilterBlock("SoCo", colour);
    // Both blocks are present and readable, so the outcome depends purely on which kind the reader
    // prefers. No context is passed, as neither kind refers to a pattern table.
    blocks.emplace(qio::PSDFourCharCode("GdFl"), fillFilterGradientBlock("Lnr ").data());
    filter->readTaggedPSDData(blocks, nullptr);
    EXPECT_EQ(filter->contentType(), Content::color);
    EXPECT_NEAR(filter->color().red(), 1, 1e-6);
}

// The placement waits for a page and is resolved on the main thread, never by a render (which
// runs on render threads), and attaching records no undo step.
TEST_F(FillFilterTest, ABareGradientBlockIsPlacedOverThePageOnceItHasOne) {
    // Wider than high, so a placement that used the wrong side would show. The linear gradient
    // runs along the middle from the left to the right edge; the radial one starts at the centre
    // (100, 50) and reaches the right edge, half the width away.
    page->setSize({200, 100});
    for (const auto& [type, from, to] : {std::tuple{"Lnr ", cg::Point{0, 50}, cg::Point{200, 50}},
                                         std::tuple{"Rdl ", cg::Point{100, 50}, cg::Point{200, 50}}}) {
        const auto alone = qik::FillFilter::make();
        alone->readTaggedPSDData(fillFilterBlock("GdFl", fillFilterGradientBlock(type)), nullptr);
        // With no page to measure against, the block's placement is kept as pending information
        // instead of being turned into points.
        ASSERT_TRUE(alone->readPSDInfo()) << type;
        EXPECT_EQ(alone->readPSDInfo()->reference, qik::FillFilter::ReadPSDInfo::Reference::layer);
        // Rendering while the placement is pending must neither resolve nor discard it, hence the
        // check before and after.
        EXPECT_EQ(alone->filteredImage(ci::Image::empty()).extent(), ci::Image::empty().extent());
        EXPECT_TRUE(alone->readPSDInfo()) << "no page, nothing to place over";
        settle();
        // Attaching the page is what resolves the pending placement into end points. The pending
        // information is dropped in the process, so attaching again cannot overwrite points edited
        // since.
        alone->setPage(page);
        EXPECT_FALSE(alone->readPSDInfo()) << type << ": applied once";
        EXPECT_FALSE(undoable()) << type << ": attaching is no edit";
        for (const auto& [got, expected] :
             {std::pair{alone->gradientFromPoint(), from}, std::pair{alone->gradientToPoint(), to}}) {
            EXPECT_NEAR(got.x, expected.x, 1e-9) << type;
            EXPECT_NEAR(got.y, expected.y, 1e-9) << type;
        }
        // Read by an attached filter, the placement is made at once.
        filter->readTaggedPSDData(fillFilterBlock("GdFl", fillFilterGradientBlock(type)), nullptr);
        EXPECT_FALSE(filter->readPSDInfo()) << type;
        EXPECT_NEAR(filter->gradientToPoint().x, to.x, 1e-9) << type;
    }
}

TEST_F(FillFilterTest, AngleAndOffsetOfAGradientBlockTurnAndShiftTheEnds) {
    qio::PSDDescriptor d = fillFilterGradientBlock("Lnr ");
    // Angles run counterclockwise. At 90 degrees the gradient points up, and since y grows
    // downward its end has a y below the centre's 50 while x stays on the centre line.
    d.set(fillFilterCode("Angl"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::angle, 90});
    filter->readTaggedPSDData(fillFilterBlock("GdFl", d), nullptr);
    EXPECT_LT(filter->gradientToPoint().y, 50) << "the end lies above the centre";
    EXPECT_NEAR(filter->gradientToPoint().x, 50, 1e-9);

    qio::PSDDescriptor shifted = fillFilterGradientBlock("Lnr ");
    auto offset = std::make_shared<qio::PSDDescriptor>(fillFilterCode("Pnt "));
    // Offsets are percentages of the reference rectangle, here the page: 10 percent of a width of
    // 100 is 10 pixels, moving the ends from 0 and 100 to 10 and 110. No angle is given, so the
    // earlier 90 degrees must not linger from the first block.
    offset->set(fillFilterCode("Hrzn"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::percent, 10});
    shifted.set(fillFilterCode("Ofst"), offset);
    filter->readTaggedPSDData(fillFilterBlock("GdFl", shifted), nullptr);
    EXPECT_NEAR(filter->gradientFromPoint().x, 10, 1e-9);
    EXPECT_NEAR(filter->gradientToPoint().x, 110, 1e-9);
}

// A layer-aligned gradient ("Algn" on, or absent) spans what the layer covers; one aligned to
// the page, or read without a usable rectangle, spans the page.
TEST_F(FillFilterTest, ALayerAlignedGradientBlockIsLaidOutAcrossTheLayersBounds) {
    page->setSize({300, 100});
    // Covers x from 200 to 300 with its centre at (250, 50). Layer and page share the middle line
    // y = 50, so the cases are told apart by x: a linear gradient starts at 200 for the layer and
    // at 0 for the page.
    const cg::Rect layer{200, 20, 100, 60};
    const struct {
        const char* what;
        const char* type;
        std::optional<bool> align;
        // Relative to the layer when aligned to it: 10 percent of its width of 100 shifts the ends
        // by 10, where the page's width of 300 would have given 30.
        double shift; // "Ofst" "Hrzn", percent
        cg::Rect bounds;
        cg::Point from, to;
    } cases[] = {
        {"no flag, linear", "Lnr ", std::nullopt, 0, layer, {200, 50}, {300, 50}},
        {"aligned, radial", "Rdl ", true, 0, layer, {250, 50}, {300, 50}},
        {"aligned, shifted by a tenth of the layer", "Lnr ", true, 10, layer, {210, 50}, {310, 50}},
        {"aligned to the page", "Lnr ", false, 0, layer, {0, 50}, {300, 50}},
        {"no bounds", "Lnr ", true, 0, cg::Rect::null(), {0, 50}, {300, 50}},
        {"infinite bounds", "Lnr ", true, 0, cg::Rect::infinite(), {0, 50}, {300, 50}},
        {"empty bounds", "Lnr ", true, 0, {200, 20, 0, 60}, {0, 50}, {300, 50}},
    };
    for (const auto& c : cases) {
        qio::PSDDescriptor d = fillFilterGradientBlock(c.type);
        // The flag is written only when the case has one, which keeps "absent" distinct from an
        // explicit true or false.
        if (c.align) {
            d.set(fillFilterCode("Algn"), *c.align);
        }
        if (c.shift != 0) {
            auto offset = std::make_shared<qio::PSDDescriptor>(fillFilterCode("Pnt "));
            offset->set(fillFilterCode("Hrzn"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::percent, c.shift});
            d.set(fillFilterCode("Ofst"), offset);
        }
        const auto read = qik::FillFilter::make();
        // Attached before reading, so the placement is resolved within the read call and the
        // points can be checked directly afterwards.
        read->setPage(page);
        read->readTaggedPSDData(fillFilterBlock("GdFl", d), nullptr, c.bounds);
        EXPECT_NEAR(read->gradientFromPoint().x, c.from.x, 1e-9) << c.what;
        EXPECT_NEAR(read->gradientFromPoint().y, c.from.y, 1e-9) << c.what;
        EXPECT_NEAR(read->gradientToPoint().x, c.to.x, 1e-9) << c.what;
        EXPECT_NEAR(read->gradientToPoint().y, c.to.y, 1e-9) << c.what;
    }
}

TEST_F(FillFilterTest, APlacementThatIsNoNumberMakesTheBlockCorrupt) {
    // Scale and angle both feed the computation of the end points, and arithmetic on a NaN yields
    // NaN again, so each must be rejected while reading.
    for (const char* key : {"Scl ", "Angl"}) {
        qio::PSDDescriptor d = fillFilterGradientBlock("Lnr ");
        d.set(fillFilterCode(key), qio::PSDUnitFloat{std::string_view(key) == "Angl" ? qio::PSDUnitFloat::Unit::angle
                                                                                     : qio::PSDUnitFloat::Unit::percent,
                                                     std::nan("")});
        try {
            filter->readTaggedPSDData(fillFilterBlock("GdFl", d), nullptr);
            ADD_FAILURE() << key << " read";
        } catch (const qio::PSDError& e) {
            EXPECT_EQ(e.code(), qio::PSDErrorCode::readCorruptFile) << key;
        }
    }
}

TEST_F(FillFilterTest, AShapeburstGradientBlockIsRefused) {
    qio::PSDDescriptor d = fillFilterGradientBlock("Lnr ");
    // Replaces the type set by the helper. The name is longer than four characters, so it is
    // stored as a string and not as a code. The error is also a different one: the block is well
    // formed, but its kind of gradient is not supported.
    d.set(fillFilterCode("Type"),
          qio::PSDEnumerated{fillFilterCode("GrdT"), qio::PSDUnifiedStringValue::string("shapeburst")});
    try {
        filter->readTaggedPSDData(fillFilterBlock("GdFl", d), nullptr);
        ADD_FAILURE() << "read";
    } catch (const qio::PSDError& e) {
        EXPECT_EQ(e.code(), qio::PSDErrorCode::readUnsupportedContentType);
    }
}

TEST_F(FillFilterTest, APatternBlocksPhaseReferencePointAndAngleArePlaced) {
    const auto pattern = fillTestPattern("pat");
    auto context = std::make_shared<qik::PageContainerCodingContext>();
    // The descriptor names the pattern by identifier only; this table is where the reader finds
    // the actual tile.
    context->patterns.emplace("pat", pattern);
    const auto block = [](double angle) {
        qio::PSDDescriptor d(fillFilterCode("null"));
        auto p = std::make_shared<qio::PSDDescriptor>(fillFilterCode("Ptrn"));
        p->set(fillFilterCode("Nm  "), std::string("Red"));
        p->set(fillFilterCode("Idnt"), std::string("pat"));
        d.set(fillFilterCode("Ptrn"), p);
        auto phase = std::make_shared<qio::PSDDescriptor>(fillFilterCode("Pnt "));
        // Phase and reference point are each cut toward zero before they are added: (3.7, -2.2)
        // gives (3, -2) and (0.9, 1.5) gives (0, 1), in sum (3, -1). Adding first would give (4.6,
        // -0.7) and thus (4, 0).
        phase->set(fillFilterCode("Hrzn"), 3.7);
        phase->set(fillFilterCode("Vrtc"), -2.2);
        d.set(qio::PSDUnifiedStringValue::string("phase"), phase);
        d.set(fillFilterCode("Angl"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::angle, angle});
        return d;
    };
    auto blocks = fillFilterBlock("PtFl", block(30));
    std::vector<std::uint8_t> point;
    // Horizontal first, then vertical, as two 8-byte doubles.
    for (const double v : {0.9, 1.5}) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        // Emits the most significant byte first, the big-endian order of the file format,
        // independent of the machine's own byte order.
        for (int i = 7; i >= 0; --i) {
            point.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    blocks.emplace(qio::PSDFourCharCode("fxrp"), point);
    filter->readTaggedPSDData(blocks, context.get());
    EXPECT_EQ(filter->pattern(), pattern);
    EXPECT_EQ(filter->patternTransform().offset(), (cg::Vector{3, -1})) << "(+3, −2), then (+0, +1)";
    // The direction of rotation is opposite in the two models, so 30 becomes -30, brought into the
    // range of a full turn as 330.
    EXPECT_DOUBLE_EQ(filter->patternTransform().rotationAngle(), 330);
    // A tiny negative angle must end up as exactly 0, neither as a small remainder nor as a value
    // close to 360.
    filter->readTaggedPSDData(fillFilterBlock("PtFl", block(-0.04)), context.get());
    EXPECT_DOUBLE_EQ(filter->patternTransform().rotationAngle(), 0);
}

// The scale written is the one read back: a linear gradient spans twice the distance it is
// scaled by.
TEST_F(FillFilterTest, WrittenGradientsHaveTheAngleScaleAndOffsetTheReaderPlacesBack) {
    // Sets up the shared filter, writes its blocks and parses the gradient descriptor back, so the
    // checks below see the values as stored in the file.
    const auto written = [&](qic::GradientType type, cg::Point from, cg::Point to) {
        filter->setContentType(Content::gradient);
        filter->setGradientType(type);
        filter->setGradientFromPoint(from);
        filter->setGradientToPoint(to);
        const auto blocks = filter->taggedPSDData();
        qio::PSDDescriptor d;
        qio::PSDScanner scanner(blocks.at(qio::PSDFourCharCode("GdFl")));
        d.read(scanner, false);
        return d;
    };
    // The ends span the full page width through its centre, which is the unscaled layout, hence
    // 100 percent.
    auto d = written(qic::GradientType::linear, {0, 50}, {100, 50});
    EXPECT_NEAR(d.get<qio::PSDUnitFloat>(fillFilterCode("Scl "))->value, 100, 1e-9);
    // A radial gradient runs from its centre outward, and unscaled it covers half the width, 50. A
    // length of 100 is therefore 200 percent. Its start is the centre, which lies at x = 0 instead
    // of 50, so the horizontal offset is -50 percent.
    d = written(qic::GradientType::radial, {0, 50}, {100, 50});
    EXPECT_NEAR(d.get<qio::PSDUnitFloat>(fillFilterCode("Scl "))->value, 200, 1e-9);
    const auto& offset = *d.get<std::shared_ptr<qio::PSDDescriptor>>(fillFilterCode("Ofst"));
    EXPECT_NEAR(offset->get<qio::PSDUnitFloat>(fillFilterCode("Hrzn"))->value, -50, 1e-9);
    EXPECT_NEAR(offset->get<qio::PSDUnitFloat>(fillFilterCode("Vrtc"))->value, 0, 1e-9);
    // Straight up the page, since y falls from 40 to 30, which is written as 90 degrees.
    d = written(qic::GradientType::linear, {40, 40}, {40, 30});
    EXPECT_NEAR(d.get<qio::PSDUnitFloat>(fillFilterCode("Angl"))->value, 90, 1e-9);

    // The square page would hide a mix-up of width and height; the 300 by 100 one brings it to
    // light.
    for (const qic::IntegralSize size : {qic::IntegralSize{100, 100}, qic::IntegralSize{300, 100}}) {
        page->setSize(size);
        for (const auto type : {qic::GradientType::linear, qic::GradientType::radial, qic::GradientType::angle,
                                qic::GradientType::reflected, qic::GradientType::diamond}) {
            // A slanted, off-centre line makes angle, scale and offset all take part in the round
            // trip. The tolerance is wider than elsewhere because the points pass through an angle
            // and percentages and back.
            const cg::Point from{20, 30}, to{70, 45};
            written(type, from, to);
            const auto blocks = filter->taggedPSDData();
            // A fresh filter, so matching end points can only come from the blocks. The page must
            // be the same size as when writing, because scale and offset are stored relative to
            // it.
            const auto back = qik::FillFilter::make();
            back->setPage(page);
            back->readTaggedPSDData(blocks, nullptr);
            EXPECT_NEAR(back->gradientFromPoint().x, from.x, 1e-6) << size.width << " " << qic::rawValue(type);
            EXPECT_NEAR(back->gradientFromPoint().y, from.y, 1e-6) << size.width << " " << qic::rawValue(type);
            EXPECT_NEAR(back->gradientToPoint().x, to.x, 1e-6) << size.width << " " << qic::rawValue(type);
            EXPECT_NEAR(back->gradientToPoint().y, to.y, 1e-6) << size.width << " " << qic::rawValue(type);
        }
    }
}

TEST_F(FillFilterTest, WritingAGradientWithoutAPageFails) {
    const auto alone = qik::FillFilter::make();
    alone->setContentType(Content::gradient);
    // Scale and offset are written as percentages of a page, so without one there is nothing to
    // express them in, and the writer throws instead of storing a guess.
    try {
        (void)alone->taggedPSDData();
        ADD_FAILURE() << "written";
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.code(), fnd::CocoaError::Code::fileWriteUnknown);
    }
}

} // namespace
} // namespace qiktest
