// CameraDeviceView: the contents of one camera: its files as thumbnails (the camera's own
// previews, else a small decode of the file) or as a list, with download of the selected or
// all files into the downloads folder, delete, rotate, icon size, taking a picture and
// tethering (files the camera adds while it is shown download like the others).
//
// Every camera call runs on the camera's own serial queue; results come back on the main
// thread and are dropped once another camera (or none) is shown. A camera that cannot be
// opened (another program holds it) shows libgphoto2's sentence as the status. A file whose
// download finished is handed to didDownloadFile with the quarter turns the user gave it;
// the receiver owns the file from then on. Main thread.
#pragma once

#include "CorvaloApp/DeviceImport/CameraConnection.hpp"
#include "CorvaloApp/DeviceImport/ImageCaptureDevice.hpp"
#include "Platform/dispatch/Dispatch.hpp"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QSlider;

namespace corvalo {

class SegmentedControl;

class CameraDeviceView final : public QWidget {
    struct Ui {
        QListWidget* files = nullptr;
        QPushButton* downloadButton = nullptr;
        QPushButton* downloadAllButton = nullptr;
    };

public:
    enum class DisplayMode { icon = 0, list = 1 };
    static constexpr int minimumIconSize = 32;
    static constexpr int maximumIconSize = 256;
    // Files larger than this get no decoded thumbnail when the camera has no preview.
    static constexpr std::uint64_t maximumThumbnailSourceBytes = 64ull << 20;

    explicit CameraDeviceView(QWidget* parent = nullptr);
    ~CameraDeviceView() override;

    [[nodiscard]] const std::optional<ImageCaptureDevice>& cameraDevice() const { return m_device; }
    // Closes the camera shown before and opens this one.
    void setCameraDevice(std::optional<ImageCaptureDevice> device);
    [[nodiscard]] const std::optional<std::filesystem::path>& downloadsDirectory() const { return m_downloads; }
    void setDownloadsDirectory(std::optional<std::filesystem::path> folder) { m_downloads = std::move(folder); }

    // Controls that live elsewhere (the window's toolbar) and drive this view.
    void setCustomModeControl(SegmentedControl* control);
    void setCustomDeleteControl(SegmentedControl* control);
    void setCustomRotateControl(SegmentedControl* control);
    void setCustomIconSizeSlider(QSlider* slider);

    [[nodiscard]] DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    [[nodiscard]] int iconSize() const { return m_iconSize; }
    void setIconSize(int size);

    // What the view is doing or what went wrong; told through statusDidChange.
    [[nodiscard]] const QString& statusText() const { return m_status; }
    std::function<void(const QString&)> statusDidChange;

    // The camera's files as last listed, in the order shown.
    [[nodiscard]] const std::vector<CameraFileItem>& files() const { return m_files; }
    [[nodiscard]] bool isListed() const { return m_listed; }
    // Quarter turns clockwise given to the file at the row.
    [[nodiscard]] int quarterTurns(int row) const;
    [[nodiscard]] bool hasThumbnail(int row) const;
    void selectFiles(const std::vector<int>& rows);

    void downloadSelectedFiles();
    void downloadAllFiles();
    void deleteSelectedFiles();
    // Turns the selected files by quarter turns (negative: anticlockwise).
    void rotateSelectedFiles(int quarterTurns);
    // Nothing happens for a camera that cannot take pictures.
    void requestTakePicture();
    // Waits for the camera's events while it is shown; files it adds download.
    void requestEnableTethering();
    [[nodiscard]] bool isTethering() const;

    // The delegate's calls.
    std::function<void(const std::filesystem::path& file, int quarterTurns)> didDownloadFile;
    std::function<void()> selectionDidChange;

    [[nodiscard]] const Ui& ui() const { return m_ui; }

private:
    struct Session;
    struct Reply;

    void submit(std::function<void(CameraConnection&, const Reply&)> work);
    void setStatus(QString status);
    void showFiles(std::vector<CameraFileItem> files);
    void showItemCount();
    void requestThumbnails();
    void updateIcon(int row);
    void download(std::vector<std::pair<CameraFileItem, int>> files);
    static void tether(const std::shared_ptr<Session>& session, const Reply& reply,
                       std::optional<std::filesystem::path> folder);

    Ui m_ui;
    std::optional<ImageCaptureDevice> m_device;
    std::optional<std::filesystem::path> m_downloads;
    std::shared_ptr<Session> m_session;
    std::vector<CameraFileItem> m_files;
    std::map<std::string, QImage> m_thumbnails; // by folder and name
    std::map<std::string, int> m_turns;         // by folder and name
    bool m_listed = false;
    DisplayMode m_displayMode = DisplayMode::icon;
    int m_iconSize = 96;
    QString m_status;
    QPointer<SegmentedControl> m_modeControl;
    QPointer<QSlider> m_iconSizeSlider;
};

} // namespace corvalo
