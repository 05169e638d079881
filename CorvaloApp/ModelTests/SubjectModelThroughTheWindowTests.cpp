// Subject selection with the real salient-object model, through the real window: the corpus
// duck on its rainbow selected by Select ▸ Select Main Subject and by the subject tool's drag
// around it. A program of its own: the model's run leaves the allocator's heaps in a state
// (large freed regions still resident) that the memory checks of the window program read
// as their own. Skips, saying why, without the model (scripts/install-segmentation-model;
// .ci/run installs it) or without the corpus.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/Tests/SegmentationModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/SegmentationPictures.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace corvalo::test {
namespace {

// The corpus duck on its rainbow as a page of its own, at zoom 4, with the real
// salient-object model installed.
class DuckWithTheModelTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        CanvasWindowTest::SetUp();
        const auto model = qiktest::installedSalientObjectModel();
        if (!model) {
            GTEST_SKIP() << qiktest::missingSalientObjectModelReason();
        }
        m_duck = qiktest::corpusDuck();
        if (!m_duck) {
            GTEST_SKIP() << "no corpus duck at " << qiktest::corpusDuckFile();
        }
        m_store.emplace();
        m_store->link(*model, "SalientObject.onnx");
        m_wasSnapping = qik::sharedSnappingController().isSnapping();
        qik::sharedSnappingController().setSnapping(false);
        const cg::Rect& rect = m_duck->rect;
        auto container = qik::PageContainer::make();
        m_page = qik::Page::make();
        {
            fnd::UndoRegistrationOff off(container->undoManager());
            fnd::UndoRegistrationOff pageOff(m_page->undoManager());
            m_page->setSize({int(rect.width()), int(rect.height())});
            auto layer = qik::ContentLayer::make();
            m_page->rootLayer()->addLayer(layer);
            const ci::Image picture = m_duck->duck.compositedOver(m_duck->rainbow).cropped(rect);
            const cg::Rect pageRect{0, 0, rect.width(), rect.height()};
            static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
                .setPixels(picture.offset(-rect.minX(), -rect.minY()), pageRect, qik::CoordinateSpace::page,
                           m_page->bitDepth());
            container->addPage(m_page);
        }
        ASSERT_NO_FATAL_FAILURE(openWindow(container));
        window->selection().setSelectedPage(m_page);
        zoomTo(4);
        canvas().setFocus();
        ui::test::settle();
    }
    void TearDown() override {
        if (m_store) {
            qik::sharedSnappingController().setSnapping(m_wasSnapping);
        }
        CanvasWindowTest::TearDown();
        m_store.reset();
    }

    // The IoU of the selection (at one half and above) with the duck.
    double selectionIoU() const {
        const auto image = m_page->selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching());
        const cg::Rect pageRect{0, 0, m_duck->rect.width(), m_duck->rect.height()};
        return qiktest::iou(qiktest::greyPixels(image.ciImage(), pageRect), m_duck->truth);
    }
    // Until the selection has its undo step (an empty mask reads as all selected).
    bool waitForASelection() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto& undo = *m_page->selectionMask()->undoManager();
        const auto steps = undo.undoCount();
        while (undo.undoCount() == steps && m_page->selectionMask()->canvas()->isEmpty()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            ui::test::settle();
            QTest::qWait(20);
        }
        ui::test::settle();
        return true;
    }

    std::optional<qiktest::CorpusDuck> m_duck;
    std::shared_ptr<qik::Page> m_page;

private:
    std::optional<qiktest::ScopedSegmentationModelStore> m_store;
    bool m_wasSnapping = true;
};

TEST_F(DuckWithTheModelTest, SelectMainSubjectFromTheMenuSelectsTheDuck) {
    QAction* item = nullptr;
    for (QAction* action : window->window()->menuBar()->findChildren<QAction*>("selectMainSubject")) {
        item = action;
    }
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible() && item->isEnabled());
    item->trigger();
    ASSERT_TRUE(waitForASelection());
    EXPECT_EQ(qik::segmentationServices().backEndName().rfind("Model (SalientObject.onnx)", 0), 0U)
        << "the model's network loaded and served the run";
    const double score = selectionIoU();
    std::printf("Select Main Subject on the duck through the window: IoU %.3f\n", score);
    EXPECT_GE(score, 0.9);
}

TEST_F(DuckWithTheModelTest, TheSubjectToolsDragAroundTheDuckSelectsIt) {
    type(Qt::Key_W);
    ASSERT_EQ(activeTool(), "SubjectSelectionTool");
    bool named = false;
    for (auto* label : window->window()->findChildren<QLabel*>()) {
        named = named || (label->isVisible() && label->text().startsWith("Model (SalientObject.onnx)"));
    }
    EXPECT_TRUE(named) << "the subject selection panel names the model";
    // From one corner of the page to the other: the whole tile, which the duck reaches at
    // its top and bottom.
    drag(widgetPoint({0.5, 0.5}), widgetPoint({m_duck->rect.width() - 0.5, m_duck->rect.height() - 0.5}), 8);
    ASSERT_TRUE(waitForASelection());
    EXPECT_EQ(qik::segmentationServices().backEndName().rfind("Model (SalientObject.onnx)", 0), 0U)
        << "the model's network loaded and served the run";
    const double score = selectionIoU();
    std::printf("the subject tool's drag around the duck through the window: IoU %.3f\n", score);
    EXPECT_GE(score, 0.9);
}

} // namespace
} // namespace corvalo::test
