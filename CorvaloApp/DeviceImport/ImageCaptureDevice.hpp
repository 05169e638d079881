// What the device list knows of a camera or scanner: its kind, the name it shows and what
// opens it again (a camera's driver model and port, a scanner's SANE device name). Two
// descriptions are the same device when kind and address agree; the name may change.
// Value type.
#pragma once

#include <stdexcept>
#include <string>

namespace corvalo {

enum class DeviceKind { camera, scanner };

struct ImageCaptureDevice {
    DeviceKind kind = DeviceKind::camera;
    // Shown in the list and the window title; empty when the device has no name.
    std::string name;
    // Cameras: the driver's model ("Directory Browse") and the port ("usb:001,004",
    // "disk:/media/card"). Scanners: the SANE device name in `port`, `model` unused.
    std::string model;
    std::string port;
    // Cameras: the driver can take a picture.
    bool canTakePicture = false;

    [[nodiscard]] bool isSameDevice(const ImageCaptureDevice& other) const {
        return kind == other.kind && model == other.model && port == other.port;
    }
    friend bool operator==(const ImageCaptureDevice&, const ImageCaptureDevice&) = default;
};

// A failure of a device call, with the driver's own sentence.
class DeviceError : public std::runtime_error {
public:
    DeviceError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    [[nodiscard]] int code() const { return m_code; }

private:
    int m_code;
};

} // namespace corvalo
