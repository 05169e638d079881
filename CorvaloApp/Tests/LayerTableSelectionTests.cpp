// What the layer outline lets be selected, how the selection is remembered per page, and how
// groups keep their expansion.
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <gmock/gmock.h>

#include <QTest>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LayerTableSelectionTest : public LayerPanelTest {
protected:
    // Clicks the row as a person would, with the modifiers.
    void click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        auto& outline = *panel().ui().layerInspectorTable;
        if (!panel().view().isVisible()) {
            panel().view().resize(320, 900);
            panel().view().show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel().view()));
        }
        outline.scrollTo(index);
        const QRect rect = outline.visualRect(index.siblingAtColumn(LayerTableModel::outlineColumn));
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    QModelIndex sectionRow(const LayerTableItem& item) { return model().indexOfItem(item); }
};

TEST_F(LayerTableSelectionTest, AFirstVisitSelectsTheTopLayer) {
    EXPECT_THAT(selectedTitles(), ElementsAre("L3"));
    EXPECT_EQ(host.mostSelectedItem(), layer("L3"));
    // A page without layers ends with nothing selected.
    makeDocument(1, 0);
    EXPECT_THAT(selectedTitles(), IsEmpty());
}

TEST_F(LayerTableSelectionTest, LayersGoTogetherAndAMaskOnlyAlone) {
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        page()->addSavedSelectionMask(titledMask("Saved"), 0);
    }
    click(row(*layer("L1")));
    click(row(*layer("L2")), Qt::ControlModifier);
    EXPECT_THAT(selectedTitles(), ElementsAre("L2", "L1"));
    // Ctrl-clicking the selection mask proposes three rows: the mask is refused.
    click(row(*page()->selectionMask()), Qt::ControlModifier);
    EXPECT_THAT(selectedTitles(), ElementsAre("L2", "L1"));
    // Rows that cannot be selected keep the selection as it was.
    for (const QModelIndex& index :
         {sectionRow(model().layersSection()), model().indexOfItem(*model().backgroundSection().children[0]),
          model().indexOfItem(model().lastLayerTableSpace()), model().indexOfItem(model().layerTableSpacer())}) {
        click(index);
        EXPECT_THAT(selectedTitles(), ElementsAre("L2", "L1"));
    }
    // The mask alone is selected alone; then a layer again replaces it.
    click(row(*page()->selectionMask()));
    EXPECT_THAT(selectedTitles(), ElementsAre("Selection Mask"));
    EXPECT_EQ(host.mostSelectedItem(), page()->selectionMask());
    click(row(*layer("L3")));
    EXPECT_THAT(selectedTitles(), ElementsAre("L3"));
}

TEST_F(LayerTableSelectionTest, TheMostSelectedItemStaysWhileItIsAmongTheSelection) {
    click(row(*layer("L1")));
    click(row(*layer("L3")), Qt::ControlModifier);
    // Of several, the one already most selected stays.
    EXPECT_EQ(host.mostSelectedItem(), layer("L1"));
    click(row(*layer("L1")), Qt::ControlModifier);
    EXPECT_EQ(host.mostSelectedItem(), layer("L3"));
    EXPECT_GT(host.selectionChanges, 0);
}

TEST_F(LayerTableSelectionTest, EachPageGetsItsSelectionBack) {
    makeDocument(2, 3);
    panel().selectItems({layer("L1"), layer("L3")}, false);
    host.setSelectedPage(page(1));
    EXPECT_THAT(selectedTitles(), ElementsAre("L3"));
    host.setSelectedPage(page(0));
    EXPECT_THAT(selectedTitles(), ElementsAre("L3", "L1"));
    // The rebuild itself is not recorded: the entry still names both.
    EXPECT_EQ(panel().selectedItemsIdentifiers().at(page(0)->identifier()).size(), 2u);

    host.setSelectedPage(page(1));
    {
        fnd::UndoRegistrationOff off(page(0)->undoManager());
        page(0)->rootLayer()->removeLayer(*layer("L3"));
    }
    host.setSelectedPage(page(0));
    EXPECT_THAT(selectedTitles(), ElementsAre("L1"));
}

