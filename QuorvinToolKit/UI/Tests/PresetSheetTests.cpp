/*
 * Drives the preset save and manage sheets with real widgets and synthetic input, then checks the
 * result in the store's list, in the property list on disk and in the count of change
 * notifications. The fixture gives each test its own store, a visible parent window and that
 * count. Sheets opened through the store appear and finish from the event loop, so tests wait for
 * a sheet or a notification before they assert. Tests that reach the disk take an identifier of
 * their own, and small helpers turn files, views and lists into plain name vectors that compare
 * directly.
 */
#include "QuorvinToolKit/UI/Presets/PresetListModel.hpp"
#include "QuorvinToolKit/UI/Presets/PresetManagingController.hpp"
#include "QuorvinToolKit/UI/Presets/PresetSavingController.hpp"
#include "QuorvinToolKit/UI/Presets/PresetSheetPresenter.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;
using namespace qtk;
using namespace qtk::ui;
using ::ui::test::screenshotLooksRight;
using ::ui::test::waitUntil;
namespace test = ::ui::test;

// Adds nothing to PresetManager, so what the tests see is the behaviour of the base class.
struct Store final : PresetManager {};

// The static counter makes identifiers distinct within one process: the first ends in "Presets0",
// the second in "Presets1". Tests therefore don't see each other's lists.
std::string uniqueIdentifier() {
    static std::atomic<int> counter{0};
    return "com.quorvin-it.QuorvinToolKitUITests.Presets" + std::to_string(counter++);
}

// Only composes the path; the file need not exist, which lets a test ask whether it was written.
// The dereference requires that an application support directory was found.
fs::path customFile(const std::string& identifier) {
    return *applicationSupportDirectoy() / "Presets" / (identifier + ".plist");
}

std::vector<std::string> namesOf(const std::vector<PresetPtr>& presets) {
    std::vector<std::string> names;
    for (const PresetPtr& p : presets) {
        names.push_back(p->name());
    }
    return names;
}

// Reads the file itself instead of asking the store, so a match proves the write and not just the
// list in memory. The root must be a dictionary whose "Presets" array holds dictionaries with a
// string "Name". No lookup is checked for null, so call this only after a save has finished.
std::vector<std::string> storedNames(const std::string& identifier) {
    std::vector<std::string> names;
    const plist::Value root = plist::read(plist::readFileData(customFile(identifier)));
    for (const plist::Value& e : *root.getIf<plist::Dictionary>()->find("Presets")->getIf<plist::Array>()) {
        names.push_back(*e.getIf<plist::Dictionary>()->find("Name")->getIf<std::string>());
    }
    return names;
}

// Takes the display text from the model in row order, so rows that are scrolled out of sight count
// too.
std::vector<std::string> shownNames(const QListView& view) {
    std::vector<std::string> names;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        names.push_back(view.model()->index(row, 0).data().toString().toStdString());
    }
    return names;
}

// The sheet the store put on the parent window, once it shows.
QDialog* shownSheet(QWidget& parent) {
    // Stays null when the wait runs out, which is why callers assert on the result before using
    // it. Hidden dialogs are passed over, so a sheet that has closed but still exists is not
    // mistaken for a new one.
    QDialog* sheet = nullptr;
    waitUntil([&] {
        for (QDialog* dialog : parent.findChildren<QDialog*>()) {
            if (dialog->isVisible()) {
                sheet = dialog;
            }
        }
        return sheet != nullptr;
    });
    return sheet;
}

// Two rows share the name "Radius" on purpose, with 4.0 first and 9.0 later, so that building a
// dictionary from them has a duplicate to settle. Each call makes new objects, because the sheet
// changes their included flag.
std::vector<PresetSettingPtr> rowsABC() {
    return {std::make_shared<PresetSetting>("Radius", plist::Value(4.0)),
            std::make_shared<PresetSetting>("Mode", plist::Value("Soft")),
            std::make_shared<PresetSetting>("Radius", plist::Value(9.0))};
}

