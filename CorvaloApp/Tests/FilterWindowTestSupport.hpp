// The window tests of the effect filters: the layer L1 of a LayeredWindowTest shows a picture
// at zoom 3, and the filter under test previews in a pushed filter tool group, is reached from
// the Filter menu, and has its points dragged on the canvas.
#pragma once

#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cmath>
#include <string_view>
#include <vector>

namespace corvalo::test {

// A menu's title as it reads: no shortcut marks ("&&" is one "&"), the ellipsis in dots.
inline QString readableMenuTitle(QString title) {
    return title.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove('&')
        .replace(QChar(1), '&')
        .replace(QChar(0x2026), QStringLiteral("..."));
}

class FilterWindowTest : public LayeredWindowTest {
protected:
    // Columns of red rising across the page over blue, and rows of green: any move of a pixel,
    // any edge, cell or dot shows.
    [[nodiscard]] static ci::Image columnsAndRows() {
        ci::Image picture = ci::Image::constant({0, 0, 1, 1}).cropped({0, 0, 40, 30});
        for (int x = 0; x < 40; ++x) {
            picture = ci::Image::constant({x / 40.0, 0, 1, 1}).cropped({double(x), 0, 1, 30}).compositedOver(picture);
        }
        for (int y = 0; y < 30; y += 3) {
            picture = ci::Image::constant({0, y / 30.0, 0, 1}).cropped({0, double(y), 40, 1}).compositedOver(picture);
        }
        return picture;
    }
    // The picture becomes L1's pixels without undo; L1 is selected and shown at zoom 3.
    void showOnLayer(const ci::Image& picture) {
        quietly([&] { canvas().setPixels(picture, {0, 0, 40, 30}, qik::CoordinateSpace::page, page->bitDepth()); });
        select({layers.at("L1")});
        view().setAutoFittingZoom(false);
        view().setZoomFactor(3);
        ui::test::settle();
    }

    [[nodiscard]] qik::PaintableCanvas& canvas() const {
        return static_cast<qik::PaintableCanvas&>(*layers.at("L1")->contentCanvas());
    }
    [[nodiscard]] CanvasView& view() const { return window->canvasView(); }
    [[nodiscard]] fnd::UndoManager& undo() const { return *page->undoManager(); }
    // The layer's own pixels over the whole page.
    [[nodiscard]] std::vector<float> layerPixels() const {
        return citest::renderFloat(ci::Context(), *canvas().pixelBufferImage(qik::CoordinateSpace::page),
                                   {0, 0, 40, 30})
            .data;
    }
    // The layer's own pixels along the row y = 15 of the page.
    [[nodiscard]] std::vector<float> layerRow() const {
        return citest::renderFloat(ci::Context(), *canvas().pixelBufferImage(qik::CoordinateSpace::page),
                                   {0, 15, 40, 1})
            .data;
    }
    // The layer's own pixel at (x, y) of the page.
    [[nodiscard]] citest::Px layerPixel(double x, double y) const {
        return citest::renderPixel(*canvas().pixelBufferImage(qik::CoordinateSpace::page), x, y);
    }
    // The sum of the channels' changes since `before` (a layerPixels() reading).
    [[nodiscard]] double changeFrom(const std::vector<float>& before) const {
        const std::vector<float> after = layerPixels();
        double changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            changed += std::abs(after[i] - before[i]);
        }
        return changed;
    }

    [[nodiscard]] QPoint widgetPoint(cg::Point pagePoint) const {
        const cg::Point v = view().convertPointFromPage(pagePoint);
        return {static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(view().height() - v.y))};
    }
    void drag(QPoint from, QPoint to) {
        QTest::mouseMove(&view(), from);
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(&view(), from + (to - from) * step / 4);
        }
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier, to);
        ui::test::settle();
    }

    // As the window's filter commands do: the preview begins, then the group is pushed.
    std::shared_ptr<qik::FilterToolGroup> pushFilterGroup(const std::shared_ptr<qik::Filter>& filter) {
        auto group = std::make_shared<qik::FilterToolGroup>(window->shared_from_this());
        group->beginPreview(filter);
        window->tools().pushModalToolGroup(group);
        ui::test::settle();
        return group;
    }
    void popFilterGroup() {
        if (!window->tools().activeToolStack().empty() &&
            window->tools().activeToolStack().back()->name() == qik::FilterToolGroup::groupName) {
            window->popModalToolGroup(*window->tools().activeToolStack().back());
            ui::test::settle();
        }
    }

    // The Filter menu's item of the command in the submenu, each menu on the way shown so it
    // is validated.
    [[nodiscard]] QAction* filterItem(const QString& submenu, std::string_view id) const {
        for (QAction* top : window->window()->menuBar()->actions()) {
            if (!top->menu() || readableMenuTitle(top->text()) != "Filter") {
                continue;
            }
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* sub : top->menu()->actions()) {
                if (!sub->menu() || readableMenuTitle(sub->text()) != submenu) {
                    continue;
                }
                Q_EMIT sub->menu()->aboutToShow();
                for (QAction* each : sub->menu()->actions()) {
                    if (each->objectName().toStdString() == id) {
                        return each;
                    }
                }
            }
        }
        return nullptr;
    }
};

} // namespace corvalo::test
