// The pattern well, the pattern picker and the resource manager window, driven through real
// widgets, drag data and the program's pattern library.
#include "QuorvinImageKit/UI/Patterns/DefinePatternDialog.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternDrops.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternPickerController.hpp"
#include "QuorvinImageKit/UI/ResourceManager.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qik::ui::PatternButton;
using qik::ui::PatternPickerController;
using ::ui::test::settle;
using Bytes = std::vector<std::uint8_t>;

// Drives the pattern controls with small single-coloured patterns. tile() builds a pattern,
// patternFile() packs such patterns into the bytes of a pattern file, and the fixture writes the
// bytes to a folder and wraps the path as drag data for the well and the picker. Errors meant for
// the user are collected by the fixture, notifications by PatternPosts. The pattern library is
// shared by the whole program, so tests that add patterns to it delete them again and compare with
// the count they found.
std::shared_ptr<qik::BitmapPattern> tile(std::string identifier, std::string name, double side = 4,
                                         ci::Color color = {1, 0, 0, 1}) {
    const cg::Rect rect{0, 0, side, side};
    return std::make_shared<qik::BitmapPattern>(
        std::move(identifier), std::move(name),
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, ci::Image::constant(color).cropped(rect), rect, ""));
}

Bytes patternFile(const std::vector<std::shared_ptr<qik::BitmapPattern>>& patterns, std::int64_t version = 1,
                  const Bytes& tail = {}) {
    qio::PSDWriter writer;
    writer.appendFourCharCode(qio::PSDFourCharCode::literal("8BPT"));
    writer.appendInt16(version);
    // A tail counts as one more record. With one pattern and a tail of four bytes the header
    // announces 2 records, so a reader meets a broken second record and not stray bytes after the
    // last one.
    writer.appendInt32(static_cast<std::int64_t>(patterns.size()) + (tail.empty() ? 0 : 1));
    for (const auto& p : patterns) {
        writer.appendData(qik::patternRecordData(*p));
    }
    writer.appendData(tail);
    return writer.takeData();
}

// Files written for a test, removed with it.
class PatternControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the running test's name, so tests do not see one another's files.
        m_folder = fs::temp_directory_path() /
                   ("pattern-controls-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(m_folder);
        // The presenter holds this fixture, which is why TearDown() takes it away again.
        qik::setErrorPresenter([this](std::exception_ptr error) { m_errors.push_back(error); });
        // A new pasteboard in memory keeps the system clipboard out of the tests and starts each
        // one with nothing to paste.
        fnd::Pasteboard::setGeneral(std::make_shared<fnd::MemoryPasteboard>());
    }
    void TearDown() override {
        qik::setErrorPresenter({});
        fs::remove_all(m_folder);
    }

    fs::path write(const std::string& name, const Bytes& bytes) {
        const fs::path file = m_folder / name;
        // The stream closes on return, so the bytes are in the file before a caller drops it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    static std::unique_ptr<QMimeData> fileDrag(const fs::path& file) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        return data;
    }
    // An index past the recorded errors gives -1 as well: at() throws inside the try and lands in
    // the last handler.
    [[nodiscard]] int errorCode(std::size_t index) const {
        try {
            std::rethrow_exception(m_errors.at(index));
        } catch (const qik::ImageKitError& e) {
            return e.code();
        } catch (...) {
            return -1;
        }
    }

    fs::path m_folder;
    std::vector<std::exception_ptr> m_errors;
};

// Records the user info of the posts of one name from one object until it goes out of scope. The
// observer holds this, so an instance must not move; declared after the object it watches, it is
// destroyed first.
struct PatternPosts {
    explicit PatternPosts(std::string_view name, const void* object) {
        token = fnd::NotificationCenter::defaultCenter().addObserver(
            name, object, [this](const fnd::Notification& n) { infos.push_back(n.userInfo); });
    }
    ~PatternPosts() { fnd::NotificationCenter::defaultCenter().removeObserver(token); }
    fnd::ObserverToken token;
    std::vector<fnd::UserInfo> infos;
};

using PatternWellTest = PatternControlsTest;

