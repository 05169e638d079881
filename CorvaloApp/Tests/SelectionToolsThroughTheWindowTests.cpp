// The selection tools as a user reaches them in the real window, zoomed and scrolled: the M,
// L and W keys choose the marquee tools, the lassos and the fill-select tools, a drag, clicks or a
// click select into the
// page's selection mask as one undo step, a spacebar drag moves the mask, a Ctrl drag moves the
// selected pixels (Ctrl and Alt copies them) as one step that Ctrl+Z takes back, and the
// sidebar's options panel names the page's mode and follows page switches.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoSelectionShape.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoTools.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/ToolPanels.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace corvalo::test {
namespace {

// An opaque red block inside a page wider than the zoomed canvas.
constexpr cg::Rect kSelectionBlock{{200, 150}, {80, 60}};

class SelectionToolsThroughTheWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        CanvasWindowTest::SetUp();
        // The window has the program's panels: the test environment installs them as the
        // program's start does.
        qik::sharedSnappingController().setSnapping(false);
        ASSERT_NO_FATAL_FAILURE(openTwoPages(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped(kSelectionBlock),
                                             kSelectionBlock, {240, 180}));
    }

    const std::shared_ptr<qik::Page>& page() const { return pages[0]; }
    float maskAt(double x, double y) const {
        const auto image = page()->selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching());
        return qic::grayValue(image.ciImage(), qic::IntegralPoint(cg::Point{x, y})).value_or(-1);
    }
    fnd::UndoManager& maskUndo() const { return *page()->selectionMask()->undoManager(); }
    QString modeLabel() const {
        for (auto* label : window->window()->findChildren<QLabel*>("modeDescriptionLabel")) {
            if (label->isVisible()) {
                return label->text();
            }
        }
        return {};
    }
    // Page points of the drag, whole pixels as the rectangle covers them.
    cg::Rect selectedRect(QPoint from, QPoint to) const {
        const cg::Point a = pagePoint(from);
        const cg::Point b = pagePoint(to);
        return cg::Rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}}
            .integral();
    }
};

TEST_F(SelectionToolsThroughTheWindowTest, MAndADragSelectThatRectangleAsOneStepAndMAgainChoosesTheEllipse) {
    type(Qt::Key_M);
    EXPECT_EQ(activeTool(), "RectangularSelectionTool");
    const QPoint from = widgetPoint({220, 160});
    const QPoint to = from + QPoint(60, 45);
    drag(from, to);
    const cg::Rect r = selectedRect(from, to);
    EXPECT_NEAR(maskAt(r.minX() + 0.5, r.minY() + 0.5), 1, 0.01);
    EXPECT_NEAR(maskAt(r.maxX() - 0.5, r.maxY() - 0.5), 1, 0.01);
    EXPECT_NEAR(maskAt(r.maxX() + 1.5, r.midY()), 0, 0.01);
    EXPECT_NEAR(maskAt(r.minX() - 1.5, r.midY()), 0, 0.01);
    maskUndo().runLoopCycle();
    EXPECT_EQ(maskUndo().undoActionName(), "Rectangular Mask");
    EXPECT_EQ(modeLabel(), "Add to Selection Mask");
    maskUndo().undo();
    EXPECT_NEAR(maskAt(r.midX(), r.midY()), 1, 0.01);
    EXPECT_NEAR(maskAt(r.maxX() + 1.5, r.midY()), 1, 0.01); // everything selected again

    type(Qt::Key_M);
    EXPECT_EQ(activeTool(), "EllipticalSelectionTool");
}

TEST_F(SelectionToolsThroughTheWindowTest, LAndAFreehandOutlineSelectItsAreaAsOneStep) {
    type(Qt::Key_L);
    EXPECT_EQ(activeTool(), "LassoTool");
    const cg::Point corners[] = {{210, 160}, {270, 160}, {270, 200}, {210, 200}};
    QTest::mouseMove(&canvas(), widgetPoint(corners[0]));
    QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(corners[0]));
    for (int side = 0; side < 4; ++side) {
        const cg::Point a = corners[side];
        const cg::Point b = corners[(side + 1) % 4];
        for (int step = 1; step <= 6; ++step) {
            QTest::mouseMove(&canvas(), widgetPoint({a.x + (b.x - a.x) * step / 6, a.y + (b.y - a.y) * step / 6}));
        }
    }
    QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(corners[0]));
    ui::test::settle();
    EXPECT_NEAR(maskAt(240.5, 180.5), 1, 0.01);
    EXPECT_NEAR(maskAt(212.5, 162.5), 1, 0.05);
    EXPECT_NEAR(maskAt(267.5, 197.5), 1, 0.05);
    EXPECT_NEAR(maskAt(275.5, 180.5), 0, 0.01);
    EXPECT_NEAR(maskAt(240.5, 205.5), 0, 0.01);
    maskUndo().runLoopCycle();
    EXPECT_EQ(maskUndo().undoActionName(), "Lasso");
    maskUndo().undo();
    EXPECT_NEAR(maskAt(275.5, 180.5), 1, 0.01); // everything selected again, in one step
}

