// The crop tool against the tool tests' small host and a document that forwards the page's
// changes as the window does: the sizing rule, handle and move drags, snapping, the commands
// and their availability, page events, activation, cursors and the overlay.
#include "QuorvinImageKit/Tools/CropTool.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ForwardingDocument.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace qiktest {
namespace {

using qik::CropConstraint;
using qik::CropSizing;
using qik::CropTool;
using Part = qik::FourPointsRect::Part;

// std::to_string prints six decimals, so a rectangle off by a fraction of a pixel still shows its
// difference in a failure message.
std::string describe(const cg::Rect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + ")";
}

// Counts the refreshes a tool sends to its panels. They arrive through the main queue, so a test
// drains the queue before it reads the count, and sets the count to zero after draining whatever
// an earlier step left behind.
class CountingPanel final : public qik::ToolPanel {
public:
    int updates = 0;
    void updateControlsFromTool() override { ++updates; }
};

// Gives the same point as view and window location, so the view is treated as if it filled the
// window from its origin.
qik::ToolEvent pointerEvent(qik::ToolEvent::Kind kind, cg::Point inView, std::uint32_t modifiers = 0) {
    qik::ToolEvent event;
    event.kind = kind;
    event.locationInView = inView;
    event.locationInWindow = inView;
    event.modifiers = modifiers;
    return event;
}

TEST(CropConstraints, RawValuesAreTheTagsZeroToNine) {
    // Checks the mapping in both directions: tag to constraint and back to the same number. The
    // assertion stops the test on a missing constraint, since the next line dereferences it.
    for (int tag = 0; tag <= 9; ++tag) {
        const auto constraint = qik::cropConstraint(tag);
        ASSERT_TRUE(constraint) << tag;
        EXPECT_EQ(qik::rawValue(*constraint), tag);
    }
    // The nearest numbers on both sides of the range give no constraint, rather than being clamped
    // to tag 0 or 9.
    EXPECT_EQ(qik::cropConstraint(-1), std::nullopt);
    EXPECT_EQ(qik::cropConstraint(10), std::nullopt);
}

TEST(CropConstraints, SizingTable) {
    // The page and the custom size come last and have defaults, so a row names them just when its
    // constraint reads them. The members are filled by position, which is why the customRatio and
    // fixedSize rows repeat the default page to reach the custom size.
    struct Case {
        CropConstraint constraint;
        CropSizing sizing;
        cg::Size proposal;
        cg::Size expected;
        qic::IntegralSize page = {1000, 800};
        cg::Size custom = {1, 1};
    };
    const auto expand = CropSizing::expand;
    const auto fit = CropSizing::fitInside;
    // Expand grows the short side and fitInside shrinks the long one. The side derived from the
    // ratio is rounded: 100 x 100 fitted to 3:2 gives 100 * 2 / 3 = 66.67, so 67, and 400 x 400
    // expanded to a 1024 x 768 page gives 400 * 1024 / 768 = 533.3, so 533. A free size is clamped
    // to 1 … 32767 but not rounded, so 120.5 stays. The fixed size ignores the proposal and
    // returns the custom size.
    const Case cases[] = {
        {CropConstraint::free, expand, {0.4, 50000}, {1, 32767}},
        {CropConstraint::free, fit, {-3, 120.5}, {1, 120.5}},
        {CropConstraint::square, expand, {300, 200}, {300, 300}},
        {CropConstraint::square, fit, {300, 200}, {200, 200}},
        {CropConstraint::square, expand, {80, 80}, {80, 80}},
        {CropConstraint::square, fit, {80, 80}, {80, 80}},
        {CropConstraint::ratio3x2, expand, {100, 100}, {150, 100}},
        {CropConstraint::ratio3x2, fit, {100, 100}, {100, 67}},
        {CropConstraint::ratio10x7, fit, {1000, 1000}, {1000, 700}},
        {CropConstraint::ratio7x5, expand, {100, 100}, {140, 100}},
        {CropConstraint::ratio4x3, fit, {400, 400}, {400, 300}},
        {CropConstraint::ratio5x4, expand, {100, 100}, {125, 100}},
        {CropConstraint::pageRatio, expand, {400, 400}, {533, 400}, {1024, 768}},
        {CropConstraint::customRatio, fit, {1600, 1600}, {1600, 900}, {1000, 800}, {16, 9}},
        {CropConstraint::fixedSize, expand, {5, 99999}, {800, 600}, {1000, 800}, {800, 600}},
        {CropConstraint::fixedSize, fit, {2000, 1}, {800, 600}, {1000, 800}, {800, 600}},
        // The last clamp wins over the ratio.
        {CropConstraint::ratio3x2, expand, {32767, 32767}, {32767, 32767}},
        // Halves round away from zero; the other side keeps the unrounded proposal.
        {CropConstraint::square, fit, {2.5, 7}, {2.5, 3}},
    };
    for (const Case& c : cases) {
        // The third member of the settings is the largest size allowed. It is what turns 50000
        // into 32767 in the first row, and what cuts the expanded width of 49150.5 in the last 3:2
        // row.
        const cg::Size got =
            qik::constrainedSize(c.proposal, c.sizing, {c.constraint, c.page, {32767, 32767}, c.custom});
        EXPECT_EQ(got, c.expected) << "constraint " << qik::rawValue(c.constraint) << " proposal " << c.proposal.width
                                   << " x " << c.proposal.height << " gave " << got.width << " x " << got.height;
    }
}

// Wires one tool to a 1000 x 800 page, a host controller, a document and a counting panel. The
// tool is not activated here; tests that depend on activation call didActivate themselves. Page
// changes reach the tool through the document, which is why it is given both the group and the
// controller.
class CropToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The snapping controller is shared by the whole process. Its state is saved here and put
        // back in TearDown, and snapping is off by default so that drags land exactly where the
        // tests' numbers say.
        m_wasSnapping = qik::sharedSnappingController().isSnapping();
        qik::sharedSnappingController().setSnapping(false);
        page->setSize({1000, 800});
        container->setDocument(document);
        container->addPage(page);
        controller->page = page;
        controller->view.shownPage = page;
        // The page rectangle in the view has the page's own size, so one page pixel is one view
        // point and distances to handles and guides are the same in both. The overlay test
        // replaces this with a smaller rectangle.
        controller->view.pageRect = {{0, 0}, {1000, 800}};
        tool = qik::Tool::make<CropTool>(controller);
        group.appendTool(tool);
        document->group = &group;
        document->controller = controller.get();
        tool->addToolViewController(panel);
        // Delivers what the setup itself queued and then forgets it, so that the counts in a test
        // start from zero.
        drainMainQueue();
        panel.updates = 0;
    }
    void TearDown() override {
        // The panel leaves the tool first, then the queue is emptied while the fixture's objects
        // still exist. Work queued by this test is therefore not left to run during the next one.
        tool->removeToolViewController(panel);
        drainMainQueue();
        qik::sharedSnappingController().setSnapping(m_wasSnapping);
    }

    // A press on the part (the middle of the rectangle for inside, a point left of and above
    // it for outside), a drag by the page vector and a release.
    void drag(Part part, cg::Vector byInPage, std::uint32_t modifiers = 0) {
        const auto& view = controller->view;
        // Needs a selected page, because the optional is dereferenced unchecked. Without a stored
        // rectangle the tool answers with the whole page, so a drag can be the first thing a test
        // does.
        const cg::Rect e = *tool->cropRectangle();
        const qik::FourPointsRect quad(e);
        const cg::Point start = part == Part::inside    ? quad.middle()
                                : part == Part::outside ? cg::Point{e.minX() - 50, e.minY() - 50}
                                                        : quad.location(part);
        // Both ends are converted from page to view separately, so the vector is in page pixels
        // whatever the view's scale or y direction.
        const cg::Point from = view.convertPointFromPage(start);
        const cg::Point to = view.convertPointFromPage({start.x + byInPage.dx, start.y + byInPage.dy});
        tool->mouseDown(controller->view, pointerEvent(qik::ToolEvent::Kind::mouseDown, from, modifiers), 1);
        // The whole distance is covered in a single drag step, so one drag causes one step's worth
        // of refreshes. Tests that count updates rely on this.
        tool->mouseDragged(controller->view, pointerEvent(qik::ToolEvent::Kind::mouseDragged, to, modifiers), 1);
        tool->mouseUp(controller->view, pointerEvent(qik::ToolEvent::Kind::mouseUp, to, modifiers), 0);
    }

    std::shared_ptr<ForwardingDocument> document = std::make_shared<ForwardingDocument>();
    std::shared_ptr<qik::PageContainer> container = qik::PageContainer::make();
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    // Declared after the controller because its initializer uses it; members are constructed in
    // the order of declaration.
    SingleToolGroup group{controller};
    // Null until SetUp, since the tool is made once the controller has its page.
    std::shared_ptr<CropTool> tool;
    CountingPanel panel;

