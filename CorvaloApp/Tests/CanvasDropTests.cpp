// Drops on the canvas: internal drags of layers and pages, image files, image data beside a
// file, promised files placed one step each, and what is refused.
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Import/ImageFileDropView.hpp"
#include "CorvaloApp/Import/ImageFileLayers.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QUrl>

namespace corvalo::test {
namespace {

// The window's side with the real file reader and insertion, the page shown as the
// selected page and an outline that lists no rows.
class Window final : public CanvasDropDelegate, LayerOutline {
public:
    // LayerOutline is a private base, since a class inherits privately by default. Only the
    // members of Window can pass the object on as an outline, as insertGroupLayers does.
    explicit Window(std::shared_ptr<qik::Page> page) : selectedPage(std::move(page)) {}
    // Insertion works on this page, not on the one the view shows, so a test that changes the
    // view's page must change this one too.
    std::shared_ptr<qik::Page> selectedPage;
    // Handed out as the promise folder. Tests wait for it to become empty, so nothing else may be
    // written into it.
    std::filesystem::path folder;
    std::vector<std::string> errors;

    // The offered type need only conform to one of the readable types, not equal it: public.png
    // passes here and public.plain-text does not.
    bool isReadableType(std::string_view type) const override {
        return std::ranges::any_of(documentReadableTypes(),
                                   [&](const std::string& readable) { return imageio::conforms(type, readable); });
    }
    bool isReadableFile(const std::filesystem::path& file) const override { return isReadableDocumentFile(file); }
    std::shared_ptr<qik::ImageLayer> makeGroupLayer(const std::filesystem::path& file) override {
        // The qualifier is needed: inside the class the bare name finds this member, which hides
        // the free function.
        return corvalo::makeGroupLayer(file);
    }
    void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers, qik::GroupLayer& group,
                           std::int64_t index) override {
        corvalo::insertGroupLayers(selectedPage.get(), layers, group, index, *this);
    }
    std::optional<std::filesystem::path> promiseFolder() const override { return folder; }
    void presentError(std::exception_ptr error) override {
        try {
            // An exception_ptr can only be looked into by throwing it again. Anything not derived
            // from std::exception is not caught here and leaves the method.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.emplace_back(e.what());
        }
    }
    void collapseItem(qik::GroupLayer&) override {}
    // With no row for any item, an insertion finds nothing to select, and the tests can look at
    // the layer tree alone.
    std::optional<int> rowForItem(const qik::ImageLayerOrAlphaChannel&) const override { return std::nullopt; }
    void selectRowIndexes(const std::set<int>&, bool) override {}
};

// A layer panel or pages strip dragging its items.
class Source final : public QObject, public InternalDraggingSource {
public:
    // Returned by reference, so a test can reuse one source and give it new items between drops.
    std::vector<DraggedItem> items;
    const std::vector<DraggedItem>& draggedItems() const override { return items; }
};

// The toolkit's promise stand-in delivering a copy of a file.
class Promise final : public qtk::ui::FilePromiseDelegate {
public:
    // The declared type is kept apart from the file, so a test can promise a real PNG as plain
    // text.
    Promise(std::filesystem::path file, QString type) : m_file(std::move(file)), m_type(std::move(type)) {}
    std::string promisedFileName() const override { return m_file.filename().string(); }
    // A copy leaves the original in place, so one file can be promised twice. copy_file throws if
    // the target already exists.
    void writePromise(const std::filesystem::path& file) override { std::filesystem::copy_file(m_file, file); }
    QStringList writableTypes() const override { return {}; }
    QVariant pasteboardPropertyList(const QString&) const override { return {}; }
    QStringList promisedFileTypes() const override { return {m_type}; }

private:
    std::filesystem::path m_file;
    QString m_type;
};

// Drops are driven by direct calls to the view's drop target, with no real drag. The page from
// makePage starts with one layer, so the layer counts expected below are one plus what was
// dropped.
class CanvasDropTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        page = makePage(40, 30);
        page->setTitle("Target");
        view = new CanvasView(scrollArea);
        view->setPage(page);
        window = std::make_shared<Window>(page);
        // A folder of its own, because pngFile writes its sources into folder() itself and those
        // would keep a wait for emptiness from ever ending.
        window->folder = folder() / "received";
        std::filesystem::create_directory(window->folder);
        view->dropTarget().setDelegate(window);
    }
    [[nodiscard]] qik::GroupLayer& root() const { return *page->rootLayer(); }
    [[nodiscard]] std::filesystem::path pngFile(const std::string& name, int pages = 1) const {
        const auto file = folder() / name;
        // Real PNG bytes are written, because the delegate reads them with the real file reader.
        writeFile(file, fileBytes(*makeContainer(pages), imageio::kTypePNG));
        return file;
    }
    // The order of the paths is kept in the URLs, and the tests rely on it: the first file ends up
    // topmost.
    static std::unique_ptr<QMimeData> files(const std::vector<std::filesystem::path>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& p : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p.string())));
        }
        data->setUrls(urls);
        return data;
    }
    // Enters and drops, the way a drag does; answers the entry's and the drop's answers.
    std::pair<bool, bool> drop(const QMimeData& data, const QObject* source = nullptr) {
        const bool entered = view->dropTarget().dragEntered(data, source);
        // Called even when the entry was refused, so a refusal is checked at both stages and reads
        // as {false, false}.
        const bool dropped = view->dropTarget().performDrop(data, source);
        EXPECT_FALSE(view->dropTarget().isDropTarget());
        return {entered, dropped};
    }
    [[nodiscard]] std::string actionName() const {
        // Not a plain getter: the undo manager's run loop cycle is played by hand before the name
        // is read. Both tests that call undo() do so after this.
        page->undoManager()->runLoopCycle();
        return page->undoManager()->undoActionName();
    }

    QScrollArea scrollArea;
    CanvasView* view = nullptr;
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<Window> window;
};

