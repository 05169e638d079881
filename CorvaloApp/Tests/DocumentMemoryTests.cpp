// What a closed document gives back: nothing of it outlives its window once the loop has run
// what the close queued.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/ci/LargePages.hpp"
#include "Platform/ci/Tests/ResidentPagesTestSupport.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QScopeGuard>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/wait.h>

namespace corvalo::test {
namespace {

// The window's canvas has copied its page's picture (a fresh copy holds no memory until then).
bool showsItsPicture(ImageDocument& document) {
    return !document.windowControllers()[0]->canvasView().displayImage().isBlank();
}

class DocumentMemoryTest : public AppTest {};

// The document and what it owns, held weakly.
struct DocumentParts {
    std::weak_ptr<ImageDocument> document;
    std::weak_ptr<ImageDocumentWindowController> window;
    QPointer<QMainWindow> mainWindow;
    std::weak_ptr<qik::PageContainer> container;
    std::vector<std::weak_ptr<qik::Page>> pages;
    std::vector<std::weak_ptr<qik::ImageLayer>> layers;
    std::vector<std::weak_ptr<qic::AsyncImageCacheNode>> caches;

    explicit DocumentParts(const std::shared_ptr<ImageDocument>& opened)
        : document(opened), window(opened->windowControllers().front()),
          mainWindow(opened->windowControllers().front()->window()), container(opened->pageContainer()) {
        for (const auto& page : *opened->pageContainer()) {
            pages.push_back(page);
            caches.push_back(page->outputImageCache());
            layers.push_back(page->rootLayer());
            for (std::int64_t i = 0; i < page->rootLayer()->layerCount(); ++i) {
                layers.push_back(page->rootLayer()->layer(i));
            }
        }
    }

    // What is still alive, by name.
    [[nodiscard]] std::vector<std::string> alive() const {
        std::vector<std::string> out;
        const auto note = [&](bool live, const std::string& what) {
            if (live) {
                out.push_back(what);
            }
        };
        note(!document.expired(), "document");
        note(!window.expired(), "window controller");
        note(!mainWindow.isNull(), "window");
        note(!container.expired(), "page container");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            note(!pages[i].expired(), "page " + std::to_string(i));
            note(!caches[i].expired(), "picture cache of page " + std::to_string(i));
        }
        for (std::size_t i = 0; i < layers.size(); ++i) {
            note(!layers[i].expired(), "layer " + std::to_string(i));
        }
        return out;
    }
};

TEST_F(DocumentMemoryTest, ClosingAnOpenedFileReleasesTheDocumentItsPagesAndTheirCaches) {
    saveChangesAnswer = SaveChangesAnswer::dontSave;
    const auto png = folder() / "Shown.png";
    writeFile(png, fileBytes(*makeContainer(1), imageio::kTypePNG));
    const auto native = folder() / "Pages.corvalo";
    writeFile(native, fileBytes(*makeContainer(3), nativeTypeIdentifier));
    std::vector<std::filesystem::path> files{png, native};
    // Files of other editors, with masks and artboards, when the corpus is there.
    for (const char* name : {"masks2.psd", "artboard.psd"}) {
        if (const auto file = std::filesystem::path(QV_CORPUS_DIR) / "psd" / name; std::filesystem::exists(file)) {
            files.push_back(file);
        }
    }
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::optional<DocumentParts> parts;
        {
            const auto document = controller().openDocument(file);
            ASSERT_TRUE(document);
            ASSERT_EQ(document->windowControllers().size(), 1u);
            // Shown, so the canvas, the layer panel and the caches have done their work.
            ASSERT_TRUE(waitUntil([&] { return showsItsPicture(*document); }));
            // An edit, so the page's undo manager holds a step.
            const auto& page = (*document->pageContainer())[0];
            page->rootLayer()->addLayer(qik::ContentLayer::make(), page->rootLayer()->layerCount());
            endEvent(*document);
            ASSERT_TRUE(page->undoManager()->canUndo());
            parts.emplace(document);
            document->windowControllers()[0]->window()->close();
        }
        ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));
        waitUntil([&] { return parts->alive().empty(); });
        EXPECT_EQ(parts->alive(), std::vector<std::string>{});
    }
}

