/*
 * Embeds a Qt file dialog as a plain child widget in a dialog of its own, leaving room below for
 * an accessory view. The allowed types drive the name filters and default suffix, at construction
 * and again whenever they change. The inner dialog's accept and reject end the outer one, which
 * run() waits for before it reads the selection.
 */
#include "CorvaloApp/Document/SavePanel.hpp"

#include "CorvaloApp/Document/FileTypes.hpp"

#include <QFileDialog>
#include <QVBoxLayout>

namespace corvalo {

SavePanel::SavePanel(QWidget* parent, std::vector<std::string> allowedContentTypes, const QString& suggestedName)
    : QDialog(parent), m_allowedContentTypes(std::move(allowedContentTypes)), m_layout(new QVBoxLayout(this)) {
    m_ui.fileDialog = new QFileDialog(this, {}, {}, {});
    setWindowTitle(tr("Save"));
    // Without its window flag the file dialog lies in the layout instead of opening as a window; a
    // native dialog could not be embedded, hence the option below.
    m_ui.fileDialog->setWindowFlags(Qt::Widget);
    m_ui.fileDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_ui.fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_ui.fileDialog->setFileMode(QFileDialog::AnyFile);
    applyAllowedContentTypes();
    m_ui.fileDialog->selectFile(suggestedName);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_ui.fileDialog);
    connect(m_ui.fileDialog, &QFileDialog::accepted, this, &QDialog::accept);
    connect(m_ui.fileDialog, &QFileDialog::rejected, this, &QDialog::reject);
}

void SavePanel::setAllowedContentTypes(std::vector<std::string> types) {
    m_allowedContentTypes = std::move(types);
    applyAllowedContentTypes();
}

void SavePanel::applyAllowedContentTypes() {
    QStringList filters;
    for (const std::string& type : m_allowedContentTypes) {
        const QString extension = QString::fromStdString(FileTypes::preferredExtension(type));
        // A type without an extension gets no filter.
        if (!extension.isEmpty()) {
            filters << QString::fromStdString(FileTypes::localizedDescription(type)) + " (*." + extension + ")";
        }
    }
    m_ui.fileDialog->setNameFilters(filters);
    // The first type decides the suffix; with no types the previous suffix stays.
    if (!m_allowedContentTypes.empty()) {
        m_ui.fileDialog->setDefaultSuffix(
            QString::fromStdString(FileTypes::preferredExtension(m_allowedContentTypes[0])));
    }
}

void SavePanel::setAccessoryView(QWidget* view) {
    // Deletion waits for the event loop, so a view may be replaced from one of its own signals.
    // The panel becomes the new view's parent and owns it; null just removes the old one.
    if (m_ui.accessoryView) {
        m_ui.accessoryView->deleteLater();
    }
    m_ui.accessoryView = view;
    if (view) {
        view->setParent(this);
        m_layout->addWidget(view);
    }
}

std::optional<std::filesystem::path> SavePanel::run() {
    if (exec() != QDialog::Accepted || m_ui.fileDialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The default suffix is already applied here: "photo" with suffix png is returned as
    // photo.png.
    return std::filesystem::path(m_ui.fileDialog->selectedFiles().front().toStdString());
}

} // namespace corvalo
