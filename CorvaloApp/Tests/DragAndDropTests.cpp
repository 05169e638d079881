// What the drop targets learn of a drag of model objects from its source (the dragged items
// of one kind, the page the drag comes from), and of a drop's data (its types, its files of
// a readable type).
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"
#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"
#include "CorvaloApp/DragAndDrop/MimeDataPasteboard.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <fstream>

namespace corvalo::test {
namespace {

// A drag source whose list a test fills by hand. draggedItems returns a reference to that same
// vector, so the answer is good only while the source lives and its items stay unchanged.
class Dragging final : public InternalDraggingSource {
public:
    std::vector<DraggedItem> items;
    [[nodiscard]] const std::vector<DraggedItem>& draggedItems() const override { return items; }
};

class DragAndDropTest : public AppTest {};

TEST_F(DragAndDropTest, TheDragsPageIsTheFirstItemsPage) {
    const auto page = makePage(8, 8);
    const auto other = makePage(8, 8);
    const auto layer = page->rootLayer()->layers().front();
    const auto detached = qik::ContentLayer::make();
    const auto mask = other->selectionMask();
    // In the first four rows the second item belongs to the other page, so looking past the first
    // item would give a wrong answer. The last two rows put an item without a page first and
    // expect null: there is no falling back to the second.
    const struct {
        const char* what;
        std::vector<DraggedItem> items;
        std::shared_ptr<qik::Page> page;
    } cases[] = {
        {"nothing dragged", {}, nullptr},
        {"a page", {other, layer}, other},
        {"a layer of a page", {layer, other}, page},
        {"a selection mask", {mask, layer}, other},
        {"a layer of no page", {std::shared_ptr<qik::ImageLayer>(detached), other}, nullptr},
        {"a null item", {std::shared_ptr<qik::Page>(), layer}, nullptr},
    };
    for (const auto& c : cases) {
        Dragging source;
        source.items = c.items;
        EXPECT_EQ(draggedItemsPage(&source), c.page) << c.what;
    }
    EXPECT_EQ(draggedItemsPage(nullptr), nullptr) << "no source";
}

TEST_F(DragAndDropTest, ItemsOfAKindKeepTheirOrderAndSkipNullItems) {
    const auto page = makePage(8, 8);
    const auto first = page->rootLayer()->layers().front();
    // The cast to the base pointer gives second the same type as first, which std::vector{second,
    // first} needs to deduce its element type.
    const auto second = std::shared_ptr<qik::ImageLayer>(qik::GroupLayer::make());
    Dragging source;
    // The null entry is typed as a layer, so it matches the kind asked for and has to be dropped
    // for being null. The group comes before the page's own layer, so the result shows the order
    // of the drag.
    source.items = {second, page->selectionMask(), std::shared_ptr<qik::ImageLayer>(), page, first};
    EXPECT_EQ(draggedItemsOfKind<qik::ImageLayer>(&source), (std::vector{second, first}));
    EXPECT_EQ(draggedItemsOfKind<qik::Page>(&source), (std::vector{page}));
    EXPECT_EQ(draggedItemsOfKind<qik::AlphaChannel>(&source), (std::vector{page->selectionMask()}));
    EXPECT_TRUE(draggedItemsOfKind<qik::Page>(nullptr).empty());
}

TEST_F(DragAndDropTest, ADropsDataAnswersItsTypesAndItsReadableFiles) {
    const auto folder = std::filesystem::temp_directory_path() / "corvalo-drag-and-drop-test";
    std::filesystem::create_directories(folder);
    const auto text = folder / "notes.txt";
    // The stream is a temporary: it closes at the end of this statement, so the text is on disk
    // before anything reads the file.
    std::ofstream(text) << "not an image";
    // This file is never created. Its URL still counts as a dropped local file, but it cannot be
    // among the readable ones.
    const auto missing = folder / "missing.png";
    const auto picture = folder / "picture.png";
    QImage pixels(2, 2, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(QString::fromStdString(picture.string())));
    QMimeData data;
    data.setData("image/png", QByteArray("png"));
    // Setting URLs also gives the data the text/uri-list type, which a check below relies on. Of
    // the four, the web address drops out of droppedFiles, and the text and the missing file then
    // drop out of readableDroppedFiles.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(text.string())),
                  QUrl::fromLocalFile(QString::fromStdString(missing.string())), QUrl("https://example.com/a.png"),
                  QUrl::fromLocalFile(QString::fromStdString(picture.string()))});
    // The type the data lacks comes first, so the match has to come from a later entry.
    const std::string_view present[] = {"image/tiff", "image/png"};
    const std::string_view absent[] = {"image/tiff"};
    EXPECT_TRUE(hasAnyFormat(data, present));
    EXPECT_FALSE(hasAnyFormat(data, absent));
    EXPECT_TRUE(hasAnyFormat(data, std::vector<std::string>{"text/uri-list"}));
    // Only local files count, in the list's order; of those only readable ones are read.
    EXPECT_EQ(droppedFiles(data), (std::vector{text, missing, picture}));
    EXPECT_EQ(readableDroppedFiles(data), (std::vector{picture}));
    MimeDataPasteboard pasteboard(data);
    EXPECT_EQ(pasteboard.data("image/png"), (fnd::Pasteboard::Data{'p', 'n', 'g'}));
    EXPECT_FALSE(pasteboard.data("image/tiff"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace corvalo::test