private:
    // The shared snapping state found before the test, for TearDown.
    bool m_wasSnapping = false;
};

TEST_F(CropToolTest, StartsFreeWithItsNameAndNoPreviewExtent) {
    EXPECT_EQ(tool->name(), "CropTool");
    EXPECT_EQ(tool->localizedName(), "Crop");
    EXPECT_EQ(tool->toolTip(), "Crop");
    EXPECT_EQ(tool->constraint(), CropConstraint::free);
    EXPECT_EQ(tool->width(), 1);
    EXPECT_EQ(tool->height(), 1);
    EXPECT_FALSE(tool->isErasingOutOfPageContent());
    EXPECT_FALSE(tool->cropAllPages());
    EXPECT_TRUE(tool->drawsToolOverlay());
    EXPECT_TRUE(tool->wantsContiniuousCursorUpdates());
    // The page stores no rectangle yet, while cropRectangle falls back to the whole page. The
    // tests further down depend on that difference between no rectangle and one that equals the
    // page.
    EXPECT_EQ(page->previewExtent(), std::nullopt);
    EXPECT_EQ(tool->cropRectangle(), cg::Rect(0, 0, 1000, 800));
}

TEST_F(CropToolTest, TheSizingRuleReadsThePageAndTheCustomSize) {
    // Without a page the proposal comes back as it is, unclamped.
    controller->page = nullptr;
    // With a page, the free constraint would raise both sides to 1.
    EXPECT_EQ(tool->constrainedSize({0.4, -5}, CropSizing::expand), cg::Size(0.4, -5));
    controller->page = page;
    // The page is resized before the constraint is set, because a change of page size puts the
    // constraint back to free.
    page->setSize({1024, 768});
    tool->setConstraint(CropConstraint::pageRatio);
    EXPECT_EQ(tool->constrainedSize({400, 400}, CropSizing::expand), cg::Size(533, 400));
    tool->setWidth(16);
    tool->setHeight(9);
    tool->setConstraint(CropConstraint::customRatio);
    // 1600 wide at 16:9 is 1600 * 9 / 16 = 900 high. The square proposal is too high for the
    // ratio, so the height is the side that gives way.
    EXPECT_EQ(tool->constrainedSize({1600, 1600}, CropSizing::fitInside), cg::Size(1600, 900));
}