TEST_F(SelectionToolsThroughTheWindowTest, PolygonCornersThenThePanelsConfirmSelectThePolygon) {
    type(Qt::Key_L);
    type(Qt::Key_L);
    EXPECT_EQ(activeTool(), "PolygonalLassoTool");
    const auto confirm = [&] {
        for (auto* button : window->window()->findChildren<QPushButton*>("confirmButton")) {
            if (button->isVisible()) {
                return button;
            }
        }
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(confirm(), nullptr);
    EXPECT_FALSE(confirm()->isEnabled());
    for (const cg::Point p : {cg::Point{210, 160}, cg::Point{280, 160}}) {
        QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(p));
        ui::test::settle();
    }
    EXPECT_FALSE(confirm()->isEnabled()) << "two corners";
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({280, 210}));
    ui::test::settle();
    ASSERT_TRUE(confirm()->isEnabled());
    EXPECT_TRUE(page()->selectionMask()->contentExtent().isEmpty() || maskAt(270.5, 170.5) > 0.99)
        << "nothing applied before the confirm";
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ui::test::settle();
    EXPECT_NEAR(maskAt(270.5, 170.5), 1, 0.01);
    EXPECT_NEAR(maskAt(220.5, 200.5), 0, 0.01);
    maskUndo().runLoopCycle();
    EXPECT_EQ(maskUndo().undoActionName(), "Polygonal Lasso");
    EXPECT_FALSE(confirm()->isEnabled());
}

TEST_F(SelectionToolsThroughTheWindowTest, LThreeTimesGivesTheMagneticLassoWhoseWireFollowsTheBlocksEdge) {
    for (int i = 0; i < 3; ++i) {
        type(Qt::Key_L);
    }
    ASSERT_EQ(activeTool(), "MagneticLassoTool");
    const auto lasso =
        std::dynamic_pointer_cast<qik::LassoTool>(window->activeToolGroup()->selectedTool().shared_from_this());
    ASSERT_NE(lasso, nullptr);
    const auto waitForTheMap = [&] {
        for (int i = 0; i < 2000; ++i) {
            ui::test::settle();
            const auto* shape = lasso->lassoShape();
            if (shape && shape->liveWireMap() && shape->liveWireMap()->state() == qik::LiveWireMapState::complete) {
                return true;
            }
            QTest::qWait(5);
        }
        return false;
    };
    // Down the block's left edge, then straight (Option) through the block and back.
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({201, 154}));
    ASSERT_TRUE(waitForTheMap());
    QTest::mouseMove(&canvas(), widgetPoint({200.5, 206}));
    ui::test::settle();
    ASSERT_NE(lasso->lassoShape(), nullptr);
    const auto wire = lasso->lassoShape()->liveWirePoints();
    ASSERT_GE(wire.size(), 30U);
    for (const auto& p : wire) {
        EXPECT_NEAR(p.cgPoint.x, 200, 1.6) << p.cgPoint.y;
    }
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({200.5, 206}));
    ASSERT_TRUE(waitForTheMap());
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::AltModifier, widgetPoint({262, 206}));
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::AltModifier, widgetPoint({262, 154}));
    ui::test::settle();
    QPushButton* confirm = nullptr;
    for (auto* button : window->window()->findChildren<QPushButton*>("confirmButton")) {
        if (button->isVisible()) {
            confirm = button;
        }
    }
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ui::test::settle();
    EXPECT_NEAR(maskAt(230.5, 180.5), 1, 0.01);
    EXPECT_NEAR(maskAt(203.5, 180.5), 1, 0.05) << "inside, next to the edge";
    EXPECT_NEAR(maskAt(196.5, 180.5), 0, 0.05) << "outside the edge";
    maskUndo().runLoopCycle();
    EXPECT_EQ(maskUndo().undoActionName(), "Magnetic Lasso");
}

// Told of every publication of the page's picture.
class PagePublications final : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider& /*sender*/, const cg::Rect& /*rect*/) override { ++count; }
    int count = 0;
};

