/*
 * Offers a promised file as drag data on one side and reads dropped files on the other. Asking the
 * writer for its URL list makes the delegate write the file; the path is then kept, so later
 * requests get the same file. On the drop side, the promised-types format decides whether files
 * count as promised, and discardDroppedFile deletes nothing but those.
 */
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include "Platform/foundation/Log.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace qtk::ui {

ExtendedFilePromisingPasteboardWriter::ExtendedFilePromisingPasteboardWriter(
    std::shared_ptr<FilePromiseDelegate> delegate)
    : m_delegate(std::move(delegate)) {
    if (!m_delegate) {
        QTK_FATAL("A file-promise writer needs its delegate");
    }
}

QStringList ExtendedFilePromisingPasteboardWriter::formats() const {
    QStringList types{uriListType};
    if (!m_delegate->promisedFileTypes().isEmpty()) {
        types.append(promisedFileTypesType);
    }
    // A delegate type that repeats one already listed is skipped, so the order above holds and no
    // format appears twice.
    for (const QString& type : m_delegate->writableTypes()) {
        if (!types.contains(type)) {
            types.append(type);
        }
    }
    return types;
}

bool ExtendedFilePromisingPasteboardWriter::hasFormat(const QString& type) const { return formats().contains(type); }

QVariant ExtendedFilePromisingPasteboardWriter::retrieveData(const QString& type, QMetaType preferredType) const {
    if (type == promisedFileTypesType) {
        const QStringList promised = m_delegate->promisedFileTypes();
        return promised.isEmpty() ? QVariant() : QVariant(promised.join('\n').toUtf8());
    }
    if (type != uriListType) {
        return m_delegate->writableTypes().contains(type) ? m_delegate->pasteboardPropertyList(type) : QVariant();
    }
    if (!m_file) {
        QTemporaryDir folder(QDir::tempPath() + "/qtk-file-promise-XXXXXX");
        if (!folder.isValid()) {
            return {};
        }
        // Without this the folder and the file in it would be deleted as soon as this block ends.
        folder.setAutoRemove(false);
        // Taking the last path component keeps the file inside the new folder even if the name
        // holds folders: "a/b.txt" becomes "b.txt".
        const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) /
                                           std::filesystem::path(m_delegate->promisedFileName()).filename();
        try {
            m_delegate->writePromise(file);
        } catch (const std::exception& e) {
            constexpr fnd::LogCategory dragLog{"com.quorvin-it.QuorvinToolKit", "DragAndDrop"};
            dragLog.log([&] { return std::string("Could not write promised file: ") + e.what(); });
            // Also removes a half-written file. m_file stays unset, so the next request tries
            // again in a new folder.
            folder.remove();
            return {};
        }
        m_file = file;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(m_file->string()));
    // In text form a URI list ends each line with CR LF; a request for any other type gets the URL
    // as a list.
    if (preferredType.id() == QMetaType::QByteArray) {
        return url.toEncoded() + "\r\n";
    }
    if (preferredType.id() == QMetaType::QString) {
        return url.toString() + "\r\n";
    }
    return QVariantList{url};
}

std::vector<DroppedFile> droppedFiles(const QMimeData& data) {
    // The mark belongs to the whole drag, so every local file in it gets the same flag.
    const bool promised = data.hasFormat(ExtendedFilePromisingPasteboardWriter::promisedFileTypesType);
    std::vector<DroppedFile> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.push_back({std::filesystem::path(url.toLocalFile().toStdString()), promised});
        }
    }
    return files;
}

QStringList promisedFileTypes(const QMimeData& data) {
    if (!data.hasFormat(ExtendedFilePromisingPasteboardWriter::promisedFileTypesType)) {
        return {};
    }
    return QString::fromUtf8(data.data(ExtendedFilePromisingPasteboardWriter::promisedFileTypesType))
        .split('\n', Qt::SkipEmptyParts);
}

void discardDroppedFile(const DroppedFile& file) {
    if (!file.isPromised) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(file.path, ignored);
    // The promise made a folder of its own for the file.
    const auto folder = file.path.parent_path();
    // A folder that still holds something else stays; if the check itself fails it reports false
    // and the folder stays too.
    if (std::filesystem::is_empty(folder, ignored)) {
        std::filesystem::remove(folder, ignored);
    }
}

} // namespace qtk::ui
