// The file drop view: what it counts and accepts, how plain files and promised files open,
// and where promised files go.
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Import/ImageFileDropView.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace corvalo::test {
namespace {

using ImagePromise = qtk::ui::ExtendedFilePromisingPasteboardWriter;

// Builds the drag data for plain files: one local file URL per path, in the given order, and no
// other format. The caller owns the result and has to keep it alive while a drop reads it; a
// temporary passed as *urlsOf(...) lives until the whole call has returned.
std::unique_ptr<QMimeData> urlsOf(const std::vector<std::filesystem::path>& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& file : files) {
        urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    }
    data->setUrls(urls);
    return data;
}

// Another program's promise of a file with the given bytes and declared types.
struct PromisedFile final : qtk::ui::FilePromiseDelegate {
    std::string name;
    std::vector<std::uint8_t> bytes;
    QStringList types;
    PromisedFile(std::string n, std::vector<std::uint8_t> b, QStringList t)
        : name(std::move(n)), bytes(std::move(b)), types(std::move(t)) {}
    std::string promisedFileName() const override { return name; }
    // The receiver picks the path; the delegate just puts its bytes there, which is how a test
    // controls the content of the delivered copy.
    void writePromise(const std::filesystem::path& file) override { writeFile(file, bytes); }
    // With no writable types and an empty property list, the delegate offers nothing beside the
    // promise itself.
    QStringList writableTypes() const override { return {}; }
    QVariant pasteboardPropertyList(const QString&) const override { return {}; }
    QStringList promisedFileTypes() const override { return types; }
};

class ImageFileDropViewTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Errors are recorded instead of shown, so a test can assert that a drop stayed silent.
        view.presentError = [this](std::exception_ptr error) { presentedErrors.push_back(describeError(error)); };
        picture = folder() / "Picture.png";
        writeFile(picture, fileBytes(*makeContainer(1), imageio::kTypePNG));
        notes = folder() / "Notes.txt";
        writeFile(notes, {'h', 'i'});
    }

    bool enter(const QMimeData& data) {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out ignored, so an accepted state afterwards must come from the
        // handling of the event.
        event.ignore();
        QApplication::sendEvent(&view, &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    // The result is empty both when there is no destination folder and when the folder holds no
    // files, so an empty list alone doesn't prove that a folder was made.
    std::vector<std::filesystem::path> deliveredFiles() const {
        std::vector<std::filesystem::path> files;
        if (const auto folder = dropDestinationFolder()) {
            // Promises deliver files; folders there (camera downloads) are not deliveries.
            for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
                if (!entry.is_directory()) {
                    files.push_back(entry.path());
                }
            }
        }
        return files;
    }

    ImageFileDropView view;
    std::filesystem::path picture;
    std::filesystem::path notes;
};

TEST_F(ImageFileDropViewTest, OnlyReadableFilesAreOffered) {
    const auto text = urlsOf({notes});
    EXPECT_EQ(ImageFileDropView::validItemCount(*text), 0);
    EXPECT_FALSE(enter(*text));
    EXPECT_FALSE(view.isDropTarget());
    // The drop checks its data itself and doesn't rely on the drag having been refused on entry.
    EXPECT_FALSE(view.performDrop(*text));

    const auto both = urlsOf({picture, notes});
    // One readable file among several is enough for the drag to be accepted; the text file is left
    // out of the count.
    EXPECT_EQ(ImageFileDropView::validItemCount(*both), 1);
    EXPECT_TRUE(enter(*both));
    EXPECT_TRUE(view.isDropTarget());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.isDropTarget());

    // The name alone decides here: this test writes none of these files. "Photo.JPG" shows that
    // the case of the extension doesn't matter.
    for (const char* name : {"Drawing.corvalo", "Layers.psd", "Pages.pdf", "Photo.JPG", "Scan.tiff"}) {
        EXPECT_TRUE(isReadableDocumentFile(folder() / name)) << name;
    }
    EXPECT_FALSE(isReadableDocumentFile(folder() / "noextension"));
}

