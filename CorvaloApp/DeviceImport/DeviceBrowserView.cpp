/*
 * Shows the browser's two lists as rows under a camera and a scanner heading and reports when
 * another device becomes selected. Each change in the browser runs reload(), which rebuilds the
 * rows, selects the earlier device again and ends in reportSelection(); a click reaches
 * reportSelection() directly. m_reported holds the device last seen there and is what both paths
 * compare against.
 */
#include "CorvaloApp/DeviceImport/DeviceBrowserView.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvalo {

namespace {

// Holds a row's index in its kind's device list. It is valid until that list changes, after which
// reload() must rebuild the rows.
constexpr int deviceRole = Qt::UserRole + 1;

QString shownName(const ImageCaptureDevice& device) {
    if (!device.name.empty()) {
        return QString::fromStdString(device.name);
    }
    return QString::fromStdString(device.kind == DeviceKind::camera
                                      ? fnd::localizedString("Camera", "Name of a camera without a name")
                                      : fnd::localizedString("Scanner", "Name of a scanner without a name"));
}

} // namespace

DeviceBrowserView::DeviceBrowserView(QWidget* parent) : QWidget(parent), m_tree(new QTreeWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_camerasItem = new QTreeWidgetItem(
        m_tree, {QString::fromStdString(fnd::localizedString("Cameras", "Device list heading of cameras"))});
    m_scannersItem = new QTreeWidgetItem(
        m_tree, {QString::fromStdString(fnd::localizedString("Scanners", "Device list heading of scanners"))});
    for (QTreeWidgetItem* heading : {m_camerasItem, m_scannersItem}) {
        // Enabled without being selectable, so a click on a heading cannot make it the selected
        // item.
        heading->setFlags(Qt::ItemIsEnabled);
        QFont font = heading->font(0);
        font.setBold(true);
        heading->setFont(0, font);
        heading->setExpanded(true);
    }
    m_browser.devicesDidChange = [this] { reload(); };
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_reloading) {
            reportSelection();
        }
    });
}

std::optional<ImageCaptureDevice> DeviceBrowserView::selectedDevice() const {
    const auto items = m_tree->selectedItems();
    // Headings are top-level items without a parent, so neither they nor an empty selection yield
    // a device.
    if (items.isEmpty() || !items.front()->parent()) {
        return std::nullopt;
    }
    const QTreeWidgetItem* item = items.front();
    const QTreeWidgetItem* heading = item->parent();
    const auto& list = heading == m_camerasItem ? m_browser.cameras() : m_browser.scanners();
    const int index = item->data(0, deviceRole).toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        return std::nullopt;
    }
    return list[static_cast<std::size_t>(index)];
}

bool DeviceBrowserView::selectDevice(const ImageCaptureDevice& device) {
    QTreeWidgetItem* heading = device.kind == DeviceKind::camera ? m_camerasItem : m_scannersItem;
    const auto& list = device.kind == DeviceKind::camera ? m_browser.cameras() : m_browser.scanners();
    for (int i = 0; i < heading->childCount(); ++i) {
        const int index = heading->child(i)->data(0, deviceRole).toInt();
        // Relies on rows and list matching, which holds in reload() because the rows are filled
        // first. isSameDevice() is used so that a device whose name changed is still found.
        if (list[static_cast<std::size_t>(index)].isSameDevice(device)) {
            m_tree->setCurrentItem(heading->child(i));
            heading->child(i)->setSelected(true);
            return true;
        }
    }
    return false;
}

void DeviceBrowserView::clearSelection() { m_tree->clearSelection(); }

void DeviceBrowserView::reload() {
    // Taken from m_reported because the browser's lists have already changed while the rows are
    // still old. With cameras A and B and A unplugged, B's row still says index 1 in a list that
    // now has one entry.
    const auto selected = m_reported;
    // Removing and selecting rows emits itemSelectionChanged. Without the flag a refresh would
    // report no device and then the same device again, and the receiver would close and reopen it.
    m_reloading = true;
    for (QTreeWidgetItem* heading : {m_camerasItem, m_scannersItem}) {
        qDeleteAll(heading->takeChildren());
    }
    for (const DeviceKind kind : {DeviceKind::camera, DeviceKind::scanner}) {
        const auto& list = kind == DeviceKind::camera ? m_browser.cameras() : m_browser.scanners();
        QTreeWidgetItem* heading = kind == DeviceKind::camera ? m_camerasItem : m_scannersItem;
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto* item = new QTreeWidgetItem(heading, {shownName(list[i])});
            item->setData(0, deviceRole, static_cast<int>(i));
            item->setToolTip(0, QString::fromStdString(list[i].port));
        }
    }
    bool kept = false;
    if (selected) {
        kept = selectDevice(*selected);
    }
    m_reloading = false;
    // The device stays selected when still there, even if its name changed; one that is
    // gone takes the selection with it.
    if (!kept && selected) {
        m_tree->clearSelection();
    }
    reportSelection();
}

void DeviceBrowserView::reportSelection() {
    const auto device = selectedDevice();
    // Two devices are compared by identity; if either side is empty, the state is the same only
    // when both are.
    const bool same =
        device && m_reported ? device->isSameDevice(*m_reported) : device.has_value() == m_reported.has_value();
    // A renamed device is still the one shown: only a new device is reported.
    m_reported = device;
    if (same) {
        return;
    }
    if (selectionDidChange) {
        selectionDidChange(device);
    }
}

} // namespace corvalo