// With Snap on, the first click after another window changed the page returns before its snap
// lands on the block's edge. A double click there or the panel's confirm at once selects what
// it selects once the snap has landed; Escape meanwhile discards the shape, and the snap
// landing later changes nothing.
TEST_F(SelectionToolsThroughTheWindowTest, TheMagneticLassoConfirmedBeforeItsSnapLandsSelectsAsOnceItHasLanded) {
    for (int i = 0; i < 3; ++i) {
        type(Qt::Key_L);
    }
    ASSERT_EQ(activeTool(), "MagneticLassoTool");
    ASSERT_NE(canvas().zoomFactor(), 1.0);
    const auto lasso =
        std::dynamic_pointer_cast<qik::LassoTool>(window->activeToolGroup()->selectedTool().shared_from_this());
    ASSERT_NE(lasso, nullptr);
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page()->rootLayer()->layers().front());
    ASSERT_NE(layer, nullptr);
    auto& content = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    const auto told = std::make_shared<PagePublications>();
    const cg::Rect around{{180, 130}, {120, 90}};
    const auto selected = [&] {
        const ci::Image mask =
            page()->selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching()).ciImage();
        const qic::PixelBuffer<qic::PixelGray32> buffer(mask.cropped(around), around, "");
        return buffer.withUnsafeBuffer([&](std::span<const qic::PixelGray32> pixels) {
            std::vector<float> values;
            for (std::int64_t y = 0; y < buffer.size().height; ++y) {
                for (std::int64_t x = 0; x < buffer.size().width; ++x) {
                    values.push_back(pixels[static_cast<std::size_t>(y * buffer.pixelsPerRow() + x)].grayComponent);
                }
            }
            return values;
        });
    };
    const cg::Point d{198.2, 180.3};
    const auto clickedPoint = [&] { return pagePoint(widgetPoint(d)); };
    const auto lastAnchor = [&] {
        const auto* shape = lasso->lassoShape();
        return shape && !shape->polygonPoints().empty() ? shape->polygonPoints().back().cgPoint : cg::Point{};
    };
    // The corners a, b, c as straight segments (b to c up the block's right edge, which the
    // adaptive cost learns); then another window's edit away from them, told to the shape; at
    // once a click beside the block's left edge. True once that click waits for its snap: a
    // machine that begins the edited page's features before the click comes gets another go.
    int edits = 0;
    const auto open = [&] {
        for (int attempt = 0; attempt < 10; ++attempt) {
            qik::sharedSnappingController().setSnapping(false);
            for (const cg::Point p : {cg::Point{190.5, 140.5}, cg::Point{280.5, 155.5}, cg::Point{280.5, 205.5}}) {
                QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::AltModifier, widgetPoint(p));
            }
            ui::test::settle();
            qik::sharedSnappingController().setSnapping(true);
            const cg::Rect square{{500, 330}, {20, 20}};
            const float grey = ++edits % 2 == 0 ? 0.3F : 0.6F;
            page()->outputImageCache()->addImageConsumer(told);
            const int before = told->count;
            content.setPixels(ci::Image::constant(ci::Color{grey, grey, grey, 1})
                                  .cropped(square)
                                  .compositedOver(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped(kSelectionBlock)),
                              square.unionWith(kSelectionBlock), qik::CoordinateSpace::page, page()->bitDepth());
            // Only the main queue's work: the shape, watching first, is told before this count.
            const bool published =
                dispatch::runMainUntil([&] { return told->count > before; }, std::chrono::seconds(20));
            page()->outputImageCache()->removeImageConsumer(*told);
            if (!published) {
                return false;
            }
            QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(d));
            if (lastAnchor() == clickedPoint()) {
                return true;
            }
            QTest::keyClick(&canvas(), Qt::Key_Escape);
            ui::test::settle();
        }
        return false;
    };
    const auto confirmButton = [&] {
        for (auto* button : window->window()->findChildren<QPushButton*>("confirmButton")) {
            if (button->isVisible()) {
                return button;
            }
        }
        return static_cast<QPushButton*>(nullptr);
    };
    enum class Confirm { doubleClick, panel };
    for (const Confirm how : {Confirm::doubleClick, Confirm::panel}) {
        SCOPED_TRACE(how == Confirm::doubleClick ? "double click" : "panel's confirm");
        std::vector<float> masks[2];
        for (const bool waitForTheSnap : {true, false}) {
            ASSERT_TRUE(open()) << "the click did not come before the features";
            if (waitForTheSnap) {
                for (int i = 0; i < 2000 && lastAnchor() == clickedPoint(); ++i) {
                    ui::test::settle();
                }
                ASSERT_NE(lastAnchor(), clickedPoint()) << "the snap landed";
                EXPECT_EQ(lastAnchor().y, 180.5) << "onto the edge";
            }
            if (how == Confirm::doubleClick) {
                QTest::mouseDClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(d));
                QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(d));
            } else {
                ASSERT_NE(confirmButton(), nullptr);
                QTest::mouseClick(confirmButton(), Qt::LeftButton);
            }
            EXPECT_EQ(lasso->lassoShape(), nullptr) << "confirmed";
            ui::test::settle();
            masks[waitForTheSnap ? 0 : 1] = selected();
            maskUndo().runLoopCycle();
            EXPECT_EQ(maskUndo().undoActionName(), "Magnetic Lasso");
            maskUndo().undo();
        }
        EXPECT_TRUE(masks[0] == masks[1]) << "the same selection whether the snap had landed or not";
    }

    // Escape before the snap lands: the shape goes; nothing is selected, nothing to undo.
    const std::vector<float> before = selected();
    maskUndo().runLoopCycle();
    const bool couldUndo = maskUndo().canUndo();
    ASSERT_TRUE(open());
    QTest::keyClick(&canvas(), Qt::Key_Escape);
    EXPECT_EQ(lasso->lassoShape(), nullptr);
    for (int i = 0; i < 20; ++i) {
        ui::test::settle();
    }
    EXPECT_TRUE(selected() == before);
    maskUndo().runLoopCycle();
    EXPECT_EQ(maskUndo().canUndo(), couldUndo);
    qik::sharedSnappingController().setSnapping(false);
}

