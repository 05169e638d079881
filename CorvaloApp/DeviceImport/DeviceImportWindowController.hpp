// DeviceImportWindowController: the window that imports pictures from cameras and scanners.
// Its sidebar lists the devices libgphoto2 and SANE find (kept current while the window is
// shown); its content shows the selected camera's files, the selected scanner's controls,
// or a message when nothing is selected. The camera's controls sit in the window's toolbar
// while a camera is shown, its status in the status bar. Every downloaded or scanned file
// becomes a new untitled, edited document in a window of its own, and the file is deleted
// once read (also when it cannot be read; the error is presented then).
//
// Downloads and scans go into "ImageCapture" inside the application's private temporary
// folder. One shared window ("com.quorvin-it.Corvalo.DeviceImportWindow"). Main thread.
#pragma once

#include "CorvaloApp/DeviceImport/ImageCaptureDevice.hpp"
#include "CorvaloApp/SharedWindows/SharedWindowController.hpp"

#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QMainWindow;
class QSlider;
class QSplitter;
class QToolBar;

namespace qtk::ui {
class ViewSwitcher;
}

namespace corvalo {

class CameraDeviceView;
class DeviceBrowserView;
class ScannerDeviceView;
class SegmentedControl;

class DeviceImportWindowController final : public SharedWindowController {
    struct Ui {
        QSplitter* splitView = nullptr;
        DeviceBrowserView* deviceBrowserView = nullptr;
        qtk::ui::ViewSwitcher* viewSwitcher = nullptr;
        CameraDeviceView* cameraView = nullptr;
        ScannerDeviceView* scannerView = nullptr;
        QWidget* messageView = nullptr;
        QLabel* messageText = nullptr;
        QToolBar* cameraToolbar = nullptr;
        SegmentedControl* displayModeButton = nullptr;
        SegmentedControl* deleteButton = nullptr;
        SegmentedControl* rotateButton = nullptr;
        SegmentedControl* takePictureButton = nullptr;
        QSlider* iconSizeSlider = nullptr;
        // The toolbar the window shows now.
        QToolBar* windowToolbar = nullptr;
    };

public:
    static constexpr std::string_view identifier = "com.quorvin-it.Corvalo.DeviceImportWindow";
    static constexpr std::string_view downloadsFolderName = "ImageCapture";

    DeviceImportWindowController();
    ~DeviceImportWindowController() override;
    [[nodiscard]] static DeviceImportWindowController& shared();

    [[nodiscard]] QMainWindow& mainWindow();
    [[nodiscard]] const Ui& ui() {
        (void)window();
        return m_ui;
    }
    [[nodiscard]] const std::optional<QString>& originalWindowTitle() const { return m_originalWindowTitle; }
    [[nodiscard]] const std::optional<std::filesystem::path>& downloadsDirectory() const {
        return m_downloadsDirectory;
    }
    // The text under the toolbar (the status bar's).
    [[nodiscard]] QString subtitle() const;

    // The delegate calls of the device list and the device views.
    void deviceBrowserViewSelectionDidChange(const std::optional<ImageCaptureDevice>& device);
    void cameraDeviceViewSelectionDidChange() {}
    void cameraDeviceViewDidDownloadFile(const std::optional<std::filesystem::path>& location, int quarterTurns = 0);
    void scannerDeviceViewDidScanToURL(const std::optional<std::filesystem::path>& url);

    // Asks the shown camera to take a picture; nothing while a scanner or the message shows.
    void takePicture();
    void windowWillClose();

    // A downloaded or scanned file becomes a document (turned by the quarter turns the user
    // gave it in the camera view); the file is deleted whatever happens.
    void importFile(const std::filesystem::path& url, int quarterTurns = 0);

    // How errors are shown; tests replace it.
    std::function<void(std::exception_ptr)> presentError;

protected:
    [[nodiscard]] std::unique_ptr<QWidget> loadWindow() override;
    void windowDidLoad() override;

private:
    void showMessage(const QString& text);
    void resetToolbar();
    void installToolbar(QToolBar* toolbar);
    void setSubtitle(const QString& text);
    void setDeviceTitle(const ImageCaptureDevice& device);
    void windowDidShow();

    Ui m_ui;
    QMainWindow* m_window = nullptr;
    QLabel* m_subtitle = nullptr;
    std::optional<QString> m_originalWindowTitle;
    std::optional<std::filesystem::path> m_downloadsDirectory;
};

// The folder downloads and scans go into: "ImageCapture" in the application's private
// temporary folder, made owner-only; none when it cannot be made safely.
[[nodiscard]] std::optional<std::filesystem::path> imageCaptureFolder();

} // namespace corvalo