TEST_F(CropToolTest, ANewConstraintFitsTheRectangleAndRefreshesThePanels) {
    tool->setPagePreviewExtent({0, 0, 1000, 800});
    drainMainQueue();
    panel.updates = 0;
    // The constraint is already free, and setting the same one again must not reach the panels.
    tool->setConstraint(CropConstraint::free);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 0);

    // The constraint's refresh, and the one of the rectangle's change.
    tool->setConstraint(CropConstraint::square);
    // The rectangle is fitted inside its old size and keeps its origin: the shorter side of 1000 x
    // 800 decides, giving 800 x 800.
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 0, 800, 800));
    drainMainQueue();
    EXPECT_EQ(panel.updates, 2);

    // The fixed size keeps the origin corner.
    tool->setPagePreviewExtent({100, 50, 500, 500});
    // Width and height are set before the constraint, because on their own they do not change the
    // rectangle; it is the switch to the fixed size that applies them.
    tool->setWidth(300);
    tool->setHeight(200);
    tool->setConstraint(CropConstraint::fixedSize);
    EXPECT_EQ(page->previewExtent(), cg::Rect(100, 50, 300, 200));

    // Without a page: no rectangle, but the panels hear of it.
    drainMainQueue();
    panel.updates = 0;
    controller->page = nullptr;
    // The constraint is stored even though there is no rectangle to fit, and the single refresh is
    // the constraint's own.
    tool->setConstraint(CropConstraint::ratio3x2);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 1);
    EXPECT_EQ(tool->constraint(), CropConstraint::ratio3x2);
}

TEST_F(CropToolTest, WidthAndHeightAreHeldWithinTheirBoundsAndLeaveTheRectangle) {
    tool->setPagePreviewExtent({10, 10, 500, 400});
    // Width and height are still at their starting value of 1, so the fixed size shrinks the
    // rectangle to 1 x 1 at its origin. The later checks show that new widths and heights leave it
    // so.
    tool->setConstraint(CropConstraint::fixedSize);
    tool->setWidth(0);
    tool->setHeight(100000);
    EXPECT_EQ(tool->width(), 1);
    EXPECT_EQ(tool->height(), 32767);
    tool->setWidth(-7);
    EXPECT_EQ(tool->width(), 1);
    EXPECT_EQ(page->previewExtent(), cg::Rect(10, 10, 1, 1));
    // Fractions within the bounds are kept; the value is clamped, not rounded.
    tool->setWidth(250.5);
    EXPECT_EQ(tool->width(), 250.5);
    EXPECT_EQ(page->previewExtent(), cg::Rect(10, 10, 1, 1));
}

