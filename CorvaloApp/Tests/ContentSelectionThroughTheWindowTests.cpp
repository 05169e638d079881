// Subject and quick selection as a user reaches them in the real window, zoomed and
// scrolled: W chooses subject selection, whose background segmentation finds the disc of a
// textured page; hovering highlights it, a click selects it, a drag around it selects it
// under the progress dialog as one "Select Subject" step; quick selection paints the disc
// as one "Quick Mask" step. The highlight is also saved as a screenshot.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/SelectionTools/SubjectSelectionTool.hpp"
#include "QuorvinImageKit/Tests/SegmentationModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace corvalo::test {
namespace {

// A warm disc on a grey-green noise texture; its centre on the page's middle row, so the
// picture's row order does not move it.
constexpr cg::Point kDiscCentre{240, 200};
constexpr double kDiscRadius = 40;

ci::Image discOnTexture(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-30, 30);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const int n = noise(random);
            const bool inDisc = std::hypot(x + 0.5 - kDiscCentre.x, y + 0.5 - kDiscCentre.y) <= kDiscRadius;
            p[0] = static_cast<std::uint8_t>(inDisc ? 220 : 110 + n);
            p[1] = static_cast<std::uint8_t>(inDisc ? 90 : 130 + n);
            p[2] = static_cast<std::uint8_t>(inDisc ? 40 : 100 + n / 2);
            p[3] = 255;
        }
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(pixels.data()), pixels.size());
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * 4, width, height, ci::Format::RGBA8);
}

class ContentSelectionThroughTheWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        CanvasWindowTest::SetUp();
        // Process-wide: set back in TearDown, so later tests of the program see the default.
        m_wasSnapping = qik::sharedSnappingController().isSnapping();
        qik::sharedSnappingController().setSnapping(false);
        ASSERT_NO_FATAL_FAILURE(openTwoPages(discOnTexture(600, 400), {0, 0, 600, 400}, kDiscCentre));
    }

    void TearDown() override {
        qik::sharedSnappingController().setSnapping(m_wasSnapping);
        CanvasWindowTest::TearDown();
    }

    const std::shared_ptr<qik::Page>& page() const { return pages[0]; }
    qik::SubjectSelectionTool& subjectTool() const {
        return dynamic_cast<qik::SubjectSelectionTool&>(window->activeToolGroup()->selectedTool());
    }
    float maskAt(double x, double y) const {
        const auto image = page()->selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching());
        return qic::grayValue(image.ciImage(), qic::IntegralPoint(cg::Point{x, y})).value_or(-1);
    }
    fnd::UndoManager& maskUndo() const { return *page()->selectionMask()->undoManager(); }
    std::string lastStep() const {
        maskUndo().runLoopCycle();
        return maskUndo().undoActionName();
    }
    // Services the window until `done`, for at most `seconds` (the segmentation takes much
    // longer under the sanitizers): polls, never a fixed sleep.
    static bool waitUntil(const std::function<bool()>& done, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            ui::test::settle();
            QTest::qWait(10);
        }
        return true;
    }
    // The page's objects are in once no segmentation is queued or running and masks exist.
    bool waitForTheObjects() const {
        return waitUntil([this] {
            const auto& tool = subjectTool();
            return !tool.isAutoSegmentationRunning() && !tool.autoSegmentationMasks().empty();
        });
    }
    // Hovers at the page point and waits until an object is highlighted there.
    bool hoverUntilHighlighted(cg::Point at) {
        // A popup or a mouse grab that an earlier test of the same program left behind would
        // take the moves (the sanitizer build runs many tests in one program).
        QString leftOver;
        while (QWidget* popup = QApplication::activePopupWidget()) {
            leftOver += QStringLiteral(" popup ") + popup->metaObject()->className();
            popup->close();
        }
        if (QWidget* grabber = QWidget::mouseGrabber()) {
            leftOver += QStringLiteral(" grab ") + grabber->metaObject()->className();
            grabber->releaseMouse();
        }
        ui::test::settle();
        QTest::mouseMove(&canvas(), widgetPoint(at) + QPoint(1, 0));
        QTest::mouseMove(&canvas(), widgetPoint(at));
        const bool highlighted =
            waitUntil([this] { return subjectTool().highlightedSegmentationMaskIndex() >= 0; }, 10);
        if (!highlighted) {
            std::string masks;
            for (const ci::Image& mask : subjectTool().autoSegmentationMasks()) {
                const cg::Rect e = mask.extent();
                masks += " (" + std::to_string(e.origin.x) + ", " + std::to_string(e.origin.y) + ", " +
                         std::to_string(e.size.width) + ", " + std::to_string(e.size.height) + ")";
            }
            ADD_FAILURE() << "no highlight at (" << at.x << ", " << at.y << "); masks:" << masks
                          << "; left over:" << leftOver.toStdString() << "; running "
                          << subjectTool().isAutoSegmentationRunning();
        }
        return highlighted;
    }
    void expectTheDiscSelected() const {
        EXPECT_GT(maskAt(kDiscCentre.x, kDiscCentre.y), 0.9);
        EXPECT_GT(maskAt(kDiscCentre.x + kDiscRadius - 6, kDiscCentre.y), 0.9);
        EXPECT_LT(maskAt(kDiscCentre.x + kDiscRadius + 8, kDiscCentre.y), 0.1);
        EXPECT_LT(maskAt(kDiscCentre.x - kDiscRadius - 8, kDiscCentre.y - kDiscRadius - 8), 0.1);
        EXPECT_LT(maskAt(500, 60), 0.1);
    }

private:
    bool m_wasSnapping = true;
};

