// The real window at its default size as a user sees it: layer titles readable from their
// start, the tool panes inside the sidebar, and the view options bar's controls side by side.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/SplitViewPanels.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <string>

namespace corvalo::test {
namespace {

std::string describeWidget(const QWidget& widget) {
    std::string text = widget.metaObject()->className();
    text += " \"" + widget.objectName().toStdString() + '"';
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text += " \"" + label->text().toStdString() + '"';
    }
    return text;
}

// The widget's rectangle in `ancestor`'s coordinates.
QRect rectInAncestor(const QWidget& widget, const QWidget& ancestor) {
    return QRect(widget.mapTo(&ancestor, QPoint(0, 0)), widget.size());
}

// No two visible children of `parent` overlap.
void expectSideBySide(const QWidget& parent) {
    std::vector<const QWidget*> shown;
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(&parent) && !child->size().isEmpty()) {
            shown.push_back(child);
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << describeWidget(*shown[i]) << " overlaps " << describeWidget(*shown[j]);
        }
    }
}

class WindowLayoutTest : public LayeredWindowTest {
protected:
    void perform(std::string_view action) {
        window->mainMenu().dispatcher().perform(action);
        ui::test::settle();
    }
    // Every visible widget of the sidebar's pane lies within the sidebar's width: nothing is
    // cut off at its right edge, nor needs scrolling sideways.
    void expectInsideTheSidebar(const std::string& pane) {
        QWidget* sidebar = window->window()->findChild<QWidget*>("ToolSidebar");
        ASSERT_NE(sidebar, nullptr);
        ASSERT_TRUE(sidebar->isVisible()) << pane;
        for (const auto* scroll : sidebar->findChildren<QScrollArea*>()) {
            if (scroll->isVisible() && scroll->horizontalScrollBar()) {
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << pane << ": " << describeWidget(*scroll);
            }
        }
        const QRect bounds = sidebar->rect();
        for (const QWidget* widget : sidebar->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->size().isEmpty() || widget->isWindow()) {
                continue;
            }
            const QRect at = rectInAncestor(*widget, *sidebar);
            EXPECT_LE(at.right(), bounds.right())
                << pane << ": " << describeWidget(*widget) << " ends at " << at.right() << " of " << bounds.right();
        }
    }
};

TEST_F(WindowLayoutTest, LayerTitlesAreReadFromTheirStartBesideTheirMask) {
    const QString title = "Selective Color 1, a title longer than any row of the panel";
    layers["L2"]->setTitle(title.toStdString());
    window->selectItems({layers["L2"]}, false);
    perform("addLayerMaskRevealingAll");
    ASSERT_TRUE(layers["L2"]->hasLayerMask());
    // The mask's thumbnail slides open.
    QTest::qWait(400);
    ui::test::settle();
    const QLineEdit* field = nullptr;
    for (const auto* each : window->window()->findChildren<QLineEdit*>("textField")) {
        if (each->text() == title && each->isVisible()) {
            field = each;
        }
    }
    ASSERT_NE(field, nullptr);
    // The first letter is where the field begins, not scrolled out on the left.
    const QPoint start(field->contentsRect().left() + 3, field->height() / 2);
    EXPECT_EQ(const_cast<QLineEdit*>(field)->cursorPositionAt(start), 0);
    // The row's thumbnails, title and buttons lie side by side.
    const QWidget* mask = field->parentWidget()->findChild<QWidget*>("maskThumbnailView");
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isVisible());
    expectSideBySide(*field->parentWidget());
}

TEST_F(WindowLayoutTest, ARowsDeleteActionGoesOnceThePointerLeavesOrTheRowsMove) {
    auto* button = window->window()->findChild<QToolButton*>("deleteRowAction");
    ASSERT_NE(button, nullptr);
    QWidget* viewport = button->parentWidget();
    auto* outline = qobject_cast<QAbstractItemView*>(viewport->parentWidget());
    ASSERT_NE(outline, nullptr);
    const auto hover = [&] {
        // The first row that has the action.
        for (int y = 2; y < viewport->height() && !button->isVisible(); y += 8) {
            const QModelIndex row = outline->indexAt(QPoint(viewport->width() / 2, y));
            if (row.isValid()) {
                outline->entered(row);
            }
        }
        return button->isVisible();
    };
    ASSERT_TRUE(hover());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(button->isVisible()) << "the pointer left the table";

    ASSERT_TRUE(hover());
    window->selectItems({layers["L1"]}, false);
    perform("bringToFront");
    EXPECT_FALSE(button->isVisible()) << "the rows moved under it";
}