TEST_F(SelectionToolsThroughTheWindowTest, WAndAClickSelectTheWandsArea) {
    // W cycles subject selection, the wand and quick selection, and comes round again.
    type(Qt::Key_W);
    EXPECT_EQ(activeTool(), "SubjectSelectionTool");
    type(Qt::Key_W);
    EXPECT_EQ(activeTool(), "MagicWandTool");
    type(Qt::Key_W);
    EXPECT_EQ(activeTool(), "QuickSelectionTool");
    type(Qt::Key_W);
    EXPECT_EQ(activeTool(), "SubjectSelectionTool");
    type(Qt::Key_W);
    ASSERT_EQ(activeTool(), "MagicWandTool");
    const QPoint at = widgetPoint({240, 180});
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, at);
    ui::test::settle();
    EXPECT_NEAR(maskAt(kSelectionBlock.minX() + 1.5, kSelectionBlock.minY() + 1.5), 1, 0.02);
    EXPECT_NEAR(maskAt(kSelectionBlock.maxX() - 1.5, kSelectionBlock.maxY() - 1.5), 1, 0.02);
    EXPECT_NEAR(maskAt(kSelectionBlock.minX() - 3.5, kSelectionBlock.midY()), 0, 0.02);
    maskUndo().runLoopCycle();
    EXPECT_EQ(maskUndo().undoActionName(), "Magic Wand");
}

TEST_F(SelectionToolsThroughTheWindowTest, TheWandsDeclaredToleranceRowInTheSidebarWidensItsNextClick) {
    type(Qt::Key_W);
    type(Qt::Key_W);
    ASSERT_EQ(activeTool(), "MagicWandTool");
    ui::test::settle();
    // The shown options pane's tolerance row, found by its title as a user reads it.
    QLineEdit* tolerance = optionsPaneField(*window->window(), "Tolerance");
    ASSERT_NE(tolerance, nullptr);
    EXPECT_EQ(tolerance->text(), "0.1");
    tolerance->selectAll();
    QTest::keyClicks(tolerance, "1");
    QTest::keyClick(tolerance, Qt::Key_Return);
    ui::test::settle();
    EXPECT_EQ(tolerance->text(), "1");
    // Every colour lies within the whole range: the click takes the white around the block too.
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({240, 180}));
    ui::test::settle();
    EXPECT_NEAR(maskAt(kSelectionBlock.midX(), kSelectionBlock.midY()), 1, 0.02);
    EXPECT_NEAR(maskAt(kSelectionBlock.minX() - 3.5, kSelectionBlock.midY()), 1, 0.02);
}

