// What the curve editor and the Levels histogram share for exchanging preset files by drag
// and drop: telling which files a drag carries, reading one whole (bounded), handing out a
// promised file written on demand, and the complaint about an unreadable file. Main thread.
#pragma once

#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QPixmap>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QWidget;

namespace qik::ui::presetfiles {

// Preset files are small; anything larger is not one.
inline constexpr std::uintmax_t maximumFileSize = 64u << 20;

using qtk::ui::DroppedFile;

// Whether the drag promises a file of the type, or offers a local file whose extension,
// lower-cased, is `extension` (without the dot).
[[nodiscard]] bool carriesFile(const QMimeData& data, const QString& typeIdentifier, std::string_view extension);
using qtk::ui::droppedFiles;
// Removes a promised file and the folder made for it when that is left empty.
inline void discard(const DroppedFile& file) { qtk::ui::discardDroppedFile(file); }
// The whole file; none when it cannot be read or exceeds maximumFileSize.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);
// Writes a new file; throws when one exists there or it cannot be written.
void writeNewFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// The console line and the beep of a file that could not be taken.
void complain(std::string_view message);
// The picture a dragged preset file shows.
[[nodiscard]] QPixmap fileIcon(const QWidget& source);

// A promise of one preset file whose bytes are made when the drop target asks.
class PresetFilePromise final : public qtk::ui::FilePromiseDelegate {
public:
    PresetFilePromise(std::string fileName, QString typeIdentifier, std::function<std::vector<std::uint8_t>()> bytes)
        : m_fileName(std::move(fileName)), m_type(std::move(typeIdentifier)), m_bytes(std::move(bytes)) {}

    [[nodiscard]] std::string promisedFileName() const override { return m_fileName; }
    void writePromise(const std::filesystem::path& file) override { writeNewFile(file, m_bytes()); }
    [[nodiscard]] QStringList writableTypes() const override { return {}; }
    [[nodiscard]] QVariant pasteboardPropertyList(const QString&) const override { return {}; }
    [[nodiscard]] QStringList promisedFileTypes() const override { return {m_type}; }

private:
    std::string m_fileName;
    QString m_type;
    std::function<std::vector<std::uint8_t>()> m_bytes;
};

} // namespace qik::ui::presetfiles
