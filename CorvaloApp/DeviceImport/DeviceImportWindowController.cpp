/*
 * Connects the device list, the camera and scanner views and the document system in one window.
 * loadWindow() creates the widgets, and windowDidLoad() lays them out and hooks up their
 * callbacks. A selection change then closes the device shown before, switches the content view and
 * swaps the toolbar, while a finished download or scan goes through importFile() into a new
 * document. Showing the window starts device polling and closing it stops polling. The camera
 * toolbar and the three content views are reused, so they can be without a parent and are then
 * deleted by the destructor.
 */
#include "CorvaloApp/DeviceImport/DeviceImportWindowController.hpp"

#include "CorvaloApp/DeviceImport/CameraDeviceView.hpp"
#include "CorvaloApp/DeviceImport/DeviceBrowserView.hpp"
#include "CorvaloApp/DeviceImport/ScannerDeviceView.hpp"
#include "CorvaloApp/DeviceImport/SegmentedControl.hpp"
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Import/ImageFileDropView.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Page/PageRotation.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

namespace corvalo {

namespace {

QString deviceText(std::string_view key, std::string_view comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// Turns Qt's close and show events into callbacks for the controller. willClose runs before the
// base class handles the close, didShow after it has handled the show.
class DeviceImportWindow final : public QMainWindow {
public:
    std::function<void()> willClose;
    std::function<void()> didShow;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (willClose) {
            willClose();
        }
        QMainWindow::closeEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        if (didShow) {
            didShow();
        }
    }
};

} // namespace

std::optional<std::filesystem::path> imageCaptureFolder() {
    const auto parent = dropDestinationFolder();
    if (!parent) {
        return std::nullopt;
    }
    const std::filesystem::path folder = *parent / std::string(DeviceImportWindowController::downloadsFolderName);
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // mkdir's result is not read, because it also fails when the folder exists from an earlier
    // run; this check decides instead. lstat does not follow links, so a symbolic link is refused
    // even if it points to a folder, as is a folder owned by another user.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return std::nullopt;
    }
    return folder;
}

DeviceImportWindowController::DeviceImportWindowController()
    : SharedWindowController(std::string(identifier)), presentError([](std::exception_ptr error) {
          ImageAppDocumentController::shared().presentError(error, nullptr);
      }) {}

DeviceImportWindowController::~DeviceImportWindowController() {
    // The views the switcher does not show now have no parent: they are ours to delete.
    for (QWidget* view : std::initializer_list<QWidget*>{m_ui.cameraView, m_ui.scannerView, m_ui.messageView}) {
        if (view && !view->parent()) {
            delete view;
        }
    }
    // The toolbar has no parent before its first use and after installToolbar() takes it out of
    // the window. While installed it belongs to the window.
    if (m_ui.cameraToolbar && !m_ui.cameraToolbar->parent()) {
        delete m_ui.cameraToolbar;
    }
}

DeviceImportWindowController& DeviceImportWindowController::shared() {
    // Kept for the life of the process, as the window's restoration expects.
    static auto* controller = new DeviceImportWindowController;
    return *controller;
}

QMainWindow& DeviceImportWindowController::mainWindow() {
    (void)window();
    // loadWindow() sets m_window, so window() has to be called before this dereference.
    return *m_window;
}

