// One open camera through libgphoto2: its abilities, its files (listed from the root folder
// down), previews, downloads, deletion, capture and the camera's events. Every call blocks
// and throws DeviceError with libgphoto2's sentence; a connection is used from one thread
// at a time (the camera's own serial queue), never from the main thread.
#pragma once

#include "CorvaloApp/DeviceImport/ImageCaptureDevice.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _Camera;
struct _GPContext;

namespace corvalo {

// A file on a camera: its folder on the camera and its name there.
struct CameraFileItem {
    std::string folder;
    std::string name;

    friend bool operator==(const CameraFileItem&, const CameraFileItem&) = default;
};

class CameraConnection {
public:
    // Listing stops at this many files and this folder depth: a camera is not trusted to end.
    static constexpr std::size_t maximumFileCount = 100000;
    static constexpr int maximumFolderDepth = 16;

    // Opens the camera of the description. Throws DeviceError (a port another program holds
    // gives libgphoto2's claim error at once).
    [[nodiscard]] static std::unique_ptr<CameraConnection> open(const ImageCaptureDevice& device);
    ~CameraConnection();
    CameraConnection(const CameraConnection&) = delete;
    CameraConnection& operator=(const CameraConnection&) = delete;

    // The driver can take a picture (GP_OPERATION_CAPTURE_IMAGE).
    [[nodiscard]] bool canTakePicture() const { return m_canTakePicture; }

    [[nodiscard]] std::vector<CameraFileItem> listFiles();
    // The camera's own preview of the file; nothing when the driver has none.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> preview(const CameraFileItem& file);
    // The whole file in memory; nothing when the camera says it is larger than the limit.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> contents(const CameraFileItem& file,
                                                                    std::uint64_t maximumBytes);
    // Writes the file into `folder` under the camera's name made safe (a name already taken
    // gets " 2", " 3"… before its extension) and answers the file written. A partial file
    // is removed on failure.
    [[nodiscard]] std::filesystem::path download(const CameraFileItem& file, const std::filesystem::path& folder);
    void remove(const CameraFileItem& file);
    // Captures one image and answers where the camera put it.
    [[nodiscard]] CameraFileItem takePicture();
    // Waits up to the timeout for the camera's events and answers the files it added; nothing
    // when the driver reports no events at all.
    [[nodiscard]] std::optional<std::vector<CameraFileItem>> waitForAddedFiles(std::chrono::milliseconds timeout);

private:
    CameraConnection() = default;
    void listFolder(const std::string& folder, int depth, std::vector<CameraFileItem>& files);

    _Camera* m_camera = nullptr;
    _GPContext* m_context = nullptr;
    bool m_canTakePicture = false;
};

// The cameras libgphoto2 finds now (USB and mounted storage); none when detection fails.
[[nodiscard]] std::vector<ImageCaptureDevice> detectCameras();
// The camera of a driver model on a port, named after the model, with the driver's
// abilities (no device is opened).
[[nodiscard]] ImageCaptureDevice describeCamera(const std::string& model, const std::string& port);

// A file name from a device made safe to create in a folder: its last component, without
// control characters; "Image" for a name that is empty or only dots.
[[nodiscard]] std::string safeDeviceFileName(std::string_view name);
// "name.ext" in the folder, else "name 2.ext", "name 3.ext"… : the first that no file has.
[[nodiscard]] std::filesystem::path freeFileName(const std::filesystem::path& folder, std::string_view name);

} // namespace corvalo
