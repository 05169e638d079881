// The document controller's recent documents and session, and printing.
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImagePrintingView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/pdf/PDFDocument.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QScopeGuard>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>

namespace corvalo::test {
namespace {

using namespace std::chrono_literals;

// Supplies documents that come from disk. A container is written in the native format to the
// test's folder and opened through the one controller, so it has a file URL and enters both the
// recent list and the session list, which a document from newDocument does not.
class DocumentControllerTest : public AppTest {
protected:
    // The controller outlives a test: whatever earlier tests opened stays in its recent list.
    void SetUp() override {
        AppTest::SetUp();
        // Clearing posts its notification at once, so it is done here, before a test adds an
        // observer that would count it.
        controller().clearRecentDocuments();
    }

    // Hands back whatever openDocument returns, null included, so a test checks the pointer before
    // relying on it. Names must differ within a test, since a repeated one writes to the same
    // path.
    std::shared_ptr<ImageDocument> openSaved(const std::string& name) {
        const auto file = folder() / name;
        writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
        return controller().openDocument(file);
    }
};

TEST_F(DocumentControllerTest, RecentDocumentNotesAreAnnouncedOnceASecondLater) {
    // One entry per announcement, in milliseconds since the clock was started: the size tells how
    // many came, the value how late.
    std::vector<qint64> posted;
    QElapsedTimer clock;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ImageAppDocumentController::recentDocumentsDidChangeNotification, &controller(),
        [&](const fnd::Notification&) { posted.push_back(clock.elapsed()); });
    // The observer writes into this frame: it goes before the frame does, on every way out.
    const std::shared_ptr<void> removal(nullptr,
                                        [&](void*) { fnd::NotificationCenter::defaultCenter().removeObserver(token); });
    // Started before the first open, so a delay of a second counted from any of the three opens
    // reads as at least 1000.
    clock.start();
    // Three notes in one turn of the loop.
    const auto a = openSaved("A.corvalo");
    const auto b = openSaved("B.corvalo");
    const auto c = openSaved("C.corvalo");
    ASSERT_TRUE(a && b && c);
    // Announced when the loop is idle, which a busy machine may delay past the second.
    ASSERT_TRUE(ui::test::waitUntil([&] { return !posted.empty(); }, std::chrono::seconds(10)));
    // Runs on for longer than the delay, so that separate announcements for B or C would still
    // arrive and make the count 2 or 3 instead of 1.
    ui::test::runFor(std::chrono::milliseconds(1200));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_GE(posted[0], 1000);
    // Newest first: opened A, B, C, listed C, B, A.
    EXPECT_THAT(controller().recentDocumentURLs(),
                ::testing::ElementsAre(folder() / "C.corvalo", folder() / "B.corvalo", folder() / "A.corvalo"));

