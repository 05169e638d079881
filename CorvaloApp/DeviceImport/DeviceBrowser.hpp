// DeviceBrowser: the cameras and scanners connected now, kept current by polling while it
// runs (so plugging and unplugging show within an interval). Detection blocks, so cameras
// are detected on a serial queue of their own and scanners on the SANE queue; the lists
// change, and devicesDidChange is called, on the main thread only. At most one detection
// of each kind is in flight. Main thread.
#pragma once

#include "CorvaloApp/DeviceImport/ImageCaptureDevice.hpp"
#include "Platform/dispatch/Dispatch.hpp"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace corvalo {

class DeviceBrowser {
public:
    using Detector = std::function<std::vector<ImageCaptureDevice>()>;

    DeviceBrowser();
    ~DeviceBrowser();
    DeviceBrowser(const DeviceBrowser&) = delete;
    DeviceBrowser& operator=(const DeviceBrowser&) = delete;

    // What finds the devices, run off the main thread; libgphoto2's and SANE's by default.
    // Replace them before start().
    Detector cameraDetector;
    Detector scannerDetector;
    std::chrono::milliseconds cameraInterval{std::chrono::seconds(2)};
    std::chrono::milliseconds scannerInterval{std::chrono::seconds(5)};

    // Detects at once, then every interval, until stop().
    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_cameraTimer.isActive(); }

    [[nodiscard]] const std::vector<ImageCaptureDevice>& cameras() const { return m_cameras; }
    [[nodiscard]] const std::vector<ImageCaptureDevice>& scanners() const { return m_scanners; }
    std::function<void()> devicesDidChange;

private:
    struct Poll {
        dispatch::QueuePtr queue;
        bool inFlight = false;
    };
    void detect(DeviceKind kind);
    void take(DeviceKind kind, std::vector<ImageCaptureDevice> devices);

    std::vector<ImageCaptureDevice> m_cameras;
    std::vector<ImageCaptureDevice> m_scanners;
    Poll m_cameraPoll;
    Poll m_scannerPoll;
    QTimer m_cameraTimer;
    QTimer m_scannerTimer;
    // Results of detections started before the browser went away find it gone.
    std::shared_ptr<DeviceBrowser*> m_alive;
};

} // namespace corvalo