TEST_F(SelectionToolsThroughTheWindowTest, ASpacebarDragMovesTheMask) {
    type(Qt::Key_M);
    const QPoint from = widgetPoint({220, 160});
    drag(from, from + QPoint(45, 30));
    const cg::Rect before = page()->selectionMask()->contentExtent();
    ASSERT_FALSE(before.isEmpty());
    QTest::keyPress(&canvas(), Qt::Key_Space, Qt::NoModifier);
    const QPoint grab = widgetPoint({before.midX(), before.midY()});
    const QPoint release = grab + QPoint(30, 15);
    drag(grab, release);
    QTest::keyRelease(&canvas(), Qt::Key_Space, Qt::NoModifier);
    ui::test::settle();
    const cg::Rect after = page()->selectionMask()->contentExtent();
    const cg::Point moved{pagePoint(release).x - pagePoint(grab).x, pagePoint(release).y - pagePoint(grab).y};
    EXPECT_NEAR(after.origin.x, before.origin.x + moved.x, 1);
    EXPECT_NEAR(after.origin.y, before.origin.y + moved.y, 1);
    EXPECT_NE(after.origin, before.origin);
    EXPECT_EQ(after.size, before.size);
    maskUndo().runLoopCycle();
    EXPECT_EQ(maskUndo().undoActionName(), "Move Selection");
    EXPECT_EQ(maskUndo().groupingLevel(), 0);
}

// A drag begun with Ctrl held lifts the selected pixels of the layer and puts them down where
// it ends, the selection with them, as one step that the Undo row's shortcut takes back; with
// Alt held too at the press the pixels stay where they were as well, though Alt is let go
// during the drag. Each case on a page of its own, whose selection is new.
TEST_F(SelectionToolsThroughTheWindowTest, ACtrlDragMovesTheSelectedPixelsAndWithAltCopiesThem) {
    struct Case {
        Qt::KeyboardModifiers press;
        const char* step;
        float leftBehind;
    };
    const Case cases[] = {{Qt::ControlModifier, "Move Image Content", 0},
                          {Qt::ControlModifier | Qt::AltModifier, "Duplicate Image Content", 1}};
    type(Qt::Key_M);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string what = c.step;
        const std::shared_ptr<qik::Page>& shown = pages[i];
        window->selection().setSelectedPage(shown);
        ui::test::settle();
        scrollTo({240, 180});
        canvas().setFocus();
        const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(shown->rootLayer()->layers().at(0));
        ASSERT_TRUE(content) << what;
        // Past the layer's pixels the image has none: transparent.
        const auto alphaAt = [&](cg::Point at) {
            const auto pixel =
                qic::color(content->contentCanvas()->outputImage(qic::RenderContext::defaultNoCaching()).ciImage(),
                           qic::IntegralPoint(at));
            return pixel ? pixel->alpha() : 0.0f;
        };
        const auto maskAt = [&](cg::Point at) {
            const auto image = shown->selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching());
            return qic::grayValue(image.ciImage(), qic::IntegralPoint(at)).value_or(-1);
        };

        // A selection over the block's left part, 40 pixels wide.
        drag(widgetPoint({210, 185}), widgetPoint({250, 165}));
        const cg::Rect selected = shown->selectionMask()->contentExtent();
        ASSERT_NEAR(selected.minX(), 210, 1) << what;
        ASSERT_NEAR(selected.maxX(), 250, 1) << what;
        // Where the pixels are lifted from, and where they land: right of the block, empty now.
        const cg::Point from{selected.minX() + 3, selected.midY()};
        const cg::Point to{selected.maxX() + 37, selected.midY()};
        ASSERT_NEAR(alphaAt(from), 1, 0.01) << what;
        ASSERT_NEAR(alphaAt(to), 0, 0.01) << what;
        fnd::UndoManager& undo = *shown->undoManager();
        undo.removeAllActions();

        // 40 page pixels right: 60 points at zoom 1.5, in steps with only Ctrl held.
        const QPoint grab = widgetPoint({selected.midX(), selected.midY()});
        const QPoint release = grab + QPoint(60, 0);
        ASSERT_NEAR(pagePoint(release).x - pagePoint(grab).x, 40, 0.5) << what;
        QTest::mouseMove(&canvas(), grab);
        QTest::mousePress(&canvas(), Qt::LeftButton, c.press, grab);
        for (int step = 1; step <= 6; ++step) {
            QTest::mouseEvent(QTest::MouseMove, &canvas(), Qt::NoButton, Qt::ControlModifier,
                              grab + (release - grab) * step / 6);
        }
        QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::ControlModifier, release);
        ui::test::settle();
        endEvent(*document);

        EXPECT_NEAR(alphaAt(from), c.leftBehind, 0.01) << what;
        EXPECT_NEAR(alphaAt(to), 1, 0.01) << what << ": the lifted pixels landed";
        const cg::Rect moved = shown->selectionMask()->contentExtent();
        EXPECT_NEAR(moved.minX(), selected.minX() + 40, 1) << what << ": the selection went with them";
        EXPECT_EQ(moved.size, selected.size) << what;
        EXPECT_NEAR(maskAt(to), 1, 0.02) << what;
        EXPECT_NEAR(maskAt(from), 0, 0.02) << what;
        EXPECT_EQ(undo.undoActionName(), c.step);
        EXPECT_EQ(undo.undoCount(), 1U) << what;
        EXPECT_EQ(undo.groupingLevel(), 0) << what;

        QTest::keyClick(&canvas(), Qt::Key_Z, Qt::ControlModifier);
        ui::test::settle();
        endEvent(*document);
        EXPECT_NEAR(alphaAt(from), 1, 0.01) << what << ": undone";
        EXPECT_NEAR(alphaAt(to), 0, 0.01) << what << ": undone";
        EXPECT_EQ(undo.redoActionName(), c.step);
    }
}