// googletest builds a new fixture object for each test, so neither the store nor the count carries
// over. The parent is declared after the store and is thus destroyed first, taking any sheet left
// on it along while the store still exists.
class PresetSheets : public ::testing::Test {
protected:
    void SetUp() override {
        installPresetSheetPresenter(store);
        m_token = fnd::NotificationCenter::defaultCenter().addObserver(
            qtk::presetsDidChangeNotification, &store, [this](const fnd::Notification&) { ++notifications; });
        parent.resize(600, 400);
        parent.show();
    }
    // The observer's closure holds the fixture's address, so it has to be removed before the
    // fixture is destroyed.
    void TearDown() override { fnd::NotificationCenter::defaultCenter().removeObserver(m_token); }

    // The custom list of a fresh identifier, saved through the store's own operations.
    std::string identifierWith(const std::vector<std::string>& names) {
        const std::string identifier = uniqueIdentifier();
        for (const std::string& name : names) {
            savedThroughSheet(identifier, name);
        }
        // Saving the names posts notifications as well; starting again from zero lets a test count
        // only what it causes itself.
        notifications = 0;
        return identifier;
    }

    // Returns void because the ASSERT macros leave the function they stand in. A failed assertion
    // here ends this helper but not the calling test, which carries on.
    void savedThroughSheet(const std::string& identifier, const std::string& name) {
        store.savePreset(plist::Dictionary{}, identifier, &parent);
        QDialog* sheet = shownSheet(parent);
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QLineEdit*>()->setText(QString::fromStdString(name));
        QPushButton* save = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            // The button is recognised by the response code in its "tag" property, so the lookup
            // doesn't depend on its title.
            if (button->property("tag").toInt() == PresetSavingController::okResponse) {
                save = button;
            }
        }
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
        // findChild also finds hidden dialogs, so this waits until the sheet is deleted and not
        // merely closed. The next save then starts with no dialog left on the parent.
        ASSERT_TRUE(waitUntil([&] { return !parent.findChild<QDialog*>(); }));
    }

    Store store;
    QWidget parent;
    int notifications = 0;

private:
    fnd::ObserverToken m_token;
};

TEST_F(PresetSheets, SaveIsEnabledExactlyWhileTheNameHasACharacter) {
    PresetSavingController controller(rowsABC(), "x");
    controller.runDialog(&parent, [](PresetPtr) {});
    ASSERT_TRUE(controller.ui().dialogWindow->isVisible());
    EXPECT_FALSE(controller.ui().saveButton->isEnabled());
    // A single space is enough to enable Save: the name is tested for being empty and is not
    // trimmed first.
    QTest::keyClicks(controller.ui().nameField, " ");
    EXPECT_TRUE(controller.ui().saveButton->isEnabled());
    QTest::keyClick(controller.ui().nameField, Qt::Key_Backspace);
    EXPECT_FALSE(controller.ui().saveButton->isEnabled());
    QTest::keyClicks(controller.ui().nameField, "Soft glow");
    EXPECT_TRUE(controller.ui().saveButton->isEnabled());
    EXPECT_TRUE(screenshotLooksRight(*controller.ui().dialogWindow, "PresetSaveSheet"));
    controller.closeDialog(0);
}

TEST_F(PresetSheets, SheetOnParentYieldsTheIncludedRowsUnderTheTypedName) {
    const std::string identifier = uniqueIdentifier();
    // The test keeps its own shared pointers to the rows, so a change made through the sheet can
    // be read from them.
    const auto rows = rowsABC();
    store.savePreset(rows, identifier, &parent);
    QDialog* sheet = shownSheet(parent);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* table = sheet->findChild<QTableView*>();
    ASSERT_TRUE(table->isVisibleTo(sheet));
    ASSERT_EQ(table->model()->rowCount(), 3);
    // Leave out the second row; of the two "Radius" rows the later one wins.
    table->model()->setData(table->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    // Unchecking reaches the shared setting at once, before Save is pressed.
    EXPECT_FALSE(rows[1]->included());
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), " Blur ");
    QTest::keyClick(sheet->findChild<QLineEdit*>(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return notifications == 1; }));
    const auto list = store.customPresetsForIdentifier(identifier);
    ASSERT_EQ(list.size(), 1u);
    // The blanks around the name survive, both here and in the file.
    EXPECT_EQ(list[0]->name(), " Blur ");
    // With "Mode" left out, the rows "Radius" 4.0 and "Radius" 9.0 remain. They collapse into one
    // entry, and 9.0 replaces 4.0.
    EXPECT_EQ(list[0]->settings(), (plist::Dictionary{{"Radius", 9.0}}));
    EXPECT_EQ(storedNames(identifier), (std::vector<std::string>{" Blur "}));
}