TEST_F(CropToolTest, TheOptionsRefreshThePanelsEvenWhenUnchanged) {
    // Erasing is already off, and the third call repeats the second. Three calls still give three
    // refreshes, so they are neither skipped nor merged in the queue.
    tool->setErasingOutOfPageContent(false);
    tool->setCropAllPages(true);
    tool->setCropAllPages(true);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 3);
    EXPECT_TRUE(tool->cropAllPages());
}

TEST_F(CropToolTest, StoredRectanglesAreWholePixelsAndAnUnchangedOnePostsNothing) {
    tool->setPagePreviewExtent({10.2, 20.7, 100.1, 50});
    // Rounding goes outward: the right edge 10.2 + 100.1 = 110.3 becomes 111 and the bottom 20.7 +
    // 50 = 70.7 becomes 71. From the origin (10, 20) that makes 101 x 51.
    EXPECT_EQ(page->previewExtent(), cg::Rect(10, 20, 101, 51));
    const int changes = document->previewExtentChanges;
    tool->setPagePreviewExtent({10, 20, 101, 51});
    EXPECT_EQ(document->previewExtentChanges, changes);
    // The uncommitted rectangle is counted apart from the page's real extent, which stays
    // untouched until the crop is applied.
    EXPECT_EQ(document->extentChanges, 0);
}

TEST_F(CropToolTest, ResetAndConfirmAvailability) {
    auto second = qik::Page::make();
    struct Case {
        const char* label;
        std::optional<cg::Rect> extent;
        bool erasing;
        bool allPages;
        bool twoPages;
        bool canReset;
        bool canApply;
    };
    // Reset is possible whenever the stored rectangle is not exactly the whole page, and having
    // none counts as different. A whole-page crop can be applied if it would still do something:
    // erase content beyond the page, or reach a second page. Without a rectangle, erasing makes it
    // possible.
    const Case cases[] = {
        {"no rectangle", std::nullopt, false, false, false, true, false},
        {"no rectangle, erasing", std::nullopt, true, false, false, true, true},
        {"whole page", cg::Rect{0, 0, 1000, 800}, false, false, false, false, false},
        {"whole page, erasing", cg::Rect{0, 0, 1000, 800}, true, false, false, false, true},
        {"whole page, all of one page", cg::Rect{0, 0, 1000, 800}, false, true, false, false, false},
        {"whole page, all of two pages", cg::Rect{0, 0, 1000, 800}, false, true, true, false, true},
        {"whole page, two pages, one", cg::Rect{0, 0, 1000, 800}, false, false, true, false, false},
        {"smaller", cg::Rect{10, 10, 100, 100}, false, false, false, true, true},
        {"beyond the page", cg::Rect{-10, 0, 1010, 800}, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        // Set on the page directly, because a row may need no rectangle at all.
        page->setPreviewExtent(c.extent);
        tool->setErasingOutOfPageContent(c.erasing);
        tool->setCropAllPages(c.allPages);
        // The rows share one container, so the second page is added or removed just when the count
        // differs from what the row needs. Without the check on the count, consecutive rows would
        // add or remove it twice.
        if (c.twoPages && container->count() == 1) {
            container->addPage(second);
        } else if (!c.twoPages && container->count() == 2) {
            container->removePage(second);
        }
        EXPECT_EQ(tool->canResetCrop(), c.canReset) << c.label;
        EXPECT_EQ(tool->canApplyCrop(), c.canApply) << c.label;
    }
    controller->page = nullptr;
    EXPECT_FALSE(tool->canResetCrop());
    EXPECT_FALSE(tool->canApplyCrop());
}

TEST_F(CropToolTest, ApplyingCropsThePageAndStartsOverFree) {
    tool->setConstraint(CropConstraint::square);
    tool->setPagePreviewExtent({10, 10, 100, 100});
    tool->applyCrop();
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
    EXPECT_EQ(tool->constraint(), CropConstraint::free);
    // The rectangle starts again at the origin of the cropped page; its old position (10, 10)
    // belonged to the page before the crop.
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 0, 100, 100));
    EXPECT_EQ(page->undoManager()->undoActionName(), "Crop");
}

