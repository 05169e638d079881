// Patterns as a user reaches them in the real window: Window ▸ Resource Manager… opens the
// resource manager on its Patterns tab, and a pattern file dropped on a pattern fill's well
// in Layer ▸ Fill Settings… sets the fill's pattern, dropped on the settings' picker adds its
// patterns to the library; Define Pattern... makes one of the page.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"
#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"
#include "QuorvinImageKit/UI/Patterns/DefinePatternDialog.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"
#include "QuorvinImageKit/UI/ResourceManager.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>

namespace corvalo::test {
namespace {

namespace fs = std::filesystem;

// A flat tile of one colour, 6 by 6 pixels and 8 bits deep. The constant image is cropped to the
// same rect the buffer is made with, so the colour reaches every edge of the tile.
std::shared_ptr<qik::BitmapPattern> windowTile(std::string identifier, std::string name, ci::Color color) {
    const cg::Rect rect{0, 0, 6, 6};
    return std::make_shared<qik::BitmapPattern>(
        std::move(identifier), std::move(name),
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, ci::Image::constant(color).cropped(rect), rect, ""));
}

// The resource manager and the pattern library are shared objects that outlive a test, so the
// tests close the manager's window or count patterns before they act, and do not assume a fresh
// state.
class PatternsThroughTheWindowTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        m_folder = fs::temp_directory_path() / "patterns-through-the-window";
        fs::create_directories(m_folder);
    }
    // The responder goes back before the delegate is destroyed; the other order would leave the
    // application pointing at a dead object for a moment. The base class comes last because it set
    // up the window first.
    void TearDown() override {
        if (m_delegate) {
            setApplicationResponder(m_previousResponder);
            m_delegate.reset();
        }
        // The manager's window does not belong to the document window, so it is closed here
        // whether or not the test opened it.
        qik::ui::ResourceManager::shared().window().close();
        fs::remove_all(m_folder);
        LayeredWindowTest::TearDown();
    }

    // The program's delegate answers the application's rows, as at launch, until the test ends.
    void answerApplicationRows() {
        // The old responder is saved before the new one goes in. Call this at most once per test:
        // a second call would save the delegate itself as the previous responder, and TearDown
        // would then restore a pointer to an object it is about to destroy.
        m_previousResponder = applicationResponder();
        m_delegate.emplace(fnd::UserDefaults::standard());
        setApplicationResponder(&*m_delegate);
    }

    // Looks the item up by object name, not by its text, and gives null when there is none, so
    // callers assert the result before using it.
    QAction* menuItem(const char* id) const { return window->window()->menuBar()->findChild<QAction*>(id); }

    // A pattern file of two patterns, red then blue.
    fs::path twoPatternFile() const {
        qio::PSDWriter writer;
        writer.appendFourCharCode(qio::PSDFourCharCode::literal("8BPT"));
        writer.appendInt16(1);
        // The number of records that follow; it has to change along with the appendData calls
        // below. Their order matters too, as the drop test expects Red to be offered first.
        writer.appendInt32(2);
        writer.appendData(qik::patternRecordData(*windowTile("WINDOW-RED", "Red", {1, 0, 0, 1})));
        writer.appendData(qik::patternRecordData(*windowTile("WINDOW-BLUE", "Blue", {0, 0, 1, 1})));
        const auto bytes = writer.takeData();
        const fs::path file = m_folder / "Two.pat";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    fs::path m_folder;
    std::optional<ImageAppDelegate> m_delegate;
    // May be null. TearDown goes by m_delegate and not by this pointer, so a null responder is put
    // back as well.
    ActionResponder* m_previousResponder = nullptr;
};

TEST_F(PatternsThroughTheWindowTest, TheWindowMenuOpensTheResourceManagerOnItsPatterns) {
    answerApplicationRows();
    auto& manager = qik::ui::ResourceManager::shared();
    // Closed first, so that the window being visible later shows that the menu item opened it.
    manager.window().close();
    QAction* item = menuItem("showResourceManager");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Resource Manager…");
    item->trigger();
    ui::test::settle();
    ASSERT_TRUE(manager.isWindowVisible());
    manager.selectTab(qik::ui::ResourceManager::patternsTabIdentifier);
    EXPECT_EQ(manager.selectedTab(), qik::ui::ResourceManager::patternsTabIdentifier);
    QListView* grid = manager.patternsCollectionView();
    ASSERT_TRUE(grid && grid->isVisible());
    // Every built-in pattern and the group headers are in the grid.
    int rows = 0;
    for (const auto& group : qik::PatternManager::shared().groups()) {
        // A group with patterns takes one header row plus a row per pattern, and an empty group
        // takes none: groups of 3, 0 and 2 patterns give 4 + 0 + 3 = 7 rows.
        rows += group.patterns.empty() ? 0 : 1 + static_cast<int>(group.patterns.size());
    }
    EXPECT_EQ(grid->model()->rowCount(), rows);
    manager.window().resize(560, 380);
    ui::test::settle();
    ui::test::saveScreenshot(manager.window(), "ResourceManagerPatterns");
}

