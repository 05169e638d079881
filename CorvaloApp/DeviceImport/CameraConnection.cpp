#include "CorvaloApp/DeviceImport/CameraConnection.hpp"

#include <gphoto2/gphoto2.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace corvalo {

namespace {

// Loading the driver and port lists, and initialising and closing a camera, open and close
// shared libraries through libltdl, which is not safe to enter from two threads at once;
// each camera has its own queue.
std::mutex& driverListMutex() {
    static std::mutex mutex;
    return mutex;
}

// The drivers' abilities, loaded once (it opens every driver) and read under the mutex;
// null when they cannot be loaded. Kept for the life of the process.
CameraAbilitiesList* drivers(GPContext* context) {
    static CameraAbilitiesList* const list = [context] {
        CameraAbilitiesList* loaded = nullptr;
        if (gp_abilities_list_new(&loaded) < GP_OK) {
            return static_cast<CameraAbilitiesList*>(nullptr);
        }
        if (gp_abilities_list_load(loaded, context) < GP_OK) {
            gp_abilities_list_free(loaded);
            return static_cast<CameraAbilitiesList*>(nullptr);
        }
        return loaded;
    }();
    return list;
}

void check(int result) {
    if (result < GP_OK) {
        throw DeviceError(result, gp_result_as_string(result));
    }
}

struct ListHolder {
    CameraList* list = nullptr;
    ListHolder() { check(gp_list_new(&list)); }
    ~ListHolder() { gp_list_free(list); }
    ListHolder(const ListHolder&) = delete;
    ListHolder& operator=(const ListHolder&) = delete;
};

struct FileHolder {
    CameraFile* file = nullptr;
    ~FileHolder() {
        if (file) {
            gp_file_unref(file);
        }
    }
};

std::string joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

} // namespace

std::string safeDeviceFileName(std::string_view name) {
    if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    std::string safe;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            safe += c;
        }
    }
    if (std::ranges::all_of(safe, [](char c) { return c == '.'; })) {
        return "Image";
    }
    return safe;
}

std::filesystem::path freeFileName(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path file(name);
    std::error_code ec;
    std::filesystem::path candidate = folder / file;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++n) {
        candidate = folder / (file.stem().string() + " " + std::to_string(n) + file.extension().string());
    }
    return candidate;
}

std::unique_ptr<CameraConnection> CameraConnection::open(const ImageCaptureDevice& device) {
    std::unique_ptr<CameraConnection> connection(new CameraConnection);
    connection->m_context = gp_context_new();
    check(gp_camera_new(&connection->m_camera));
    {
        const std::lock_guard lock(driverListMutex());
        CameraAbilitiesList* list = drivers(connection->m_context);
        if (!list) {
            check(GP_ERROR_LIBRARY);
        }
        const int model = gp_abilities_list_lookup_model(list, device.model.c_str());
        CameraAbilities abilities{};
        check(model < GP_OK ? model : gp_abilities_list_get_abilities(list, model, &abilities));
        check(gp_camera_set_abilities(connection->m_camera, abilities));
        connection->m_canTakePicture = (abilities.operations & GP_OPERATION_CAPTURE_IMAGE) != 0;

        GPPortInfoList* ports = nullptr;
        check(gp_port_info_list_new(&ports));
        int result = gp_port_info_list_load(ports);
        const int port = result < GP_OK ? result : gp_port_info_list_lookup_path(ports, device.port.c_str());
        GPPortInfo info{};
        result = port < GP_OK ? port : gp_port_info_list_get_info(ports, port, &info);
        if (result >= GP_OK) {
            result = gp_camera_set_port_info(connection->m_camera, info);
        }
        gp_port_info_list_free(ports);
        check(result);
    }
    {
        // Initialising opens the camera's driver and port library through libltdl too.
        const std::lock_guard lock(driverListMutex());
        check(gp_camera_init(connection->m_camera, connection->m_context));
    }
    return connection;
}

CameraConnection::~CameraConnection() {
    if (m_camera) {
        // Closing the camera closes its libraries through libltdl.
        const std::lock_guard lock(driverListMutex());
        gp_camera_exit(m_camera, m_context);
        gp_camera_unref(m_camera);
    }
    if (m_context) {
        gp_context_unref(m_context);
    }
}