// Above what the allocator serves from memory it keeps, so a copy's pages are fresh.
constexpr int kLargeSide = 3200;

// A copy reset while a block of its size is reserved takes that block, its pages already
// there; without one its pages come at the first write.
TEST(CanvasDisplayImageMemory, ACopyTakesTheBlockReservedForItsSize) {
    if (!citest::systemPopulatesOnRequest()) {
        GTEST_SKIP() << "the system does not map pages in on request";
    }
    const std::size_t bytes = CanvasDisplayImage::bytesOfCopy(kLargeSide, kLargeSide);
    CanvasDisplayImage plain;
    plain.reset(kLargeSide, kLargeSide, cg::ColorSpace::sRGB(), cg::ColorSpace::sRGB());
    ASSERT_EQ(static_cast<std::size_t>(plain.image().sizeInBytes()), bytes);
    EXPECT_LT(citest::residentShare(plain.image().constBits(), bytes), 0.1);

    ci::reserveZeroedLargeBlock(bytes);
    CanvasDisplayImage reserved;
    reserved.reset(kLargeSide, kLargeSide, cg::ColorSpace::sRGB(), cg::ColorSpace::sRGB());
    EXPECT_TRUE(reserved.isBlank());
    EXPECT_GT(citest::residentShare(reserved.image().constBits(), bytes), 0.9);
    EXPECT_EQ(ci::takeReservedZeroedLargeBlock(bytes), nullptr);
    EXPECT_EQ(reserved.image().pixelColor(kLargeSide - 1, kLargeSide - 1).alpha(), 0);
}

// Opening a PSD reserves its canvas copy's block while the file is read (from the size in its
// header), where there are processors to spare for it; a file that fails to read holds none
// of it afterwards.
TEST_F(DocumentMemoryTest, APSDsCanvasCopyIsReservedWhileItIsReadAndAFailedReadHoldsNone) {
    if (dispatch::availableProcessors() < 4) {
        GTEST_SKIP() << "the copy is reserved only with four processors or more";
    }
    saveChangesAnswer = SaveChangesAnswer::dontSave;
    const std::size_t copyBytes = CanvasDisplayImage::bytesOfCopy(kLargeSide, kLargeSide);
    auto container = qik::PageContainer::make();
    container->addPage(makePage(kLargeSide, kLargeSide));
    const auto file = folder() / "Large.psd";
    const auto bytes = fileBytes(*container, imageio::kTypePSD);
    writeFile(file, bytes);
    void* reservedWhileRead = nullptr;
    controller().slowFileWork = [&](const std::filesystem::path&) {
        reservedWhileRead = ci::takeReservedZeroedLargeBlock(copyBytes);
    };
    const auto noHook = qScopeGuard([&] { controller().slowFileWork = nullptr; });
    {
        const auto document = controller().openDocument(file);
        ASSERT_TRUE(document);
        EXPECT_NE(reservedWhileRead, nullptr);
        std::free(reservedWhileRead);
        ASSERT_TRUE(waitUntil([&] { return showsItsPicture(*document); }));
        document->windowControllers()[0]->window()->close();
    }
    ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));

    // The same header, its layers cut off.
    controller().slowFileWork = nullptr;
    const auto broken = folder() / "Broken.psd";
    writeFile(broken, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 200));
    EXPECT_FALSE(controller().openDocument(broken));
    EXPECT_EQ(presentedErrors.size(), 1u);
    EXPECT_EQ(ci::takeReservedZeroedLargeBlock(copyBytes), nullptr);
}

} // namespace
} // namespace corvalo::test

