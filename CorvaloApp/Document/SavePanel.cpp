#include "CorvaloApp/Document/SavePanel.hpp"

#include "CorvaloApp/Document/FileTypes.hpp"

#include <QFileDialog>
#include <QVBoxLayout>

namespace corvalo {

SavePanel::SavePanel(QWidget* parent, std::vector<std::string> allowedContentTypes, const QString& suggestedName)
    : QDialog(parent), m_allowedContentTypes(std::move(allowedContentTypes)),
      m_fileDialog(new QFileDialog(this, {}, {}, {})), m_layout(new QVBoxLayout(this)) {
    setWindowTitle(tr("Save"));
    m_fileDialog->setWindowFlags(Qt::Widget);
    m_fileDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_fileDialog->setFileMode(QFileDialog::AnyFile);
    applyAllowedContentTypes();
    m_fileDialog->selectFile(suggestedName);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_fileDialog);
    connect(m_fileDialog, &QFileDialog::accepted, this, &QDialog::accept);
    connect(m_fileDialog, &QFileDialog::rejected, this, &QDialog::reject);
}

void SavePanel::setAllowedContentTypes(std::vector<std::string> types) {
    m_allowedContentTypes = std::move(types);
    applyAllowedContentTypes();
}

void SavePanel::applyAllowedContentTypes() {
    QStringList filters;
    for (const std::string& type : m_allowedContentTypes) {
        const QString extension = QString::fromStdString(FileTypes::preferredExtension(type));
        if (!extension.isEmpty()) {
            filters << QString::fromStdString(FileTypes::localizedDescription(type)) + " (*." + extension + ")";
        }
    }
    m_fileDialog->setNameFilters(filters);
    if (!m_allowedContentTypes.empty()) {
        m_fileDialog->setDefaultSuffix(QString::fromStdString(FileTypes::preferredExtension(m_allowedContentTypes[0])));
    }
}

void SavePanel::setAccessoryView(QWidget* view) {
    if (m_accessory) {
        m_accessory->deleteLater();
    }
    m_accessory = view;
    if (view) {
        view->setParent(this);
        m_layout->addWidget(view);
    }
}

std::optional<std::filesystem::path> SavePanel::run() {
    if (exec() != QDialog::Accepted || m_fileDialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(m_fileDialog->selectedFiles().front().toStdString());
}

} // namespace corvalo
