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
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"

#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTest>

#include <algorithm>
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
    // Stripes with lone specks in the flats between them: every edge and noise filter has
    // edges and flats to work on.
    [[nodiscard]] static ci::Image stripesWithSpecks() {
        ci::Image image = ci::Image::constant({0.2f, 0.3f, 0.4f, 1}).cropped({0, 0, 40, 30});
        for (int x = 4; x < 40; x += 8) {
            image = ci::Image::constant({0.9f, 0.7f, 0.5f, 1}).cropped({double(x), 0, 3, 30}).compositedOver(image);
        }
        for (const auto& [x, y] : {std::pair{9, 10}, {17, 20}, {25, 5}, {33, 15}}) {
            image =
                ci::Image::constant({0.3f, 0.4f, 0.5f, 1}).cropped({double(x), double(y), 1, 1}).compositedOver(image);
        }
        return image;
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
    // The page's composite, as the canvas shows it (previews included).
    [[nodiscard]] std::vector<float> composite() const {
        qic::RenderContext context;
        context.background = qic::Image::image(page->backgroundImage());
        const ci::Image image = page->rootLayer()->outputImage(context).ciImage();
        std::vector<float> pixels(40 * 30 * 4);
        ci::Context render;
        render.render(image, {0, 0, 40, 30},
                      ci::RenderDestination::memory(pixels.data(), 40, 30, 40 * 16, ci::Format::RGBAf));
        return pixels;
    }
    // The sum of the channels' changes between two readings of the same pixels.
    [[nodiscard]] static double change(const std::vector<float>& before, const std::vector<float>& after) {
        double changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            changed += std::abs(after[i] - before[i]);
        }
        return changed;
    }
    // The sum of the channels' changes since `before` (a layerPixels() reading).
    [[nodiscard]] double changeFrom(const std::vector<float>& before) const { return change(before, layerPixels()); }

    [[nodiscard]] QPoint widgetPoint(cg::Point pagePoint) const {
        const cg::Point v = view().convertPointFromPage(pagePoint);
        return {static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(view().height() - v.y))};
    }
    // Each of the filter's draggable points, first set within [low, high], is dragged 12 × 9
    // view pixels: it follows the pointer in page units, 4 × 3 at zoom 3.
    void dragEachPoint(qik::Filter& filter, cg::Point low, cg::Point high) {
        for (const std::string_view keyPath : filter.draggablePointKeyPaths()) {
            const cg::Point start = *filter.pointValue(keyPath);
            const cg::Point target{std::clamp(start.x, low.x, high.x), std::clamp(start.y, low.y, high.y)};
            filter.setPointValue(keyPath, target);
            ui::test::settle();
            const QPoint at = widgetPoint(target);
            drag(at, at + QPoint(12, 9));
            const cg::Point moved = *filter.pointValue(keyPath);
            EXPECT_NEAR(std::abs(moved.x - target.x), 4, 1) << keyPath;
            EXPECT_NEAR(std::abs(moved.y - target.y), 3, 1) << keyPath;
        }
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
    // The filter tool group the window pushed over its base group; null without one.
    [[nodiscard]] qik::FilterToolGroup* pushedFilterGroup() const {
        const auto& stack = window->tools().activeToolStack();
        return stack.size() == 2 ? dynamic_cast<qik::FilterToolGroup*>(stack.back().get()) : nullptr;
    }
    // The group's panel and the sliders of the filter's pane in it.
    static void findPaneSliders(qik::FilterToolGroup& group, qik::ui::FilterToolGroupViewController*& panel,
                                QList<QSlider*>& sliders) {
        panel = dynamic_cast<qik::ui::FilterToolGroupViewController*>(group.viewController());
        ASSERT_NE(panel, nullptr);
        auto* options = dynamic_cast<qik::ui::FilterToolViewController*>(panel->currentToolViewController());
        ASSERT_NE(options, nullptr);
        ASSERT_NE(options->ui().placeholderView, nullptr);
        sliders = options->ui().placeholderView->findChildren<QSlider*>();
        ASSERT_FALSE(sliders.empty());
    }
    // The filter's dialog, loaded and shown over the window.
    static void showDialog(qik::ui::FilterDialogController& dialog, const std::shared_ptr<qik::Filter>& filter) {
        dialog.setFilter(filter);
        dialog.loadWindow();
        dialog.show();
        ui::test::settle();
    }
    void popFilterGroup() {
        if (!window->tools().activeToolStack().empty() &&
            window->tools().activeToolStack().back()->name() == qik::FilterToolGroup::groupName) {
            window->popModalToolGroup(*window->tools().activeToolStack().back());
            ui::test::settle();
        }
    }

    [[nodiscard]] QMenu* filterMenu() const {
        for (QAction* top : window->window()->menuBar()->actions()) {
            if (top->menu() && readableMenuTitle(top->text()) == "Filter") {
                return top->menu();
            }
        }
        return nullptr;
    }
    // The first item that `matches` in the Filter menu's submenu titled `submenu` (in any, when
    // it is empty), each menu on the way shown as the user opens it, so it is validated; null
    // when there is none.
    template <class Matches>
    [[nodiscard]] QAction* findFilterItem(const QString& submenu, Matches matches) const {
        QMenu* menu = filterMenu();
        if (!menu) {
            return nullptr;
        }
        Q_EMIT menu->aboutToShow();
        for (QAction* sub : menu->actions()) {
            if (!sub->menu() || (!submenu.isEmpty() && readableMenuTitle(sub->text()) != submenu)) {
                continue;
            }
            Q_EMIT sub->menu()->aboutToShow();
            for (QAction* each : sub->menu()->actions()) {
                if (matches(*each)) {
                    return each;
                }
            }
        }
        return nullptr;
    }
    // The item of the command in the submenu.
    [[nodiscard]] QAction* filterItem(const QString& submenu, std::string_view id) const {
        return findFilterItem(submenu, [&](const QAction& each) { return each.objectName().toStdString() == id; });
    }
    // The item of that title in the submenu.
    [[nodiscard]] QAction* filterItemTitled(const QString& submenu, const QString& title) const {
        return findFilterItem(submenu, [&](const QAction& each) { return readableMenuTitle(each.text()) == title; });
    }
    // The item of the command in whichever submenu holds it.
    [[nodiscard]] QAction* filterItemForCommand(std::string_view id) const { return filterItem(QString(), id); }
};

} // namespace corvalo::test