TEST_F(CanvasDropTest, LayersOfAnotherPageAreCopiedOnTopFirstTopmostInOneStep) {
    auto other = makePage(20, 20);
    const auto a = qik::ContentLayer::make();
    const auto group = qik::GroupLayer::make();
    const auto child = qik::ContentLayer::make();
    {
        // Building the source page stays out of its undo history.
        const fnd::UndoRegistrationOff quiet(other->undoManager());
        a->setTitle("A");
        group->setTitle("G");
        group->addLayer(child);
        other->rootLayer()->addLayer(a);
        other->rootLayer()->addLayer(group);
    }
    Source source;
    source.items = {a, group, child};
    // The child counts as an item of its own here, giving 3, although the drop then adds only two
    // layers because the child travels inside its group.
    EXPECT_EQ(view->dropTarget().validItemCount(QMimeData(), &source), 3);
    // Empty on purpose: the dragged items come from the source object, not from the mime data.
    QMimeData none;
    const auto [entered, dropped] = drop(none, &source);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(dropped);
    ASSERT_EQ(root().layerCount(), 3) << "the group's child came with it, not beside it";
    EXPECT_EQ(root().layer(2)->title(), "A");
    EXPECT_NE(root().layer(2), a) << "a copy";
    EXPECT_EQ(root().layer(1)->title(), "G");
    EXPECT_EQ(std::dynamic_pointer_cast<qik::GroupLayer>(root().layer(1))->layerCount(), 1);
    EXPECT_EQ(actionName(), "Place Files");
    EXPECT_EQ(other->rootLayer()->layerCount(), 3) << "the source keeps its layers";
    // Both copies go with one undo, from three layers back to the one the page began with.
    page->undoManager()->undo();
    EXPECT_EQ(root().layerCount(), 1) << "one step";

    // The shown page's own layers are refused.
    source.items = {root().layer(0)};
    EXPECT_EQ(view->dropTarget().validItemCount(none, &source), 0);
    EXPECT_EQ(drop(none, &source), std::pair(false, false));
    EXPECT_EQ(root().layerCount(), 1);
}