TEST_F(PatternWellTest, TheSameObjectPostsNothingAnEqualOnePostsAndNoneEmptiesTheUserInfo) {
    PatternButton well;
    PatternPosts posts(PatternButton::patternDidChangeNotification, &well);
    const auto a = tile("WELL-A", "A");
    well.setPattern(a);
    // The well compares pointers: the same object again adds no post, while a new object with the
    // same identifier does below.
    well.setPattern(a);
    ASSERT_EQ(posts.infos.size(), 1u);
    // any_cast needs the exact stored type, so the post has to hold a pointer to the base Pattern,
    // not to BitmapPattern.
    EXPECT_EQ(std::any_cast<std::shared_ptr<qik::Pattern>>(posts.infos[0].at(std::string(qik::ui::patternKey))), a);
    well.setPattern(tile("WELL-A", "equal, not the same"));
    EXPECT_EQ(posts.infos.size(), 2u);
    well.setPattern(nullptr);
    ASSERT_EQ(posts.infos.size(), 3u);
    // Clearing the well still posts, but without the pattern key, so an observer has to look for
    // the key before it reads it.
    EXPECT_TRUE(posts.infos[2].empty());
    EXPECT_EQ(well.segments().size(), 2u);
    EXPECT_EQ(well.segments()[0].width, 45.0);
}

// One pattern in the file is taken at once, several go through a menu, and a file the well cannot
// use is refused without a post.
TEST_F(PatternWellTest, DroppedPatternFiles) {
    PatternButton well;
    const auto first = tile("DROP-1", "One", 4, {1, 0, 0, 1});
    const auto second = tile("DROP-2", "Two", 4, {0, 1, 0, 1});
    const auto third = tile("DROP-3", "Three", 4, {0, 0, 1, 1});

    // The extension's case does not matter.
    const auto single = write("Single.PAT", patternFile({second}));
    EXPECT_TRUE(PatternButton::acceptsDrop(*fileDrag(single)));
    // The content is a valid pattern file; the extension alone gets it refused.
    EXPECT_FALSE(PatternButton::acceptsDrop(*fileDrag(write("notes.txt", patternFile({second})))));
    EXPECT_TRUE(well.performDrop(*fileDrag(single)));
    ASSERT_TRUE(well.pattern());
    EXPECT_EQ(well.pattern()->identifier(), "DROP-2");

    // Several: a menu of them in file order; dismissing it changes nothing.
    std::vector<QString> shown;
    // Stands in for showing the menu. It returns the chosen action, and a null pointer means the
    // menu was dismissed. A dismissed drop still counts as performed.
    well.setMenuPresenter([&](QMenu& menu, QPoint) -> QAction* {
        for (QAction* item : menu.actions()) {
            shown.push_back(item->text());
        }
        return nullptr;
    });
    const auto three = write("Three.pat", patternFile({first, second, third}));
    EXPECT_TRUE(well.performDrop(*fileDrag(three)));
    EXPECT_EQ(shown, (std::vector<QString>{"One", "Two", "Three"}));
    EXPECT_EQ(well.pattern()->identifier(), "DROP-2");
    well.setMenuPresenter([](QMenu& menu, QPoint) { return menu.actions().at(2); });
    EXPECT_TRUE(well.performDrop(*fileDrag(three)));
    EXPECT_EQ(well.pattern()->identifier(), "DROP-3");

    // Files that give no pattern are refused and change nothing.
    PatternPosts posts(PatternButton::patternDidChangeNotification, &well);
    // The four are a version the reader refuses, a file of no patterns, one whose second record is
    // broken, and a path where no file was written. The well refuses the damaged file whole,
    // although its first record is good; the picker keeps such a record.
    for (const auto& refused :
         {write("Newer.pat", patternFile({first}, 2)), write("Empty.pat", patternFile({})),
          write("Damaged.pat", patternFile({first}, 1, Bytes{0, 0, 0, 9})), m_folder / "Missing.pat"}) {
        SCOPED_TRACE(refused.filename().string());
        EXPECT_FALSE(well.performDrop(*fileDrag(refused)));
        EXPECT_EQ(well.pattern()->identifier(), "DROP-3");
        EXPECT_FALSE(well.isDropTarget());
    }
    EXPECT_TRUE(posts.infos.empty());
}

TEST_F(PatternWellTest, CopyAndPasteThroughTheClipboard) {
    PatternButton well;
    EXPECT_FALSE(well.canPastePattern());
    // Copying from an empty well reports an error and puts nothing on the pasteboard; pasting from
    // the empty pasteboard reports another.
    well.copyPattern();
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(errorCode(0), 702);
    EXPECT_TRUE(fnd::Pasteboard::general().types().empty());

    well.pastePattern();
    ASSERT_EQ(m_errors.size(), 2u);
    EXPECT_EQ(errorCode(1), 900);

    const auto copied = tile("COPIED", "Copied");
    well.setPattern(copied);
    well.copyPattern();
    EXPECT_EQ(m_errors.size(), 2u);
    EXPECT_TRUE(well.canPastePattern());
    const auto types = fnd::Pasteboard::general().types();
    EXPECT_NE(std::find(types.begin(), types.end(), "public.tiff"), types.end());

    PatternButton other;
    other.pastePattern();
    ASSERT_TRUE(other.pattern());
    // Paste makes a new object from the pasteboard data: another pointer, but equal in value and
    // name.
    EXPECT_NE(other.pattern(), copied);
    EXPECT_TRUE(*other.pattern() == *copied);
    EXPECT_EQ(other.pattern()->localizedName(), "Copied");
}