TEST_F(CropToolTest, ApplyingToAllPagesCropsEachToTheSameRectangle) {
    auto second = qik::Page::make();
    // Smaller than the selected page but still large enough for the rectangle, which ends at x 250
    // and y 170. Both pages can therefore end at the same 200 x 150.
    second->setSize({300, 300});
    container->addPage(second);
    tool->setCropAllPages(true);
    tool->setPagePreviewExtent({50, 20, 200, 150});
    tool->applyCrop();
    for (const auto& each : {page, second}) {
        EXPECT_EQ(each->size(), (qic::IntegralSize{200, 150}));
        EXPECT_EQ(each->undoManager()->undoActionName(), "Crop");
    }
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 0, 200, 150));
}

TEST_F(CropToolTest, ErasingCropsToTheWholePageWithoutARectangle) {
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {-100, 0, 300, 100});
    // Makes sure that the content really starts 100 pixels left of the page; otherwise the last
    // check would prove nothing.
    ASSERT_EQ(layer->contentExtent(), cg::Rect(-100, 0, 300, 100));
    tool->setErasingOutOfPageContent(true);
    ASSERT_EQ(page->previewExtent(), std::nullopt);
    tool->applyCrop();
    EXPECT_EQ(page->size(), (qic::IntegralSize{1000, 800}));
    // The page keeps its size, but the 100 columns left of x 0 are gone: 300 wide becomes 200,
    // starting at 0.
    EXPECT_EQ(layer->contentExtent(), cg::Rect(0, 0, 200, 100));
}

TEST_F(CropToolTest, ApplyingWithoutAPageIsAnInternalInconsistency) {
    controller->page = nullptr;
    try {
        tool->applyCrop();
        // Reached when nothing was thrown. An exception of another type is not caught here and
        // fails the test by itself.
        ADD_FAILURE() << "applied without a page";
    } catch (const qik::ImageKitError& error) {
        EXPECT_EQ(error.code(), 702);
    }
}

TEST_F(CropToolTest, DeactivatingDropsTheRectangleAndReactivatingKeepsResetAvailable) {
    tool->didActivate();
    tool->setPagePreviewExtent({10, 10, 100, 100});
    drainMainQueue();
    // Read after the queue is drained, so that the refresh caused by setting the rectangle does
    // not count as one of deactivation's.
    const int overlays = controller->overlayUpdates;
    const int displays = controller->overlayDisplays;
    tool->willDeactivate();
    EXPECT_FALSE(tool->isActive());
    EXPECT_EQ(page->previewExtent(), std::nullopt);
    EXPECT_EQ(controller->overlayUpdates, overlays + 1);
    EXPECT_EQ(controller->overlayDisplays, displays + 1);

    tool->didActivate();
    // Reactivating does not bring the old rectangle back. The whole page shown here is the
    // fallback, with nothing stored, so reset stays available and applying has to wait for
    // erasing.
    EXPECT_EQ(tool->cropRectangle(), cg::Rect(0, 0, 1000, 800));
    EXPECT_TRUE(tool->canResetCrop());
    EXPECT_FALSE(tool->canApplyCrop());
    tool->setErasingOutOfPageContent(true);
    EXPECT_TRUE(tool->canApplyCrop());
    EXPECT_NO_THROW(tool->applyCrop());
}