namespace corvalo::test {
namespace {

// The process's resident memory in MiB, as /proc/self/status reports it.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return -1;
}

// A page-sized picture: a smooth gradient, so the file is small and the pixels are many.
std::filesystem::path largePicture(const std::filesystem::path& folder, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(x * 255 / width, y * 255 / height, ((x + y) >> 5) & 0xff);
        }
    }
    const auto file = folder / "Large.png";
    picture.save(QString::fromStdString(file.string()), "PNG", 90);
    return file;
}

// The resident size after each opening and after each closing, in MiB.
struct MemoryFigures {
    std::vector<double> opened;
    std::vector<double> closed;
};

constexpr const char* kOwnProcessVariable = "QV_MEMORY_CYCLES_IN_OWN_PROCESS";

// Resident memory with documents open and after they closed, over open/close cycles of the
// same files in one process. A closed document gives back what it used, the allocator's free
// pages included (the allocator is asked for them by the document controller a moment after
// the last close), so the figures level off: after each close near what there was before the
// first open, and each reopening costs what the first opening did. Under the address sanitizer
// freed memory is held in quarantine on purpose, so the figures mean nothing there.
//
// Each test measures in a program of its own (this one again, running that test alone): what
// earlier tests left in this process moves the figures by more than the bounds allow. A start
// window an earlier test left on screen reads the thumbnails of the files opened here when
// they join its list, a second after the openings: they are decoded on the workers after the
// controller's release, and the memory the decoding frees stays resident until the next
// release. The allocator's state, too, is what earlier tests made it.
class DocumentMemoryCyclesTest : public DocumentMemoryTest {
protected:
    // True in the parent, once the test has run in its own program and its result is taken;
    // false where the test is to measure.
    static bool ranInAProgramOfItsOwn() {
        if (std::getenv(kOwnProcessVariable)) {
            return false;
        }
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const ProgramRun run = runThisProgram(std::string(test->test_suite_name()) + "." + test->name(),
                                              {std::string(kOwnProcessVariable) + "=1"});
        const bool passed = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
        EXPECT_TRUE(passed) << "wait status " << run.status << "\n" << run.output;
        if (passed) {
            std::stringstream lines(run.output);
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with("[ figures  ]")) {
                    std::cout << line << "\n";
                }
            }
        }
        return true;
    }

    // Opens the files, each shown, and closes them all again; `whileOpen` runs in between, once
    // the pictures have settled.
    //
    // Each page is rendered again (its first layer turned off and on) before that: a page's
    // picture keeps a second raster once it has been rendered twice, a page-sized block that a
    // busy machine sometimes made a late change write during the first opening's wait and not
    // the others' (a 12-megapixel page opened at 271 MiB instead of 223 then). Every opening now
    // holds both, so they cost the same.
    void openAndClose(const std::vector<std::filesystem::path>& files, const std::function<void()>& whileOpen = {}) {
        for (const auto& file : files) {
            const auto document = controller().openDocument(file);
            ASSERT_TRUE(document) << file;
            ASSERT_TRUE(waitUntil([&] { return showsItsPicture(*document); }));
        }
        for (const auto& document : controller().documents()) {
            for (const auto& page : *document->pageContainer()) {
                if (page->rootLayer()->layerCount() == 0) {
                    continue;
                }
                const auto layer = page->rootLayer()->layer(0);
                for (const bool on : {!layer->isTurnedOn(), layer->isTurnedOn()}) {
                    layer->setTurnedOn(on);
                    ASSERT_TRUE(waitUntil([&] { return page->outputImageCache()->currentPicture().has_value(); }));
                }
            }
        }
        ui::test::runFor(std::chrono::milliseconds(300));
        if (whileOpen) {
            whileOpen();
        }
        for (const auto& document : std::vector(controller().documents())) {
            document->windowControllers()[0]->window()->close();
        }
        ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));
    }

    void expectCyclesLevelOff(const std::vector<std::filesystem::path>& files) {
        saveChangesAnswer = SaveChangesAnswer::dontSave;
        const auto delay = controller().memoryReleaseDelay;
        controller().memoryReleaseDelay = std::chrono::milliseconds(300);
        const auto restoreDelay = qScopeGuard([&] { controller().memoryReleaseDelay = delay; });
        // The figures start from where a close of these files leaves the process, whatever ran
        // before: a warm-up cycle pays what only the first opening in a process costs (libraries,
        // fonts, workers), and its close supersedes a release an earlier test's close still has
        // pending, which would otherwise empty the workers' kept tiles in the middle of the first
        // measured opening and make it look cheaper than the ones after it.
        openAndClose(files);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ui::test::waitUntil([&] { return !controller().isReleasingMemory(); }, std::chrono::seconds(10)));
        const double before = residentMiB();
        std::cout << "[ figures  ] before " << before << " MiB\n";
        MemoryFigures figures;
        constexpr int cycles = 5;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            openAndClose(files, [&] { figures.opened.push_back(residentMiB()); });
            ASSERT_FALSE(HasFatalFailure());
            ui::test::runFor(std::chrono::milliseconds(1000));
            ASSERT_TRUE(
                ui::test::waitUntil([&] { return !controller().isReleasingMemory(); }, std::chrono::seconds(10)));
            // On a loaded machine the workers give their tiles back late: allow them up to five
            // more seconds to come under the bound checked below.
            const double givenBackBound = before + (figures.opened.front() - before) / 4;
            for (int wait = 0; wait < 20 && residentMiB() >= givenBackBound; ++wait) {
                ui::test::runFor(std::chrono::milliseconds(250));
            }
            figures.closed.push_back(residentMiB());
            std::cout << "[ figures  ] open " << figures.opened.back() << " MiB, closed " << figures.closed.back()
                      << " MiB\n";
        }
        const double firstGrowth = figures.opened.front() - before;
        ASSERT_GT(firstGrowth, 50) << "the documents take memory while open";
        for (int cycle = 0; cycle < cycles; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            // What the first opening added is given back but for a quarter (libraries and
            // caches of the program that stay).
            EXPECT_LT(figures.closed[cycle] - before, firstGrowth / 4);
            // Reopening costs what the first opening did.
            EXPECT_LT(figures.opened[cycle], before + firstGrowth * 1.25);
        }
    }
};

