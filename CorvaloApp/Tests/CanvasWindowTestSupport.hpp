// What the window tests that act on the real canvas share: the widget point over a page point
// and back, pointer drags and typed keys as a user makes them, the names of the active tool
// and tool group, and the options pane's fields by their titles. CanvasWindowTest opens a
// document window of its own over a page container and scrolls the zoomed canvas; ZoomedLayerWindowTest shows the layer
// L1 of a LayeredWindowTest at zoom 4, reached through keys, the menu bar and the toolbar.
#pragma once

#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvalo::test {

// The canvas widget's point over a page point: the page's y runs up, the widget's down.
inline QPoint canvasWidgetPoint(const CanvasView& canvas, cg::Point pagePoint) {
    const cg::Point view = canvas.convertPointFromPage(pagePoint);
    return {static_cast<int>(std::lround(view.x)), static_cast<int>(std::lround(canvas.height() - view.y))};
}

inline cg::Point canvasPagePoint(const CanvasView& canvas, QPoint widget) {
    return canvas.convertPointToPage({static_cast<double>(widget.x()), canvas.height() - double(widget.y())});
}

// Press at `from`, `steps` moves on to `to` and a release there, as the pointer makes them.
inline void dragOnCanvas(CanvasView& canvas, QPoint from, QPoint to, int steps) {
    QTest::mouseMove(&canvas, from);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= steps; ++step) {
        QTest::mouseMove(&canvas, from + (to - from) * step / steps);
    }
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, to);
    ui::test::settle();
}

// The field of the shown options pane's row of that title, found by its label as a user reads
// it; none without one.
inline QLineEdit* optionsPaneField(const QWidget& window, const QString& title) {
    for (auto* label : window.findChildren<QLabel*>()) {
        auto* form = label->parentWidget() ? qobject_cast<QFormLayout*>(label->parentWidget()->layout()) : nullptr;
        if (label->text() != title || !label->isVisible() || !form) {
            continue;
        }
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(label, &row, &role);
        QLayoutItem* field = row >= 0 ? form->itemAt(row, QFormLayout::FieldRole) : nullptr;
        if (field && field->widget()) {
            return field->widget()->findChild<QLineEdit*>();
        }
    }
    return nullptr;
}

// The selected tool of the window's active group; empty without one.
inline std::string activeToolName(const ImageDocumentWindowController& window) {
    auto* group = window.activeToolGroup();
    return group ? std::string(group->selectedTool().name()) : std::string();
}

inline std::string activeToolGroupName(const ImageDocumentWindowController& window) {
    auto* group = window.activeToolGroup();
    return group ? std::string(group->name()) : std::string();
}

// A document window of the test's own over a page container, its canvas zoomed and scrolled.
class CanvasWindowTest : public AppTest {
public:
    // Shows the container in a new document's window, active and settled.
    void openWindow(const std::shared_ptr<qik::PageContainer>& container) {
        document = controller().newDocument();
        document->setPageContainer(container);
        window = document->windowControllers()[0].get();
        window->showWindow();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        ui::test::settle();
    }
    void zoomTo(double factor) {
        canvas().setAutoFittingZoom(false);
        canvas().setZoomFactor(factor);
        ui::test::settle();
    }