TEST_F(CanvasDropTest, APageBecomesOnePixelLayerTitledLikeIt) {
    auto first = makePage(40, 30, 8);
    first->setTitle("First");
    {
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(first->rootLayer()->layers().front());
        const auto canvas = std::dynamic_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
        const fnd::UndoRegistrationOff quiet(first->undoManager());
        canvas->setPixels(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped({0, 0, 40, 30}), {0, 0, 40, 30},
                          qik::CoordinateSpace::page, 8);
    }
    auto second = makePage(40, 30);
    second->setTitle("Second");
    const auto target16 = makePage(40, 30, 16);
    // The target is switched in three places: where the delegate inserts, what the view shows, and
    // what root() and actionName() look at. If one were left out, the checks would look at a
    // different page from the one that took the drop.
    window->selectedPage = target16;
    view->setPage(target16);
    page = target16;
    Source source;
    source.items = {first, second};
    QMimeData none;
    EXPECT_EQ(drop(none, &source), std::pair(true, true));
    ASSERT_EQ(root().layerCount(), 2) << "only the first page";
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(root().layer(1));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->title(), "First");
    const auto canvas = std::dynamic_pointer_cast<qik::PaintableImageCanvas>(layer->contentCanvas());
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->pixelBuffer());
    // The source page is 8 bits deep and the target 16, so this tells a conversion from a plain
    // copy.
    EXPECT_EQ((*canvas->pixelBuffer())->bitDepth(), 16) << "the target's depth";
    EXPECT_EQ((*canvas->pixelBuffer())->size(), (qic::IntegralSize{40, 30}));
    EXPECT_EQ(actionName(), "Place File");

    // Its own page dragged onto its canvas is taken too; untitled, its layer is named as the
    // panel shows it, so that a saved file keeps the name.
    ASSERT_TRUE(page->title().empty());
    source.items = {page};
    EXPECT_EQ(drop(none, &source), std::pair(true, true));
    EXPECT_EQ(root().layerCount(), 3);
    EXPECT_EQ(root().layer(2)->title(), "Layer");
}

TEST_F(CanvasDropTest, FilesBecomeLayersFirstOnTop) {
    const auto one = pngFile("One.png");
    const auto two = pngFile("Two.png");
    EXPECT_EQ(drop(*files({one, two})), std::pair(true, true));
    // One layer from the start plus two files. Index 0 is the bottom, so the first file is at
    // index 2.
    ASSERT_EQ(root().layerCount(), 3);
    EXPECT_EQ(root().layer(2)->title(), "One.png");
    EXPECT_EQ(root().layer(1)->title(), "Two.png");
    EXPECT_EQ(actionName(), "Place Files");

    EXPECT_EQ(drop(*files({one})), std::pair(true, true));
    EXPECT_EQ(root().layerCount(), 4);
    EXPECT_EQ(actionName(), "Place File");
    EXPECT_TRUE(std::filesystem::exists(one)) << "dropped files stay where they are";
}