TEST_F(CropToolTest, HandleAndMoveDragsWithoutSnapping) {
    struct Case {
        const char* label;
        CropConstraint constraint;
        Part part;
        cg::Vector by;
        std::uint32_t modifiers;
        cg::Rect expected;
    };
    const auto option = qik::ToolEvent::option;
    // Stored edges are whole pixels: a width of 899.6 becomes 900. A corner pulled across the
    // opposite edge stops at a width of 1 with that edge fixed, hence x 999. Under a ratio a side
    // handle fits inside, 900 x 800 to 800 x 800, while a corner expands. A move rounds the origin
    // and keeps the size: 700.4 gives x 700 and the width stays 1000, not 1001.
    const Case cases[] = {
        {"right edge in by 100.4", CropConstraint::free, Part::rightMiddle, {-100.4, 0}, 0, {0, 0, 900, 800}},
        {"left edge in by 50", CropConstraint::free, Part::leftMiddle, {50, 0}, 0, {50, 0, 950, 800}},
        {"left edge with Option", CropConstraint::free, Part::leftMiddle, {50, 0}, option, {25, 0, 950, 800}},
        {"right edge with Option", CropConstraint::free, Part::rightMiddle, {-100, 0}, option, {0, 0, 900, 800}},
        {"corner of the minimum y", CropConstraint::free, Part::bottomRightCorner, {10, 10}, 0, {0, 10, 1010, 790}},
        {"bottom edge out past the page", CropConstraint::free, Part::bottomMiddle, {0, -30}, 0, {0, -30, 1000, 830}},
        {"corner across the opposite edge", CropConstraint::free, Part::topLeftCorner, {1500, 0}, 0, {999, 0, 1, 800}},
        {"side handle under a ratio", CropConstraint::square, Part::rightMiddle, {-100, 0}, 0, {0, 0, 800, 800}},
        // Fitted to (1000, 667) first, then grown to the ratio.
        {"corner under a ratio grows", CropConstraint::ratio3x2, Part::topRightCorner, {50, 0}, 0, {0, 0, 1050, 700}},
        {"move off the page", CropConstraint::free, Part::inside, {700.4, -900}, 0, {700, -900, 1000, 800}},
        {"outside", CropConstraint::free, Part::outside, {300, 300}, 0, {0, 0, 1000, 800}},
    };
    for (const Case& c : cases) {
        // The reset comes before the constraint, because a new constraint is fitted to the
        // rectangle it finds. In this order each row starts from the whole page and not from the
        // previous row's result.
        tool->resetCrop();
        tool->setConstraint(c.constraint);
        drag(c.part, c.by, c.modifiers);
        EXPECT_EQ(page->previewExtent(), c.expected)
            << c.label << ": " << (page->previewExtent() ? describe(*page->previewExtent()) : "none");
    }
}

TEST_F(CropToolTest, DragsSnapToThePageAndToTheLayersContent) {
    qik::sharedSnappingController().setSnapping(true);
    pixelLayer(page, {0, 0, 1, 1}, {200, 100, 300, 300});
    // The left edge, 3 pixels short of the content's left edge, meets it.
    tool->setPagePreviewExtent({0, 0, 1000, 800});
    // The 40 pixels of vertical movement are there to show that a side handle ignores them.
    drag(Part::leftMiddle, {197, 40});
    EXPECT_EQ(page->previewExtent(), cg::Rect(200, 0, 800, 800));
    // A move 4 and 2 pixels off the page's corner goes back onto it.
    tool->setPagePreviewExtent({0, 0, 1000, 800});
    drag(Part::inside, {4, 2});
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 0, 1000, 800));
    // Command turns snapping off for the drag.
    drag(Part::inside, {4, 2}, qik::ToolEvent::command);
    // The previous move ended back at (0, 0), so the same 4 and 2 pixels now show up unchanged as
    // the origin.
    EXPECT_EQ(page->previewExtent(), cg::Rect(4, 2, 1000, 800));
}

TEST_F(CropToolTest, AGuideMetDuringADragIsDrawnAndClearedOnRelease) {
    qik::sharedSnappingController().setSnapping(true);
    tool->setPagePreviewExtent({0, 0, 1000, 800});
    const auto& view = controller->view;
    // The middle of the page lies inside the rectangle and away from its handles, so the press
    // starts a move. The first step then puts the left edge at 3, near enough to snap to 0, and
    // the other edge at 50, too far away.
    const cg::Point from = view.convertPointFromPage({500, 400});
    tool->mouseDown(controller->view, pointerEvent(qik::ToolEvent::Kind::mouseDown, from), 1);
    const int before = controller->overlayUpdates;
    tool->mouseDragged(controller->view,
                       pointerEvent(qik::ToolEvent::Kind::mouseDragged, view.convertPointFromPage({503, 450})), 1);
    // The x guide at the page's left edge was met, the y one was not: one request.
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 50, 1000, 800));
    // The queue is not drained in this test, so the refresh that a drag step leaves for later
    // stays out of these counts.
    EXPECT_EQ(controller->overlayUpdates, before + 1);
    tool->mouseDragged(controller->view,
                       pointerEvent(qik::ToolEvent::Kind::mouseDragged, view.convertPointFromPage({503, 460})), 1);
    // The second step moves on vertically but meets the same x guide again, so there is nothing
    // new to draw for it.
    EXPECT_EQ(controller->overlayUpdates, before + 1);
    tool->mouseUp(controller->view, pointerEvent(qik::ToolEvent::Kind::mouseUp, from), 0);
    // One for the guide cleared, one in any case.
    EXPECT_EQ(controller->overlayUpdates, before + 3);
}