std::unique_ptr<QWidget> DeviceImportWindowController::loadWindow() {
    auto window = std::make_unique<DeviceImportWindow>();
    // A plain pointer to the window whose ownership goes to the caller with the return value. The
    // widgets made below without a parent get one later, when they are put into the splitter, the
    // switcher or the toolbar.
    m_window = window.get();
    window->setWindowTitle(deviceText("Import From Device", "Title of the camera and scanner import window"));
    window->resize(900, 600);
    window->willClose = [this] { windowWillClose(); };
    window->didShow = [this] { windowDidShow(); };

    m_ui.deviceBrowserView = new DeviceBrowserView;
    m_ui.viewSwitcher = new qtk::ui::ViewSwitcher;
    m_ui.cameraView = new CameraDeviceView;
    m_ui.scannerView = new ScannerDeviceView;
    m_ui.messageView = new QWidget;
    auto* messageLayout = new QVBoxLayout(m_ui.messageView);
    m_ui.messageText = new QLabel(m_ui.messageView);
    m_ui.messageText->setAlignment(Qt::AlignCenter);
    m_ui.messageText->setEnabled(false);
    messageLayout->addWidget(m_ui.messageText);
    for (QWidget* view : std::initializer_list<QWidget*>{m_ui.cameraView, m_ui.scannerView, m_ui.messageView}) {
        view->hide();
    }

    m_ui.cameraToolbar = new QToolBar(deviceText("Camera", "Title of the camera toolbar"));
    m_ui.cameraToolbar->setObjectName("cameraToolbar");
    m_ui.cameraToolbar->setMovable(false);
    m_ui.displayModeButton = new SegmentedControl({deviceText("Icons", "Camera display mode showing thumbnails"),
                                                   deviceText("List", "Camera display mode showing a list")},
                                                  SegmentedControl::Tracking::selectOne);
    m_ui.deleteButton =
        new SegmentedControl({deviceText("Delete", "Camera toolbar button deleting the selected files")},
                             SegmentedControl::Tracking::momentary);
    m_ui.rotateButton = new SegmentedControl(
        {deviceText("Rotate Left", "Camera toolbar button turning the selected files anticlockwise"),
         deviceText("Rotate Right", "Camera toolbar button turning the selected files clockwise")},
        SegmentedControl::Tracking::momentary);
    m_ui.takePictureButton = new SegmentedControl(
        {deviceText("Take Picture", "Camera toolbar button taking a picture")}, SegmentedControl::Tracking::momentary);
    m_ui.iconSizeSlider = new QSlider(Qt::Horizontal);
    m_ui.iconSizeSlider->setFixedWidth(120);
    m_ui.cameraToolbar->addWidget(m_ui.displayModeButton);
    m_ui.cameraToolbar->addSeparator();
    m_ui.cameraToolbar->addWidget(m_ui.deleteButton);
    m_ui.cameraToolbar->addWidget(m_ui.rotateButton);
    m_ui.cameraToolbar->addSeparator();
    m_ui.cameraToolbar->addWidget(m_ui.takePictureButton);
    m_ui.cameraToolbar->addSeparator();
    m_ui.cameraToolbar->addWidget(m_ui.iconSizeSlider);
    // The button has a single segment, so the segment index passed in carries no information.
    m_ui.takePictureButton->action = [this](int) { takePicture(); };
    return window;
}

void DeviceImportWindowController::windowDidLoad() {
    // Looked up once per window load. When no folder can be had, the empty value is passed on to
    // the device views as it is.
    m_downloadsDirectory = imageCaptureFolder();
    // Must be read before a device is selected, because setDeviceTitle() overwrites the title and
    // showMessage() restores it from here.
    m_originalWindowTitle = m_window->windowTitle();

    // The two panes over the whole window: the device list and the switcher.
    m_ui.splitView = new QSplitter(Qt::Horizontal, m_window);
    m_ui.splitView->addWidget(m_ui.deviceBrowserView);
    m_ui.splitView->addWidget(m_ui.viewSwitcher);
    // Factor 0 keeps the device list at its width while the switcher takes the extra space. The
    // starting sizes, 220 and 680, add up to the window's width of 900; widening it to 1000 gives
    // the additional 100 to the switcher.
    m_ui.splitView->setStretchFactor(0, 0);
    m_ui.splitView->setStretchFactor(1, 1);
    m_ui.splitView->setCollapsible(1, false);
    m_ui.splitView->setSizes({220, 680});
    m_window->setCentralWidget(m_ui.splitView);
    // A label of its own: the status bar's passing messages give way to every status tip.
    m_subtitle = new QLabel(m_window);
    m_subtitle->setObjectName("subtitle");
    m_window->statusBar()->addWidget(m_subtitle, 1);

    m_ui.deviceBrowserView->selectionDidChange = [this](const std::optional<ImageCaptureDevice>& device) {
        deviceBrowserViewSelectionDidChange(device);
    };
    m_ui.scannerView->setDownloadsDirectory(m_downloadsDirectory);
    m_ui.scannerView->didScanToURL = [this](const std::filesystem::path& url) { scannerDeviceViewDidScanToURL(url); };
    m_ui.cameraView->didDownloadFile = [this](const std::filesystem::path& file, int turns) {
        cameraDeviceViewDidDownloadFile(file, turns);
    };
    m_ui.cameraView->selectionDidChange = [this] { cameraDeviceViewSelectionDidChange(); };

    // These controls sit in the camera toolbar but are driven by the camera view. The take-picture
    // button is not among them: its action goes through takePicture().
    m_ui.cameraView->setCustomModeControl(m_ui.displayModeButton);
    m_ui.cameraView->setCustomDeleteControl(m_ui.deleteButton);
    m_ui.cameraView->setCustomRotateControl(m_ui.rotateButton);
    m_ui.cameraView->setCustomIconSizeSlider(m_ui.iconSizeSlider);
    // The camera's status shows under the toolbar, as long as the camera is shown.
    m_ui.cameraView->statusDidChange = [this](const QString& status) {
        if (m_ui.viewSwitcher->contentView() == m_ui.cameraView) {
            setSubtitle(status);
        }
    };
    resetToolbar();
    showMessage(deviceText("No camera or scanner selected.",
                           "Message telling the user that no camera or scanner is selected."));
}

