// The Selection Masks section's cells and the mask density and feather popover, as real
// widgets in a shown panel.
#include "CorvaloApp/LayerPanel/LayerMaskOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/SelectionMaskCellView.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"

#include <gmock/gmock.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

class LayerMaskRowsTest : public LayerPanelTest {
protected:
    void SetUp() override {
        makeDocument(1, 2);
        showPanel(900);
    }
    [[nodiscard]] SelectionMaskCellView& maskCell() const {
        const QModelIndex index = row(*page()->selectionMask()).siblingAtColumn(LayerTableModel::outlineColumn);
        auto* cell = dynamic_cast<SelectionMaskCellView*>(outline().indexWidget(index));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
    [[nodiscard]] SavedSelectionMaskCellView& savedCell(const qik::AlphaChannel& mask) const {
        auto* cell = dynamic_cast<SavedSelectionMaskCellView*>(
            outline().indexWidget(row(mask).siblingAtColumn(LayerTableModel::outlineColumn)));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
    void optionClick(MaskCellView& cell) {
        QTest::mouseClick(&cell.thumbnailView(), Qt::LeftButton, Qt::AltModifier, QPoint(10, 10));
    }
    // The selection's steps go to its own undo manager.
    [[nodiscard]] fnd::UndoManager& selectionUndo() const { return *page()->selectionMask()->undoManager(); }
    [[nodiscard]] std::string step() const {
        selectionUndo().runLoopCycle();
        return selectionUndo().canUndo() ? selectionUndo().undoActionName() : std::string();
    }
};

TEST_F(LayerMaskRowsTest, AnEmptySelectionMaskOffersOnlyInvertAndPaintingShowsTheRest) {
    auto& cell = maskCell();
    EXPECT_EQ(cell.objectValue(), page()->selectionMask());
    hoverWidget(cell, true);
    EXPECT_TRUE(cell.invertMaskButton().isVisible());
    EXPECT_FALSE(cell.discardMaskButton().isVisible());
    EXPECT_FALSE(cell.saveMaskButton().isVisible());
    hoverWidget(cell, false);
    EXPECT_FALSE(cell.invertMaskButton().isVisible());
    // Filling the mask with the pointer outside: the content notice brings discard and save.
    qik::invertSelectionMask(*page());
    QTRY_VERIFY_WITH_TIMEOUT(cell.discardMaskButton().isVisible(), 2000);
    EXPECT_TRUE(cell.saveMaskButton().isVisible());
    EXPECT_FALSE(cell.invertMaskButton().isVisible());
    hoverWidget(cell, true);
    hoverWidget(cell, false);
    EXPECT_FALSE(cell.discardMaskButton().isVisible());
    // The buttons act on the page's selection.
    QTest::mouseClick(&cell.saveMaskButton(), Qt::LeftButton);
    EXPECT_EQ(page()->savedSelectionMasksCount(), 1);
}

TEST_F(LayerMaskRowsTest, TitlesNameTheKindOfChannel) {
    auto depth = titledMask("");
    depth->setTitle(std::nullopt);
    depth->setContentType(qik::AlphaChannel::ContentType::disparityMap);
    auto portrait = titledMask("");
    portrait->setTitle(std::nullopt);
    portrait->setContentType(qik::AlphaChannel::ContentType::portraitMatte);
    page()->addSavedSelectionMask(depth, 0);
    page()->addSavedSelectionMask(portrait, 1);
    EXPECT_EQ(savedCell(*depth).textField().placeholderText(), "Depth Map");
    EXPECT_EQ(savedCell(*portrait).textField().placeholderText(), "Portrait Mask");
    EXPECT_EQ(maskCell().textField().placeholderText(), "Saved Selection Mask");
    auto titled = titledMask("Sky");
    page()->addSavedSelectionMask(titled, 2);
    EXPECT_EQ(savedCell(*titled).textField().text(), "Sky");
}

TEST_F(LayerMaskRowsTest, OptionClickingTheThumbnailTogglesTheFocus) {
    auto& cell = maskCell();
    optionClick(cell);
    optionClick(cell);
    QTest::mouseClick(&cell.thumbnailView(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, QPoint(10, 10));
    QTest::mouseClick(&cell.thumbnailView(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_THAT(host.commands.calls, ElementsAre("toggleFocus", "toggleFocus"));
}

TEST_F(LayerMaskRowsTest, SavedMasksLoadAndCombineAsOneStepEach) {
    qik::invertSelectionMask(*page());
    qik::saveSelectionMask(*page());
    qik::discardSelectionMask(*page());
    static_cast<void>(step());
    const auto saved = page()->savedSelectionMasks().front();
    auto& cell = savedCell(*saved);
    hoverWidget(cell, true);
    EXPECT_TRUE(cell.loadMaskButton().isVisible());
    hoverWidget(cell, false);
    EXPECT_FALSE(cell.loadMaskButton().isVisible());
    using Operation = SavedSelectionMaskCellView::Operation;
    // Subtracting this mask from the empty selection changes nothing, so records nothing.
    const std::pair<Operation, std::string> cases[] = {
        {Operation::add, "Add To Selection Mask"},
        {Operation::intersect, "Intersect With Selection Mask"},
        {Operation::load, "Load Selection Mask"},
    };
    for (const auto& [operation, name] : cases) {
        cell.perform(operation);
        EXPECT_EQ(step(), name);
    }
    EXPECT_FALSE(page()->selectionMask()->canvas()->isEmpty());
    // A channel taken off its page does nothing.
    page()->removeSavedSelectionMask(saved);
    SavedSelectionMaskCellView loose(host);
    loose.setObjectValue(saved);
    loose.perform(Operation::load);
    EXPECT_TRUE(host.presentedErrors.empty());
}

TEST_F(LayerMaskRowsTest, TheLoadButtonLoadsOnAClickAndOffersTheRestWhenHeld) {
    qik::invertSelectionMask(*page());
    qik::saveSelectionMask(*page());
    qik::discardSelectionMask(*page());
    static_cast<void>(step());
    auto& cell = savedCell(*page()->savedSelectionMasks().front());
    hoverWidget(cell, true);
    QToolButton& button = cell.loadMaskButton();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(step(), "Load Selection Mask");
    // Held, the button opens its menu, in a loop of its own: the timer chooses "Add To
    // Selection Mask" in it.
    QString offered;
    QTimer chooser;
    chooser.setInterval(20);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        chooser.stop();
        for (QAction* action : menu->actions()) {
            offered += action->text() + ";";
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == "Add To Selection Mask") {
                action->trigger();
            }
        }
        menu->hide();
    });
    chooser.start();
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 5000));
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(offered.toStdString(),
              "Load Selection Mask;Add To Selection Mask;Subtract From Selection Mask;Intersect With Selection Mask;");
    EXPECT_EQ(step(), "Add To Selection Mask");
}