TEST_F(SelectionToolsThroughTheWindowTest, ThePanelsModeFollowsPageSwitches) {
    type(Qt::Key_M);
    EXPECT_EQ(modeLabel(), "New Selection Mask");
    window->toolsContext().setSelectionMode(page()->identifier(), qik::SelectionMode::subtract);
    ui::test::settle();
    EXPECT_EQ(modeLabel(), "Subtract from Selection Mask");
    window->selection().setSelectedPage(pages[1]);
    ui::test::settle();
    EXPECT_EQ(modeLabel(), "New Selection Mask");
    window->selection().setSelectedPage(pages[0]);
    ui::test::settle();
    EXPECT_EQ(modeLabel(), "Subtract from Selection Mask");
}

// Grey noise of eight levels, one per pixel: a quick-selection dab fills its disc and the few
// neighbours of its own level, so each dab of a stroke changes a small part of the page.
// With a flat disc of grey 128 (r 60 about (280, 140), rows from the top), which a dab inside
// it fills whole: its soft rim, far from the pointer, changes at every further dab.
ci::Image eightLevelNoise(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(0, 7);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const auto p = static_cast<int>(i / 4);
        const bool inDisc = std::hypot(p % width - 280.0, p / width - 140.0) < 60;
        const auto v = inDisc ? std::uint8_t{128} : static_cast<std::uint8_t>(level(random) * 255 / 7);
        pixels[i] = pixels[i + 1] = pixels[i + 2] = v;
        pixels[i + 3] = 255;
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(pixels.data()), pixels.size());
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * 4, width, height, ci::Format::RGBA8);
}

// A warm colour with a little noise everywhere: a quick-selection dab's region is the whole
// page, and its soft edge runs round the page's border, which every further dab merges again.
ci::Image warmNoise(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::mt19937 random(5);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const auto d = static_cast<std::uint8_t>(random() % 6);
        pixels[i] = std::uint8_t(200 - d);
        pixels[i + 1] = std::uint8_t(120 - d);
        pixels[i + 2] = 40;
        pixels[i + 3] = 255;
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(pixels.data()), pixels.size());
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * 4, width, height, ci::Format::RGBA8);
}

class QuickSelectionDisplayThroughTheWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        CanvasWindowTest::SetUp();
        qik::sharedSnappingController().setSnapping(false);
        ASSERT_NO_FATAL_FAILURE(openTwoPages(pageContent(), {0, 0, 600, 400}, shownCentre()));
    }
    [[nodiscard]] virtual ci::Image pageContent() const { return eightLevelNoise(600, 400); }
    [[nodiscard]] virtual cg::Point shownCentre() const { return {300, 200}; }
    const std::shared_ptr<qik::Page>& page() const { return pages[0]; }

    // The view's kept mask and edges against a whole render of the mask as it is now.
    void expectTheWholeMaskShown(const std::string& what) const {
        expectTheChangeRepainted(what);
        const auto& mask = page()->selectionMask();
        SelectionOverlay whole;
        whole.update(mask->outputImage(qic::RenderContext::defaultContext()).ciImage(), 600, 400, mask->isEmpty());
        const SelectionOverlay& shown = canvas().selectionOverlay();
        ASSERT_EQ(shown.isEmpty(), whole.isEmpty()) << what;
        EXPECT_TRUE(shown.mask() == whole.mask()) << what;
        EXPECT_TRUE(shown.edges() == whole.edges()) << what;
    }

    // Every visible page pixel whose shown level changed since the last look was painted again
    // (the view repaints only what a change reached).
    void expectTheChangeRepainted(const std::string& what) const {
        const QImage& now = canvas().selectionOverlay().mask();
        const QRegion visible = canvas().visibleRegion();
        int unpainted = 0;
        if (!now.isNull() && now.size() == m_lastShown.size()) {
            for (int y = 0; y < now.height(); ++y) {
                const uchar* shown = now.constScanLine(y);
                const uchar* last = m_lastShown.constScanLine(y);
                for (int x = 0; x < now.width(); ++x) {
                    const QPoint at = widgetPoint({x + 0.5, y + 0.5});
                    unpainted += shown[x] != last[x] && visible.contains(at) && !m_painted->region.contains(at);
                }
            }
        }
        EXPECT_EQ(unpainted, 0) << what;
        m_lastShown = now;
        m_painted->region = QRegion();
    }

    // The regions of the canvas's paint events.
    struct PaintedRegion : QObject {
        QRegion region;
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    };
    void watchPaints() {
        m_painted = std::make_unique<PaintedRegion>();
        canvas().installEventFilter(m_painted.get());
    }
    std::unique_ptr<PaintedRegion> m_painted;
    mutable QImage m_lastShown;
};

