// The gradient library's views over a library in a folder of their own: the new-resource
// and new-group sheets, the resources menu, the picker's two tables (under the model
// tester), their drags and drops, the group header cells and the item rows' stars.
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupHeaderCell.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupsTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableView.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcesMenu.hpp"

#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;
using qik::ColorGradientRessource;
using qik::GradientRessourcesManager;
using qik::RessourceGroup;
using qik::TableItem;
using qik::ui::NewRessourceDialog;
using qik::ui::NewRessourceGroupDialog;
using qik::ui::RessourceTableRow;
using ::ui::test::settle;

// A resource of another kind than the library's, as a brush would be.
class OtherRessource final : public qik::RessourceItem {
public:
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] const std::string& name() const override { return m_name; }
    void setName(std::string name) override { m_name = std::move(name); }
    [[nodiscard]] std::string localizedName() const override { return m_name; }
    [[nodiscard]] std::shared_ptr<RessourceItem> clone() const override {
        return std::make_shared<OtherRessource>(*this);
    }
    void encode(fnd::Encoder& encoder) const override { encoder.container().encode("Name", m_name); }

private:
    std::string m_identifier = "other";
    std::string m_name = "Other";
};

// Writes each table row as a short string so a test can compare a whole table with one list:
// [Mine] is a section header, -2 the divider numbered 2, Mine a group, *x a favourite's row and x
// an ordinary resource row.
std::vector<std::string> rowNames(const qik::ui::RessourceTableModel& model, const qik::AnyRessouresManager& library) {
    std::vector<std::string> names;
    for (const RessourceTableRow& row : model.rows()) {
        // Headers are told apart first: they are named by their section, and item is read only for
        // the other rows.
        if (row.isHeader()) {
            names.push_back("[" + library.group(row.section->identifier())->name + "]");
        } else if (row.item->is(TableItem::Case::groupsDivider)) {
            names.push_back("-" + std::to_string(row.item->dividerNumber()));
        } else if (row.item->is(TableItem::Case::group)) {
            names.push_back(library.group(row.item->identifier())->name);
        } else {
            // ressource() cannot be called on a const library, hence the cast. It is well defined
            // here because the library that the fixture passes in is not a const object.
            const auto item = const_cast<qik::AnyRessouresManager&>(library).ressource(row.item->identifier());
            names.push_back((row.item->is(TableItem::Case::favoriteRessource) ? "*" : "") + item->name());
        }
    }
    return names;
}