TEST_F(ImageFileDropViewTest, DroppedFilesOpenAndAnOpenOneComesForward) {
    const auto drawing = folder() / "Drawing.corvalo";
    writeFile(drawing, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    const auto open = controller().openDocument(drawing);
    ASSERT_TRUE(open);
    EXPECT_TRUE(view.performDrop(*urlsOf({drawing})));
    // Opening is deferred, so pending work has to run first; otherwise the count would still be 1
    // even if a second copy were on its way.
    ui::test::settle();
    EXPECT_EQ(controller().documents().size(), 1u) << "no second copy";

    EXPECT_TRUE(view.performDrop(*urlsOf({picture, notes})));
    EXPECT_EQ(controller().documents().size(), 1u) << "opening waits for the next turn";
    // The count goes from 1 to 2, not 3: of the two dropped files the picture opens, and the text
    // file is skipped without an error.
    EXPECT_TRUE(waitUntil([&] { return controller().documents().size() == 2; }));
    EXPECT_TRUE(std::filesystem::exists(picture)) << "a plain file is never deleted";
    EXPECT_TRUE(presentedErrors.empty());
}

TEST_F(ImageFileDropViewTest, APromisedFileOpensAndItsCopyGoes) {
    ImagePromise promise(std::make_shared<PromisedFile>("Holiday.png", readFile(picture), QStringList{"public.png"}));
    EXPECT_EQ(ImageFileDropView::validItemCount(promise), 1);
    EXPECT_TRUE(enter(promise));
    EXPECT_TRUE(view.performDrop(promise));
    // Delivery and opening happen after performDrop has returned, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return controller().documents().size() == 1; }));
    const auto document = controller().documents().front();
    // The name comes from the promised file without its extension: "Holiday.png" gives "Holiday".
    EXPECT_EQ(document->displayName(), "Holiday");
    EXPECT_TRUE(document->isUntitled());
    EXPECT_TRUE(deliveredFiles().empty()) << "the delivered copy is deleted once opened";

    const auto folder = dropDestinationFolder();
    ASSERT_TRUE(folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. 0700 leaves the folder to its
    // owner, so other users can neither list nor read what is delivered there.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ImageFileDropViewTest, ANativePromiseOpensAsAnImport) {
    ImagePromise promise(std::make_shared<PromisedFile>("Sketch.corvalo",
                                                        fileBytes(*makeContainer(2), nativeTypeIdentifier),
                                                        QStringList{QString::fromUtf8(nativeTypeIdentifier.data())}));
    EXPECT_TRUE(view.performDrop(promise));
    ASSERT_TRUE(waitUntil([&] { return controller().documents().size() == 1; }));
    const auto document = controller().documents().front();
    EXPECT_TRUE(document->isUntitled()) << "never bound to the deleted copy";
    // Once the delivered copy is gone the content is in memory alone, so the document has to count
    // as having unsaved changes.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), "Sketch");
    EXPECT_EQ(document->fileType(), std::string(nativeTypeIdentifier));
    EXPECT_EQ(document->pageContainer()->count(), 2);
    EXPECT_TRUE(deliveredFiles().empty());
}

TEST_F(ImageFileDropViewTest, APromiseOfAnUnreadableTypeIsNotCountedAndFailsQuietly) {
    ImagePromise promise(
        std::make_shared<PromisedFile>("Notes.txt", readFile(notes), QStringList{"public.plain-text"}));
    // A declared type that can't be read rules the promise out before any bytes exist.
    EXPECT_EQ(ImageFileDropView::validItemCount(promise), 0);
    EXPECT_FALSE(enter(promise));
    ImagePromise undeclared(std::make_shared<PromisedFile>("Picture.png", readFile(picture), QStringList{}));
    EXPECT_EQ(ImageFileDropView::validItemCount(undeclared), 1) << "without declared types it is a plain file";
    // Dropped anyway, it is delivered and rejected without a word.
    EXPECT_TRUE(view.performDrop(promise));
    // Nothing is expected to happen, so there is no condition to wait for; a fixed time gives an
    // unwanted document or error the chance to appear.
    ui::test::runFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(controller().documents().empty());
    EXPECT_TRUE(presentedErrors.empty());
    // A busy machine may still be removing the delivered copy.
    EXPECT_TRUE(waitUntil([&] { return deliveredFiles().empty(); }));
}

} // namespace
} // namespace corvalo::test