TEST_F(CropToolTest, ADragStepRefreshesOverlayAndPanelAndKeepsTheSettings) {
    tool->setWidth(16);
    tool->setHeight(9);
    tool->setConstraint(CropConstraint::square);
    drainMainQueue();
    panel.updates = 0;
    const int overlays = controller->overlayUpdates;
    const int extentChanges = document->extentChanges;
    drag(Part::inside, {30, 40});
    // The panel hears of the drag when the main queue runs, not from within the mouse handlers.
    EXPECT_EQ(panel.updates, 0);
    drainMainQueue();
    // The drag step's refresh and the release's request.
    EXPECT_EQ(controller->overlayUpdates, overlays + 2);
    EXPECT_EQ(panel.updates, 1);
    // Moving the rectangle must not look like a change of the page's size, which would start the
    // tool over and lose the constraint, width and height checked below.
    EXPECT_EQ(document->extentChanges, extentChanges);
    EXPECT_EQ(tool->constraint(), CropConstraint::square);
    EXPECT_EQ(tool->width(), 16);
    EXPECT_EQ(tool->height(), 9);
    // The square constraint had already cut the whole page to 800 x 800, and the move keeps that
    // size.
    EXPECT_EQ(page->previewExtent(), cg::Rect(30, 40, 800, 800));
}

TEST_F(CropToolTest, ANewSelectedPageStartsWithItsWholePageEvenWhileInactive) {
    tool->setConstraint(CropConstraint::ratio4x3);
    auto other = qik::Page::make();
    other->setSize({640, 480});
    container->addPage(other);
    // The host and its view show the new page before the notification is posted, because the
    // notification carries no page here and the tool has to ask for it.
    controller->page = other;
    controller->view.shownPage = other;
    controller->post(qik::ImageKitDocumentController::selectedPageDidChangeNotification);
    EXPECT_EQ(tool->selectedPage(), other);
    // The new page's size becomes the tool's width and height, although the tool was never
    // activated.
    EXPECT_EQ(tool->width(), 640);
    EXPECT_EQ(tool->height(), 480);
    EXPECT_EQ(tool->constraint(), CropConstraint::free);
    EXPECT_EQ(other->previewExtent(), cg::Rect(0, 0, 640, 480));
}

TEST_F(CropToolTest, LeavingAPageWhileActiveDropsItsUncommittedRectangle) {
    tool->didActivate();
    tool->setPagePreviewExtent({10, 10, 100, 100});
    auto other = qik::Page::make();
    container->addPage(other);
    controller->page = other;
    controller->post(qik::ImageKitDocumentController::selectedPageDidChangeNotification);
    // By the time the notification arrives the controller already answers with the new page, yet
    // the rectangle is removed from the one that was left.
    EXPECT_EQ(page->previewExtent(), std::nullopt);
    EXPECT_EQ(other->previewExtent(), other->extent());
}

TEST_F(CropToolTest, APageSizeChangeStartsOverAndPageInsertionsRefreshThePanels) {
    tool->setConstraint(CropConstraint::square);
    tool->setPagePreviewExtent({10, 10, 100, 100});
    // Reaches the tool through the forwarding document; nothing is posted by hand. The old
    // rectangle would still fit the smaller page, but it is dropped all the same.
    page->setSize({400, 300});
    EXPECT_EQ(tool->constraint(), CropConstraint::free);
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 0, 400, 300));
    drainMainQueue();
    panel.updates = 0;
    auto other = qik::Page::make();
    container->addPage(other);
    // The selected page stays the same throughout, so the two refreshes come from the insertion
    // and the removal alone.
    container->removePage(other);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 2);
}

TEST_F(CropToolTest, CursorsFollowThePartUnderThePointerAndStayDuringADrag) {
    tool->setPagePreviewExtent({100, 100, 600, 400});
    const auto& view = controller->view;
    // Takes page coordinates, in which y grows downward, so the smallest y is the upper edge on
    // screen.
    const auto at = [&](cg::Point inPage) {
        return pointerEvent(qik::ToolEvent::Kind::mouseMoved, view.convertPointFromPage(inPage));
    };
    EXPECT_EQ(tool->cursor(at({400, 300}), controller->view), qik::moveCursor());
    EXPECT_EQ(tool->cursor(at({700, 300}), controller->view), qik::Cursor::system(qik::Cursor::Shape::resizeLeftRight));
    // The pointer is 2 pixels inside the edge and still gets the handle; the corner checks below
    // are likewise 2 or 3 pixels off. Handles win over the inside of the rectangle at that
    // distance.
    EXPECT_EQ(tool->cursor(at({400, 102}), controller->view), qik::Cursor::system(qik::Cursor::Shape::resizeUpDown));
    // The page's top-right corner on screen.
    EXPECT_EQ(tool->cursor(at({703, 98}), controller->view), qik::resizeNorthEastSouthWestCursor());
    EXPECT_EQ(tool->cursor(at({98, 98}), controller->view), qik::resizeNorthWestSouthEastCursor());
    EXPECT_EQ(tool->cursor(at({50, 50}), controller->view), qik::arrowCursor());
    EXPECT_EQ(tool->hitTest(view.convertPointFromPage({50, 50}), view), Part::outside);
    tool->mouseDown(controller->view, at({700, 300}), 1);
    // The pointer is now in the middle, where the move cursor was shown before the press. The part
    // that was pressed decides until the release.
    EXPECT_EQ(tool->cursor(at({400, 300}), controller->view), qik::Cursor::system(qik::Cursor::Shape::resizeLeftRight));
    tool->mouseUp(controller->view, at({400, 300}), 0);
    EXPECT_EQ(tool->cursor(at({400, 300}), controller->view), qik::moveCursor());
}

