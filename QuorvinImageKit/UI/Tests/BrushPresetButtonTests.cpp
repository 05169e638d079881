// The brush preset button and the library's brush pickers: the label and its modified mark
// against the library, the picker and settings popups, the preview rows, and the brush menu
// over a library whose brush cannot be read.
#include "QuorvinImageKit/UI/Brushes/BrushPresetButton.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using qik::Brush;
using qik::BrushManager;
using qik::ui::BrushPresetButton;

Brush libraryBrush(const char* identifier) { return *BrushManager::shared().typedRessource(identifier); }

class BrushPresetButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        button = std::make_unique<BrushPresetButton>();
        button->resize(260, 48);
        button->brushDidChangeCallback = [this](const Brush& b) { told.push_back(b); };
    }
    void TearDown() override { button.reset(); }

    // Clicks the picker's row of the brush, as the user would.
    void pickInPicker(const std::string& identifier) {
        button->showBrushPicker();
        auto& table = button->brushPickerPopover().picker().ressourcePickerController();
        QListView& view = *table.ui().tableView;
        table.ui().tableView->clearSelection();
        for (int row = 0; row < table.model().rowCount(); ++row) {
            const auto* r = table.model().row(row);
            if (r && r->item && r->item->identifier() == identifier) {
                const QModelIndex index = table.model().index(row);
                view.scrollTo(index);
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
                button->brushPickerPopover().hide();
                return;
            }
        }
        ADD_FAILURE() << identifier << " is not in the picker";
    }

    std::unique_ptr<BrushPresetButton> button;
    std::vector<Brush> told;
};

TEST_F(BrushPresetButtonTest, AnEqualBrushChangesNothingAndTellsNobody) {
    const Brush hard = libraryBrush("Builtin.Brush.HardRoundPen");
    button->setBrush(hard);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(button->ui().label->text(), "Hard Round");
    button->ui().label->setText("untouched");
    button->setBrush(hard);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(button->ui().label->text(), "untouched");
}

// Picking shows the preset's name; a hardness change in the settings popup marks it; picking
// the same preset again clears the mark. Size alone marks only a preset that sets its size.
TEST_F(BrushPresetButtonTest, TheModifiedMarkFollowsEditsAndPicks) {
    QWidget host;
    button->setParent(&host);
    host.show();
    pickInPicker("Builtin.Brush.HardRoundPen");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(button->brush().identifier(), "Builtin.Brush.HardRoundPen");
    EXPECT_EQ(button->ui().label->text(), "Hard Round");

    button->showAdvancesBrushSettings();
    EXPECT_TRUE(button->brushSettingsPopover().isVisible());
    auto* hardness = qobject_cast<QLineEdit*>(button->brushSettings().control("hardnessTextField"));
    ASSERT_NE(hardness, nullptr);
    hardness->setText("0.3");
    Q_EMIT hardness->editingFinished();
    EXPECT_DOUBLE_EQ(button->brush().hardness().value, 0.3);
    EXPECT_DOUBLE_EQ(told.back().hardness().value, 0.3);
    EXPECT_EQ(button->ui().label->text(), "⊙ Hard Round");
    button->brushSettingsPopover().hide();

    pickInPicker("Builtin.Brush.HardRoundPen");
    EXPECT_DOUBLE_EQ(button->brush().hardness().value, libraryBrush("Builtin.Brush.HardRoundPen").hardness().value);
    EXPECT_EQ(button->ui().label->text(), "Hard Round");

    struct Case {
        bool setsSize;
        const char* label;
    };
    for (const Case c : {Case{false, "Hard Round"}, Case{true, "⊙ Hard Round"}}) {
        Brush sized = libraryBrush("Builtin.Brush.HardRoundPen");
        sized.setSettingSizeFromPreset(c.setsSize);
        sized.setSizeValue(sized.size().value + 17);
        sized.setColor({0, 1, 0, 1});
        button->setBrush(sized);
        EXPECT_EQ(button->ui().label->text(), c.label) << c.setsSize;
    }
    button->setParent(nullptr);
}