// Runs on each show event, not just the first; start() returns at once when polling is already on.
void DeviceImportWindowController::windowDidShow() { m_ui.deviceBrowserView->browser().start(); }

QString DeviceImportWindowController::subtitle() const { return m_subtitle ? m_subtitle->text() : QString(); }

void DeviceImportWindowController::setSubtitle(const QString& text) {
    // The label does not exist until windowDidLoad() has made it; before that the text is dropped.
    if (m_subtitle) {
        m_subtitle->setText(text);
    }
}

// Replaces the window's toolbar and takes charge of the one passed in, which must not be null. The
// camera toolbar is kept for reuse, whereas any other toolbar is deleted when it is replaced.
void DeviceImportWindowController::installToolbar(QToolBar* toolbar) {
    if (m_ui.windowToolbar == toolbar) {
        return;
    }
    if (m_ui.windowToolbar) {
        m_window->removeToolBar(m_ui.windowToolbar);
        if (m_ui.windowToolbar == m_ui.cameraToolbar) {
            // removeToolBar() leaves the window as parent. Detaching the toolbar keeps its life
            // apart from the window's, and the missing parent tells the destructor to delete it.
            m_ui.windowToolbar->setParent(nullptr);
        } else {
            delete m_ui.windowToolbar;
        }
    }
    m_ui.windowToolbar = toolbar;
    m_window->addToolBar(Qt::TopToolBarArea, toolbar);
    // removeToolBar() hides the toolbar it takes out, so a camera toolbar that comes back would
    // stay invisible without this call.
    toolbar->show();
}

// Puts in a fresh empty toolbar, which installToolbar() deletes at the next swap, and clears the
// status left by the device shown before.
void DeviceImportWindowController::resetToolbar() {
    auto* empty = new QToolBar;
    empty->setMovable(false);
    installToolbar(empty);
    setSubtitle({});
}

// Leaves the device views as they are: a caller that switches away from a device has to close it
// first.
void DeviceImportWindowController::showMessage(const QString& message) {
    if (m_originalWindowTitle) {
        m_window->setWindowTitle(*m_originalWindowTitle);
    }
    m_ui.messageText->setText(message);
    m_ui.viewSwitcher->setContentView(m_ui.messageView);
}

void DeviceImportWindowController::setDeviceTitle(const ImageCaptureDevice& device) {
    // A device without a name is titled by its kind, so in English an unnamed camera gives: Import
    // From "Camera".
    const std::string name = !device.name.empty() ? device.name
                             : device.kind == DeviceKind::camera
                                 ? fnd::localizedString("Camera", "Name of a camera without a name")
                                 : fnd::localizedString("Scanner", "Name of a scanner without a name");
    const std::string format = fnd::localizedString("Import From \"%@\"", "Import from device with name window title.");
    m_window->setWindowTitle(QString::fromStdString(formatLocalized(format, {name})));
}