// Gives each test a gradient library and a picker of its own, both built on first use. Files go
// into a new folder with a user part and a bundle part; the bundle part stays missing until
// addBuiltinGroup() fills it. Files that a library should find are written before library() builds
// it. The picker holds a reference to the library, so m_library must not be reset while a picker
// exists.
class RessourcePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter keeps the tests of one process apart, the process id keeps processes running
        // side by side apart.
        static std::atomic<int> counter{0};
        m_root =
            fs::temp_directory_path() / ("qik-picker-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "user");
        m_bundle = std::make_shared<fnd::Bundle>(plist::Dictionary{}, std::vector<fs::path>{m_root / "bundle"});
    }
    void TearDown() override {
        // The picker refers to the library, so it goes first.
        m_picker.reset();
        m_library.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // A built-in group "Basics" of "Black" and "White".
    void addBuiltinGroup() {
        const fs::path folder = m_root / "bundle" / "Gradients";
        fs::create_directories(folder);
        // The index lists group B with its members by identifier; each member is a file of its
        // own, named by that identifier, so b1 is read from b1.plist.
        plist::Dictionary group{{"Identifier", "B"},
                                {"Name", "Basics"},
                                {"Ressources", plist::Array{plist::Value("b1"), plist::Value("b2")}}};
        fnd::writeFileAtomically(folder / "Info.plist",
                                 plist::binaryData(plist::Dictionary{{"Groups", plist::Array{group}}}));
        for (const auto& [id, name] : {std::pair{"b1", "Black"}, std::pair{"b2", "White"}}) {
            ColorGradientRessource item(qic::ColorGradient(), name);
            // Replaces the identifier the new item came with, so that it agrees with the file name
            // and the group's list.
            item.setIdentifier(id);
            fnd::writeFileAtomically(folder / (std::string(id) + ".plist"), fnd::PropertyListEncoder().encode(item));
        }
    }

    // Builds the library when there is none. After m_library.reset() the next call reads the
    // folders again, which is how a test sees what was really stored.
    GradientRessourcesManager& library() {
        if (!m_library) {
            m_library = std::make_unique<GradientRessourcesManager>(
                qik::RessourceLibraryLocations{[this]() -> std::optional<fs::path> { return m_root / "user"; },
                                               [this]() -> std::shared_ptr<const fnd::Bundle> { return m_bundle; }});
        }
        return *m_library;
    }

    std::vector<std::string> addItems(const RessourceGroup& group, const std::vector<std::string>& names) {
        std::vector<std::string> ids;
        for (const auto& name : names) {
            ColorGradientRessource item(qic::ColorGradient(), name);
            // The group is looked up again by identifier, since group is the value from when it
            // was made and the library may have changed since.
            library().addCustomRessource(item, library().group(group.identifier));
            ids.push_back(item.identifier());
        }
        return ids;
    }

    // Both tables run under Qt's model tester, set to fatal, from the moment they exist: a wrong
    // insert, remove or reset signal stops the run at the change that caused it. The picker is
    // shown and settled so that rows have widgets and positions.
    qik::ui::RessourcePickerViewController& picker() {
        if (!m_picker) {
            m_picker = std::make_unique<qik::ui::RessourcePickerViewController>(
                library(), [this](const std::string& id) { picked.push_back(id); });
            m_groupsTester = std::make_unique<QAbstractItemModelTester>(
                &m_picker->ressourceGroupsController().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            m_itemsTester = std::make_unique<QAbstractItemModelTester>(
                &m_picker->ressourcePickerController().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            m_picker->show();
            settle();
        }
        return *m_picker;
    }
    std::vector<std::string> groupRows() { return rowNames(picker().ressourceGroupsController().model(), library()); }
    std::vector<std::string> itemRows() { return rowNames(picker().ressourcePickerController().model(), library()); }
    qik::ui::RessourceTableModel& itemsModel() { return picker().ressourcePickerController().model(); }
    // The item has to be on show: the row is dereferenced unchecked, and a collapsed, hidden or
    // filtered item has none.
    int itemRow(const TableItem& item) { return *itemsModel().rowOf(item); }

    // Dragged data as the table would write it.
    static std::unique_ptr<QMimeData> dragData(std::string_view type, const TableItem& item) {
        auto data = std::make_unique<QMimeData>();
        const auto bytes = *item.pasteboardData();
        data->setData(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        return data;
    }

    fs::path m_root;
    std::shared_ptr<fnd::Bundle> m_bundle;
    std::unique_ptr<GradientRessourcesManager> m_library;
    std::unique_ptr<qik::ui::RessourcePickerViewController> m_picker;
    std::unique_ptr<QAbstractItemModelTester> m_groupsTester;
    std::unique_ptr<QAbstractItemModelTester> m_itemsTester;
    // Identifiers in the order the picker reported them, repeats included.
    std::vector<std::string> picked;
};

// ---- the sheets

TEST_F(RessourcePickerTest, TheGroupPopUpListsTheCustomGroupsThenNewGroupWithTheLastSelected) {
    for (const char* name : {"One", "Two", "Three"}) {
        library().addCustomRessourceGroup(name);
    }
    auto preset = std::make_shared<ColorGradientRessource>(library().makeNewPreset(qic::ColorGradient()));
    NewRessourceDialog dialog(library(), preset);
    QComboBox* menu = dialog.groupsMenuPopupButton();
    // Three groups, a separator and the new-group item make 5.
    ASSERT_EQ(menu->count(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(menu->itemData(i, Qt::UserRole + 1).toInt(), i);
    }
    EXPECT_EQ(menu->itemText(2), "Three");
    EXPECT_TRUE(menu->itemText(3).isEmpty()) << "a separator";
    EXPECT_EQ(menu->itemText(4), "New Group…");
    EXPECT_EQ(menu->currentIndex(), 2);
    EXPECT_NE(dialog.gradientPreviewImageView(), nullptr);
    EXPECT_EQ(dialog.titleTextField()->text(), "New Gradient Preset");
    EXPECT_EQ(dialog.textField()->text(), "Gradient");

    dialog.textField()->setText("Mine");
    dialog.closeDialog(NewRessourceDialog::kOkResponse);
    ASSERT_TRUE(dialog.targetRessourceGroup());
    EXPECT_EQ(dialog.targetRessourceGroup()->name, "Three");
    // The dialog writes the typed name into the preset it shares with its caller.
    EXPECT_EQ(preset->name(), "Mine");
}

TEST_F(RessourcePickerTest, WithoutCustomGroupsTheSheetOffersCustomAndTargetsNone) {
    // Not a gradient, so the sheet has no preview and a general title.
    auto other = std::make_shared<OtherRessource>();
    NewRessourceDialog dialog(library(), other);
    // Custom is a placeholder here and not a group, which is why no target group comes back below.
    EXPECT_EQ(dialog.groupsMenuPopupButton()->currentText(), "Custom");
    EXPECT_EQ(dialog.gradientPreviewImageView(), nullptr);
    EXPECT_EQ(dialog.titleTextField()->text(), "New Preset");
    dialog.textField()->setText("Typed");
    dialog.closeDialog(NewRessourceDialog::kCancelResponse);
    EXPECT_FALSE(dialog.targetRessourceGroup());
    EXPECT_EQ(other->name(), "Typed") << "cancel still takes the typed name";
}

TEST_F(RessourcePickerTest, TheNewGroupItemAsksForANameAndCancellingReselectsTheLastGroup) {
    library().addCustomRessourceGroup("One");
    library().addCustomRessourceGroup("Two");
    QWidget host;
    host.show();
    auto* dialog =
        new NewRessourceDialog(library(), std::make_shared<ColorGradientRessource>(qic::ColorGradient(), "x"));
    int response = -1;
    dialog->beginSheet(&host, [&](int r) { response = r; });
    QComboBox* menu = dialog->groupsMenuPopupButton();
    // Index 3 is the new-group item: One, Two, the separator, then it. setCurrentIndex() does not
    // emit activated(), so the signal is sent by hand.
    menu->setCurrentIndex(3);
    Q_EMIT menu->activated(3);
    ASSERT_NE(dialog->newGroupDialog(), nullptr);
    EXPECT_EQ(dialog->newGroupDialog()->textField()->text(), "Custom");
    dialog->newGroupDialog()->cancelButton()->click();
    EXPECT_EQ(menu->currentText(), "Two");
    EXPECT_EQ(library().customGroups().size(), 2u);

    // This time the signal comes without a change of index; the handler goes by the index it is
    // passed.
    Q_EMIT menu->activated(3);
    dialog->newGroupDialog()->textField()->setText("Fresh");
    dialog->newGroupDialog()->okButton()->click();
    EXPECT_EQ(menu->currentText(), "Fresh");
    dialog->okButton()->click();
    EXPECT_EQ(response, NewRessourceDialog::kOkResponse);
    EXPECT_EQ(library().customGroups().size(), 3u);
    // Lets the events left by the closed dialogs run while host still exists.
    settle();
}

// ---- the resources menu

TEST_F(RessourcePickerTest, TheResourcesMenuListsWhatIsVisibleAndStopsAtAnUnreadableItem) {
    qik::ui::RessourcesMenu menu;
    menu.setRessourcesManager(&library());
    menu.rebuildItems();
    // The menu keeps both separators when the blocks around them are empty; the groups table below
    // leaves them out.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions()[0]->isSeparator() && menu.actions()[1]->isSeparator());

    addBuiltinGroup();
    m_library.reset();
    const auto mine = library().addCustomRessourceGroup("Mine");
    const auto ids = addItems(mine, {"a", "b", "c", "d"});
    library().toggleRessourceIsFavorite("b1");
    library().toggleRessourceIsHidden(ids[0]);
    // The group still lists c, but its file is gone when the next library loads it.
    fs::remove(m_root / "user" / "Gradients" / (ids[2] + ".plist"));
    m_library.reset();
    // The old library was destroyed one line up, so the menu gets the new one before anything else
    // uses it.
    menu.setRessourcesManager(&library());
    menu.observeRessourcesManager();
    menu.rebuildItems();
    QStringList titles;
    for (QAction* action : menu.actions()) {
        titles << (action->isSeparator() ? "-" : action->text());
        if (action->menu()) {
            for (QAction* sub : action->menu()->actions()) {
                titles << "  " + sub->text();
            }
        }
    }
    // Black comes first as a favourite and again inside Basics. In Mine, a is hidden and c cannot
    // be read; the listing stops at c, so d is missing although its file is fine.
    EXPECT_EQ(titles, (QStringList{"Black", "-", "Basics", "  Black", "  White", "-", "Mine", "  b"}));

    // rebuildItems() is not called again: since observeRessourcesManager() the menu follows the
    // library by itself.
    library().toggleGroupIsHidden("B");
    EXPECT_FALSE(menu.actions().contains(nullptr));
    QStringList afterHiding;
    for (QAction* action : menu.actions()) {
        afterHiding << (action->isSeparator() ? "-" : action->text());
    }
    // Hiding a group takes away its submenu, but its favourite Black and both separators stay.
    EXPECT_EQ(afterHiding, (QStringList{"Black", "-", "-", "Mine"}));

    menu.actions()[0]->trigger();
    EXPECT_EQ(menu.selectedRessourceIdentifier(), "b1");
    int told = 0;
    menu.onSelect = [&](qik::ui::RessourcesMenu& m) {
        ++told;
        EXPECT_EQ(m.selectedRessourceIdentifier(), "b1");
    };
    // A change in the library rebuilds the items, so the action is fetched from the menu again.
    // The rebuild keeps the menu working and does not call onSelect itself: told ends at 1.
    library().addCustomRessourceGroup("Later");
    menu.actions()[0]->trigger();
    EXPECT_EQ(told, 1);
}

// ---- the picker

TEST_F(RessourcePickerTest, SearchTermsAreThePiecesBetweenWhiteSpace) {
    // Text of nothing but white space gives no terms rather than one empty term.
    EXPECT_TRUE(qik::ui::RessourcePickerViewController::searchTerms(" \t\n  \r").empty());
    EXPECT_EQ(qik::ui::RessourcePickerViewController::searchTerms("  red \t  dark \n"),
              (std::vector<std::string>{"red", "dark"}));
}

TEST_F(RessourcePickerTest, TheTablesShowGroupsWithDividersOnlyBetweenBlocksAndFilterBySearch) {
    addBuiltinGroup();
    const auto mine = library().addCustomRessourceGroup("Mine");
    const auto empty = library().addCustomRessourceGroup("Empty");
    const auto ids = addItems(mine, {"Red Dark", "Blue"});
    // -2 is the divider before the custom groups. There is none before Basics, as there are no
    // favourites above it.
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Basics", "-2", "Mine", "Empty"}));
    EXPECT_EQ(itemRows(),
              (std::vector<std::string>{"[Basics]", "Black", "White", "[Mine]", "Red Dark", "Blue", "[Empty]"}));

    library().toggleRessourceIsFavorite(ids[1]);
    // The favourites block appears with its first member and brings the divider -1 with it.
    EXPECT_EQ(groupRows(),
              (std::vector<std::string>{"Builtin.Group.Favorites", "-1", "Basics", "-2", "Mine", "Empty"}));
    library().toggleGroupIsHidden("B");
    // With the built-in block hidden, two blocks are left and one divider between them, not two in
    // a row.
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Builtin.Group.Favorites", "-2", "Mine", "Empty"}));
    library().toggleRessourceIsFavorite(ids[1]);
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Mine", "Empty"}));

    // Both terms have to match and case does not count: re and DA are both found in Red Dark,
    // neither in Blue. Groups with no match, such as Empty, drop out of both tables.
    picker().ui().searchField->setText("  re  DA ");
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(itemRows(), (std::vector<std::string>{"[Mine]", "Red Dark"}));
    picker().ui().searchField->clear();
    (void)empty;

    // Show-hidden twice is where it started.
    const auto before = itemRows();
    picker().toggleIsShowingHidden();
    // The hidden built-in group is back, at the top, for as long as hidden things are shown.
    EXPECT_EQ(itemRows().front(), "[Basics]");
    picker().toggleIsShowingHidden();
    EXPECT_EQ(itemRows(), before);
}

TEST_F(RessourcePickerTest, OnlyResourceRowsReportAChoiceAndAFavouriteReportsOneIdentifier) {
    addBuiltinGroup();
    library().toggleRessourceIsFavorite("b2");
    library().toggleGroupIsCollapsed("B");
    library().addCustomRessourceGroup("Mine");
    // The collapsed Basics shows just its header, while White stays as a favourite in its own
    // section.
    EXPECT_EQ(itemRows(), (std::vector<std::string>{"[Builtin.Group.Favorites]", "*White", "[Basics]", "[Mine]"}));
    // Opened again, or the ordinary row of b2 looked up below would not exist.
    library().toggleGroupIsCollapsed("B");
    auto& view = *picker().ressourcePickerController().ui().tableView;
    auto& groups = *picker().ressourceGroupsController().ui().tableView;
    groups.setCurrentIndex(groups.model()->index(1, 0));
    groups.setCurrentIndex(groups.model()->index(2, 0));
    view.setCurrentIndex(itemsModel().index(0));
    EXPECT_TRUE(picked.empty()) << "headers and groups report nothing";
    view.setCurrentIndex(itemsModel().index(itemRow(TableItem::favoriteRessource("b2"))));
    view.setCurrentIndex(itemsModel().index(itemRow(TableItem::ressource("b2"))));
    // b2 has two rows, a favourite's and an ordinary one. Choosing either reports the plain
    // identifier, so a receiver cannot tell them apart.
    EXPECT_EQ(picked, (std::vector<std::string>{"b2", "b2"}));
    // A divider takes no selection.
    EXPECT_FALSE(groups.model()->flags(groups.model()->index(1, 0)) & Qt::ItemIsSelectable);
}

TEST_F(RessourcePickerTest, OnlyCustomGroupsDragAndOnlyBetweenCustomGroups) {
    addBuiltinGroup();
    const auto a = library().addCustomRessourceGroup("A");
    const auto b = library().addCustomRessourceGroup("B2");
    auto& controller = picker().ressourceGroupsController();
    ASSERT_EQ(groupRows(), (std::vector<std::string>{"Basics", "-2", "A", "B2"}));
    // Row 0 is a built-in group, row 1 the divider and row 2 the first custom group.
    EXPECT_FALSE(controller.canDragRow(0));
    EXPECT_FALSE(controller.canDragRow(1));
    EXPECT_TRUE(controller.canDragRow(2));
    const auto data = dragData(qik::kRessourceGroupsDragReorderType, TableItem::group(b.identifier));
    // With false as the last argument, a row number means the gap above that row: 1 lies above the
    // divider and so among the built-in groups, 2 is the first place among the custom ones.
    EXPECT_FALSE(controller.validateDrop(*data, 1, false)) << "above the divider";
    EXPECT_FALSE(controller.validateDrop(*data, 2, true)) << "onto a row";
    EXPECT_TRUE(controller.validateDrop(*data, 2, false));
    EXPECT_TRUE(controller.model().canDropMimeData(data.get(), Qt::MoveAction, 2, 0, {}));
    // Qt passes a drop between rows as a row number with no parent, and a drop onto a row as row
    // -1 with that row as parent. The two calls correspond to the accepted and the refused drop
    // above.
    EXPECT_FALSE(controller.model().canDropMimeData(data.get(), Qt::MoveAction, -1, 0, controller.model().index(2)));
    EXPECT_TRUE(controller.model().dropMimeData(data.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Basics", "-2", "B2", "A"}));
    const auto back = dragData(qik::kRessourceGroupsDragReorderType, TableItem::group(b.identifier));
    // Row 4 equals the row count, which is the gap after the last row. B2 moves from row 2 to the
    // end.
    EXPECT_TRUE(controller.acceptDrop(*back, 4, false)) << "past the last row";
    EXPECT_EQ(groupRows(), (std::vector<std::string>{"Basics", "-2", "A", "B2"}));

    addItems(b, {"Blue"});
    picker().ui().searchField->setText("Blue");
    ASSERT_EQ(groupRows(), std::vector<std::string>{"B2"});
    // B2 is a custom group and could be dragged before; while a search is on, its row stays put.
    for (int row = 0; row < controller.model().rowCount(); ++row) {
        EXPECT_FALSE(controller.canDragRow(row)) << "while searching";
    }
    (void)a;
}

TEST_F(RessourcePickerTest, ResourcesMoveWithinCustomGroupsAndFavouritesOnlyAmongFavourites) {
    addBuiltinGroup();
    const auto mine = library().addCustomRessourceGroup("Mine");
    const auto ids = addItems(mine, {"x", "y"});
    library().toggleRessourceIsFavorite(ids[0]);
    library().toggleRessourceIsFavorite("b1");
    auto& controller = picker().ressourcePickerController();
    // Favourites are in the order they were added, so x comes before Black here.
    ASSERT_EQ(itemRows(), (std::vector<std::string>{"[Builtin.Group.Favorites]", "*x", "*Black", "[Basics]", "Black",
                                                    "White", "[Mine]", "x", "y"}));
    EXPECT_FALSE(controller.canDragRow(itemRow(TableItem::ressource("b1"))));
    // The built-in Black is fixed in its group, yet its favourite row can be dragged, since the
    // order of favourites is kept apart from the groups.
    EXPECT_TRUE(controller.canDragRow(itemRow(TableItem::favoriteRessource("b1"))));
    EXPECT_TRUE(controller.canDragRow(itemRow(TableItem::ressource(ids[1]))));

    const auto favourite = dragData(qik::kRessourcePickerDragReorderType, TableItem::favoriteRessource("b1"));
    EXPECT_FALSE(controller.validateDrop(*favourite, itemRow(TableItem::ressource(ids[0])), false))
        << "a favourite into a group";
    EXPECT_FALSE(controller.validateDrop(*favourite, itemRow(TableItem::favoriteRessource(ids[0])), true))
        << "onto a row";
    EXPECT_TRUE(controller.acceptDrop(*favourite, itemRow(TableItem::favoriteRessource(ids[0])), false));
    EXPECT_EQ(library().favorites().ressourceIdentifiers, (std::vector<std::string>{"b1", ids[0]}));

    const auto custom = dragData(qik::kRessourcePickerDragReorderType, TableItem::ressource(ids[1]));
    EXPECT_FALSE(controller.validateDrop(*custom, itemRow(TableItem::ressource("b2")), false)) << "a built-in group";
    // Above the header after a group: the end of that group.
    EXPECT_FALSE(controller.validateDrop(*custom, *itemsModel().headerRowOf(TableItem::group(mine.identifier)), false));
    // y is dropped above x, which turns the stored order x, y into y, x.
    EXPECT_TRUE(controller.acceptDrop(*custom, itemRow(TableItem::ressource(ids[0])), false));
    EXPECT_EQ(library().group(mine.identifier)->ressourceIdentifiers, (std::vector<std::string>{ids[1], ids[0]}));
    // The right item under the groups table's type is refused: the type has to match as well.
    const auto wrongType = dragData(qik::kRessourceGroupsDragReorderType, TableItem::ressource(ids[1]));
    EXPECT_FALSE(controller.validateDrop(*wrongType, itemRow(TableItem::ressource(ids[0])), false));
}

TEST_F(RessourcePickerTest, HeaderCellsCountEveryResourceAndCollapseThroughTheLibrary) {
    const auto mine = library().addCustomRessourceGroup("Mine");
    const auto ids = addItems(mine, {"1", "2", "3", "4", "5"});
    library().toggleRessourceIsHidden(ids[0]);
    library().toggleRessourceIsHidden(ids[3]);
    auto& view = *picker().ressourcePickerController().ui().tableView;
    auto* cell = dynamic_cast<qik::ui::RessourceGroupHeaderCell*>(view.indexWidget(itemsModel().index(0)));
    ASSERT_NE(cell, nullptr);
    // The label counts all 5 resources. The table shows 4 rows: the header and the 3 that are not
    // hidden.
    EXPECT_EQ(cell->groupCountLabel()->text(), "5");
    EXPECT_EQ(itemRows().size(), 4u);
    EXPECT_TRUE(cell->groupDisclosureButton()->isChecked());
    // A checked button means an open group. The click changes the library, and the table follows
    // from there.
    cell->groupDisclosureButton()->click();
    EXPECT_TRUE(library().groupIsCollapsed(mine.identifier));
    EXPECT_EQ(itemRows(), std::vector<std::string>{"[Mine]"});

    qik::ui::RessourceGroupHeaderCell loose;
    // mine is the value from when the group was made and still open, so the button starts checked
    // although the library has it collapsed by now. A click that reached the library would open
    // the group again.
    loose.setRessourceGroup(mine);
    EXPECT_FALSE(loose.hiddenIndicator()->isVisibleTo(&loose));
    EXPECT_TRUE(loose.groupDisclosureButton()->isChecked());
    loose.groupDisclosureButton()->click();
    EXPECT_TRUE(library().groupIsCollapsed(mine.identifier)) << "a cell in no window changes nothing";
}

TEST_F(RessourcePickerTest, AFavouritesStarIsAlwaysFilledAndOtherStarsShowOnlyUnderThePointer) {
    const auto mine = library().addCustomRessourceGroup("Mine");
    const auto ids = addItems(mine, {"fav", "plain"});
    library().toggleRessourceIsFavorite(ids[0]);
    auto& controller = picker().ressourcePickerController();
    for (const bool under : {false, true}) {
        const auto favourite = controller.starOf(itemRow(TableItem::ressource(ids[0])), under);
        EXPECT_TRUE(favourite.visible && favourite.filled);
        const auto plain = controller.starOf(itemRow(TableItem::ressource(ids[1])), under);
        EXPECT_EQ(plain.visible, under);
        EXPECT_FALSE(plain.filled);
    }
    // Clicking the star makes a favourite.
    auto& view = *controller.ui().tableView;
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view.
    const QRect rect = view.visualRect(itemsModel().index(itemRow(TableItem::ressource(ids[1]))));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      qik::ui::RessourcePickerTableController::starRect(rect).center());
    EXPECT_TRUE(library().ressourceIsFavorite(ids[1]));
}

// A dragged row shows its picture: the row unselected, its preview (a gradient's, or the
// one a library such as the brushes draws) opaque over a half-transparent background.
TEST_F(RessourcePickerTest, ADraggedRowShowsItsPictureUnselectedOverAHalfTransparentBackground) {
    const auto mine = library().addCustomRessourceGroup("Mine");
    const auto ids = addItems(mine, {"dragged"});
    auto& controller = picker().ressourcePickerController();
    auto* view = dynamic_cast<qik::ui::RessourcePickerTableView*>(controller.ui().tableView);
    ASSERT_NE(view, nullptr);
    const QModelIndex index = itemsModel().index(itemRow(TableItem::ressource(ids[0])));
    // The row is selected first; otherwise a picture drawn with the highlight could not be told
    // from a right one.
    view->setCurrentIndex(index);
    settle();
    ASSERT_TRUE(view->selectionModel()->isSelected(index));
    const QRect rect = view->visualRect(index);
    const QColor highlight = view->palette().color(QPalette::Highlight);
    struct Case {
        const char* name;
        bool drawsOwnPreview;
        QColor preview;
    } cases[] = {{"gradient", false, {}}, {"own preview", true, QColor(0, 200, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool drewSelected = false;
        // Back to the controller's default, as a hook from the case before refers to a variable of
        // that case.
        controller.drawRowPreview = nullptr;
        if (c.drawsOwnPreview) {
            controller.drawRowPreview = [&c, &drewSelected](QPainter& painter, const QRect& row,
                                                            const qik::RessourceItem&, bool selected) {
                drewSelected = drewSelected || selected;
                // Fills x from 4 to 33 of the row, which the sample at x = 16 falls into.
                painter.fillRect(QRect(row.left() + 4, row.top() + 2, 30, row.height() - 4), c.preview);
                return std::optional<int>(row.left() + 40);
            };
        }
        // The press point is (12, 5) from the row's corner, and the picture's hot spot has to be
        // the same, or the picture would jump when the drag starts.
        const auto drag = view->makeDrag({index}, rect.topLeft() + QPoint(12, 5));
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->hotSpot(), QPoint(12, 5));
        EXPECT_TRUE(drag->mimeData()->hasFormat(itemsModel().mimeTypes().front()));
        const QImage picture = drag->pixmap().toImage();
        EXPECT_EQ(drag->pixmap().deviceIndependentSize().toSize(), rect.size());
        const qreal ratio = drag->pixmap().devicePixelRatio();
        const auto at = [&](int x, int y) {
            // Positions are given in logical units and read in device pixels: at a ratio of 2, x =
            // 16 reads column 32.
            return picture.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
        };
        // The background between the name and the star: half transparent, not the highlight.
        const QColor background = at(rect.width() - 40, 2);
        EXPECT_NEAR(background.alpha(), 128, 2);
        EXPECT_NE(background.rgb(), highlight.rgb());
        // The preview is opaque.
        const QColor preview = at(16, rect.height() / 2);
        EXPECT_EQ(preview.alpha(), 255);
        if (c.drawsOwnPreview) {
            EXPECT_EQ(preview.rgb(), c.preview.rgb());
            EXPECT_FALSE(drewSelected) << "the dragged row's own preview is drawn unselected";
        }
    }
    // The last hook refers to a variable of the finished loop, and the controller outlives it.
    controller.drawRowPreview = nullptr;
}

TEST_F(RessourcePickerTest, MenuCommandsAskFirstAndActOnTheSelectedRow) {
    addBuiltinGroup();
    const auto mine = library().addCustomRessourceGroup("Mine");
    const auto ids = addItems(mine, {"Keep", "Drop"});
    auto& items = picker().ressourcePickerController();
    auto& view = *items.ui().tableView;
    const auto pressInAlert = [&](const char* name, QMessageBox::ButtonRole role) {
        // The alert is found by its object name under the picker's window. That works because the
        // delete commands return with the alert still open.
        auto* alert = picker().window()->findChild<QMessageBox*>(name);
        ASSERT_NE(alert, nullptr);
        for (QAbstractButton* button : alert->buttons()) {
            if (alert->buttonRole(button) == role) {
                button->click();
                // Lets the answer take effect before the test checks the library or looks up the
                // next alert of the same name.
                settle();
                return;
            }
        }
        FAIL() << "no button of the role";
    };

    // A built-in row: no rename or delete.
    view.setCurrentIndex(itemsModel().index(itemRow(TableItem::ressource("b1"))));
    // The menu items are set from the current row, so this has to follow each change of selection.
    items.validateMenuItems();
    EXPECT_FALSE(items.ui().contextMenu->findChild<QAction*>("renameRessource")->isEnabled());
    EXPECT_FALSE(items.ui().contextMenu->findChild<QAction*>("deleteRessource")->isEnabled());
    EXPECT_TRUE(items.ui().contextMenu->findChild<QAction*>("toggleRessourceIsHidden")->isEnabled());
    EXPECT_FALSE(items.ui().contextMenu->findChild<QAction*>("toggleIsShowingHidden")->isEnabled()) << "nothing hidden";

    view.setCurrentIndex(itemsModel().index(itemRow(TableItem::ressource(ids[1]))));
    items.validateMenuItems();
    ASSERT_TRUE(items.ui().contextMenu->findChild<QAction*>("deleteRessource")->isEnabled());
    items.deleteSelectedRessource();
    pressInAlert("deleteRessourceAlert", QMessageBox::RejectRole);
    EXPECT_TRUE(library().ressourceIsCustom(ids[1]));
    items.deleteSelectedRessource();
    pressInAlert("deleteRessourceAlert", QMessageBox::DestructiveRole);
    EXPECT_FALSE(library().ressourceIsCustom(ids[1]));

    view.setCurrentIndex(itemsModel().index(itemRow(TableItem::ressource(ids[0]))));
    items.renameSelectedRessource();
    auto* rename = picker().window()->findChild<NewRessourceGroupDialog*>("renameRessourceDialog");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->textField()->text(), "Keep");
    rename->textField()->setText("Kept");
    rename->okButton()->click();
    settle();
    EXPECT_EQ(itemRows(), (std::vector<std::string>{"[Basics]", "Black", "White", "[Mine]", "Kept"}));

    auto& groups = picker().ressourceGroupsController();
    groups.ui().tableView->setCurrentIndex(groups.model().index(*groups.model().rowOf(TableItem::group("B"))));
    groups.validateMenuItems();
    EXPECT_FALSE(groups.ui().contextMenu->findChild<QAction*>("deleteGroup")->isEnabled());
    groups.ui().tableView->setCurrentIndex(
        groups.model().index(*groups.model().rowOf(TableItem::group(mine.identifier))));
    groups.validateMenuItems();
    ASSERT_TRUE(groups.ui().contextMenu->findChild<QAction*>("deleteGroup")->isEnabled());
    groups.deleteGroup();
    pressInAlert("deleteGroupAlert", QMessageBox::DestructiveRole);
    EXPECT_FALSE(library().groupIsCustom(mine.identifier));
    // Deleting the group deletes the files of its resources as well, here that of the renamed
    // Kept.
    EXPECT_FALSE(fs::exists(m_root / "user" / "Gradients" / (ids[0] + ".plist")));
    // With the last custom group gone, the divider goes too.
    EXPECT_EQ(groupRows(), std::vector<std::string>{"Basics"});
}

} // namespace