TEST_F(LayerMaskRowsTest, MaskThumbnailsCarryTheCanvasMenuWithNothingToOffer) {
    qik::invertSelectionMask(*page());
    qik::saveSelectionMask(*page());
    drainPanelEvents(4);
    for (MaskCellView* cell :
         std::initializer_list<MaskCellView*>{&maskCell(), &savedCell(*page()->savedSelectionMasks().front())}) {
        LayerTableThumbnailView& thumbnail = cell->thumbnailView();
        QMenu* menu = thumbnail.contextMenu();
        ASSERT_NE(menu, nullptr);
        const QPoint at = thumbnail.rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, thumbnail.mapToGlobal(at));
        QApplication::sendEvent(&thumbnail, &event);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        // The menu's ring is on while it is open.
        EXPECT_TRUE(thumbnail.isShowingContextMenu());
        for (QAction* action : menu->actions()) {
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        }
        menu->hide();
        EXPECT_FALSE(thumbnail.isShowingContextMenu());
    }
}

TEST_F(LayerMaskRowsTest, AReplacedCanvasIsFollowed) {
    auto mask = titledMask("M");
    page()->addSavedSelectionMask(mask, 0);
    auto& cell = savedCell(*mask);
    const auto first = mask->canvas();
    EXPECT_EQ(cell.canvas(), first);
    mask->setCanvas(std::dynamic_pointer_cast<qik::PaintableMaskCanvas>(first->copy()));
    drainPanelEvents(4);
    ASSERT_NE(mask->canvas(), first);
    EXPECT_EQ(cell.canvas(), mask->canvas());
    EXPECT_EQ(cell.thumbnailView().thumbnailProvider(), std::shared_ptr<qik::ThumbnailProvider>(mask->canvas()));
}