TEST_F(DocumentMemoryCyclesTest, OpenCloseCyclesGiveTheMemoryBackAndLevelOffAtTheFirstOpen) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory";
#endif
    if (ranInAProgramOfItsOwn()) {
        return;
    }
    // Other files to measure may be named, separated by colons.
    std::vector<std::filesystem::path> files;
    if (const char* named = std::getenv("QV_MEMORY_FILES")) {
        std::stringstream list(named);
        for (std::string item; std::getline(list, item, ':');) {
            files.emplace_back(item);
        }
    } else {
        files.push_back(largePicture(folder(), 4000, 3000));
    }
    expectCyclesLevelOff(files);
}

// Several small documents of other editors at once: their renders spread over many workers,
// each of which kept what it once held.
TEST_F(DocumentMemoryCyclesTest, SmallDocumentsOpenedAndClosedRepeatedlyLevelOff) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory";
#endif
    std::vector<std::filesystem::path> files;
    for (const char* name : {"masks2.psd", "artboard.psd", "mask-index.psd", "patterns.psd"}) {
        const auto file = std::filesystem::path(QV_CORPUS_DIR) / "psd" / name;
        if (!std::filesystem::exists(file)) {
            GTEST_SKIP() << "the corpus is not there";
        }
        files.push_back(file);
    }
    if (ranInAProgramOfItsOwn()) {
        return;
    }
    expectCyclesLevelOff(files);
}

} // namespace
} // namespace corvalo::test