    posted.clear();
    clock.restart();
    controller().clearRecentDocuments();
    // The loop does not run between the clear and this check, so the observer must have been
    // called from inside clearRecentDocuments.
    ASSERT_EQ(posted.size(), 1u) << "clearing announces at once";
    EXPECT_TRUE(controller().recentDocumentURLs().empty());
}

TEST_F(DocumentControllerTest, TheSessionListsTheOpenTitledDocuments) {
    const auto a = openSaved("Session A.corvalo");
    // Open but without a file, and placed between the two saved ones: the list must skip it and
    // still keep the order of opening, unlike the recent list.
    controller().newDocument();
    const auto b = openSaved("Session B.corvalo");
    ui::test::settle();
    EXPECT_THAT(controller().sessionDocumentURLs(),
                ::testing::ElementsAre(folder() / "Session A.corvalo", folder() / "Session B.corvalo"));
    b->close();
    ui::test::settle();
    EXPECT_THAT(controller().sessionDocumentURLs(), ::testing::ElementsAre(folder() / "Session A.corvalo"));
}

TEST_F(DocumentControllerTest, UndoGroupsCloseAtTheEndOfTheLoopTurn) {
    auto document = controller().newDocument();
    (*document->pageContainer())[0]->setTitle("One");
    // The edit opened a group by itself, and it stays open because the loop has not turned since.
    // The next call does by hand what the end of the turn would do.
    EXPECT_EQ(document->pageContainer()->undoManager()->groupingLevel(), 1);
    controller().closeUndoGroups();
    EXPECT_EQ(document->pageContainer()->undoManager()->groupingLevel(), 0);
    EXPECT_TRUE(document->pageContainer()->undoManager()->canUndo());
}

// An open builds its window while the file is read (the main thread only waits then), and
// gives it the pages once read; the window of a file that cannot be read is never shown.
TEST_F(DocumentControllerTest, AnOpenBuildsItsWindowWhileTheFileIsRead) {
    const auto readable = folder() / "Read While Built.corvalo";
    writeFile(readable, fileBytes(*makeContainer(2), nativeTypeIdentifier));
    const auto unreadable = folder() / "Unreadable.psd";
    // The file exists but holds only eight bytes, so the open fails on its contents and not on a
    // missing path.
    writeFile(unreadable, {'8', 'B', 'P', 'S', 0, 1, 0, 0});
    const auto drops = ImageDocumentWindowController::canvasDropDelegateMaker;
    // Both hooks outlive the test and capture locals of a loop pass by reference. The guard puts
    // them back even when an ASSERT returns early.
    const auto restore = qScopeGuard([&] {
        ImageDocumentWindowController::canvasDropDelegateMaker = drops;
        controller().slowFileWork = nullptr;
    });
    const auto shownDocumentWindows = [] {
        int shown = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            shown += widget->isVisible() && widget->objectName() == "com.quorvin-it.Corvalo.ImageDocument";
        }
        return shown;
    };
    // Windows left by other tests may still be showing, so the checks compare with this count
    // instead of with zero.
    const int shownBefore = shownDocumentWindows();
    for (const bool canRead : {true, false}) {
        SCOPED_TRACE(canRead ? "readable" : "unreadable");
        presentedErrors.clear();
        // The window's construction tells the read, which waits for it.
        std::promise<void> built;
        std::atomic<bool> told = false;
        ImageDocumentWindowController::canvasDropDelegateMaker =
            [&](ImageDocumentWindowController&) -> std::shared_ptr<CanvasDropDelegate> {
            // A promise can be set only once and throws the second time; the exchange lets just
            // the first call through, however often the maker is called.
            if (!told.exchange(true)) {
                built.set_value();
            }
            return nullptr;
        };
        std::atomic<bool> builtDuringTheRead = false;
        // A shared_future can be copied, so the closure holding it can be too, which a plain
        // future would prevent.
        controller().slowFileWork = [&, future = built.get_future().share()](const std::filesystem::path&) {
            // If the window were built only after the read, this wait would time out after five
            // seconds and leave the flag false, failing the test instead of hanging it.
            builtDuringTheRead = future.wait_for(5s) == std::future_status::ready;
        };
        const auto document = controller().openDocument(canRead ? readable : unreadable);
        EXPECT_TRUE(builtDuringTheRead);
        if (canRead) {
            ASSERT_NE(document, nullptr);
            ASSERT_EQ(document->windowControllers().size(), 1u);
            const auto& window = *document->windowControllers().front();
            EXPECT_TRUE(window.isWindowLoaded());
            EXPECT_TRUE(window.window()->isVisible());
            // The window was built before there were any pages, so these two checks show that they
            // reached it afterwards, with the first page in the layer table.
            EXPECT_EQ(window.selection().pageContainer(), document->pageContainer());
            EXPECT_EQ(window.layerTableController().page(), (*document->pageContainer())[0]);
            EXPECT_EQ(shownDocumentWindows(), shownBefore + 1);
            // Takes the shown count back to shownBefore, which the unreadable pass compares with.
            document->close();
            EXPECT_TRUE(presentedErrors.empty());
        } else {
            EXPECT_EQ(document, nullptr);
            // A failed open reports one error, and leaves no visible window and no document
            // registered under the URL.
            EXPECT_EQ(presentedErrors.size(), 1u);
            EXPECT_EQ(shownDocumentWindows(), shownBefore);
            EXPECT_EQ(controller().documentForURL(unreadable), nullptr);
        }
    }
}

class PrintingTest : public AppTest {};

TEST_F(PrintingTest, OnePagePerSheet) {
    ImagePrintingView view(makeContainer(3), "Three");
    EXPECT_EQ(view.knowsPageRange(), std::make_pair(1, 3));
    view.setBounds(QRectF(0, 0, 500, 700));
    // Pages count from 1, and each fills the view's bounds. Asking for a page's rectangle also
    // makes it the current picture, so image() has to be read before another page is asked for.
    EXPECT_EQ(view.rectForPage(2), QRectF(0, 0, 500, 700));
    EXPECT_EQ(view.image().size(), QSize(33, 24)) << "page 2's picture";
    EXPECT_TRUE(view.rectForPage(4).isEmpty());
    EXPECT_EQ(view.printJobTitle(), "Three");

    const auto pdf = folder() / "printed.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    view.print(printer);
    const auto bytes = readFile(pdf);
    const auto document = pdf::PDFDocument::make(bytes);
    ASSERT_NE(document, nullptr);
    // The written file is parsed again, so the count comes from the PDF itself: three pages, three
    // sheets.
    EXPECT_EQ(document->pageCount(), 3);
}

TEST_F(PrintingTest, MarginsAreTheLargerUnprintableEdge) {
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point,
                             QMarginsF(18, 10, 36, 12));
    // Edges run left, top, right, bottom. Left and right both take max(18, 36) = 36, top and
    // bottom max(10, 12) = 12, which keeps the printable area centred on the sheet.
    EXPECT_EQ(printMargins(layout), QMarginsF(36, 12, 36, 12));
    const QPageLayout none(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(), QPageLayout::Point,
                           QMarginsF());
    EXPECT_EQ(printMargins(none), QMarginsF(0, 0, 0, 0));
}

TEST_F(PrintingTest, DocumentPrintsItsPagesUnderItsName) {
    auto untitled = controller().newDocument();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((folder() / "untitled.pdf").string()));
    untitled->printTo(printer);
    EXPECT_EQ(printer.docName(), "") << "a document never named prints without a job title";
    // The same printer is used again, so its job title must change from empty to the new name on
    // the second print.
    untitled->setDisplayName("Beach");
    untitled->printTo(printer);
    EXPECT_EQ(printer.docName(), "Beach");
}

} // namespace
} // namespace corvalo::test