// ---- The density and feather popover

TEST(LayerMaskOptionsTest, TheFeatherSliderHasTwoHalves) {
    auto mask = qik::AlphaChannel::make();
    LayerMaskOptionsViewController controller;
    controller.setRepresentedObject(mask);
    ASSERT_EQ(controller.representedMaskCanvas(), mask->canvas());
    auto& slider = *controller.ui().featherSlider;
    const int steps = LayerMaskOptionsViewController::sliderSteps;
    const std::pair<int, double> positions[] = {{steps / 2, 10}, {steps, 200}, {steps / 4, 5}, {0, 0}};
    for (const auto& [position, radius] : positions) {
        slider.setValue(position);
        EXPECT_NEAR(mask->canvas()->feather(), radius, 1e-9) << position;
    }
    struct Case {
        double radius;
        int position;
    };
    for (const auto& c : {Case{5, steps / 4}, Case{105, steps * 3 / 4}, Case{450, steps}}) {
        controller.ui().featherTextField->setValue(c.radius);
        // A radius past the slider's end is kept as typed; the slider stands at its end.
        EXPECT_NEAR(mask->canvas()->feather(), c.radius, 1e-9);
        drainPanelEvents(4);
        EXPECT_EQ(slider.value(), c.position) << c.radius;
        EXPECT_NEAR(controller.ui().featherTextField->value(), c.radius, 1e-9);
    }
}

TEST_F(LayerMaskRowsTest, ThePopoverFollowsUndoAndEditsTheRowsCanvas) {
    auto& cell = maskCell();
    cell.disclosureButtonClicked(cell.thumbnailView());
    auto* popover = cell.maskOptionsPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->representedMaskCanvas(), page()->selectionMask()->canvas());
    popover->ui().densityTextField->setValue(0.4);
    EXPECT_NEAR(page()->selectionMask()->canvas()->density(), 0.4, 1e-9);
    EXPECT_EQ(step(), "Undo Change Density");
    selectionUndo().undo();
    drainPanelEvents(4);
    EXPECT_NEAR(popover->ui().densityTextField->value(), 1.0, 1e-9);
    EXPECT_EQ(popover->ui().densitySlider->value(), LayerMaskOptionsViewController::sliderSteps);
    popover->close();
    drainPanelEvents(4);
    EXPECT_EQ(cell.maskOptionsPopover(), nullptr);

    // From a layer row it edits that layer's mask.
    const auto target = layer("L2");
    target->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    drainPanelEvents(4);
    auto* layerCell = dynamic_cast<LayerTableImageLayerCellView*>(
        outline().indexWidget(row(*target).siblingAtColumn(LayerTableModel::outlineColumn)));
    ASSERT_NE(layerCell, nullptr);
    layerCell->disclosureButtonClicked(*layerCell->ui().maskThumbnailView);
    auto* layerPopover = dynamic_cast<LayerMaskOptionsViewController*>(layerCell->maskOptionsPopover());
    ASSERT_NE(layerPopover, nullptr);
    EXPECT_EQ(layerPopover->representedMaskCanvas(), target->layerMask());
    layerPopover->ui().featherTextField->setValue(12);
    EXPECT_NEAR(target->layerMask()->feather(), 12, 1e-9);
    layerPopover->close();
}

} // namespace
} // namespace corvalo::test