TEST_F(PatternWellTest, ADraggedPatternCarriesItsFormAndPromisesItsFile) {
    const auto dragged = tile("DRAGGED", "Stripes");
    qtk::ui::ExtendedFilePromisingPasteboardWriter data(std::make_shared<qik::ui::PatternFilePromise>(dragged));
    ASSERT_TRUE(data.hasFormat(qik::ui::kBitmapPatternMimeType));
    const QByteArray form = data.data(qik::ui::kBitmapPatternMimeType);
    // The span only borrows the bytes of form, which has to live until the pattern is read.
    const auto back = qik::patternFromPropertyListData(
        {reinterpret_cast<const std::uint8_t*>(form.constData()), static_cast<std::size_t>(form.size())});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->identifier(), "DRAGGED");
    // The promised file is on disk once its URL has been given out, since it is opened by that URL
    // below. Its name comes from the pattern's name.
    const QList<QUrl> urls = data.urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.front().fileName(), "Stripes.pat");
    std::vector<std::shared_ptr<qik::BitmapPattern>> read;
    std::ifstream in(urls.front().toLocalFile().toStdString(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    qik::readPatternFileRecords(bytes, read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->identifier(), "DRAGGED");
    // The well takes the pattern itself from such a drag, not its file.
    PatternButton well;
    EXPECT_TRUE(well.performDrop(data));
    EXPECT_EQ(well.pattern()->identifier(), "DRAGGED");
}

using PatternPickerTest = PatternControlsTest;

TEST_F(PatternPickerTest, SectionsAreTheGroupsThatHoldPatterns) {
    auto& library = qik::PatternManager::shared();
    std::vector<const qik::PatternGroup*> filled;
    for (const auto& group : library.groups()) {
        if (!group.patterns.empty()) {
            filled.push_back(&group);
        }
    }
    QListView view;
    PatternPickerController picker;
    picker.setCollectionView(&view);
    picker.reloadData();
    ASSERT_EQ(picker.numberOfSections(), static_cast<int>(filled.size()));
    int rows = 0;
    for (int s = 0; s < picker.numberOfSections(); ++s) {
        EXPECT_EQ(picker.numberOfItems(s), static_cast<int>(filled[static_cast<std::size_t>(s)]->patterns.size()));
        // A section takes one header row and one row per pattern: sections of 3 and 2 patterns
        // make 4 + 3 = 7 rows.
        rows += 1 + picker.numberOfItems(s);
    }
    EXPECT_EQ(view.model()->rowCount(), rows);
    // One section past the end gives no items and no pattern instead of failing.
    EXPECT_EQ(picker.numberOfItems(picker.numberOfSections()), 0);
    EXPECT_FALSE(picker.pattern({picker.numberOfSections(), 0}));
    EXPECT_EQ(picker.pattern({0, 0}), filled.front()->patterns.front());
}

TEST_F(PatternPickerTest, ADisabledPickerSelectsNothingAndPostsNothing) {
    QListView view;
    PatternPickerController picker;
    picker.setCollectionView(&view);
    picker.reloadData();
    PatternPosts posts(PatternPickerController::selectionDidChangeNotification, &picker);
    picker.selectIndexPath({0, 1});
    // A selection made from code posts too. The count then stays at 1, so neither disabling the
    // picker nor the click posts.
    EXPECT_EQ(posts.infos.size(), 1u);
    picker.setEnabled(false);
    view.show();
    settle();
    // Row 0 is the header of the first section, so row 1 is its item 0, a different one from item
    // 1 selected above. The view was shown and settled first, since visualRect() needs a finished
    // layout.
    const QRect item = view.visualRect(view.model()->index(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_FALSE(picker.selectedIndexPath());
    EXPECT_EQ(posts.infos.size(), 1u);
}

TEST_F(PatternPickerTest, DropsJoinTheCustomGroupInFileOrderAndOnlyCustomPatternsOfferDelete) {
    auto& library = qik::PatternManager::shared();
    QListView view;
    PatternPickerController picker;
    picker.setCollectionView(&view);
    picker.reloadData();
    // The library is shared and may already hold custom patterns, so positions and counts are
    // taken relative to this.
    const std::size_t before = library.customGroup().patterns.size();

    const auto a = tile("PICK-A", "A");
    const auto b = tile("PICK-B", "B");
    const auto c = tile("PICK-C", "C");
    EXPECT_TRUE(picker.performDrop(*fileDrag(write("Two.pat", patternFile({a, b}))), nullptr));
    // Damaged after its first record: that one is kept.
    EXPECT_TRUE(picker.performDrop(*fileDrag(write("Damaged.pat", patternFile({c}, 1, Bytes{0, 0, 0, 7}))), nullptr));
    EXPECT_FALSE(picker.performDrop(*fileDrag(write("Newer.pat", patternFile({tile("PICK-D", "D")}, 2))), nullptr));
    const auto& custom = library.customGroup().patterns;
    ASSERT_EQ(custom.size(), before + 3);
    EXPECT_EQ(custom[before]->identifier(), "PICK-A");
    EXPECT_EQ(custom[before + 1]->identifier(), "PICK-B");
    EXPECT_EQ(custom[before + 2]->identifier(), "PICK-C");
    // The library's change reloaded the grid.
    const int customSection = picker.numberOfSections() - 1;
    EXPECT_EQ(picker.numberOfItems(customSection), static_cast<int>(custom.size()));

    // A drag from a list view (another picker) is refused.
    QListView otherPicker;
    const auto e = tile("PICK-E", "E");
    qtk::ui::ExtendedFilePromisingPasteboardWriter fromPicker(std::make_shared<qik::ui::PatternFilePromise>(e));
    EXPECT_FALSE(PatternPickerController::acceptsDrop(fromPicker, &otherPicker));
    // The second argument is the drag's source. A list view's drags start from its viewport, so
    // the viewport has to be refused as well as the view.
    EXPECT_FALSE(picker.performDrop(fromPicker, otherPicker.viewport()));
    // The same data from no widget is accepted: the source decides, not the content.
    EXPECT_TRUE(PatternPickerController::acceptsDrop(fromPicker, nullptr));

    const auto builtInMenu = picker.makeItemMenu({0, 0}, &view);
    EXPECT_TRUE(builtInMenu->isEmpty());
    const auto customMenu = picker.makeItemMenu({customSection, static_cast<int>(before)}, &view);
    ASSERT_EQ(customMenu->actions().size(), 1);
    // Delete acts at once, without asking; the count drops from before + 3 to before + 2.
    customMenu->actions().front()->trigger();
    EXPECT_EQ(library.customGroup().patterns.size(), before + 2);
    EXPECT_FALSE(library.pattern("PICK-A"));
    // The other two are removed by hand, or later tests would find them in the shared library.
    for (const char* id : {"PICK-B", "PICK-C"}) {
        library.deletePattern(*library.pattern(id));
    }
    EXPECT_TRUE(m_errors.empty());
}

// showWindow() returns true when the window was already visible and flashed. The manager is
// shared, so the first check relies on the window being hidden at the start.
TEST_F(PatternControlsTest, TheResourceManagerWindowFlashesWhenShownAgainAndRestoresOnlyItself) {
    auto& manager = qik::ui::ResourceManager::shared();
    EXPECT_FALSE(manager.showWindow());
    settle();
    EXPECT_TRUE(manager.showWindow()) << "shown while visible: it flashes";
    // The result is a variant: index 0 holds the window, index 1 the error for an identifier that
    // is not this window's.
    const auto restored = manager.restoreWindow(qik::ui::ResourceManager::windowIdentifier);
    ASSERT_EQ(restored.index(), 0u);
    EXPECT_EQ(std::get<QWidget*>(restored), &manager.window());
    const auto refused = manager.restoreWindow("com.quorvin-it.QuorvinImageKit.SomethingElse");
    ASSERT_EQ(refused.index(), 1u);
    EXPECT_EQ(std::get<qik::ImageKitError>(refused).code(), 702);

    const auto* tabs = manager.window().findChild<QToolBar*>("ResourceManagerTabs");
    ASSERT_TRUE(tabs);
    // Brushes, Patterns, Gradients.
    std::vector<std::string> order;
    for (const QAction* tab : tabs->actions()) {
        order.push_back(tab->objectName().toStdString());
    }
    EXPECT_THAT(order, ::testing::ElementsAre(qik::ui::ResourceManager::brushesTabIdentifier,
                                              qik::ui::ResourceManager::patternsTabIdentifier,
                                              qik::ui::ResourceManager::gradientsTabIdentifier));
    manager.selectTab(qik::ui::ResourceManager::gradientsTabIdentifier);
    EXPECT_EQ(manager.selectedTab(), qik::ui::ResourceManager::gradientsTabIdentifier);
    manager.selectTab(qik::ui::ResourceManager::patternsTabIdentifier);
    ASSERT_TRUE(manager.patternsCollectionView());
    EXPECT_EQ(manager.patternsCollectionView()->model()->rowCount() > 0, true);
    EXPECT_TRUE(manager.patternsCollectionView()->viewport()->acceptDrops());
    // The close has to take effect before showWindow() looks at the window's visibility, hence
    // settle().
    manager.window().close();
    settle();
    EXPECT_FALSE(manager.showWindow()) << "closed, it shows without a flash";
    manager.window().close();
}

} // namespace

namespace {

std::array<float, 4> patternPixel(const qik::Pattern& pattern, double x, double y) {
    // One pixel as four floats, RGBA, with 16 bytes per row: 4 channels of 4 bytes. Index 3 is the
    // alpha the tests look at.
    std::array<float, 4> px{};
    ci::Context().render(pattern.image(), {x, y, 1, 1},
                         ci::RenderDestination::memory(px.data(), 1, 1, 16, ci::Format::RGBAf));
    return px;
}

using DefinePatternTest = PatternControlsTest;

TEST_F(DefinePatternTest, ASelectionKeepsThePagesSizeAndLeavesTheRestTransparent) {
    const auto page = qik::Page::make();
    page->setSize({10, 10});
    // Undo registration stays off for as long as this object lives, so the set-up below leaves no
    // undo steps.
    const fnd::UndoRegistrationOff off(page->undoManager());
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    const cg::Rect whole{0, 0, 10, 10};
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(ci::Image::constant({1, 0, 0, 1}).cropped(whole), whole, qik::CoordinateSpace::page, 8);

    const auto unselected = qik::ui::patternFromPage(*page);
    ASSERT_TRUE(unselected);
    EXPECT_EQ(unselected->size(), (qic::IntegralSize{10, 10}));
    EXPECT_NEAR(patternPixel(*unselected, 8, 5)[3], 1, 0.01);

    // Nothing selected but the left half.
    page->selectionMask()->setBackgroundColor(qic::PixelGray32(0.f));
    // White over x from 0 to 5 selects the left half. The sample at x = 2 lies inside it and the
    // one at x = 8 outside.
    page->selectionMask()->canvas()->setPixels(ci::Image::constant({1, 1, 1, 1}).cropped({0, 0, 5, 10}), {0, 0, 5, 10},
                                               qik::CoordinateSpace::page, 8);
    ASSERT_FALSE(page->selectionMask()->isEmpty());
    const auto selected = qik::ui::patternFromPage(*page);
    ASSERT_TRUE(selected);
    // The size is still the page's 10 by 10, not the selection's 5 by 10; the unselected half is
    // there with alpha 0.
    EXPECT_EQ(selected->size(), (qic::IntegralSize{10, 10}));
    EXPECT_EQ(selected->bitmap()->model(), cg::ColorSpaceModel::rgb);
    const auto inside = patternPixel(*selected, 2, 5);
    EXPECT_NEAR(inside[0], 1, 0.01);
    EXPECT_NEAR(inside[3], 1, 0.01);
    EXPECT_NEAR(patternPixel(*selected, 8, 5)[3], 0, 0.01);
}

TEST_F(DefinePatternTest, CancelAddsNothingAndOkAddsThePatternUnderItsName) {
    auto& library = qik::PatternManager::shared();
    const auto page = qik::Page::make();
    page->setSize({4, 4});
    QWidget window;
    window.show();
    const std::size_t before = library.customGroup().patterns.size();

    // definePattern() returns with the dialog open, so the test can type and close it itself.
    auto* cancelled = qik::ui::definePattern(&window, *page);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->windowModality(), Qt::WindowModal);
    cancelled->nameField()->setText("Never");
    cancelled->reject();
    EXPECT_EQ(library.customGroup().patterns.size(), before);

    auto* confirmed = qik::ui::definePattern(&window, *page);
    ASSERT_TRUE(confirmed);
    const std::string identifier = confirmed->pattern()->identifier();
    // An empty name is allowed: the pattern is added and keeps the empty name.
    confirmed->nameField()->setText("");
    confirmed->accept();
    ASSERT_EQ(library.customGroup().patterns.size(), before + 1);
    EXPECT_EQ(library.customGroup().patterns.back()->identifier(), identifier);
    EXPECT_EQ(library.customGroup().patterns.back()->localizedName(), "");
    library.deletePattern(*library.customGroup().patterns.back());
    EXPECT_TRUE(m_errors.empty());
}

} // namespace
