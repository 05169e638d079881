// Camera and scanner import: the window's states, the device list following plugging, a
// camera through libgphoto2's directory-browse driver over a fixture folder, scans through
// SANE's test backend, and what happens to files that do not open.
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Application/WindowRestoration.hpp"
#include "CorvaloApp/DeviceImport/CameraConnection.hpp"
#include "CorvaloApp/DeviceImport/CameraDeviceView.hpp"
#include "CorvaloApp/DeviceImport/DeviceBrowserView.hpp"
#include "CorvaloApp/DeviceImport/DeviceImportWindowController.hpp"
#include "CorvaloApp/DeviceImport/ScannerConnection.hpp"
#include "CorvaloApp/DeviceImport/ScannerDeviceView.hpp"
#include "CorvaloApp/DeviceImport/SegmentedControl.hpp"
#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QToolBar>
#include <QTreeWidget>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace corvalo::test {
namespace {

// SANE reads its configuration once, when it starts: the test backend alone, from a
// folder of this program's own, before anything starts SANE. Its scanners wait a tenth of
// a second before they send a frame, which a short stall limit takes for a scanner that
// stopped. The folder goes with the object that names it, so the removal never reads a
// path that is already destroyed.
constexpr auto sendDelay = std::chrono::milliseconds(100);

// The constructor makes the folder and publishes it through SANE_CONFIG_DIR, and the destructor
// removes it. If mkdtemp fails, path stays empty, the environment is left as it was and nothing is
// removed.
struct SaneConfigFolder {
    std::filesystem::path path;
    SaneConfigFolder() {
        // mkdtemp writes the unique letters over the six X's in place, so it needs a writable
        // string that ends in them.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvalo-sane-XXXXXX").string();
        if (const char* made = ::mkdtemp(pattern.data())) {
            path = made;
            // dll.conf lists the backends SANE loads, one name to a line. test.conf takes its
            // delay in microseconds, so the 100 milliseconds of sendDelay are written as 100000.
            std::ofstream(path / "dll.conf") << "test\n";
            std::ofstream(path / "test.conf")
                << "read-delay true\nread-delay-duration " << std::chrono::microseconds(sendDelay).count() << "\n";
            ::setenv("SANE_CONFIG_DIR", path.c_str(), 1);
        }
    }
    ~SaneConfigFolder() {
        if (!path.empty()) {
            // The error_code overload keeps a failed removal from throwing out of a destructor,
            // which would end the program.
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
    // A copy would remove the folder when it was destroyed, while the first object still named it.
    SaneConfigFolder(const SaneConfigFolder&) = delete;
    SaneConfigFolder& operator=(const SaneConfigFolder&) = delete;
};

// The folder is made at the first call and lives until the program exits, so later calls return
// the same path.
const std::filesystem::path& saneConfigFolder() {
    static const SaneConfigFolder folder;
    return folder.path;
}
// This initialiser is there for its side effect: it makes the folder while the globals are set up,
// before a test in here runs. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool saneConfigured = !saneConfigFolder().empty();

// Runs the work on the SANE queue and waits a minute at most for it. A queue that does not
// answer by then stops the program with the reason: a wait without end would hold the whole
// test program until the CI gives up on it, and the work still queued refers to the
// caller's variables, so the test cannot go on past it.
template <typename T>
T onSaneQueue(std::function<T()> work) {
    // A promise cannot be copied. Sharing it lets the lambda be copied, and keeps the promise
    // alive until set_value has returned, even if the waiting thread is already done with the
    // answer.
    const auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    saneQueue()->async([promise, work = std::move(work)] {
        try {
            // The result is passed on as a value, so T cannot be void. Work without a result
            // returns true as a bool instead.
            promise->set_value(work());
        } catch (...) {
            // An exception must not escape on the queue's thread. It is stored here and thrown
            // again in the caller by get(), so a DeviceError reaches the test that asked for the
            // work.
            promise->set_exception(std::current_exception());
        }
    });
    // This blocks the calling thread without running its event loop, so the work must not wait for
    // anything that the caller's thread has to do.
    if (answer.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: the SANE queue did not answer within a minute\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // abort is not bound to flush open streams, so the reason is pushed out first.
        std::fflush(stderr);
        std::abort();
    }
    return answer.get();
}

// The files of the folder this process still holds open.
std::vector<std::string> openFilesIn(const std::filesystem::path& folder) {
    // On Linux /proc/self/fd holds one link for each open descriptor, pointing at its file. A file
    // that was deleted while open still shows its old path there with a suffix, so the prefix
    // match finds it although a listing of the folder would not.
    std::vector<std::string> open;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target.string().starts_with(folder.string())) {
            open.push_back(target.string());
        }
    }
    return open;
}

// The order of a directory iterator is unspecified, so the names are sorted to be comparable. A
// folder that cannot be read gives an empty list, not an error.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// The tests share one window controller that outlives each of them, so whatever a test changes in
// it has to be set again in SetUp or undone in TearDown.
class DeviceImportTest : public AppTest {
protected:
    // Polling is stopped before the detector functions it calls are replaced. Errors the window
    // would present are collected as text in presentedErrors, where a test can count them.
    void SetUp() override {
        AppTest::SetUp();
        auto& window = shared();
        auto& browser = window.ui().deviceBrowserView->browser();
        browser.stop();
        // No real detection: the tests choose the devices.
        browser.cameraDetector = [] { return std::vector<ImageCaptureDevice>{}; };
        browser.scannerDetector = [] { return std::vector<ImageCaptureDevice>{}; };
        window.presentError = [this](std::exception_ptr error) { presentedErrors.push_back(describeError(error)); };
    }
    // The selection is cleared before the window closes, so the next test starts from the window
    // without a device.
    void TearDown() override {
        shared().deviceBrowserViewSelectionDidChange(std::nullopt);
        shared().mainWindow().close();
        AppTest::TearDown();
    }
    static DeviceImportWindowController& shared() { return DeviceImportWindowController::shared(); }
    static QString title() { return shared().mainWindow().windowTitle(); }
    // The directory is optional in the controller and is dereferenced unchecked, so a test may
    // call this only once the directory is there.
    static const std::filesystem::path& downloads() { return *shared().downloadsDirectory(); }