TEST_F(LayerTableSelectionTest, SelectionsOfRemovedPagesAreForgotten) {
    makeDocument(2, 2);
    host.setSelectedPage(page(1));
    const auto removed = page(1)->identifier();
    click(row(*layer("L1", 1)));
    ASSERT_TRUE(panel().selectedItemsIdentifiers().contains(removed));
    host.setSelectedPage(page(0));
    {
        fnd::UndoRegistrationOff off(container->undoManager());
        container->removePage(page(1));
    }
    panel().pruneSelectedItemsIdentifiers();
    EXPECT_FALSE(panel().selectedItemsIdentifiers().contains(removed));
}

TEST_F(LayerTableSelectionTest, RemovingTheSelectedLayerSelectsTheTopLayer) {
    panel().selectItems({layer("L2")}, false);
    page()->rootLayer()->removeLayer(*layer("L2"));
    EXPECT_THAT(selectedTitles(), ElementsAre("L3"));
    page()->rootLayer()->removeLayer(*layer("L3"));
    page()->rootLayer()->removeLayer(*layer("L1"));
    EXPECT_THAT(selectedTitles(), IsEmpty());
}

TEST_F(LayerTableSelectionTest, GroupsOpenAsTheWindowOrTheDocumentSays) {
    auto outer = titledGroup("Outer");
    auto inner = titledGroup("Inner");
    inner->addLayer(titledLayer("Deep"));
    outer->addLayer(inner);
    outer->setExpanded(false);
    auto other = titledGroup("Other");
    other->setExpanded(false);
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        page()->rootLayer()->addLayer(outer);
        page()->rootLayer()->addLayer(other);
    }
    // The window says expanded where the document says collapsed.
    host.viewSettings[outer->identifier()] = {{std::string(groupLayerIsExpandedKey), true}};
    panel().setPage(nullptr);
    panel().setPage(page());
    auto& outline = *panel().ui().layerInspectorTable;
    EXPECT_TRUE(outline.isExpanded(row(*outer)));
    EXPECT_TRUE(outline.isExpanded(row(*inner)));
    EXPECT_FALSE(outline.isExpanded(row(*other)));
    // A group without a window setting got its defaults stored.
    EXPECT_TRUE(host.viewSettings.contains(other->identifier()));

    // Collapsing a group whose parent is already collapsed stores false but keeps its flag.
    outline.collapse(row(*outer));
    EXPECT_FALSE(outer->isExpanded());
    outline.collapse(row(*inner));
    EXPECT_TRUE(inner->isExpanded());
    EXPECT_EQ(std::get<bool>(host.viewSettings.at(inner->identifier()).at(std::string(groupLayerIsExpandedKey))),
              false);
    // Expanding stores true and the document's flag.
    outline.expand(row(*other));
    EXPECT_TRUE(other->isExpanded());
    EXPECT_EQ(std::get<bool>(host.viewSettings.at(other->identifier()).at(std::string(groupLayerIsExpandedKey))), true);
}

TEST_F(LayerTableSelectionTest, TheDeleteRowActionRemovesALayerOrASavedMaskAsOneStep) {
    const auto saved = titledMask("Saved");
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        page()->addSavedSelectionMask(saved, 0);
    }
    EXPECT_FALSE(panel().hasDeleteRowAction(row(*page()->selectionMask())));
    EXPECT_FALSE(panel().hasDeleteRowAction(model().indexOfItem(model().layersSection())));
    ASSERT_TRUE(panel().hasDeleteRowAction(row(*layer("L2"))));
    panel().performDeleteRowAction(row(*layer("L2")));
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L3", "L1"));
    EXPECT_EQ(lastUndoName(), "Delete Layer \"L2\"");
    panel().performDeleteRowAction(row(*saved));
    EXPECT_EQ(page()->savedSelectionMasksCount(), 0);
    EXPECT_EQ(lastUndoName(), "Delete Selection Mask \"Saved\"");
    // The last content layer of a page cannot go.
    makeDocument(1, 1);
    EXPECT_FALSE(panel().hasDeleteRowAction(row(*layer("L1"))));
}

} // namespace
} // namespace corvalo::test
