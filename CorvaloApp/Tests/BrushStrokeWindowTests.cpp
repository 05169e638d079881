// A brush stroke in a shown canvas view: the overlay on the layer's canvas is seen in the
// view while the stroke is being drawn, and the release writes it as one undo step.
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QScrollArea>
#include <QTest>

namespace corvalo::test {
namespace {

class NoTools final : public ActiveToolGroupSource {
public:
    qik::ToolGroup* activeToolGroup() const override { return nullptr; }
};

class BrushStrokeWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        qik::seedBrushRandom(3);
        scrollArea.resize(300, 240);
        view = new CanvasView(scrollArea, &tools);
        view->setBorderType(BorderType::none);
        scrollArea.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollArea));
        page = makePage(80, 60);
        view->setPage(page);
        ui::test::settle();
        view->setAutoFittingZoom(false);
        view->setZoomFactor(2);
        ASSERT_TRUE(waitUntil([&] { return colorAt(40, 30) == QColor(Qt::white); }));
    }

    // The view's pixel over the centre of a page pixel (the page's middle row is the same
    // either way up).
    [[nodiscard]] QColor colorAt(int x, int y) const {
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        view->render(&image);
        const cg::Rect r = view->geometry().pageRect();
        const double zoom = view->zoomFactor();
        const QPoint at(static_cast<int>(r.origin.x + (x + 0.5) * zoom),
                        static_cast<int>(view->height() - r.maxY() + (y + 0.5) * zoom));
        return image.pixelColor(at);
    }

    NoTools tools;
    std::shared_ptr<qik::Page> page;
    QScrollArea scrollArea;
    CanvasView* view = nullptr;
};

TEST_F(BrushStrokeWindowTest, StrokeShowsBeforeReleaseAndIsOneUndoStepAfter) {
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers().front());
    ASSERT_NE(layer, nullptr);
    const auto target = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    auto& canvas = *target;
    qik::Brush brush;
    brush.setSizeValue(8);
    brush.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
    brush.setColor({1, 0, 0, 1});
    auto overlay = qik::BrushStrokeToolOverlay::makeRegular(brush, page->bitDepth(), target, {0, 0, 80, 60},
                                                            qic::BlendMode::normal);
    ASSERT_NE(overlay, nullptr);
    overlay->brushStroke().beginStroke({10, 30}, 1);
    for (double x = 14; x <= 70; x += 4) {
        overlay->brushStroke().continueStroke({x, 30}, 1);
    }
    // Seen while the button is still down.
    EXPECT_TRUE(waitUntil([&] { return colorAt(40, 30) == QColor(Qt::red); }));
    EXPECT_EQ(colorAt(40, 10), QColor(Qt::white));
    EXPECT_TRUE(canvas.isEmpty());

    page->undoManager()->removeAllActions();
    {
        const fnd::UndoGroup group(page->undoManager());
        ASSERT_TRUE(overlay->endStroke());
        overlay.reset();
    }
    EXPECT_EQ(colorAt(40, 30), QColor(Qt::red));
    ASSERT_TRUE(page->undoManager()->canUndo());
    page->undoManager()->undo();
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_TRUE(waitUntil([&] { return colorAt(40, 30) == QColor(Qt::white); }));
}

} // namespace
} // namespace corvalo::test
