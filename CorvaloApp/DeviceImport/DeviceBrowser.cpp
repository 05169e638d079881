/*
 * Runs each device kind's detector on that kind's queue and keeps the latest result for the main
 * thread. Control goes from start() or a timer to detect(), on to the queue, back through the main
 * queue, and ends in take(). The inFlight flag, set in detect() and cleared in take(), makes a
 * tick that falls within a slow detection pass without effect instead of queueing a second one.
 */
#include "CorvaloApp/DeviceImport/DeviceBrowser.hpp"

#include "CorvaloApp/DeviceImport/CameraConnection.hpp"
#include "CorvaloApp/DeviceImport/ScannerConnection.hpp"

namespace corvalo {

DeviceBrowser::DeviceBrowser()
    : cameraDetector(&detectCameras), scannerDetector(&detectScanners),
      m_cameraPoll{dispatch::makeSerialQueue("Camera detection")}, m_scannerPoll{saneQueue()},
      m_alive(std::make_shared<DeviceBrowser*>(this)) {
    QObject::connect(&m_cameraTimer, &QTimer::timeout, [this] { detect(DeviceKind::camera); });
    QObject::connect(&m_scannerTimer, &QTimer::timeout, [this] { detect(DeviceKind::scanner); });
}

DeviceBrowser::~DeviceBrowser() { *m_alive = nullptr; }

void DeviceBrowser::start() {
    // QTimer::start() on an active timer restarts its interval, so a repeated call must end here.
    if (isRunning()) {
        return;
    }
    m_cameraTimer.start(cameraInterval);
    m_scannerTimer.start(scannerInterval);
    detect(DeviceKind::camera);
    detect(DeviceKind::scanner);
}

void DeviceBrowser::stop() {
    m_cameraTimer.stop();
    m_scannerTimer.stop();
}

void DeviceBrowser::detect(DeviceKind kind) {
    Poll& poll = kind == DeviceKind::camera ? m_cameraPoll : m_scannerPoll;
    const Detector& detector = kind == DeviceKind::camera ? cameraDetector : scannerDetector;
    if (poll.inFlight || !detector) {
        return;
    }
    poll.inFlight = true;
    std::weak_ptr<DeviceBrowser*> alive = m_alive;
    // The block holds a copy of the detector and a weak pointer, so the background thread touches
    // no member of the browser.
    poll.queue->async([detector, kind, alive] {
        auto devices = detector();
        dispatch::mainQueue()->async([devices = std::move(devices), kind, alive]() mutable {
            if (const auto self = alive.lock(); self && *self) {
                (*self)->take(kind, std::move(devices));
            }
        });
    });
}

void DeviceBrowser::take(DeviceKind kind, std::vector<ImageCaptureDevice> devices) {
    Poll& poll = kind == DeviceKind::camera ? m_cameraPoll : m_scannerPoll;
    // Cleared before the comparison, since an unchanged result must also let the next poll run.
    poll.inFlight = false;
    auto& list = kind == DeviceKind::camera ? m_cameras : m_scanners;
    if (list == devices) {
        return;
    }
    list = std::move(devices);
    if (devicesDidChange) {
        devicesDidChange();
    }
}

} // namespace corvalo