// Closes whichever view does not match the new device before opening anything, so going from a
// camera to a scanner releases the camera first. Going from one camera to another skips that step,
// since setCameraDevice() itself closes the camera shown before. With no device both views are
// closed and the message is shown.
void DeviceImportWindowController::deviceBrowserViewSelectionDidChange(
    const std::optional<ImageCaptureDevice>& device) {
    (void)window();
    // The device shown before closes with the change.
    if (!device || device->kind != DeviceKind::camera) {
        m_ui.cameraView->setCameraDevice(std::nullopt);
    }
    if (!device || device->kind != DeviceKind::scanner) {
        m_ui.scannerView->setScannerDevice(std::nullopt);
    }
    if (device && device->kind == DeviceKind::scanner) {
        m_ui.viewSwitcher->setContentView(m_ui.scannerView);
        m_ui.scannerView->setScannerDevice(*device);
        setDeviceTitle(*device);
        resetToolbar();
        dispatch::mainQueue()->async([this] { m_ui.scannerView->setDownloadsDirectory(m_downloadsDirectory); });
    } else if (device && device->kind == DeviceKind::camera) {
        // The switch comes before the camera is opened because statusDidChange passes a status on
        // only while the camera view is the content. In the other order, a status set during
        // opening would not reach the subtitle.
        m_ui.viewSwitcher->setContentView(m_ui.cameraView);
        m_ui.cameraView->setCameraDevice(*device);
        setDeviceTitle(*device);
        m_ui.takePictureButton->setEnabled(device->canTakePicture);
        m_ui.cameraView->requestEnableTethering();
        installToolbar(m_ui.cameraToolbar);
        // This branch does not go through resetToolbar(), so the subtitle is set here; otherwise
        // text from the previous device could stay until the next status change.
        setSubtitle(m_ui.cameraView->statusText());
        dispatch::mainQueue()->async([this] { m_ui.cameraView->setDownloadsDirectory(m_downloadsDirectory); });
    } else {
        showMessage(deviceText("No camera or scanner selected.",
                               "Message telling the user that no camera or scanner is selected."));
        resetToolbar();
    }
}

void DeviceImportWindowController::takePicture() {
    // m_window is tested first because the switcher pointer is null until the window has been
    // loaded, and this method can be called before that.
    if (m_window && m_ui.viewSwitcher->contentView() == m_ui.cameraView) {
        m_ui.cameraView->requestTakePicture();
    }
}

// Called from the window's close event. Stopping ends the timers, but a detection already running
// still delivers its result to the lists. The next show event starts polling again.
void DeviceImportWindowController::windowWillClose() {
    resetToolbar();
    m_ui.deviceBrowserView->browser().stop();
}

void DeviceImportWindowController::cameraDeviceViewDidDownloadFile(const std::optional<std::filesystem::path>& location,
                                                                   int quarterTurns) {
    if (location) {
        importFile(*location, quarterTurns);
    }
}

void DeviceImportWindowController::scannerDeviceViewDidScanToURL(const std::optional<std::filesystem::path>& url) {
    if (url) {
        importFile(*url);
    }
}

// Reads the file into an untitled document, deletes the file, applies the turns, marks the
// document edited and shows it. Everything that can reject the file happens inside the try block,
// so a file that cannot be read leads to an error and no document window.
void DeviceImportWindowController::importFile(const std::filesystem::path& url, int quarterTurns) {
    auto& documents = ImageAppDocumentController::shared();
    std::shared_ptr<ImageDocument> document;
    try {
        const std::string type = qik::documentTypeOfFile(url);
        if (type.empty()) {
            // An unknown type is thrown rather than handled here, so that it takes the same path
            // as a failed read: the file is deleted and the error presented.
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadUnknown, url.string(),
                                  std::string(fnd::CocoaError::unsupportedFormatText));
        }
        document = documents.makeUntitledDocument(type);
        if (!document) {
            throw makeDocumentError(ErrorConstants::internalInconsistency);
        }
        document->readFromFile(url, type);
    } catch (...) {
        std::error_code ec;
        // The error_code form does not throw, so a file that cannot be deleted does not replace
        // the error being handled, which is the one presented below.
        std::filesystem::remove(url, ec);
        if (presentError) {
            presentError(std::current_exception());
        }
        return;
    }
    std::error_code ec;
    std::filesystem::remove(url, ec);
    // The file is gone: the document is an import, never bound to it, whatever its type.
    document->setFileURL(std::nullopt);
    // The remainder drops full circles and keeps the sign: 5 turns give 1 and 90 degrees, -3 stays
    // -3 and gives -270 degrees, while 0, 4 and -4 skip the loop.
    if (quarterTurns % 4 != 0) {
        for (const auto& page : document->pageContainer()->pages()) {
            // Switches off undo registration for this page until the end of the loop pass, so the
            // turn made in the camera view is part of the imported picture and not a step the user
            // can undo.
            fnd::UndoRegistrationOff off(page->undoManager());
            qik::rotateOrthogonally(*page, 90.0 * (quarterTurns % 4));
        }
    }
    // The source file has been deleted, so the picture now exists only in this document and has to
    // count as unsaved. A document that is already edited needs no further change.
    if (!document->isDocumentEdited()) {
        document->updateChangeCount(ChangeType::done);
    }
    // Without a file URL the document has no name of its own to show, so it gets the file's: a
    // path ending in ImageCapture/IMG_0001.JPG gives IMG_0001.JPG.
    document->setDisplayName(url.filename().string());
    documents.addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
}

} // namespace corvalo