    [[nodiscard]] CanvasView& canvas() const { return window->canvasView(); }
    [[nodiscard]] QScrollArea& scrollArea() const {
        for (QWidget* w = canvas().parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                return *area;
            }
        }
        throw std::logic_error("the canvas lies in no scroll area");
    }
    // Scrolls so that the page point lies near the middle of the visible canvas.
    void scrollTo(cg::Point pagePoint) {
        const QPoint at = widgetPoint(pagePoint);
        auto& area = scrollArea();
        area.horizontalScrollBar()->setValue(at.x() - area.viewport()->width() / 2);
        area.verticalScrollBar()->setValue(at.y() - area.viewport()->height() / 2);
        ui::test::settle();
    }
    [[nodiscard]] QPoint widgetPoint(cg::Point pagePoint) const { return canvasWidgetPoint(canvas(), pagePoint); }
    [[nodiscard]] cg::Point pagePoint(QPoint widget) const { return canvasPagePoint(canvas(), widget); }
    void drag(QPoint from, QPoint to, int steps = 4) { dragOnCanvas(canvas(), from, to, steps); }
    void type(Qt::Key key) {
        QTest::keyClick(&canvas(), key, Qt::NoModifier);
        ui::test::settle();
    }
    [[nodiscard]] std::string activeTool() const { return activeToolName(*window); }
    // Shows two pages of 600 × 400 whose one layer each holds `content` over `rect` (written
    // without undo steps), the first selected, at zoom 1.5 scrolled to `centre`, the canvas
    // focused.
    void openTwoPages(const ci::Image& content, const cg::Rect& rect, cg::Point centre) {
        auto container = qik::PageContainer::make();
        for (int i = 0; i < 2; ++i) {
            auto page = qik::Page::make();
            fnd::UndoRegistrationOff off(container->undoManager());
            fnd::UndoRegistrationOff pageOff(page->undoManager());
            page->setSize({600, 400});
            auto layer = qik::ContentLayer::make();
            page->rootLayer()->addLayer(layer);
            static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
                .setPixels(content, rect, qik::CoordinateSpace::page, page->bitDepth());
            container->addPage(page);
            pages.push_back(page);
        }
        ASSERT_NO_FATAL_FAILURE(openWindow(container));
        window->selection().setSelectedPage(pages[0]);
        ui::test::settle();
        zoomTo(1.5);
        scrollTo(centre);
        ASSERT_GT(scrollArea().horizontalScrollBar()->value(), 0);
        canvas().setFocus();
        ui::test::settle();
    }

    std::shared_ptr<ImageDocument> document;
    ImageDocumentWindowController* window = nullptr;
    // The pages openTwoPages made.
    std::vector<std::shared_ptr<qik::Page>> pages;
};

// The layer L1 selected and shown at zoom 4, the canvas focused.
class ZoomedLayerWindowTest : public LayeredWindowTest {
public:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        window->selection().setSelectedPage(page);
        select({layers.at("L1")});
        canvas().setAutoFittingZoom(false);
        canvas().setZoomFactor(4);
        ui::test::settle();
        canvas().setFocus();
        ui::test::settle();
    }

    [[nodiscard]] qik::PaintableCanvas& layerCanvas() const {
        return static_cast<qik::PaintableCanvas&>(*layers.at("L1")->contentCanvas());
    }
    [[nodiscard]] CanvasView& canvas() const { return window->canvasView(); }
    [[nodiscard]] QPoint widgetPoint(cg::Point pagePoint) const { return canvasWidgetPoint(canvas(), pagePoint); }
    void press(cg::Point from) {
        const QPoint a = widgetPoint(from);
        QTest::mouseMove(&canvas(), a);
        QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, a);
    }
    void moveTo(cg::Point from, cg::Point to) {
        const QPoint a = widgetPoint(from);
        const QPoint b = widgetPoint(to);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(&canvas(), a + (b - a) * step / 10);
        }
    }
    // The release ends the tool's undo group.
    void release(cg::Point at) {
        QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, widgetPoint(at));
        ui::test::settle();
        page->undoManager()->runLoopCycle();
    }
    void drag(cg::Point from, cg::Point to) {
        press(from);
        moveTo(from, to);
        release(to);
    }
    void type(Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            canvas().setFocus();
            QTest::keyClick(&canvas(), key, Qt::NoModifier);
            ui::test::settle();
        }
    }
    [[nodiscard]] std::string activeTool() const { return activeToolName(*window); }
    [[nodiscard]] std::string activeGroup() const { return activeToolGroupName(*window); }
    [[nodiscard]] QAction* menuItem(const char* name) const {
        for (QAction* item : window->window()->menuBar()->findChildren<QAction*>(name)) {
            return item;
        }
        return nullptr;
    }
    void chooseMenuItem(const char* name) {
        QAction* item = menuItem(name);
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
        ui::test::settle();
    }
    void clickToolbarButton(const char* name) {
        auto* button = window->toolbar().bar()->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ui::test::settle();
    }
    void chooseSomethingElse() {
        type(Qt::Key_M);
        ASSERT_EQ(activeGroup(), "MaskingToolGroup");
    }
};

} // namespace corvalo::test