TEST_F(ContentSelectionThroughTheWindowTest, WHoverAndAClickSelectTheObjectUnderThePointer) {
    type(Qt::Key_W);
    ASSERT_EQ(activeTool(), "SubjectSelectionTool");
    ASSERT_TRUE(waitForTheObjects());
    ASSERT_TRUE(hoverUntilHighlighted(kDiscCentre));
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(kDiscCentre));
    ui::test::settle();
    expectTheDiscSelected();
    EXPECT_EQ(lastStep(), "Select Subject");
    // All four select-feature buttons are in the panel (persons where faces can be found).
    for (const char* title : {"Select Main Subject", "Select Foreground", "Select Background", "Select Persons"}) {
        bool shown = false;
        for (auto* button : window->window()->findChildren<QPushButton*>()) {
            shown = shown || (button->text() == title && button->isVisible());
        }
        const bool expected = std::string_view(title) != "Select Persons" ||
                              qik::segmentationServices().isAvailable(qik::SelectableFeature::persons);
        EXPECT_EQ(shown, expected) << title;
    }
    // Another page: the first page's objects are gone at once.
    window->selection().setSelectedPage(pages[1]);
    EXPECT_TRUE(subjectTool().autoSegmentationMasks().empty());
    EXPECT_EQ(subjectTool().highlightedSegmentationMaskIndex(), -1);
}

TEST_F(ContentSelectionThroughTheWindowTest, ADragAroundTheDiscSelectsItAsOneStep) {
    type(Qt::Key_W);
    ASSERT_EQ(activeTool(), "SubjectSelectionTool");
    const auto steps = maskUndo().undoCount();
    drag(widgetPoint({kDiscCentre.x - 60, kDiscCentre.y - 60}), widgetPoint({kDiscCentre.x + 60, kDiscCentre.y + 60}),
         8);
    // The segmentation runs under the progress dialog, off the main thread; the selection
    // comes when it is done (an empty mask reads as all selected until then).
    ASSERT_TRUE(waitUntil([&] { return !page()->selectionMask()->canvas()->isEmpty(); }));
    ui::test::settle();
    expectTheDiscSelected();
    EXPECT_EQ(lastStep(), "Select Subject");
    EXPECT_EQ(maskUndo().undoCount(), steps + 1);
}

// With the user's salient-object model in place, which the fixture makes bright where red
// outweighs green and blue, as on the warm disc.
class ContentSelectionWithAModelTest : public ContentSelectionThroughTheWindowTest {
protected:
    void SetUp() override {
        m_store.emplace();
        m_store->put("salient-320.onnx", "SalientObject.onnx");
        ContentSelectionThroughTheWindowTest::SetUp();
    }
    void TearDown() override {
        ContentSelectionThroughTheWindowTest::TearDown();
        m_store.reset();
    }

private:
    std::optional<qiktest::ScopedSegmentationModelStore> m_store;
};

TEST_F(ContentSelectionWithAModelTest, ThePanelNamesTheModelAndADragSelectsTheDiscByIt) {
    type(Qt::Key_W);
    ASSERT_EQ(activeTool(), "SubjectSelectionTool");
    bool named = false;
    for (auto* label : window->window()->findChildren<QLabel*>()) {
        named = named || (label->isVisible() && label->text().startsWith("Model (SalientObject.onnx)"));
    }
    EXPECT_TRUE(named) << "the subject selection panel names the model";
    const auto steps = maskUndo().undoCount();
    drag(widgetPoint({kDiscCentre.x - 60, kDiscCentre.y - 60}), widgetPoint({kDiscCentre.x + 60, kDiscCentre.y + 60}),
         8);
    ASSERT_TRUE(waitUntil([&] { return !page()->selectionMask()->canvas()->isEmpty(); }));
    ui::test::settle();
    EXPECT_GT(maskAt(kDiscCentre.x + kDiscRadius - 6, kDiscCentre.y), 0.9);
    // The model's map is dim on the texture; outside the drawn area nothing is selected.
    EXPECT_LT(maskAt(kDiscCentre.x - kDiscRadius - 12, kDiscCentre.y - kDiscRadius - 12), 0.5);
    EXPECT_LT(maskAt(500, 60), 0.1);
    EXPECT_EQ(lastStep(), "Select Subject");
    EXPECT_EQ(maskUndo().undoCount(), steps + 1);
}

TEST_F(ContentSelectionThroughTheWindowTest, QuickSelectionPaintsTheDiscAsOneStep) {
    for (int i = 0; i < 3; ++i) {
        type(Qt::Key_W);
    }
    ASSERT_EQ(activeTool(), "QuickSelectionTool");
    const auto steps = maskUndo().undoCount();
    drag(widgetPoint({kDiscCentre.x - 20, kDiscCentre.y}), widgetPoint({kDiscCentre.x + 20, kDiscCentre.y}), 8);
    expectTheDiscSelected();
    EXPECT_EQ(lastStep(), "Quick Mask");
    EXPECT_EQ(maskUndo().undoCount(), steps + 1);
}

// The highlight of the disc with the panel, for people to look at (never compared); run
// under a virtual X server by the SubjectSelection.screenshot test, and offscreen with the
// others.
class SubjectSelectionScreenshot : public ContentSelectionThroughTheWindowTest {};

TEST_F(SubjectSelectionScreenshot, TheHighlightedObjectUnderThePointer) {
    type(Qt::Key_W);
    ASSERT_TRUE(waitForTheObjects());
    ASSERT_TRUE(hoverUntilHighlighted(kDiscCentre));
    ui::test::settle();
    const auto file = ui::test::saveScreenshot(*window->window(), "SubjectSelectionHighlight");
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
} // namespace corvalo::test