TEST_F(QuickSelectionDisplayThroughTheWindowTest, EachDabOfAStrokeAndItsUndoShowTheWholeMask) {
    for (int i = 0; i < 3; ++i) {
        type(Qt::Key_W);
    }
    ASSERT_EQ(activeTool(), "QuickSelectionTool");
    auto& tool = dynamic_cast<qik::SelectionTool&>(window->activeToolGroup()->selectedTool());
    watchPaints();
    struct Case {
        const char* what;
        qik::SelectionMode mode;
        double toolFeather;
        double maskFeather;
        double maskFeatherAfterDab3; // the mask's feather changed mid-stroke (−1: kept)
    };
    const Case cases[] = {
        {"a new selection", qik::SelectionMode::newSelection, 0, 0, -1},
        {"subtracted, the tool feathered", qik::SelectionMode::subtract, 3, 0, -1},
        {"a new selection, the mask feathered", qik::SelectionMode::newSelection, 0, 2.5, -1},
        {"intersected, both feathered", qik::SelectionMode::intersect, 2, 1.5, -1},
        {"a new selection, the mask feathered mid-stroke", qik::SelectionMode::newSelection, 0, 0, 2},
        {"intersected, the mask's feather dropped mid-stroke", qik::SelectionMode::intersect, 1, 3, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->toolsContext().setSelectionMode(page()->identifier(), c.mode);
        tool.setFeather(c.toolFeather);
        {
            const fnd::UndoRegistrationOff off(*page()->selectionMask()->undoManager());
            page()->selectionMask()->canvas()->setFeather(c.maskFeather);
        }
        ui::test::settle();
        expectTheWholeMaskShown("before the stroke");
        const QImage before = canvas().selectionOverlay().mask();
        const std::vector<QLineF> beforeEdges = canvas().selectionOverlay().edges();
        // A stroke left to right, each move far enough for a dab, each stroke on rows of its own.
        const double y = 140 + 35.0 * row++;
        QTest::mouseMove(&canvas(), widgetPoint({200, y}));
        QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({200, y}));
        ui::test::settle();
        expectTheWholeMaskShown("after the first dab");
        for (int dab = 1; dab <= 5; ++dab) {
            QTest::mouseMove(&canvas(), widgetPoint({200 + 30.0 * dab, y + (dab % 2 == 0 ? 6 : -6)}));
            ui::test::settle();
            expectTheWholeMaskShown("after dab " + std::to_string(dab));
            if (dab == 3 && c.maskFeatherAfterDab3 >= 0) {
                const fnd::UndoRegistrationOff off(*page()->selectionMask()->undoManager());
                page()->selectionMask()->canvas()->setFeather(c.maskFeatherAfterDab3);
                ui::test::settle();
                expectTheWholeMaskShown("after the feather's change");
            }
        }
        QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({350, y}));
        ui::test::settle();
        expectTheWholeMaskShown("after the stroke");
        EXPECT_FALSE(canvas().selectionOverlay().mask() == before);
        page()->selectionMask()->undoManager()->runLoopCycle();
        page()->selectionMask()->undoManager()->undo();
        ui::test::settle();
        expectTheWholeMaskShown("after the undo");
        EXPECT_TRUE(canvas().selectionOverlay().mask() == before);
        EXPECT_TRUE(canvas().selectionOverlay().edges() == beforeEdges);
    }
}

