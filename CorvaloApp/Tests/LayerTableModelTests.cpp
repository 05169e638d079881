// The layer outline's rows, their heights, and how they follow the page's changes.
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"

#include <gmock/gmock.h>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;
using Kind = LayerTableItem::Kind;

// Unless a test builds its own document, it starts with a page whose layers read L3, L2, L1 from
// the top.
class LayerTableModelTest : public LayerPanelTest {};

TEST_F(LayerTableModelTest, TheOutlineStartsWithTheSpacerAndListsFourSections) {
    // Five rows: the spacer on top and the four sections.
    ASSERT_EQ(model().rowCount(), 5);
    // Compared by address: the index must lead to the model's own item, not to one that looks the
    // same.
    EXPECT_EQ(model().item(model().index(0, 0)), &model().dummySection());
    EXPECT_EQ(model().item(model().index(1, 0)), &model().pagesSection());
    std::vector<std::string> top;
    for (int r = 0; r < model().rowCount(); ++r) {
        top.push_back(model().index(r, LayerTableModel::outlineColumn).data().toString().toStdString());
    }
    EXPECT_THAT(top, ElementsAre("", "Pages", "Layers", "Background", "Selection Masks"));
    EXPECT_EQ(model().rowCount(model().indexOfItem(model().pagesSection())), 1);
    EXPECT_EQ(model().rowCount(model().indexOfItem(model().backgroundSection())), 1);
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L3", "L2", "L1"));
    // Without a page the outline is empty.
    panel().setPage(nullptr);
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(LayerTableModelTest, GroupsListTheirLayersTopFirst) {
    auto group = titledGroup("G");
    // Without an index addLayer puts the layer on top. Adding A, B, C therefore lists C, B, A.
    group->addLayer(titledLayer("A"));
    group->addLayer(titledLayer("B"));
    group->addLayer(titledLayer("C"));
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        page()->rootLayer()->addLayer(group);
    }
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("G", "L3", "L2", "L1"));
    EXPECT_THAT(titles(*model().item(row(*group))), ElementsAre("C", "B", "A"));
    // A group row can be opened and a plain layer row can't.
    EXPECT_TRUE(model().hasChildren(row(*group)));
    EXPECT_FALSE(model().hasChildren(row(*layer("L1"))));
}

TEST_F(LayerTableModelTest, SelectionMasksSectionHasItsSpacersAndTheRowHeights) {
    // A reference to the live section, so the checks after the masks are added see its new
    // children.
    const auto& section = model().selectionMasksSection();
    // With no saved masks there is nothing to separate: just the selection mask and the closing
    // spacer.
    ASSERT_EQ(section.children.size(), 2u);
    EXPECT_EQ(section.children[0]->kind, Kind::selectionMask);
    EXPECT_EQ(section.children[1].get(), &model().lastLayerTableSpace());
    EXPECT_FALSE(section.children[1]->isDrawingSeparator);
    EXPECT_EQ(model().rowCount(model().indexOfItem(section)), 2);
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        for (int i = 0; i < 3; ++i) {
            page()->addSavedSelectionMask(titledMask("M" + std::to_string(i)), i);
        }
    }
    // The selection mask, the separating spacer, three saved masks and the closing spacer.
    ASSERT_EQ(section.children.size(), 6u);
    EXPECT_THAT(titles(section), ElementsAre("Selection Mask", "", "M0", "M1", "M2", ""));
    std::vector<bool> separators;
    for (const auto& child : section.children) {
        separators.push_back(child->isDrawingSeparator);
    }
    // Of the two spacers only the one between the selection mask and the saved masks draws a line.
    EXPECT_THAT(separators, ElementsAre(false, true, false, false, false, false));

    const auto height = [&](const QModelIndex& index) { return LayerTableModel::rowHeight(*model().item(index)); };
    const QModelIndex pages = model().indexOfItem(model().pagesSection());
    EXPECT_EQ(height(model().index(0, 0)), 1);
    EXPECT_EQ(height(pages), 49);
    EXPECT_EQ(height(model().index(0, 0, pages)), 89);
    EXPECT_EQ(height(model().indexOfItem(*model().backgroundSection().children[0])), 48);
    EXPECT_EQ(height(model().indexOfItem(model().layerTableSpacer())), 8);
    EXPECT_EQ(height(row(*layer("L1"))), 58);
    EXPECT_EQ(height(row(*page()->selectionMask())), 58);
    // The view asks the delegate, which answers the same heights.
    panel().ui().layerInspectorTable->resize(300, 600);
    EXPECT_EQ(panel().ui().layerInspectorTable->itemDelegate()->sizeHint({}, pages).height(), 49);
}