TEST_F(PresetSheets, CancelGivesNoPresetAndWritesNothing) {
    const std::string identifier = uniqueIdentifier();
    // Both ways of cancelling use the same identifier, so the checks after the loop cover the two
    // rounds together.
    for (const char* how : {"button", "escape"}) {
        SCOPED_TRACE(how);
        store.savePreset(rowsABC(), identifier, &parent);
        QDialog* sheet = shownSheet(parent);
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->findChild<QLineEdit*>(), "Never");
        if (std::string_view(how) == "button") {
            for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
                if (button->text() == "Cancel") {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            }
        } else {
            QTest::keyClick(sheet, Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return !parent.findChild<QDialog*>(); }));
    }
    // That nothing happens can't be waited for. The loop runs another 20 ms to give a late
    // notification or write the chance to show up.
    test::runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(fs::exists(customFile(identifier)));
    EXPECT_TRUE(store.customPresetsForIdentifier(identifier).empty());
}

TEST_F(PresetSheets, AllAndNoneSetEveryRowAndTheDictionaryFormHidesTheEditor) {
    auto rows = rowsABC();
    PresetSavingController controller(rows, "x");
    PresetPtr yielded;
    controller.runDialog(&parent, [&](PresetPtr p) { yielded = std::move(p); });
    QTest::mouseClick(controller.ui().noneButton, Qt::LeftButton);
    for (const auto& row : rows) {
        EXPECT_FALSE(row->included());
    }
    // The view's model must report the same flags that the rows hold, not a copy taken when the
    // sheet opened.
    EXPECT_EQ(controller.ui().tableView->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    QTest::keyClicks(controller.ui().nameField, "Empty");
    QTest::mouseClick(controller.ui().saveButton, Qt::LeftButton);
    // There is no wait here: with the controller used directly, the callback has run by the time
    // the click returns. Saving through the store needs a wait instead.
    ASSERT_TRUE(yielded);
    // Leaving out every row is not a cancel. A preset is still handed over, with no settings in
    // it.
    EXPECT_TRUE(yielded->settings().empty());

    // The controller's widgets outlive the closed sheet, so its buttons and rows can still be
    // exercised after Save.
    QTest::mouseClick(controller.ui().allButton, Qt::LeftButton);
    for (const auto& row : rows) {
        EXPECT_TRUE(row->included());
    }

    const std::string identifier = uniqueIdentifier();
    store.savePreset(plist::Dictionary{{"Width", 640}, {"Height", 480}}, identifier, &parent);
    QDialog* sheet = shownSheet(parent);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->findChild<QTableView*>()->isVisibleTo(sheet));
    // Compares both ways: Save and Cancel must be visible, and any other button must be hidden
    // along with the table.
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        EXPECT_EQ(button->isVisibleTo(sheet), button->text() == "Save" || button->text() == "Cancel")
            << button->text().toStdString();
    }
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), "640 x 480");
    QTest::keyClick(sheet->findChild<QLineEdit*>(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return notifications == 1; }));
    EXPECT_EQ(store.customPresetsForIdentifier(identifier)[0]->settings(),
              (plist::Dictionary{{"Width", 640}, {"Height", 480}}));
}

TEST_F(PresetSheets, WithoutParentTheSaveDialogRunsApplicationModally) {
    PresetSavingController controller(rowsABC(), "x");
    bool sawModal = false;
    // Has to be queued before runDialog, which blocks in a loop of its own when there is no
    // parent. The timer then fires inside that loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        sawModal = modal == controller.ui().dialogWindow && modal->windowModality() == Qt::ApplicationModal &&
                   !controller.ui().sheetTitlePanel->isVisibleTo(modal);
        QTest::keyClicks(controller.ui().nameField, "Modal");
        // Closing with okResponse ends the modal loop, so runDialog returns and the checks below
        // can run.
        controller.closeDialog(PresetSavingController::okResponse);
    });
    PresetPtr yielded;
    controller.runDialog(nullptr, [&](PresetPtr p) { yielded = std::move(p); });
    EXPECT_TRUE(sawModal);
    ASSERT_TRUE(yielded);
    EXPECT_EQ(yielded->name(), "Modal");
    EXPECT_FALSE(controller.ui().dialogWindow->isVisible());
}