TEST_F(CanvasDropTest, WhatCannotBecomeALayerIsRefused) {
    const auto text = folder() / "notes.txt";
    writeFile(text, {'h', 'i'});
    // The temporary mime data lives until the end of the full expression, which is long enough for
    // the call.
    EXPECT_EQ(view->dropTarget().validItemCount(*files({text}), nullptr), 0);
    EXPECT_EQ(drop(*files({text})), std::pair(false, false));

    // Image data alone is refused; beside a file it is one more layer.
    QMimeData data;
    const auto png = fileBytes(*makeContainer(1), imageio::kTypePNG);
    data.setData("image/png",
                 QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    EXPECT_EQ(drop(data), std::pair(false, false));
    // setUrls adds the file and leaves the image/png data set above in the same object, so the two
    // are now offered together.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(pngFile("File.png").string()))});
    EXPECT_EQ(drop(data), std::pair(true, true));
    // One layer from the start, one from the file and one from the image data. The file lies on
    // top, and the plural action name below counts both.
    ASSERT_EQ(root().layerCount(), 3);
    EXPECT_EQ(root().layer(2)->title(), "File.png");
    EXPECT_EQ(actionName(), "Place Files");

    // A layer canvas on show takes nothing.
    view->setFocusedItem(std::dynamic_pointer_cast<qik::ContentLayer>(root().layer(0))->contentCanvas());
    const auto file = pngFile("Later.png");
    EXPECT_EQ(view->dropTarget().validItemCount(*files({file}), nullptr), 0);
    EXPECT_EQ(drop(*files({file})), std::pair(false, false));
    // The focus is cleared first, so that the next refusal can only come from the missing
    // delegate.
    view->setFocusedItem(nullptr);

    // Without a window nothing is taken.
    view->dropTarget().setDelegate({});
    EXPECT_EQ(drop(*files({file})), std::pair(false, false));
    EXPECT_EQ(root().layerCount(), 3);
}

TEST_F(CanvasDropTest, LeavingClearsTheDropTarget) {
    const auto file = pngFile("One.png");
    auto data = files({file});
    ASSERT_TRUE(view->dropTarget().dragEntered(*data, nullptr));
    EXPECT_TRUE(view->dropTarget().isDropTarget());
    view->dropTarget().dragExited();
    EXPECT_FALSE(view->dropTarget().isDropTarget());
}

TEST_F(CanvasDropTest, EachPromisedFileIsItsOwnStepAndItsCopyIsDeleted) {
    const auto file = pngFile("Promised.png");
    // Each promise is a drop of its own, and its writer is gone at the end of the turn. The layers
    // are waited for after the loop, since a true answer does not mean that the file has been
    // placed.
    for (int i = 0; i < 2; ++i) {
        qtk::ui::ExtendedFilePromisingPasteboardWriter promise(std::make_shared<Promise>(file, "public.png"));
        EXPECT_EQ(view->dropTarget().validItemCount(promise, nullptr), 1);
        EXPECT_EQ(drop(promise), std::pair(true, true));
    }
    ASSERT_TRUE(waitUntil([&] { return root().layerCount() == 3; }));
    EXPECT_EQ(root().layer(2)->title(), "Promised.png");
    EXPECT_EQ(actionName(), "Place File");
    page->undoManager()->undo();
    EXPECT_EQ(root().layerCount(), 2) << "one step each";
    // Waited for separately, because a layer in place does not yet mean that the delivered copy is
    // gone.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_empty(window->folder); })) << "copies deleted";
    // Must be empty at this point, as the wait for the broken promise below ends on the first
    // error recorded.
    EXPECT_TRUE(window->errors.empty());

    // A promise of an unreadable type is neither counted nor taken.
    qtk::ui::ExtendedFilePromisingPasteboardWriter text(std::make_shared<Promise>(file, "public.plain-text"));
    EXPECT_EQ(view->dropTarget().validItemCount(text, nullptr), 0);
    EXPECT_EQ(drop(text), std::pair(false, false));

    // A promised file that cannot be read is reported and deleted.
    const auto bad = folder() / "Bad.png";
    writeFile(bad, {'x'});
    qtk::ui::ExtendedFilePromisingPasteboardWriter broken(std::make_shared<Promise>(bad, "public.png"));
    // The declared type is readable, so entry and drop both succeed. The single byte in the file
    // fails only later, when it is read, and the failure arrives through presentError.
    EXPECT_EQ(drop(broken), std::pair(true, true));
    ASSERT_TRUE(waitUntil([&] { return !window->errors.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_empty(window->folder); }));
    // Still the two layers left by the undo above: the failed file added none.
    EXPECT_EQ(root().layerCount(), 2);
}

} // namespace
} // namespace corvalo::test
