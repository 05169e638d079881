// ScannerDeviceView: the scan controls of one scanner: mode, resolution and scan area, and
// Scan, which writes the scan as "Scan.png" (" 2", " 3"… while the name is taken) with its
// resolution into the downloads folder and hands the file to didScanToURL, whose receiver
// owns it from then on. Every SANE call runs on the SANE queue; results come back on the
// main thread and are dropped once another scanner (or none) is shown. Main thread.
#pragma once

#include "CorvaloApp/DeviceImport/ImageCaptureDevice.hpp"
#include "CorvaloApp/DeviceImport/ScannerConnection.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace corvalo {

class ScannerDeviceView final : public QWidget {
    struct Ui {
        QComboBox* mode = nullptr;
        QComboBox* resolutionList = nullptr; // shown for scanners with listed resolutions
        QSpinBox* resolutionRange = nullptr; // shown for scanners with a range
        QDoubleSpinBox* left = nullptr;
        QDoubleSpinBox* top = nullptr;
        QDoubleSpinBox* right = nullptr;
        QDoubleSpinBox* bottom = nullptr;
        QLabel* areaUnit = nullptr;
        QPushButton* scanButton = nullptr;
        QLabel* status = nullptr;
    };

public:
    explicit ScannerDeviceView(QWidget* parent = nullptr);
    ~ScannerDeviceView() override;

    [[nodiscard]] const std::optional<ImageCaptureDevice>& scannerDevice() const { return m_device; }
    // Closes the scanner shown before and opens this one.
    void setScannerDevice(std::optional<ImageCaptureDevice> device);
    [[nodiscard]] const std::optional<std::filesystem::path>& downloadsDirectory() const { return m_downloads; }
    void setDownloadsDirectory(std::optional<std::filesystem::path> folder) { m_downloads = std::move(folder); }

    // The scanner's options as last reported; nothing before it opened.
    [[nodiscard]] const std::optional<ScannerOptions>& options() const { return m_options; }
    [[nodiscard]] bool isScanning() const { return m_scanning; }
    [[nodiscard]] QString statusText() const;

    void setMode(const std::string& mode);
    void setResolution(double dotsPerInch);
    void setArea(double left, double top, double right, double bottom);
    void scan();

    // The delegate's call.
    std::function<void(const std::filesystem::path& file)> didScanToURL;

    [[nodiscard]] const Ui& ui() const { return m_ui; }

private:
    struct Session;
    void
    submit(std::function<void(ScannerConnection&, const std::function<void(std::function<void(ScannerDeviceView&)>)>&)>
               work);
    void showOptions(const ScannerOptions& options);
    void setStatus(const QString& status);
    void areaEdited();

    Ui m_ui;
    std::optional<ImageCaptureDevice> m_device;
    std::optional<std::filesystem::path> m_downloads;
    std::optional<ScannerOptions> m_options;
    std::shared_ptr<Session> m_session;
    bool m_scanning = false;
    bool m_updating = false;
};

} // namespace corvalo
