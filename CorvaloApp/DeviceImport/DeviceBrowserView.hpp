// DeviceBrowserView: the list of cameras and scanners under two headings, fed by a
// DeviceBrowser. The selection stays on a device while the list refreshes; a device that
// goes away takes the selection with it. Main thread.
#pragma once

#include "CorvaloApp/DeviceImport/DeviceBrowser.hpp"
#include "CorvaloApp/DeviceImport/ImageCaptureDevice.hpp"

#include <QWidget>

#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace corvalo {

class DeviceBrowserView final : public QWidget {
public:
    explicit DeviceBrowserView(QWidget* parent = nullptr);

    [[nodiscard]] DeviceBrowser& browser() { return m_browser; }
    [[nodiscard]] std::optional<ImageCaptureDevice> selectedDevice() const;
    // Selects the listed device that is the same device; answers whether one was found.
    bool selectDevice(const ImageCaptureDevice& device);
    void clearSelection();
    [[nodiscard]] QTreeWidget& tree() const { return *m_tree; }

    // The delegate's call, with the device now selected (none when nothing is).
    std::function<void(const std::optional<ImageCaptureDevice>&)> selectionDidChange;

private:
    void reload();
    void reportSelection();

    DeviceBrowser m_browser;
    QTreeWidget* m_tree;
    QTreeWidgetItem* m_camerasItem;
    QTreeWidgetItem* m_scannersItem;
    std::optional<ImageCaptureDevice> m_reported;
    bool m_reloading = false;
};

} // namespace corvalo