TEST_F(BrushPresetButtonTest, TheLabelFollowsTheLibraryAndAnUnknownBrushShowsItsOwnName) {
    auto& library = BrushManager::shared();
    Brush mine = libraryBrush("Builtin.Brush.SoftRound");
    mine.setIdentifier(qik::makeUniqueIdentifier());
    mine.setName("Mine");
    library.addCustomRessource(mine, std::nullopt);
    button->setBrush(mine);
    EXPECT_EQ(button->ui().label->text(), "Mine");
    library.renameCustomRessource(mine.identifier(), "Renamed");
    EXPECT_EQ(button->ui().label->text(), "Renamed") << "at once, through the library's notification";
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().name(), "Renamed") << "the holder of the brush learns the new name";

    Brush stranger = libraryBrush("Builtin.Brush.SoftRound");
    stranger.setIdentifier("No.Such.Brush");
    stranger.setName("Stranger");
    qik::BrushProperty hardness = stranger.hardness();
    hardness.value = 0.1;
    stranger.setHardness(hardness);
    button->setBrush(stranger);
    EXPECT_EQ(button->ui().label->text(), "Stranger");
}

TEST_F(BrushPresetButtonTest, TheSettingsButtonIsAlwaysShownAndThePickersRowsShowThePreviews) {
    QWidget host;
    button->setParent(&host);
    host.show();
    // Not only under the pointer: a user finds it without hovering.
    EXPECT_TRUE(button->ui().brushSettingsButton->isVisible());
    button->showBrushPicker();
    EXPECT_TRUE(button->brushPickerPopover().isVisible());
    button->brushPickerPopover().hide();
    EXPECT_TRUE(button->ui().brushSettingsButton->isVisible());

    // The row of a black round tip: dark pixels where the tip preview lies, none at the
    // same place of the header row.
    auto& table = button->brushPickerPopover().picker().ressourcePickerController();
    QListView& view = *table.ui().tableView;
    int brushRow = -1;
    for (int row = 0; row < table.model().rowCount() && brushRow < 0; ++row) {
        const auto* r = table.model().row(row);
        if (r && r->item && r->item->identifier() == "Builtin.Brush.HardRoundPen") {
            brushRow = row;
        }
    }
    ASSERT_GE(brushRow, 0);
    view.scrollTo(table.model().index(brushRow));
    QApplication::processEvents();
    const QImage picture = view.viewport()->grab().toImage();
    const QRect rowRect = view.visualRect(table.model().index(brushRow));
    const auto darkPixels = [&](const QRect& area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                dark += qGray(picture.pixel(x, y)) < 80 ? 1 : 0;
            }
        }
        return dark;
    };
    const int top = rowRect.center().y() - qik::ui::BrushPickerTableCellView::previewHeight / 2;
    const QRect tip(rowRect.left() + 6, top, qik::ui::BrushPickerTableCellView::tipPreviewWidth,
                    qik::ui::BrushPickerTableCellView::previewHeight);
    const QRect stroke(tip.right() + 5, top, qik::ui::BrushPickerTableCellView::strokePreviewWidth,
                       qik::ui::BrushPickerTableCellView::previewHeight);
    EXPECT_GT(darkPixels(tip), 100) << "the tip";
    EXPECT_GT(darkPixels(stroke), 100) << "the sample stroke";
    button->brushPickerPopover().hide();
    button->setParent(nullptr);
}

// A brush whose file cannot be read ends its group in the brush menu: the brushes before it
// are listed, it and those after it are not.
TEST(BrushResourcesMenuTest, AnUnreadableBrushEndsItsGroup) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("corvalo-brush-menu-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::remove_all(root);
    const qik::RessourceLibraryLocations locations{[root]() -> std::optional<std::filesystem::path> { return root; },
                                                   {}};
    std::vector<std::string> identifiers;
    {
        BrushManager library(locations);
        const auto group = library.addCustomRessourceGroup("Three");
        for (const char* name : {"One", "Two", "Three"}) {
            Brush b = libraryBrush("Builtin.Brush.SoftRound");
            b.setIdentifier(qik::makeUniqueIdentifier());
            b.setName(name);
            library.addCustomRessource(b, group);
            identifiers.push_back(b.identifier());
        }
    }
    std::ofstream(root / "Brushes" / (identifiers[1] + ".plist"), std::ios::trunc) << "not a property list";
    BrushManager reopened(locations);
    qik::ui::BrushResourcesMenu menu;
    menu.setRessourcesManager(&reopened);
    menu.rebuildItems();
    QMenu* three = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->menu() && action->text() == "Three") {
            three = action->menu();
        }
    }
    ASSERT_NE(three, nullptr);
    QStringList titles;
    for (const QAction* action : three->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, QStringList{"One"});
    std::filesystem::remove_all(root);
}

} // namespace