TEST_F(WindowLayoutTest, TheToolPanesFitTheSidebar) {
    window->selectItems({layers["L1"]}, false);
    if (!window->panels().isShowingToolOptionsSidebar()) {
        perform("toggleToolsInspector");
    }
    perform("selectLayerEffectsToo");
    expectInsideTheSidebar("layer effects");
    perform("selectMoveTool");
    expectInsideTheSidebar("move and align");
}

TEST_F(WindowLayoutTest, TheViewOptionsBarShowsItsControlsSideBySide) {
    QWidget* bar = window->window()->findChild<QWidget*>("viewOptionsBar");
    ASSERT_NE(bar, nullptr);
    for (const QSize size : {QSize(1180, 720), QSize(900, 600)}) {
        window->window()->resize(size);
        ui::test::settle();
        if (!bar->isVisible()) {
            continue;
        }
        SCOPED_TRACE(std::to_string(size.width()));
        expectSideBySide(*bar);
        for (const QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(bar)) {
                EXPECT_LE(child->geometry().right(), bar->rect().right()) << describeWidget(*child);
            }
        }
    }
}

// The side panels keep their widths as the window grows, the canvas takes the rest; the
// layer panel is as wide as the user drags its divider, up to its most, and the next window
// opens with that width.
TEST_F(WindowLayoutTest, TheLayerPanelKeepsTheWidthItIsDraggedToAndTheCanvasTakesTheRest) {
    QSplitter& splitter = window->panels().splitter();
    const QString key = QString::fromUtf8(SplitViewPanels::splitViewAutosaveName.data(),
                                          static_cast<qsizetype>(SplitViewPanels::splitViewAutosaveName.size()));
    // Later windows of other tests open as the program's defaults have them.
    struct ForgetWidths {
        QString key;
        ~ForgetWidths() {
            QSettings().remove(key);
            QSettings().remove(key + " Open Widths");
        }
    } forget{key};
    window->window()->resize(1180, 720);
    ui::test::settle();
    const auto before = splitter.sizes();
    ASSERT_EQ(before.size(), 3);
    window->window()->resize(1600, 720);
    ui::test::settle();
    const auto wider = splitter.sizes();
    EXPECT_EQ(wider[SplitViewPanels::layerPanelItem], before[SplitViewPanels::layerPanelItem]);
    EXPECT_EQ(wider[SplitViewPanels::toolOptionsItem], before[SplitViewPanels::toolOptionsItem]);
    EXPECT_EQ(wider[SplitViewPanels::canvasItem], before[SplitViewPanels::canvasItem] + 420);

    // The divider after the layer panel, dragged by the pointer.
    const auto drag = [&splitter](int by) {
        QSplitterHandle* handle = splitter.handle(SplitViewPanels::canvasItem);
        // In the splitter's coordinates: the handle follows the pointer as it goes.
        const QPoint from = handle->mapTo(&splitter, handle->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFrom(&splitter, from));
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(handle, handle->mapFrom(&splitter, from + QPoint(by * step / 4, 0)));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFrom(&splitter, from + QPoint(by, 0)));
        ui::test::settle();
    };
    const int start = wider[SplitViewPanels::layerPanelItem];
    drag(150);
    const int dragged = splitter.sizes()[SplitViewPanels::layerPanelItem];
    EXPECT_EQ(dragged, start + 150);
    EXPECT_EQ(window->layerTableController().view().width(), dragged);
    // The rows widen with the panel.
    const auto* rows = window->layerTableController().view().findChild<QAbstractItemView*>();
    ASSERT_NE(rows, nullptr);
    EXPECT_GE(rows->viewport()->width(), dragged - 40);
    window->window()->resize(1800, 720);
    ui::test::settle();
    EXPECT_EQ(splitter.sizes()[SplitViewPanels::layerPanelItem], dragged);

    auto another = controller().newDocument();
    auto& next = *another->windowControllers()[0];
    next.showWindow();
    next.window()->resize(1600, 720);
    ui::test::settle();
    EXPECT_EQ(next.panels().splitter().sizes()[SplitViewPanels::layerPanelItem], dragged);

    // No wider than its most, however far it is dragged.
    drag(2000);
    EXPECT_EQ(splitter.sizes()[SplitViewPanels::layerPanelItem], window->layerTableController().view().maximumWidth());
}

} // namespace
} // namespace corvalo::test