TEST_F(PatternsThroughTheWindowTest, TheResourceManagersBrushesTabShowsThePickedBrush) {
    answerApplicationRows();
    auto& manager = qik::ui::ResourceManager::shared();
    manager.window().close();
    QAction* item = menuItem("showResourceManager");
    ASSERT_TRUE(item);
    item->trigger();
    ui::test::settle();
    ASSERT_TRUE(manager.isWindowVisible());
    // Sized before the checks below, which want two panels of at least 200 each next to one
    // another.
    manager.window().resize(720, 460);
    ui::test::settle();
    // The tab's button in the window's toolbar.
    auto* tabs = manager.window().findChild<QToolBar*>("ResourceManagerTabs");
    ASSERT_TRUE(tabs);
    QAction* brushesTab = nullptr;
    for (QAction* tab : tabs->actions()) {
        if (tab->objectName().toStdString() == qik::ui::ResourceManager::brushesTabIdentifier) {
            brushesTab = tab;
        }
    }
    ASSERT_TRUE(brushesTab);
    // A tool bar shows an action through a widget of its own, and the mouse click needs that
    // widget, not the action.
    QWidget* button = tabs->widgetForAction(brushesTab);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ui::test::settle();
    EXPECT_EQ(manager.selectedTab(), qik::ui::ResourceManager::brushesTabIdentifier);
    auto* page = manager.brushesController();
    ASSERT_TRUE(page && page->isVisible());
    EXPECT_GE(page->ui().brushSelectionPanel->width(), 200);
    EXPECT_GE(page->ui().brushEditingPanel->width(), 200);
    EXPECT_GT(page->ui().brushEditingPanel->x(), page->ui().brushSelectionPanel->x()) << "side by side";
    page->showBrush("Builtin.Brush.Bristles");
    ui::test::settle();
    EXPECT_EQ(page->ui().brushNameLabel->text(), "Bristles");
    ui::test::saveScreenshot(manager.window(), "ResourceManagerBrushes");
}

TEST_F(PatternsThroughTheWindowTest, APatternFileDroppedOnTheFillsWellSetsItsPattern) {
    select({layers["L2"]});
    ASSERT_TRUE(window->mainMenu().dispatcher().perform("addFillLayer"));
    const auto fill = std::dynamic_pointer_cast<qik::ContentLayer>(window->mostSelectedItem());
    ASSERT_TRUE(fill);
    const auto generator = std::dynamic_pointer_cast<qik::FillCanvas>(fill->contentCanvas())->fillGenerator();
    // Switches the fill to a pattern first, then waits for the well to show, since the drop is
    // made on the visible well.
    generator->setContentType(qik::FillGenerator::ContentType::pattern);
    ui::test::settle();
    auto* editor = window->window()->findChild<qik::ui::FillGeneratorViewController*>();
    ASSERT_TRUE(editor);
    qik::ui::PatternButton* well = editor->ui().patternButton;
    ASSERT_TRUE(well);
    ASSERT_TRUE(ui::test::waitUntil([&] { return well->isVisible(); }));

    // Two patterns: the well offers them; the first is chosen.
    QStringList offered;
    // Answers in place of a user at the menu: it notes the texts offered and returns the first
    // action as the choice. It writes to the local list by reference, so it is meant for drops
    // made within this test.
    well->setMenuPresenter([&](QMenu& menu, QPoint) -> QAction* {
        for (QAction* a : menu.actions()) {
            offered << a->text();
        }
        return menu.actions().front();
    });
    const fs::path file = twoPatternFile();
    ASSERT_TRUE(dropFile(well, file));
    EXPECT_EQ(offered, (QStringList{"Red", "Blue"}));
    // The menu's texts are checked straight after the drop, but the fill's pattern is waited for,
    // as it may change a little later.
    ASSERT_TRUE(ui::test::waitUntil([&] { return generator->pattern()->identifier() == "WINDOW-RED"; }));
    EXPECT_EQ(well->pattern()->identifier(), "WINDOW-RED");
    EXPECT_TRUE(fs::exists(file)) << "the user's file stays";

    // On the picker beside it, the file's patterns join the library.
    QListView* picker = editor->ui().patternsCollectionView;
    const auto& library = qik::PatternManager::shared();
    ASSERT_TRUE(picker);
    // Item views take drops on their viewport, so the event goes there. The same file is used
    // again, which relies on the first drop having left it in place.
    ASSERT_TRUE(dropFile(picker->viewport(), file));
    ASSERT_TRUE(library.pattern("WINDOW-RED") && library.pattern("WINDOW-BLUE"));
    // Patterns that came from a file can be deleted by the user.
    EXPECT_TRUE(library.canDeletePattern(*library.pattern("WINDOW-BLUE")));
}

TEST_F(PatternsThroughTheWindowTest, DefinePatternAddsThePagesPatternOnOK) {
    auto& library = qik::PatternManager::shared();
    // Counted first because the library may already hold custom patterns; the test checks for one
    // more, not for a fixed number.
    const std::size_t before = library.customGroup().patterns.size();
    QAction* item = menuItem("definePattern");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Define Pattern...");
    item->trigger();
    ui::test::settle();
    auto* sheet = window->window()->findChild<qik::ui::DefinePatternDialog*>();
    ASSERT_TRUE(sheet && sheet->isVisible());
    // The pattern offered covers the whole page, not a part of it.
    EXPECT_EQ(sheet->pattern()->size(), page->size());
    sheet->nameField()->setText("From the page");
    sheet->accept();
    ui::test::settle();
    ASSERT_EQ(library.customGroup().patterns.size(), before + 1);
    EXPECT_EQ(library.customGroup().patterns.back()->localizedName(), "From the page");
    // Takes the new pattern out of the shared library again, so later tests do not find it.
    library.deletePattern(*library.customGroup().patterns.back());
}

} // namespace
} // namespace corvalo::test
