/*
 * Adapts a drop's QMimeData to the pasteboard interface and offers format and file queries on it,
 * converting type names between UTF-8 strings and QString.
 */
#include "CorvaloApp/DragAndDrop/MimeDataPasteboard.hpp"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace corvalo {

std::vector<std::string> MimeDataPasteboard::types() const {
    std::vector<std::string> types;
    for (const QString& format : m_data.formats()) {
        types.push_back(format.toStdString());
    }
    return types;
}

std::optional<fnd::Pasteboard::Data> MimeDataPasteboard::data(std::string_view type) {
    // The length is passed because a string_view need not end in a null character.
    const QString format = QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
    // Tells an absent format (no value) from one that is present with empty bytes.
    if (!m_data.hasFormat(format)) {
        return std::nullopt;
    }
    const QByteArray bytes = m_data.data(format);
    return Data(bytes.begin(), bytes.end());
}

bool hasAnyFormat(const QMimeData& data, std::span<const std::string_view> types) {
    // Asks only for format names and never fetches data; an empty type list gives false.
    return std::any_of(types.begin(), types.end(), [&](std::string_view type) {
        return data.hasFormat(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())));
    });
}

bool hasAnyFormat(const QMimeData& data, std::span<const std::string> types) {
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& type) { return data.hasFormat(QString::fromStdString(type)); });
}

std::vector<std::filesystem::path> droppedFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    if (!data.hasUrls()) {
        return files;
    }
    // Reading the URLs of a ModelDragData makes it write its files. Remote URLs are skipped.
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

} // namespace corvalo