TEST_F(PresetSheets, StoreWithoutParentRunsTheSheetModallyInsideTheMainQueue) {
    // The store shows its sheet from main-queue work; the modal loop must keep serving the
    // queue, so work queued meanwhile still runs.
    const std::string identifier = uniqueIdentifier();
    bool queuedWorkRan = false;
    bool ranWhileModal = false;
    // A std::function, because the closure schedules itself again by name until the modal dialog
    // is up. The timers refer to this local variable, so it must live until the dialog has been
    // dealt with.
    std::function<void()> poke = [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal) {
            QTimer::singleShot(5, poke);
            return;
        }
        dispatch::mainQueue()->async([&] {
            queuedWorkRan = true;
            // Noted when the queued block runs: had the queue stood still until the dialog closed,
            // no modal widget would be left and this would be false.
            ranWhileModal = QApplication::activeModalWidget() != nullptr;
        });
        // The 20 ms give the queued block time to run before Return closes the dialog. Passing the
        // dialog as context drops the timer if the dialog is destroyed earlier.
        QTimer::singleShot(20, modal, [modal] {
            QTest::keyClicks(modal->findChild<QLineEdit*>(), "Modal");
            QTest::keyClick(modal->findChild<QLineEdit*>(), Qt::Key_Return);
        });
    };
    QTimer::singleShot(5, poke);
    store.savePreset(rowsABC(), identifier, nullptr);
    ASSERT_TRUE(waitUntil([&] { return notifications == 1; }));
    EXPECT_TRUE(queuedWorkRan);
    EXPECT_TRUE(ranWhileModal);
    EXPECT_EQ(storedNames(identifier), (std::vector<std::string>{"Modal"}));
}