// The page selected whole, its top-left corner in sight.
class QuickSelectionOfTheWholePageThroughTheWindowTest : public QuickSelectionDisplayThroughTheWindowTest {
protected:
    [[nodiscard]] ci::Image pageContent() const override { return warmNoise(600, 400); }
    [[nodiscard]] cg::Point shownCentre() const override { return {150, 100}; }
};

// Each further dab changes only the soft edge round the page's border: the view takes those
// thin parts again; the mask, its edges and the tint must still be a whole take's, and every
// changed pixel in sight must be painted again.
TEST_F(QuickSelectionOfTheWholePageThroughTheWindowTest, EachDabShowsTheWholeMaskAndTint) {
    for (int i = 0; i < 3; ++i) {
        type(Qt::Key_W);
    }
    ASSERT_EQ(activeTool(), "QuickSelectionTool");
    watchPaints();
    const QColor red(255, 0, 0);
    const struct {
        const char* what;
        qik::SelectionMode mode;
        SelectionDisplayType display;
    } cases[] = {
        {"a new selection", qik::SelectionMode::newSelection, SelectionDisplayType::marchingAnts},
        {"added", qik::SelectionMode::add, SelectionDisplayType::marchingAnts},
        {"added, the tint shown", qik::SelectionMode::add, SelectionDisplayType::colorOverlay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->toolsContext().setSelectionMode(page()->identifier(), c.mode);
        canvas().setSelectionDisplayType(c.display);
        ui::test::settle();
        expectTheWholeMaskShown("before the stroke");
        const double y = 120;
        QTest::mouseMove(&canvas(), widgetPoint({100, y}));
        QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({100, y}));
        ui::test::settle();
        expectTheWholeMaskShown("after the first dab");
        for (int dab = 1; dab <= 4; ++dab) {
            QTest::mouseMove(&canvas(), widgetPoint({100 + 30.0 * dab, y}));
            ui::test::settle();
            expectTheWholeMaskShown("after dab " + std::to_string(dab));
            if (c.display == SelectionDisplayType::colorOverlay) {
                const auto& mask = page()->selectionMask();
                SelectionOverlay whole;
                whole.update(mask->outputImage(qic::RenderContext::defaultContext()).ciImage(), 600, 400,
                             mask->isEmpty());
                EXPECT_TRUE(canvas().selectionOverlay().colorOverlay(red) == whole.colorOverlay(red)) << "dab " << dab;
            }
        }
        QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({220, y}));
        ui::test::settle();
        expectTheWholeMaskShown("after the stroke");
        page()->selectionMask()->undoManager()->runLoopCycle();
        page()->selectionMask()->undoManager()->undo();
        ui::test::settle();
        expectTheWholeMaskShown("after the undo");
    }
}

// A marquee selection with its options panel, for people to look at (never compared); run
// under a virtual X server by the SelectionTools.screenshot test, and offscreen with the
// others.
class SelectionToolsScreenshot : public SelectionToolsThroughTheWindowTest {};

TEST_F(SelectionToolsScreenshot, AMarqueeSelectionAndItsPanel) {
    type(Qt::Key_M);
    const QPoint from = widgetPoint({210, 150});
    drag(from, from + QPoint(90, 60));
    // The outline as it is drawn while the shape is being dragged.
    QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({230, 170}));
    QTest::mouseMove(&canvas(), widgetPoint({300, 220}));
    ui::test::settle();
    const auto file = ui::test::saveScreenshot(*window->window(), "SelectionMarquee");
    EXPECT_TRUE(std::filesystem::exists(file));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({300, 220}));
    ui::test::settle();
}

TEST_F(SelectionToolsScreenshot, AMagneticLassoInProgressAndItsPanel) {
    for (int i = 0; i < 3; ++i) {
        type(Qt::Key_L);
    }
    ASSERT_EQ(activeTool(), "MagneticLassoTool");
    auto& lasso = dynamic_cast<qik::LassoTool&>(window->activeToolGroup()->selectedTool());
    const auto waitForTheMap = [&] {
        for (int i = 0; i < 2000; ++i) {
            ui::test::settle();
            const auto* shape = lasso.lassoShape();
            if (shape && shape->liveWireMap() && shape->liveWireMap()->state() == qik::LiveWireMapState::complete) {
                return;
            }
            QTest::qWait(5);
        }
    };
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({201, 154}));
    waitForTheMap();
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint({200.5, 190}));
    waitForTheMap();
    // The wire to the pointer runs down the rest of the edge and along the bottom.
    QTest::mouseMove(&canvas(), widgetPoint({240, 209.5}));
    ui::test::settle();
    const auto file = ui::test::saveScreenshot(*window->window(), "SelectionMagneticLasso");
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
} // namespace corvalo::test