// The overlay in a small RGBA context: edges, handles outside the rectangle only, nothing
// over the kept area but the thirds grid.
TEST_F(CropToolTest, TheOverlayDrawsTheFrameAndHandlesOutsideTheRectangle) {
    auto& view = controller->view;
    view.viewBounds = {{0, 0}, {300, 260}};
    // The scale is 200 / 1000 = 160 / 800 = 1/5, so the rectangle's x of 250 lands at 50 + 250 / 5
    // = 100 and its width of 500 becomes 100.
    view.pageRect = {{50, 50}, {200, 160}};
    tool->setPagePreviewExtent({250, 200, 500, 400});
    // In the view (y up): x 100 … 200, y 90 … 170.
    const std::size_t w = 300;
    const std::size_t h = 260;
    // The vector starts zeroed, so an alpha of 0 in the checks below means that the overlay drew
    // nothing there.
    std::vector<std::byte> memory(w * h * 4);
    auto context = cg::BitmapContext::make(memory, w, h, 8, w * 4, cg::ColorSpace::deviceRGB(), 1);
    ASSERT_TRUE(context);
    tool->drawOverlay(controller->view, *context, view.viewBounds);
    const auto rgba = [&](std::size_t x, std::size_t y) {
        // The bitmap's first row is the top one while the view's y grows upward, so y 0 is read
        // from row 259.
        const std::byte* p = memory.data() + (h - 1 - y) * w * 4 + x * 4;
        return std::array<int, 4>{std::to_integer<int>(p[0]), std::to_integer<int>(p[1]), std::to_integer<int>(p[2]),
                                  std::to_integer<int>(p[3])};
    };
    using Px4 = std::array<int, 4>;
    // At y 100 the samples cross the left edge at x 100, clear of the corner handle and of the
    // thirds lines. The light line covers pixels 99 and 100 and the dark one shows at 98, but not
    // at 101, where it would lie over the kept area.
    EXPECT_EQ(rgba(98, 100), (Px4{0, 0, 0, 255})) << "the dark edge's outer half";
    EXPECT_EQ(rgba(99, 100), (Px4{255, 255, 255, 255})) << "the light edge";
    EXPECT_EQ(rgba(100, 100), (Px4{255, 255, 255, 255})) << "the light edge";
    EXPECT_EQ(rgba(101, 100)[3], 0) << "inside, clear of the lines";
    // The corner is at (100, 90). The samples 5 and 3 pixels outward hit the handle's rim and
    // face, while the one 3 pixels inward must stay empty.
    EXPECT_EQ(rgba(95, 85), (Px4{0, 0, 0, 255})) << "a corner handle's rim";
    EXPECT_EQ(rgba(97, 87), (Px4{255, 255, 255, 255})) << "a corner handle's face";
    EXPECT_EQ(rgba(103, 93)[3], 0) << "the handle's part inside the rectangle";
    EXPECT_EQ(rgba(150, 130)[3], 0) << "the kept area";
    // The first vertical thirds line is at 100 + 100 / 3 = 133.3. The sample's y of 130 lies
    // between the horizontal ones at 116.7 and 143.3, so a single line is measured. The wide alpha
    // range around 128 leaves room for antialiasing.
    const auto third = rgba(133, 130);
    EXPECT_GT(third[3], 90) << "a thirds line";
    EXPECT_LT(third[3], 170) << "a thirds line, half opaque";
    EXPECT_EQ(rgba(20, 20)[3], 0) << "far outside";
}

} // namespace
} // namespace qiktest
