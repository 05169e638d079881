// The outline's section headers and the page background cell, as real widgets in a shown
// panel.
#include "CorvaloApp/LayerPanel/LayerSectionCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace corvalo::test {
namespace {

// Runs several rounds because handling one event can post another, and a change may need more than
// one pass to reach the widgets. It does not wait for timers.
void sectionCellsDrainMainQueue() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

class LayerSectionCellsTest : public LayerPanelTest {
protected:
    void SetUp() override {
        makeDocument(2, 2);
        // The panel has to be on screen, because isVisible() is false for a widget whose ancestors
        // are not shown, whatever its own state.
        showPanel(900);
    }
    // The cell belongs to the outline, so the reference holds as long as the outline keeps that
    // widget. Fetch it again after a change of page.
    [[nodiscard]] LayerSectionCellView& header(const LayerTableItem& section) const {
        auto* cell = dynamic_cast<LayerSectionCellView*>(outline().indexWidget(model().indexOfItem(section)));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
    [[nodiscard]] LayerTableBackgroundCellView& background() const {
        const auto& item = *model().backgroundSection().children.front();
        // The background row's widget sits in the outline column, so that column is passed
        // explicitly.
        auto* cell = dynamic_cast<LayerTableBackgroundCellView*>(
            outline().indexWidget(model().indexOfItem(item, LayerTableModel::outlineColumn)));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
};

TEST_F(LayerSectionCellsTest, AHeadersButtonHidesAndShowsItsSection) {
    auto& layers = header(model().layersSection());
    const QModelIndex section = model().indexOfItem(model().layersSection());
    EXPECT_FALSE(layers.showHideButton().isVisible());
    hoverWidget(layers, true);
    EXPECT_TRUE(layers.showHideButton().isVisible());
    EXPECT_EQ(layers.showHideButton().text(), "Hide");
    // The click comes while the pointer is over the header, since the button is hidden otherwise.
    // Its text names what the next click does, so it turns from "Hide" to "Show".
    QTest::mouseClick(&layers.showHideButton(), Qt::LeftButton);
    EXPECT_FALSE(outline().isExpanded(section));
    EXPECT_EQ(layers.showHideButton().text(), "Show");
    hoverWidget(layers, false);
    EXPECT_FALSE(layers.showHideButton().isVisible());
    // The section stays closed when the outline shows another page, and opens again.
    host.setSelectedPage(page(1));
    // The index is asked for again because the model now describes another page, and the one taken
    // before the switch may no longer be valid.
    const QModelIndex again = model().indexOfItem(model().layersSection());
    EXPECT_FALSE(outline().isExpanded(again));
    header(model().layersSection()).toggleLayerSection();
    EXPECT_TRUE(outline().isExpanded(again));
    // Each section keeps its own open state: closing and reopening the layers leaves the masks
    // section expanded.
    EXPECT_TRUE(outline().isExpanded(model().indexOfItem(model().selectionMasksSection())));
}

TEST_F(LayerSectionCellsTest, TheBackgroundWellShowsForACustomColourOnly) {
    auto& cell = background();
    EXPECT_EQ(cell.objectValue(), page());
    EXPECT_FALSE(cell.colorButton().isVisible());
    page()->setBackgroundType(qik::PageBackground::customColor);
    sectionCellsDrainMainQueue();
    EXPECT_TRUE(cell.colorButton().isVisible());
    page()->setBackgroundType(qik::PageBackground::transparent);
    sectionCellsDrainMainQueue();
    EXPECT_FALSE(cell.colorButton().isVisible());
}

TEST_F(LayerSectionCellsTest, AChosenColourIsOneUndoStepAndFollowsUndo) {
    auto& cell = background();
    page()->setBackgroundType(qik::PageBackground::customColor);
    // The name is dropped on purpose. The call stands between the setup and the colour change, so
    // the undo below concerns the colour alone.
    static_cast<void>(lastUndoName());
    const qic::PixelRGBA32 before = page()->customBackgroundColor();
    const qic::PixelRGBA32 chosen(0.25f, 0.5f, 0.75f, 1);
    cell.colorButton().setColor(chosen);
    EXPECT_EQ(page()->customBackgroundColor(), chosen);
    EXPECT_EQ(lastUndoName(), "Change Background Color");
    page()->undoManager()->undo();
    EXPECT_EQ(page()->customBackgroundColor(), before);
    // No events are drained between the undo and this check, so the button must take the page's
    // colour straight away.
    EXPECT_EQ(cell.colorButton().color(), before);
    page()->setBitDepth(16);
    EXPECT_EQ(cell.colorButton().bitDepth(), 16);
}

TEST_F(LayerSectionCellsTest, RebindingUnlinksThePreviousPage) {
    auto& cell = background();
    const auto first = page(0);
    const auto second = page(1);
    cell.setObjectValue(second);
    // Taken after the rebinding, so the next checks show whether the button still writes to the
    // page it was bound to before.
    const qic::PixelRGBA32 firstColour = first->customBackgroundColor();
    cell.colorButton().setColor(qic::PixelRGBA32(1, 0, 0, 1));
    EXPECT_EQ(first->customBackgroundColor(), firstColour);
    EXPECT_EQ(second->customBackgroundColor(), qic::PixelRGBA32(1, 0, 0, 1));
    first->setCustomBackgroundColor(qic::PixelRGBA32(0, 0, 1, 1));
    // Colour, bit depth and background type of the first page are all changed, since each could
    // reach the cell by its own link. The button must keep red, the second page's 8 bits and its
    // hidden state.
    first->setBitDepth(16);
    first->setBackgroundType(qik::PageBackground::customColor);
    sectionCellsDrainMainQueue();
    EXPECT_EQ(cell.colorButton().color(), qic::PixelRGBA32(1, 0, 0, 1));
    EXPECT_EQ(cell.colorButton().bitDepth(), 8);
    EXPECT_FALSE(cell.colorButton().isVisible());
}

TEST(ColorButtonNotificationsTest, TakesTheEntriesOfAModelsNotices) {
    qik::ui::ColorButton button;
    fnd::Notification notice;
    notice.userInfo["Color"] = qic::PixelRGBA32(0.5f, 0.5f, 0.5f, 1);
    notice.userInfo["Color Space"] = cg::ColorSpace::displayP3();
    notice.userInfo["Bit Depth"] = 32;
    button.takeColorFromNotification(notice);
    button.takeColorSpaceFromNotification(notice);
    button.takeBitDepthFromNotification(notice);
    EXPECT_EQ(button.color(), qic::PixelRGBA32(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(button.colorSpace(), cg::ColorSpace::displayP3());
    EXPECT_EQ(button.bitDepth(), 32);
    // Missing entries, or entries of another type, leave the button alone.
    fnd::Notification wrong;
    wrong.userInfo["Color"] = std::string("red");
    // The depth is a double here and an int above. It is ignored rather than converted, so the
    // button stays at 32 and does not go to 16.
    wrong.userInfo["Bit Depth"] = 16.0;
    button.takeColorFromNotification(wrong);
    button.takeColorSpaceFromNotification(wrong);
    button.takeBitDepthFromNotification(wrong);
    EXPECT_EQ(button.color(), qic::PixelRGBA32(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(button.bitDepth(), 32);
}

} // namespace
} // namespace corvalo::test