    // Device calls load drivers and talk to devices: they get longer than a window refresh.
    static bool waitUntil(const std::function<bool()>& pred) {
        return ::ui::test::waitUntil(pred, std::chrono::seconds(30));
    }
    // The documents made since the test began.
    [[nodiscard]] std::size_t documentCount() const { return controller().documents().size(); }
};

// The window is taken from no selection to each device and back, with the full idle state checked
// after each return, so that nothing of one device is left over for the next.
TEST_F(DeviceImportTest, WindowFollowsTheSelectionWithTitleToolbarAndMessage) {
    auto& window = shared();
    const auto& ui = window.ui();
    const QString original = *window.originalWindowTitle();
    EXPECT_EQ(original, "Import From Device");
    ASSERT_TRUE(window.downloadsDirectory());
    EXPECT_EQ(window.downloadsDirectory()->filename(), "ImageCapture");
    EXPECT_TRUE(std::filesystem::is_directory(downloads()));
    // The mode bits are compared as a whole: the owner has all rights, and group and others have
    // none.
    EXPECT_EQ(std::filesystem::status(downloads()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A failed ASSERT returns from this lambda only, and the test goes on. The toolbar is read
    // through window.ui() again at each call because the selection exchanges it.
    const auto expectMessage = [&] {
        EXPECT_EQ(title(), original);
        EXPECT_EQ(ui.viewSwitcher->contentView(), ui.messageView);
        EXPECT_EQ(ui.messageText->text(), "No camera or scanner selected.");
        ASSERT_NE(window.ui().windowToolbar, nullptr);
        EXPECT_NE(window.ui().windowToolbar, ui.cameraToolbar);
        EXPECT_TRUE(window.ui().windowToolbar->actions().isEmpty()) << "an empty toolbar";
        EXPECT_TRUE(window.subtitle().isEmpty());
    };
    expectMessage();

    struct Case {
        ImageCaptureDevice device;
        QString title;
        bool cameraToolbar;
    };
    // The first case has a model but no name. The title falls back to the kind of device,
    // "Camera", and not to the model.
    const Case cases[] = {
        {{DeviceKind::camera, "", "No Such Model", "usb:999,999"}, "Import From \"Camera\"", true},
        {{DeviceKind::camera, "Field Camera", "No Such Model", "usb:999,998"}, "Import From \"Field Camera\"", true},
        {{DeviceKind::scanner, "", "", "nothing:0"}, "Import From \"Scanner\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        window.deviceBrowserViewSelectionDidChange(c.device);
        EXPECT_EQ(title(), c.title);
        // The two views have different pointer types, so one is cast to QWidget* to give the
        // conditional a common type.
        EXPECT_EQ(ui.viewSwitcher->contentView(),
                  c.device.kind == DeviceKind::camera ? static_cast<QWidget*>(ui.cameraView) : ui.scannerView);
        EXPECT_EQ(window.ui().windowToolbar == ui.cameraToolbar, c.cameraToolbar);
        window.deviceBrowserViewSelectionDidChange(std::nullopt);
        expectMessage();
    }

    // A camera that cannot be opened shows the driver's sentence, and the window stays usable.
    window.showWindow();
    window.deviceBrowserViewSelectionDidChange(cases[0].device);
    // Connecting goes on in the background. The status may be empty or begin with "Connecting" at
    // first, and any other text is the outcome.
    EXPECT_TRUE(waitUntil([&] {
        return !ui.cameraView->statusText().isEmpty() && !ui.cameraView->statusText().startsWith("Connecting");
    }));
    EXPECT_EQ(window.subtitle(), ui.cameraView->statusText());
    EXPECT_FALSE(ui.takePictureButton->isEnabled()) << "an unknown model cannot capture";
    window.mainWindow().close();
    EXPECT_TRUE(window.ui().windowToolbar->actions().isEmpty()) << "closing leaves an empty toolbar";
    EXPECT_TRUE(window.subtitle().isEmpty()) << "and no status";
    // A failed connection is told in the status line and is not presented as an error.
    EXPECT_TRUE(presentedErrors.empty());
    EXPECT_EQ(documentCount(), 0u);
}

// An answer is one of three things: a window, a null window, which means passed over without an
// error, or a DocumentError.
TEST_F(DeviceImportTest, RestorationAnswersItsOwnWindowPassesOverPhotosAndRefusesTheRest) {
    auto& window = shared();
    const auto own = window.restoreWindowWithIdentifier("com.quorvin-it.Corvalo.DeviceImportWindow");
    ASSERT_TRUE(std::holds_alternative<QWidget*>(own));
    EXPECT_EQ(std::get<QWidget*>(own), &window.window());
    // std::get throws if the variant holds a window, so an identifier accepted by mistake fails
    // the test here too.
    EXPECT_EQ(
        std::get<DocumentError>(window.restoreWindowWithIdentifier("com.quorvin-it.Corvalo.PreferencesWindow")).code,
        ErrorConstants::internalInconsistency);

    const auto restored = restoreApplicationWindow("com.quorvin-it.Corvalo.DeviceImportWindow");
    ASSERT_TRUE(std::holds_alternative<QWidget*>(restored));
    EXPECT_EQ(std::get<QWidget*>(restored), &window.window());
    const auto photos = restoreApplicationWindow("com.quorvin-it.Corvalo.PhotosBrowserWindow");
    ASSERT_TRUE(std::holds_alternative<QWidget*>(photos));
    EXPECT_EQ(std::get<QWidget*>(photos), nullptr) << "passed over, no error";
    const auto foreign = restoreApplicationWindow("com.example.Other.Window");
    ASSERT_TRUE(std::holds_alternative<DocumentError>(foreign));
    EXPECT_EQ(std::get<DocumentError>(foreign).code, 9999);
}

TEST_F(DeviceImportTest, ImportFromDeviceClosesTheStartWindowAndTheWindowComesBackAtTheNextLaunch) {
    const auto defaults = fnd::UserDefaults::makeForTesting();
    ImageAppDelegate delegate(*defaults);
    EXPECT_EQ(delegate.validateAction("importFromDevice", nullptr), true);
    auto& start = NewPageSetupController::shared();
    // The start window has to be visible first, or finding it closed after the action would show
    // nothing.
    start.showWindow();
    ASSERT_TRUE(start.isWindowVisible());
    EXPECT_TRUE(delegate.performAction("importFromDevice"));
    EXPECT_FALSE(start.isWindowVisible());
    EXPECT_TRUE(shared().isWindowVisible());

    // Shown at quit: kept, and shown again by the next launch's restoration.
    saveApplicationWindows();
    // The start window was closed by the action, so the import window is the one entry that is
    // saved.
    EXPECT_EQ(savedApplicationWindows(),
              std::vector<std::string>{std::string(DeviceImportWindowController::identifier)});
    // It is closed only after saving. With the window hidden, its being visible at the end can
    // come only from the restoration.
    shared().mainWindow().close();
    const auto shown =
        restoreApplicationWindows({"com.quorvin-it.Corvalo.PhotosBrowserWindow",
                                   std::string(DeviceImportWindowController::identifier), "com.example.Other.Window"});
    EXPECT_EQ(shown, std::vector<QWidget*>{&shared().window()}) << "Photos and the foreign window are left out";
    EXPECT_TRUE(shared().isWindowVisible());
    EXPECT_TRUE(presentedErrors.empty());
}

// The test plays the hardware: plug() replaces the list, the two detectors report their share of
// it at the next poll, and the test waits for the browser to take it over.
TEST_F(DeviceImportTest, TheDeviceListFollowsPluggingAndUnplugging) {
    DeviceBrowserView view;
    // Polling may call the detectors on another thread while the test changes the list, so both
    // sides take this lock.
    std::mutex mutex;
    std::vector<ImageCaptureDevice> plugged;
    auto& browser = view.browser();
    // The intervals are set before start(), and are short so that each change is seen after a few
    // milliseconds.
    browser.cameraInterval = std::chrono::milliseconds(20);
    browser.scannerInterval = std::chrono::milliseconds(20);
    browser.cameraDetector = [&] {
        const std::lock_guard lock(mutex);
        std::vector<ImageCaptureDevice> cameras;
        std::ranges::copy_if(plugged, std::back_inserter(cameras),
                             [](const auto& d) { return d.kind == DeviceKind::camera; });
        return cameras;
    };
    browser.scannerDetector = [&] {
        const std::lock_guard lock(mutex);
        std::vector<ImageCaptureDevice> scanners;
        std::ranges::copy_if(plugged, std::back_inserter(scanners),
                             [](const auto& d) { return d.kind == DeviceKind::scanner; });
        return scanners;
    };
    // Each notice is kept in order, and an empty optional stands for no selection. The count shows
    // notices that should not have been sent as well as those that should.
    std::vector<std::optional<ImageCaptureDevice>> reports;
    view.selectionDidChange = [&](const std::optional<ImageCaptureDevice>& device) { reports.push_back(device); };
    const auto plug = [&](std::vector<ImageCaptureDevice> devices) {
        const std::lock_guard lock(mutex);
        plugged = std::move(devices);
    };
    const ImageCaptureDevice camera{DeviceKind::camera, "Camera A", "Model A", "usb:001,002"};
    const ImageCaptureDevice scanner{DeviceKind::scanner, "Flatbed", "", "test:0"};
    browser.start();
    plug({camera, scanner});
    ASSERT_TRUE(waitUntil([&] { return browser.cameras().size() == 1 && browser.scanners().size() == 1; }));
    // Top-level item 0 holds the cameras and item 1 the scanners.
    EXPECT_EQ(view.tree().topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(view.tree().topLevelItem(0)->child(0)->text(0), "Camera A");
    EXPECT_EQ(view.tree().topLevelItem(1)->child(0)->text(0), "Flatbed");

    ASSERT_TRUE(view.selectDevice(camera));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), camera);
    // Renamed on the next poll: still the same device, nothing reported, still selected.
    auto renamed = camera;
    // Only the name differs from the selected camera; kind, model and port stay. isSameDevice must
    // not depend on the name, or a rename would look like one device leaving and another arriving.
    renamed.name = "Camera A (2)";
    plug({renamed, scanner});
    ASSERT_TRUE(waitUntil([&] { return browser.cameras().front().name == "Camera A (2)"; }));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(view.selectedDevice() && view.selectedDevice()->isSameDevice(camera));
    // Unplugged: gone from the list, and the selection with it.
    plug({scanner});
    ASSERT_TRUE(waitUntil([&] { return browser.cameras().empty(); }));
    EXPECT_EQ(view.tree().topLevelItem(0)->childCount(), 0);
    // The second report comes from the unplugging alone, since the rename before it added none.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports.back().has_value());
    // The detectors capture the lock and the list, which were declared after the view and so are
    // destroyed before it. Polling has to end while they still exist.
    browser.stop();
}

TEST(DeviceFileNames, NamesFromDevicesStayInsideTheFolderAndNeverReplaceAFile) {
    // Only the last part of a path is kept and control characters are dropped, so "a\nb\x01.jpg"
    // becomes "ab.jpg". Where no usable name is left, as with ".." or an empty string, "Image"
    // takes its place.
    const std::pair<std::string, std::string> names[] = {
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"..", "Image"},
        {"", "Image"},
        {"a\nb\x01.jpg", "ab.jpg"},
    };
    for (const auto& [given, safe] : names) {
        EXPECT_EQ(safeDeviceFileName(given), safe) << given;
    }
    const auto folder = ::ui::test::temporaryRoot() / "free-names";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(freeFileName(folder, "Scan.png").filename(), "Scan.png");
    // Numbering starts at 2 and goes in front of the extension. With "Scan.png", "Scan 2.png" and
    // "Scan 3.png" taken, the next free name is "Scan 4.png".
    std::ofstream(folder / "Scan.png") << "x";
    std::ofstream(folder / "Scan 2.png") << "x";
    // A plain existence check follows the link and finds nothing, yet writing to that name would
    // create the file the link points at.
    std::filesystem::create_symlink(folder / "nowhere", folder / "Scan 3.png");
    EXPECT_EQ(freeFileName(folder, "Scan.png").filename(), "Scan 4.png") << "a dangling link is taken too";
}

// A folder on disk plays the camera's card, with one picture at its root and one two folders down,
// so a listing has to descend to find both.
class CameraImportTest : public DeviceImportTest {
protected:
    void SetUp() override {
        DeviceImportTest::SetUp();
        m_card = folder() / "card";
        std::filesystem::create_directories(m_card / "DCIM" / "100CANON");
        writeFile(m_card / "IMG_0001.JPG", fileBytes(*makeContainer(1), imageio::kTypeJPEG));
        writeFile(m_card / "DCIM" / "100CANON" / "IMG_0002.JPG", fileBytes(*makeContainer(1), imageio::kTypeJPEG));
        m_device = describeCamera("Directory Browse", "disk:" + m_card.string());
        // The camera is opened once as a trial. GTEST_SKIP in SetUp also keeps the test body from
        // running, so a machine without the driver skips these tests.
        try {
            (void)CameraConnection::open(m_device);
        } catch (const DeviceError& error) {
            GTEST_SKIP() << "libgphoto2's directory-browse driver is missing: " << error.what();
        }
    }
    [[nodiscard]] const std::filesystem::path& card() const { return m_card; }
    [[nodiscard]] const ImageCaptureDevice& device() const { return m_device; }

    // Files a test wants in the first listing must be on the card before this call. The wait is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    CameraDeviceView& showCamera() {
        shared().deviceBrowserViewSelectionDidChange(device());
        auto& view = *shared().ui().cameraView;
        EXPECT_TRUE(waitUntil([&] { return view.isListed() && view.downloadsDirectory(); }));
        return view;
    }
    // The result is -1 when no file has the name, which also serves to show that a file has left
    // the list.
    static int rowOf(const CameraDeviceView& view, std::string_view name) {
        for (std::size_t i = 0; i < view.files().size(); ++i) {
            if (view.files()[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    std::filesystem::path m_card;
    ImageCaptureDevice m_device;
};

// The picture is followed from listing to document, and then both ends are checked: nothing stays
// in the download folder, and the card still has its file.
TEST_F(CameraImportTest, ADownloadedPictureOpensAsAnEditedUntitledDocumentAndLeavesNoFile) {
    auto& view = showCamera();
    const auto& ui = shared().ui();
    EXPECT_FALSE(device().canTakePicture);
    EXPECT_FALSE(ui.takePictureButton->isEnabled()) << "the driver cannot capture";
    EXPECT_EQ(shared().ui().windowToolbar, ui.cameraToolbar);
    ASSERT_EQ(view.files().size(), 2u) << "listed from the root down";
    EXPECT_EQ(shared().subtitle(), "2 items");
    const int row = rowOf(view, "IMG_0001.JPG");
    ASSERT_GE(row, 0);
    // The folder is the path on the camera, counted from the card's root and not from the root of
    // this machine.
    EXPECT_EQ(view.files()[static_cast<std::size_t>(rowOf(view, "IMG_0002.JPG"))].folder, "/DCIM/100CANON");
    EXPECT_TRUE(waitUntil([&] { return view.hasThumbnail(row); })) << "a decode stands in for a preview";
    shared().showWindow();
    EXPECT_TRUE(::ui::test::screenshotLooksRight(shared().mainWindow(), "DeviceImportWindow"));

    // That something does not happen cannot be waited for, so the event loop gets a fixed time in
    // which a wrong document could appear.
    shared().takePicture();
    ::ui::test::runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(documentCount(), 0u) << "a camera that cannot capture takes no picture";

    view.selectFiles({row});
    view.downloadSelectedFiles();
    ASSERT_TRUE(waitUntil([&] { return documentCount() == 1; }));
    const auto document = controller().documents().front();
    EXPECT_EQ(document->displayName(), "IMG_0001.JPG");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->isUntitled());
    ASSERT_EQ(document->windowControllers().size(), 1u);
    EXPECT_TRUE(namesIn(downloads()).empty()) << "the download is gone from ImageCapture";
    EXPECT_TRUE(std::filesystem::exists(card() / "IMG_0001.JPG")) << "the camera keeps its file";
    // An empty listing would not show this: a deleted file that is still open has no name in the
    // folder but keeps its descriptor.
    EXPECT_TRUE(openFilesIn(downloads()).empty()) << "the download's file is closed";
    EXPECT_TRUE(presentedErrors.empty());
}

TEST_F(CameraImportTest, DownloadAllRotateAndDeleteWorkOnTheCamera) {
    auto& view = showCamera();
    const auto& ui = shared().ui();
    // Turned once clockwise: the document's page has its sides swapped.
    writeFile(card() / "WIDE.JPG", fileBytes(*makeContainer(1), imageio::kTypeJPEG));
    // Choosing the device again lists the card anew. WIDE.JPG was written after the first listing
    // and gets its row this way.
    view.setCameraDevice(device());
    ASSERT_TRUE(waitUntil([&] { return view.isListed(); }));
    const int wide = rowOf(view, "WIDE.JPG");
    ASSERT_GE(wide, 0);
    view.selectFiles({wide});
    ui.rotateButton->performClick(1);
    EXPECT_EQ(view.quarterTurns(wide), 1);
    ui.rotateButton->performClick(0);
    ui.rotateButton->performClick(0);
    // Segment 1 turns clockwise and segment 0 back. The count goes from 0 to 1, back to 0 and then
    // below it, where it wraps to 3 and so stays within 0 to 3.
    EXPECT_EQ(view.quarterTurns(wide), 3);

    view.downloadAllFiles();
    ASSERT_TRUE(waitUntil([&] { return documentCount() == 3; }));
    // The documents may come in any order, so the sizes are looked up by display name.
    std::map<std::string, qic::IntegralSize> sizes;
    for (const auto& document : controller().documents()) {
        sizes[document->displayName()] = document->pageContainer()->pages().front()->size();
    }
    const auto straight = sizes.at("IMG_0001.JPG");
    // All three pictures were written by the same call, so the unturned one gives the size to
    // compare with. An odd number of quarter turns swaps the sides, three as well as one.
    EXPECT_EQ(sizes.at("WIDE.JPG"), (qic::IntegralSize{straight.height, straight.width}));
    EXPECT_TRUE(namesIn(downloads()).empty());

    // Display mode and icon size from the toolbar's controls.
    ui.displayModeButton->performClick(1);
    EXPECT_EQ(view.displayMode(), CameraDeviceView::DisplayMode::list);
    EXPECT_EQ(ui.cameraView->ui().files->viewMode(), QListView::ListMode);
    ui.displayModeButton->performClick(0);
    EXPECT_EQ(ui.cameraView->ui().files->viewMode(), QListView::IconMode);
    ui.iconSizeSlider->setValue(200);
    EXPECT_EQ(view.iconSize(), 200);
    EXPECT_EQ(ui.cameraView->ui().files->iconSize(), QSize(200, 200));

    view.selectFiles({rowOf(view, "IMG_0002.JPG")});
    ui.deleteButton->performClick(0);
    // The card held three files, so two are left. The checks after this look at the list and at
    // the card itself, as the row could go without the file.
    ASSERT_TRUE(waitUntil([&] { return view.files().size() == 2; }));
    EXPECT_EQ(rowOf(view, "IMG_0002.JPG"), -1);
    EXPECT_FALSE(std::filesystem::exists(card() / "DCIM" / "100CANON" / "IMG_0002.JPG"));
    EXPECT_TRUE(presentedErrors.empty());
}

TEST_F(CameraImportTest, AFileThatDoesNotOpenIsDeletedAndItsErrorPresented) {
    // A clip the application has no reader for, and a picture that is damaged.
    writeFile(card() / "CLIP.AVI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
    // This file stops right after its opening bytes: it starts like a picture but has no image
    // data. Both files are written before showCamera so that its listing includes them.
    writeFile(card() / "BROKEN.JPG", {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F'});
    auto& view = showCamera();
    for (const std::string name : {"CLIP.AVI", "BROKEN.JPG"}) {
        SCOPED_TRACE(name);
        // The wait below ends at the first error it finds, so one left from the previous file
        // would end it too early.
        presentedErrors.clear();
        ASSERT_GE(rowOf(view, name), 0);
        view.selectFiles({rowOf(view, name)});
        view.downloadSelectedFiles();
        ASSERT_TRUE(waitUntil([&] { return !presentedErrors.empty(); }));
        EXPECT_EQ(presentedErrors.size(), 1u);
        EXPECT_TRUE(namesIn(downloads()).empty()) << "deleted all the same";
        EXPECT_EQ(documentCount(), 0u);
    }
    // A scanned file of an unreadable type goes the same way.
    presentedErrors.clear();
    writeFile(downloads() / "Scan.txt", {'s', 'c', 'a', 'n'});
    // The window is handed the file directly, as if a scan had just ended. The error is there when
    // the call returns, so no wait is needed.
    shared().scannerDeviceViewDidScanToURL(downloads() / "Scan.txt");
    EXPECT_EQ(presentedErrors.size(), 1u);
    EXPECT_TRUE(namesIn(downloads()).empty());
    // A file without a location is ignored.
    shared().cameraDeviceViewDidDownloadFile(std::nullopt);
    shared().scannerDeviceViewDidScanToURL(std::nullopt);
    EXPECT_EQ(documentCount(), 0u);
}

class ScannerImportTest : public DeviceImportTest {
protected:
    void SetUp() override {
        DeviceImportTest::SetUp();
        // The result type is spelled out because a std::function parameter cannot be deduced from
        // a function pointer or a lambda.
        const auto scanners = onSaneQueue<std::vector<ImageCaptureDevice>>(&detectScanners);
        // The test backend's ports begin with "test", and the first such scanner serves all tests
        // of this fixture.
        const auto test = std::ranges::find_if(scanners, [](const auto& s) { return s.port.starts_with("test"); });
        if (test == scanners.end()) {
            GTEST_SKIP() << "SANE's test backend is missing";
        }
        m_scanner = *test;
    }
    ImageCaptureDevice m_scanner;
};

// SetUp replaced the detectors of the shared window's browser only. This view is a new one, so its
// scanner detector is still the default.
TEST_F(ScannerImportTest, TheDefaultScannerDetectorListsTheTestScanners) {
    DeviceBrowserView view;
    auto& browser = view.browser();
    // libgphoto2's USB matching leaks on a machine without any USB device, as test machines
    // are: cameras are left out here.
    browser.cameraDetector = nullptr;
    browser.start();
    ASSERT_TRUE(waitUntil([&] {
        return std::ranges::any_of(browser.scanners(), [&](const auto& s) { return s.isSameDevice(m_scanner); });
    }));
    // No events run between the wait and this check, so the tree and the browser's list are
    // compared in the same state.
    EXPECT_EQ(view.tree().topLevelItem(1)->childCount(), static_cast<int>(browser.scanners().size()));
    browser.stop();
}

TEST_F(ScannerImportTest, AScanOpensAsScanPngWithItsResolutionAndLeavesNoFile) {
    auto& window = shared();
    const auto& ui = window.ui();
    window.deviceBrowserViewSelectionDidChange(m_scanner);
    auto& view = *ui.scannerView;
    // The options appear once the scanner is connected. If they never do, the view's status tells
    // why in the failure message.
    ASSERT_TRUE(waitUntil([&] { return view.options() && view.downloadsDirectory(); }))
        << view.statusText().toStdString();
    EXPECT_EQ(ui.viewSwitcher->contentView(), ui.scannerView);
    EXPECT_TRUE(window.ui().windowToolbar->actions().isEmpty());
    EXPECT_FALSE(view.options()->modes.empty());
    ASSERT_TRUE(view.options()->horizontalRange);

    view.setResolution(75);
    // The area is in millimetres: 25.4 by 50.8 is one inch by two.
    view.setArea(0, 0, 25.4, 50.8);
    // Settings reach the scanner in the background, so the view's options are polled until they
    // show them. The bottom edge is compared with 50 and not 50.8 because the backend may round
    // it.
    ASSERT_TRUE(waitUntil([&] { return view.options()->resolution == 75 && view.options()->bottom > 50; }));
    window.takePicture();
    ::ui::test::runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(documentCount(), 0u) << "no picture while a scanner shows";

    view.scan();
    ASSERT_TRUE(waitUntil([&] { return documentCount() == 1; })) << view.statusText().toStdString();
    const auto document = controller().documents().front();
    EXPECT_EQ(document->displayName(), "Scan.png");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->isUntitled());
    const auto page = document->pageContainer()->pages().front();
    // PNG keeps the resolution in whole pixels per metre. 75 dpi is 2952.76, stored as 2953 and
    // read back as about 75.006, which the tolerance allows for.
    EXPECT_NEAR(page->resolution(), 75.0, 0.01);
    // One inch by two at 75 dpi, give or take the backend's rounding of the area.
    EXPECT_NEAR(page->size().width, 75, 3);
    EXPECT_NEAR(page->size().height, 150, 3);
    EXPECT_TRUE(namesIn(downloads()).empty());
    EXPECT_TRUE(presentedErrors.empty());
}

TEST_F(ScannerImportTest, AScanThatEndsAfterTheScannerWasLeftLeavesNoFile) {
    // The test has a view and a folder of its own, so the shared window cannot take the scan and
    // delete its file first.
    ScannerDeviceView view;
    const auto out = folder() / "left";
    std::filesystem::create_directories(out);
    view.setDownloadsDirectory(out);
    int delivered = 0;
    view.didScanToURL = [&](const std::filesystem::path&) { ++delivered; };
    view.setScannerDevice(m_scanner);
    ASSERT_TRUE(waitUntil([&] { return view.options().has_value(); }));
    // No events run between starting the scan and leaving the scanner, so the view cannot have
    // received the result before the device is gone.
    view.scan();
    view.setScannerDevice(std::nullopt);
    // Everything queued for SANE has run, and then what it sent back.
    (void)onSaneQueue<bool>([] { return true; });
    ::ui::test::settle();
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(namesIn(out).empty());
}

TEST_F(ScannerImportTest, ScansOfEachModeBecomeGreyOrColourFilesThatNeverReplaceOne) {
    // The connection is opened, used and closed on the SANE queue. A shared pointer is used so
    // that it can be handed from one piece of queued work to the next.
    auto scanner = onSaneQueue<std::shared_ptr<ScannerConnection>>(
        [&] { return std::shared_ptr<ScannerConnection>(ScannerConnection::open(m_scanner.port)); });
    const auto options = onSaneQueue<ScannerOptions>([&] { return scanner->options(); });
    const auto out = folder() / "scans";
    std::filesystem::create_directories(out);
    std::vector<std::string> written;
    for (const auto& [mode, components] : {std::pair{"Gray", 1u}, std::pair{"Color", 3u}}) {
        // A mode the scanner does not offer is passed over here, but the count after the loop
        // still asks for both.
        if (std::ranges::find(options.modes, mode) == options.modes.end()) {
            continue;
        }
        SCOPED_TRACE(mode);
        const auto scanned = onSaneQueue<ScannedImage>([&] {
            scanner->setMode(mode);
            scanner->setResolution(50);
            // 50.8 by 25.4 millimetres is two inches by one, which at 50 dpi gives 100 by 50
            // pixels.
            scanner->setArea(0, 0, 50.8, 25.4);
            return scanner->scan();
        });
        EXPECT_EQ(scanned.image.componentsPerPixel, components);
        EXPECT_EQ(scanned.image.bitsPerComponent, 8u);
        EXPECT_NEAR(scanned.image.width, 100, 1);
        EXPECT_NEAR(scanned.image.height, 50, 1);
        EXPECT_DOUBLE_EQ(scanned.resolution, 50);
        // Both scans go to the same folder, so the second finds "Scan.png" taken and becomes "Scan
        // 2.png".
        written.push_back(writeScan(scanned, out).filename().string());
    }
    // This drops the last reference, so the connection is destroyed on the SANE queue and not on
    // the test's thread at the end of the scope.
    onSaneQueue<bool>([&] {
        scanner.reset();
        return true;
    });
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written, (std::vector<std::string>{"Scan.png", "Scan 2.png"}));
    // The listing is in byte order, where a space comes before a full stop, so "Scan 2.png" is
    // first. The list above is in the order of writing.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"Scan 2.png", "Scan.png"}));
}

// A scanner that stops sending ends the scan with an error that says so, and the connection
// scans again afterwards.
TEST_F(ScannerImportTest, AScannerThatStopsSendingEndsTheScanWithAnErrorAndCanScanAgain) {
    auto scanner = onSaneQueue<std::shared_ptr<ScannerConnection>>(
        [&] { return std::shared_ptr<ScannerConnection>(ScannerConnection::open(m_scanner.port)); });
    // The scan's error, none when it read to its end.
    const auto stalled = onSaneQueue<std::string>([&] {
        // These settings also hold for the second scan, which sets none: one inch square at 50 dpi
        // is 50 by 50 pixels.
        scanner->setResolution(50);
        scanner->setArea(0, 0, 25.4, 25.4);
        // The limit is a fifth of sendDelay, 20 milliseconds against a wait of 100, so it runs out
        // before the first data. That is the 0.02 seconds in the expected message.
        try {
            (void)scanner->scan(sendDelay / 5);
        } catch (const DeviceError& error) {
            return std::string(error.what());
        }
        return std::string();
    });
    EXPECT_EQ(stalled, "The scanner sent nothing for 0.02 seconds; the scan was stopped.");
    // Without an argument the scan uses its default limit, which has to outlast the 100
    // milliseconds. It also shows that the stopped scan left the device ready to start again.
    const auto scanned = onSaneQueue<ScannedImage>([&] { return scanner->scan(); });
    EXPECT_NEAR(scanned.image.width, 50, 1);
    EXPECT_NEAR(scanned.image.height, 50, 1);
    onSaneQueue<bool>([&] {
        scanner.reset();
        return true;
    });
}

// The thread layer of SANE's backends asks for asynchronous cancellation of its reader
// threads, which could end a reader inside the allocator and hang the next scan: the
// program keeps the backends' threads deferred, and its own threads get what they ask for.
std::atomic<int> g_readerCancelType{-1};

// The test starts a thread through the backend's own thread functions and lets it report the
// cancel type it began with. A thread of the program then does the same, as the counterpart.
TEST_F(ScannerImportTest, TheBackendsReaderThreadsAreCancelledOnlyWhereTheyWait) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the functions
    // come from the copy SANE uses. The handle counts as a reference and is given back with
    // dlclose.
    void* backend = ::dlopen("libsane-test.so.1", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(backend, nullptr) << "the test backend was loaded when the scanners were listed";
    using Reader = int (*)(void*);
    using Begin = pthread_t (*)(Reader, void*);
    using Wait = pthread_t (*)(pthread_t, int*);
    using IsValid = int (*)(pthread_t);
    const auto begin = reinterpret_cast<Begin>(::dlsym(backend, "sanei_thread_begin"));
    const auto wait = reinterpret_cast<Wait>(::dlsym(backend, "sanei_thread_waitpid"));
    const auto isValid = reinterpret_cast<IsValid>(::dlsym(backend, "sanei_thread_is_valid"));
    // These functions belong to SANE's internals, not its public interface, so each has to be
    // checked for before it is called.
    ASSERT_TRUE(begin && wait && isValid);
    // The function types above pass a thread as a pthread_t, with -1 for none. If -1 counts as
    // valid, those types do not fit this library, and begin must not be called through them.
    if (isValid(pthread_t(-1))) {
        ::dlclose(backend);
        GTEST_SKIP() << "this SANE's thread layer names its threads in another form";
    }
    // A lambda has to capture nothing to become a plain function pointer, so the result leaves the
    // thread through the atomic global.
    const Reader reader = [](void*) {
        int type = -1;
        // POSIX has no call that just reads the cancel type. Setting one returns the one before
        // it, which is the type the thread was started with.
        pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
        g_readerCancelType = type;
        return 0;
    };
    // A value from an earlier run in the same process must not pass for this one. If the thread
    // does not start, -1 stays and the check below fails.
    g_readerCancelType = -1;
    // On the SANE queue, as every call into SANE.
    onSaneQueue<bool>([&] {
        const pthread_t thread = begin(reader, nullptr);
        // Waiting joins the thread, so its value is stored before the test reads it. A thread that
        // did not start must not be waited for.
        if (isValid(thread)) {
            int status = 0;
            (void)wait(thread, &status);
        }
        return true;
    });
    EXPECT_EQ(g_readerCancelType, PTHREAD_CANCEL_DEFERRED);

    int own = -1;
    // A thread of its own is used so that the test's thread keeps its cancel type.
    std::thread([&] {
        int previous = -1;
        pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &previous);
        // The second call puts the first type back and returns the one in force until then. That
        // is asynchronous only if the first call was carried out as asked.
        pthread_setcanceltype(previous, &own);
    }).join();
    EXPECT_EQ(own, PTHREAD_CANCEL_ASYNCHRONOUS);
    ::dlclose(backend);
}

} // namespace
} // namespace corvalo::test
