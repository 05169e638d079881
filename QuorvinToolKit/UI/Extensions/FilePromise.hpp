// Drag data that promises a file together with other data. The file is written only when
// a drop target asks for the URL list, into a fresh temporary folder, and the drag offers
// that file's URL; the delegate supplies the file and the further types.
//
// Made and used on the main thread (Qt asks drag data there). The written file stays in
// place after the drop: the target may still be reading it.
#pragma once

#include <QMimeData>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qtk::ui {

class FilePromiseDelegate {
public:
    virtual ~FilePromiseDelegate() = default;
    // The promised file's name, without folder.
    [[nodiscard]] virtual std::string promisedFileName() const = 0;
    // Writes the promised file; throws on failure.
    virtual void writePromise(const std::filesystem::path& file) = 0;
    // The further types the drag carries, and their data.
    [[nodiscard]] virtual QStringList writableTypes() const = 0;
    [[nodiscard]] virtual QVariant pasteboardPropertyList(const QString& type) const = 0;
    // The type identifiers of the promised file, most specific first; none by default.
    [[nodiscard]] virtual QStringList promisedFileTypes() const { return {}; }
};

class ExtendedFilePromisingPasteboardWriter final : public QMimeData {
public:
    inline static const QString uriListType = QStringLiteral("text/uri-list");
    // Marks a drag as a promise: the promised file's type identifiers, one a line. Drop
    // targets take the URL list's file as delivered for them, theirs to remove.
    inline static const QString promisedFileTypesType =
        QStringLiteral("application/x-com.quorvin-it.promised-file-types");

    // The delegate is required.
    explicit ExtendedFilePromisingPasteboardWriter(std::shared_ptr<FilePromiseDelegate> delegate);

    // The file-promise type first, then the promised types' list when the delegate names
    // any, then the delegate's types.
    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& type) const override;
    // Where the file went, once a target asked for it.
    [[nodiscard]] const std::optional<std::filesystem::path>& promisedFile() const { return m_file; }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferredType) const override;

private:
    std::shared_ptr<FilePromiseDelegate> m_delegate;
    mutable std::optional<std::filesystem::path> m_file;
};

// What a drop target takes of a drag: its local files, a promise written now.
struct DroppedFile {
    std::filesystem::path path;
    // Delivered for this target by a promise: the target's to remove once read.
    bool isPromised = false;
};

// The local files of the drag, in drag order (a promised file is written when asked for).
[[nodiscard]] std::vector<DroppedFile> droppedFiles(const QMimeData& data);
// The promised file's type identifiers, most specific first; none when the drag promises no file.
[[nodiscard]] QStringList promisedFileTypes(const QMimeData& data);
// Removes a promised file and the folder made for it when that is left empty; a file that
// was not promised stays.
void discardDroppedFile(const DroppedFile& file);

} // namespace qtk::ui