TEST_F(LayerTableModelTest, TheCheckboxColumnShowsAndSetsTheLayersVisibility) {
    // The check state belongs to the checkbox column, so the row's index is first taken over to
    // that column.
    const QModelIndex box = row(*layer("L2")).siblingAtColumn(LayerTableModel::checkboxColumn);
    EXPECT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(model().setData(box, Qt::Unchecked, Qt::CheckStateRole));
    // Setting the box changes the layer itself, and the model then reads the new state back from
    // it.
    EXPECT_FALSE(layer("L2")->isTurnedOn());
    EXPECT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Other rows and columns take nothing.
    EXPECT_FALSE(model().setData(row(*layer("L2")).siblingAtColumn(LayerTableModel::outlineColumn), Qt::Checked,
                                 Qt::CheckStateRole));
    // The selection mask's row takes no check state.
    EXPECT_FALSE(model().setData(row(*page()->selectionMask()), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(LayerTableModelTest, InsertedAndRemovedLayersBecomeRowsWhereTheOutlineShowsThem) {
    const auto x = titledLayer("X");
    // Layer indices count from the bottom and rows from the top. With four layers, index 1 is row
    // 3 - 1 = 2, just above L1.
    page()->rootLayer()->addLayer(x, 1);
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L3", "L2", "X", "L1"));
    const auto group = titledGroup("G");
    // Inner is added before the group joins the page, so the group's row has to bring along the
    // children it already has.
    group->addLayer(titledLayer("Inner"));
    // The page has four layers by now, so index 4 puts the group on top.
    page()->rootLayer()->addLayer(group, 4);
    EXPECT_THAT(titles(*model().item(row(*group))), ElementsAre("Inner"));
    page()->rootLayer()->removeLayer(*layer("L2"));
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("G", "L3", "X", "L1"));
    // Undo brings the layer back in its place, and takes the insertions out again.
    page()->undoManager()->runLoopCycle();
    // No run loop cycle ran between the two insertions and the removal, so this one undo takes
    // back all three.
    page()->undoManager()->undo();
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L3", "L2", "L1"));
    EXPECT_FALSE(model().resynchronize());
}

TEST_F(LayerTableModelTest, MovesFollowThePageAndKeepTheRowsIdentity) {
    makeDocument(1, 4);
    const auto x = layer("L1");
    // A persistent index survives only if the model reports a move as a move. Removing the row and
    // inserting a new one would make it invalid, and a view would lose the row's selection and
    // open state.
    const QPersistentModelIndex kept(row(*x));
    // From the bottom (model 0, row 3) to the top of the group (destination index 4).
    qik::moveLayer(*page(), x, page()->rootLayer(), 4);
    // Destination 4 is counted with L1 still in its old place, so it means above the top layer,
    // which is row 0.
    EXPECT_EQ(row(*x).row(), 0);
    EXPECT_EQ(kept.row(), 0);
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L1", "L4", "L3", "L2"));
    // And from the top (model 3, row 0) down to the bottom (destination index 0).
    qik::moveLayer(*page(), x, page()->rootLayer(), 0);
    // Model index 0 is the bottom, the last of the four rows.
    EXPECT_EQ(row(*x).row(), 3);
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L4", "L3", "L2", "L1"));
    // Into a group and out again.
    const auto group = titledGroup("G");
    page()->rootLayer()->addLayer(group, 2);
    qik::moveLayer(*page(), x, group, 0);
    EXPECT_THAT(titles(*model().item(row(*group))), ElementsAre("L1"));
    // The index taken at the start has followed the layer into another parent.
    EXPECT_EQ(kept.parent(), row(*group));
    page()->undoManager()->runLoopCycle();
    page()->undoManager()->undo();
    // After the undo the rows must already match the page, without any catching up.
    EXPECT_FALSE(model().resynchronize());
}

TEST_F(LayerTableModelTest, SavedMasksComeAndGoWithTheSeparatingSpacer) {
    const auto& section = model().selectionMasksSection();
    const auto a = titledMask("A");
    const auto b = titledMask("B");
    const auto c = titledMask("C");
    page()->addSavedSelectionMask(a, 0);
    // The first saved mask brings the separating spacer with it, so two rows appear.
    EXPECT_THAT(titles(section), ElementsAre("Selection Mask", "", "A", ""));
    page()->addSavedSelectionMask(b, 1);
    page()->addSavedSelectionMask(c, 0);
    EXPECT_THAT(titles(section), ElementsAre("Selection Mask", "", "C", "A", "B", ""));
    // Destination 3 is counted with C still at the front. From C, A, B it is the end, which gives
    // A, B, C.
    page()->moveSavedSelectionMask(c, 3);
    EXPECT_THAT(titles(section), ElementsAre("Selection Mask", "", "A", "B", "C", ""));
    // Moving B to 0 turns A, B, C into B, A, C.
    page()->moveSavedSelectionMask(b, 0);
    EXPECT_THAT(titles(section), ElementsAre("Selection Mask", "", "B", "A", "C", ""));
    page()->removeSavedSelectionMask(a);
    page()->removeSavedSelectionMask(b);
    page()->removeSavedSelectionMask(c);
    // The separating spacer goes with the last saved mask and the closing one stays.
    EXPECT_THAT(titles(section), ElementsAre("Selection Mask", ""));
    EXPECT_FALSE(model().resynchronize());
}

TEST_F(LayerTableModelTest, UnreportedChangesAreCaughtUpByResynchronizing) {
    {
        // A document that is not told of the change, as while pages are read.
        container->setDocument(nullptr);
        page()->rootLayer()->addLayer(titledLayer("Quiet"));
        container->setDocument(document);
    }
    // Setting the document again doesn't refresh the rows, so Quiet is still missing until the
    // panel resynchronizes.
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L3", "L2", "L1"));
    panel().resynchronize();
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("Quiet", "L3", "L2", "L1"));
}

} // namespace
} // namespace corvalo::test
