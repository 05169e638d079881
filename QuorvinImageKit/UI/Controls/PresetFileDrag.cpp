#include "QuorvinImageKit/UI/Controls/PresetFileDrag.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <QWidget>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace qik::ui::presetfiles {

namespace {

// The beep is what the user gets; the line says which file kind failed, when enabled.
constexpr fnd::LogCategory presetFilesLog{kQuorvinImageKitBundleIdentifier, "PresetFiles"};

using Writer = qtk::ui::ExtendedFilePromisingPasteboardWriter;

bool isPromise(const QMimeData& data) { return data.hasFormat(Writer::promisedFileTypesType); }

} // namespace

bool carriesFile(const QMimeData& data, const QString& typeIdentifier, std::string_view extension) {
    if (isPromise(data)) {
        const QStringList types = QString::fromUtf8(data.data(Writer::promisedFileTypesType)).split('\n');
        return types.contains(typeIdentifier);
    }
    if (!data.hasUrls()) {
        return false;
    }
    const QString wanted = QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            const QString name = url.fileName();
            const qsizetype dot = name.lastIndexOf('.');
            if (dot >= 0 && name.mid(dot + 1).toLower() == wanted) {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > maximumFileSize) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

void writeNewFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw std::runtime_error("Cannot create " + path.string() + ": " + file.errorString().toStdString());
    }
    const auto length = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), length) != length || !file.flush()) {
        const std::string reason = file.errorString().toStdString();
        file.close();
        file.remove();
        throw std::runtime_error("Cannot write " + path.string() + ": " + reason);
    }
}

void complain(std::string_view message) {
    presetFilesLog.log(message);
    QApplication::beep();
}

QPixmap fileIcon(const QWidget& source) { return source.style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32); }

} // namespace qik::ui::presetfiles