void CameraConnection::listFolder(const std::string& folder, int depth, std::vector<CameraFileItem>& files) {
    {
        ListHolder names;
        check(gp_camera_folder_list_files(m_camera, folder.c_str(), names.list, m_context));
        const int count = gp_list_count(names.list);
        for (int i = 0; i < count && files.size() < maximumFileCount; ++i) {
            const char* name = nullptr;
            if (gp_list_get_name(names.list, i, &name) >= GP_OK && name && *name) {
                files.push_back({folder, name});
            }
        }
    }
    if (depth >= maximumFolderDepth) {
        return;
    }
    std::vector<std::string> subfolders;
    {
        ListHolder names;
        check(gp_camera_folder_list_folders(m_camera, folder.c_str(), names.list, m_context));
        const int count = gp_list_count(names.list);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (gp_list_get_name(names.list, i, &name) >= GP_OK && name && *name &&
                std::string_view(name).find('/') == std::string_view::npos && std::string_view(name) != "." &&
                std::string_view(name) != "..") {
                subfolders.push_back(joined(folder, name));
            }
        }
    }
    for (const auto& subfolder : subfolders) {
        if (files.size() >= maximumFileCount) {
            return;
        }
        listFolder(subfolder, depth + 1, files);
    }
}

std::vector<CameraFileItem> CameraConnection::listFiles() {
    std::vector<CameraFileItem> files;
    listFolder("/", 0, files);
    return files;
}

std::optional<std::vector<std::uint8_t>> CameraConnection::preview(const CameraFileItem& file) {
    FileHolder holder;
    check(gp_file_new(&holder.file));
    const int result = gp_camera_file_get(m_camera, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_PREVIEW,
                                          holder.file, m_context);
    if (result < GP_OK) {
        return std::nullopt;
    }
    const char* data = nullptr;
    unsigned long size = 0;
    if (gp_file_get_data_and_size(holder.file, &data, &size) < GP_OK || !data || size == 0) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(data, data + size);
}

std::optional<std::vector<std::uint8_t>> CameraConnection::contents(const CameraFileItem& file,
                                                                    std::uint64_t maximumBytes) {
    CameraFileInfo info{};
    if (gp_camera_file_get_info(m_camera, file.folder.c_str(), file.name.c_str(), &info, m_context) >= GP_OK &&
        (info.file.fields & GP_FILE_INFO_SIZE) != 0 && info.file.size > maximumBytes) {
        return std::nullopt;
    }
    FileHolder holder;
    check(gp_file_new(&holder.file));
    check(gp_camera_file_get(m_camera, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_NORMAL, holder.file,
                             m_context));
    const char* data = nullptr;
    unsigned long size = 0;
    check(gp_file_get_data_and_size(holder.file, &data, &size));
    if (!data || size > maximumBytes) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(data, data + size);
}

std::filesystem::path CameraConnection::download(const CameraFileItem& file, const std::filesystem::path& folder) {
    // The name is the camera's: only its last component is used, and no file is replaced.
    std::filesystem::path destination;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        destination = freeFileName(folder, safeDeviceFileName(file.name));
        fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) {
            throw DeviceError(GP_ERROR_FILE_EXISTS, destination.string() + ": " + std::strerror(errno));
        }
    }
    if (fd < 0) {
        throw DeviceError(GP_ERROR_FILE_EXISTS, gp_result_as_string(GP_ERROR_FILE_EXISTS));
    }
    FileHolder holder;
    // The camera file owns the descriptor from here on and closes it.
    int result = gp_file_new_from_fd(&holder.file, fd);
    if (result < GP_OK) {
        ::close(fd);
    } else {
        result = gp_camera_file_get(m_camera, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_NORMAL, holder.file,
                                    m_context);
    }
    if (holder.file) {
        gp_file_unref(holder.file);
        holder.file = nullptr;
    }
    if (result < GP_OK) {
        std::error_code ec;
        std::filesystem::remove(destination, ec);
        check(result);
    }
    return destination;
}

void CameraConnection::remove(const CameraFileItem& file) {
    check(gp_camera_file_delete(m_camera, file.folder.c_str(), file.name.c_str(), m_context));
}