TEST_F(PresetSheets, DraggingRowsZeroAndThreeToGapTwoGivesBADCE) {
    const std::string identifier = identifierWith({"A", "B", "C", "D", "E"});
    PresetManagingController controller(store);
    controller.setIdentifier(identifier);
    controller.runDialog(&parent, [] {});
    QListView* table = controller.ui().tableView;
    ASSERT_EQ(shownNames(*table), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(screenshotLooksRight(*controller.window(), "PresetManageSheet"));

    QAbstractItemModel* model = table->model();
    // Rows 0 and 3 are "A" and "D". mimeData hands ownership to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(model->mimeData({model->index(0, 0), model->index(3, 0)}));
    ASSERT_TRUE(drag);
    // Onto a row is no move; only between rows.
    EXPECT_FALSE(model->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, model->index(2, 0)));
    EXPECT_FALSE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, model->index(2, 0)));
    QMimeData foreign;
    // The type is the right one but the content can't be parsed, so the drop must be refused on
    // its data and leave the list as it was.
    foreign.setData(QString::fromUtf8(presetRowIndexesType.data()), "not a property list");
    EXPECT_FALSE(model->dropMimeData(&foreign, Qt::MoveAction, 2, 0, {}));
    EXPECT_EQ(notifications, 0);

    // Gap 2 lies between "B" and "C". Taking out "A" and "D" leaves B, C, E; one of the moved rows
    // stood above the gap, so the block goes in at index 1 and gives B, A, D, C, E.
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, 2, 0, {}));
    const std::vector<std::string> badce{"B", "A", "D", "C", "E"};
    EXPECT_EQ(shownNames(*table), badce);
    EXPECT_EQ(namesOf(store.customPresetsForIdentifier(identifier)), badce);
    // Read without a wait, so the file must already be written when the drop returns.
    EXPECT_EQ(storedNames(identifier), badce);
    // The moved block stays selected where it landed.
    const auto selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 2);
    controller.closeDialog();
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(PresetSheets, DeleteButtonAndRowActionDeleteExactlyTheirRows) {
    const std::string identifier = identifierWith({"A", "B", "C", "D", "E"});
    PresetManagingController controller(store);
    controller.setIdentifier(identifier);
    controller.runDialog(&parent, [] {});
    QListView* table = controller.ui().tableView;
    EXPECT_FALSE(controller.ui().deleteButton->isEnabled());
    // Scattered rows show whether the indexes still hold while rows go. Deleting from the top one
    // at a time would shift them: once "A" is gone, index 2 is "D" instead of "C".
    for (int row : {0, 2, 4}) {
        table->selectionModel()->select(table->model()->index(row, 0), QItemSelectionModel::Select);
    }
    EXPECT_TRUE(controller.ui().deleteButton->isEnabled());
    QTest::mouseClick(controller.ui().deleteButton, Qt::LeftButton);
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(storedNames(identifier), (std::vector<std::string>{"B", "D"}));
    // The deleted rows leave no selection behind, so the button must switch itself off again.
    EXPECT_FALSE(controller.ui().deleteButton->isEnabled());

    EXPECT_TRUE(controller.rowActions(1, PresetManagingController::RowActionEdge::leading).empty());
    const auto actions = controller.rowActions(1, PresetManagingController::RowActionEdge::trailing);
    ASSERT_EQ(actions.size(), 1u);
    // The test takes over the returned action and deletes it.
    std::unique_ptr<QAction> action(actions[0]);
    EXPECT_EQ(action->text(), "Delete");
    EXPECT_FALSE(action->icon().isNull());
    action->trigger();
    // After the first deletion row 1 is "D", so the row action leaves only "B".
    EXPECT_EQ(storedNames(identifier), (std::vector<std::string>{"B"}));
    // One notification for the three selected rows together and one for the row action, not one
    // for each deleted preset.
    EXPECT_EQ(notifications, 2);
    controller.closeDialog();
}

TEST_F(PresetSheets, ManageSheetEndsWithAWriteAndShowsNothingWithoutCustomPresets) {
    const std::string empty = uniqueIdentifier();
    store.managePresets(empty, &parent);
    test::runFor(std::chrono::milliseconds(30));
    EXPECT_EQ(parent.findChild<QDialog*>(), nullptr);
    EXPECT_EQ(notifications, 0);

    const std::string identifier = identifierWith({"A", "B"});
    store.managePresets(identifier, &parent);
    QDialog* sheet = shownSheet(parent);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // A rename in place reaches the file with the write at the end of the sheet.
    auto* table = sheet->findChild<QListView*>();
    table->model()->setData(table->model()->index(0, 0), "Renamed", Qt::EditRole);
    // Escape closes this sheet with a write, whereas in the save sheet it discards the input.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return notifications == 1; }));
    EXPECT_EQ(storedNames(identifier), (std::vector<std::string>{"Renamed", "B"}));
}

TEST_F(PresetSheets, WriteErrorsArePresentedAsAnAlert) {
    // A file where the folder "Presets" should be makes the write fail.
    const std::string identifier = uniqueIdentifier();
    const fs::path folder = customFile(identifier).parent_path();
    const fs::path aside = folder.string() + ".aside";
    // Creates the folder first if need be, so that the rename has something to move whichever
    // tests ran before.
    fs::create_directories(folder);
    fs::rename(folder, aside);
    // The temporary stream closes at the end of the statement, so the blocking file is in place
    // before the save begins.
    std::ofstream(folder) << "blocker";
    savedThroughSheet(identifier, "Blocked");
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The cast sets the alert pointer anew for each widget. Returning at the first visible
            // message box keeps the match from being overwritten by a later widget.
            if ((alert = qobject_cast<QMessageBox*>(w)) && alert->isVisible()) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_FALSE(alert->text().isEmpty());
    // The change is announced even though the write failed.
    EXPECT_EQ(notifications, 1);
    alert->close();
    // The plain file has to go first, because a directory can't be renamed onto it.
    fs::remove(folder);
    fs::rename(aside, folder);
}

} // namespace