CameraFileItem CameraConnection::takePicture() {
    CameraFilePath path{};
    check(gp_camera_capture(m_camera, GP_CAPTURE_IMAGE, &path, m_context));
    return {path.folder, path.name};
}

std::optional<std::vector<CameraFileItem>> CameraConnection::waitForAddedFiles(std::chrono::milliseconds timeout) {
    std::vector<CameraFileItem> added;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        const int result = gp_camera_wait_for_event(m_camera, static_cast<int>(std::max<std::int64_t>(left.count(), 0)),
                                                    &type, &data, m_context);
        if (result == GP_ERROR_NOT_SUPPORTED) {
            return std::nullopt;
        }
        if (result < GP_OK) {
            std::free(data);
            check(result);
        }
        if (type == GP_EVENT_FILE_ADDED && data) {
            const auto* path = static_cast<const CameraFilePath*>(data);
            added.push_back({path->folder, path->name});
        }
        std::free(data);
        if (type == GP_EVENT_TIMEOUT || std::chrono::steady_clock::now() >= deadline) {
            return added;
        }
    }
}

namespace {

// The abilities of the drivers of the models; cameras of an unknown model cannot capture.
void fillAbilities(std::vector<ImageCaptureDevice>& cameras, GPContext* context) {
    const std::lock_guard lock(driverListMutex());
    CameraAbilitiesList* list = drivers(context);
    if (!list) {
        return;
    }
    for (auto& camera : cameras) {
        const int index = gp_abilities_list_lookup_model(list, camera.model.c_str());
        CameraAbilities abilities{};
        if (index >= GP_OK && gp_abilities_list_get_abilities(list, index, &abilities) >= GP_OK) {
            camera.canTakePicture = (abilities.operations & GP_OPERATION_CAPTURE_IMAGE) != 0;
        }
    }
}

} // namespace

ImageCaptureDevice describeCamera(const std::string& model, const std::string& port) {
    std::vector<ImageCaptureDevice> cameras{{DeviceKind::camera, model, model, port}};
    GPContext* context = gp_context_new();
    fillAbilities(cameras, context);
    gp_context_unref(context);
    return cameras.front();
}

std::vector<ImageCaptureDevice> detectCameras() {
    // Matching every driver against every port is slow, so it runs only when the ports
    // change; listing the ports each time is what shows plugging and unplugging.
    static std::vector<std::string> lastPorts;
    static std::vector<ImageCaptureDevice> lastCameras;
    static bool detected = false;

    std::vector<ImageCaptureDevice> cameras;
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    GPPortInfoList* ports = nullptr;
    bool fresh = false;
    if (gp_list_new(&list) >= GP_OK && gp_port_info_list_new(&ports) >= GP_OK) {
        const std::lock_guard lock(driverListMutex());
        CameraAbilitiesList* known = drivers(context);
        if (known && gp_port_info_list_load(ports) >= GP_OK) {
            std::vector<std::string> paths;
            const int portCount = gp_port_info_list_count(ports);
            for (int i = 0; i < portCount; ++i) {
                GPPortInfo info{};
                char* path = nullptr;
                if (gp_port_info_list_get_info(ports, i, &info) >= GP_OK &&
                    gp_port_info_get_path(info, &path) >= GP_OK && path) {
                    paths.emplace_back(path);
                }
            }
            if (detected && paths == lastPorts) {
                cameras = lastCameras;
            } else if (gp_abilities_list_detect(known, ports, list, context) >= GP_OK) {
                const int count = gp_list_count(list);
                for (int i = 0; i < count; ++i) {
                    const char* model = nullptr;
                    const char* port = nullptr;
                    if (gp_list_get_name(list, i, &model) >= GP_OK && gp_list_get_value(list, i, &port) >= GP_OK &&
                        model && port) {
                        cameras.push_back({DeviceKind::camera, model, model, port});
                    }
                }
                lastPorts = std::move(paths);
                detected = true;
                fresh = true;
            }
        }
    }
    if (ports) {
        gp_port_info_list_free(ports);
    }
    if (list) {
        gp_list_free(list);
    }
    if (fresh) {
        fillAbilities(cameras, context);
        const std::lock_guard lock(driverListMutex());
        lastCameras = cameras;
    }
    gp_context_unref(context);
    return cameras;
}

} // namespace corvalo
