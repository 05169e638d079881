/*
 * Turns patterns into drag data and drag data back into patterns, and paints a pattern's thumbnail
 * as tiles. On the way out PatternFilePromise supplies the keyed form on request and writes the
 * file when asked; on the way in carriesPatterns tests what is on offer and droppedPatterns does
 * the reading. Both look for the keyed form first and for files second.
 */
#include "QuorvinImageKit/UI/Patterns/PatternDrops.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"
#include "QuorvinImageKit/UI/Controls/PresetFileDrag.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace qik::ui {

QImage patternThumbnailPicture(const Pattern& pattern) { return toQImage(pattern.thumbnail()); }

void drawTiledPattern(QPainter& painter, const Pattern& pattern, const QRectF& rect) {
    const QImage tile = patternThumbnailPicture(pattern);
    if (tile.isNull() || rect.isEmpty()) {
        return;
    }
    // One factor for both directions keeps the tile's proportions. A 100 by 50 tile in a 45 by 22
    // rectangle gives 0.45 and 0.44, so 0.44 is used and the tile becomes 44 by 22.
    const double sx = tile.width() > rect.width() ? rect.width() / tile.width() : 1.0;
    const double sy = tile.height() > rect.height() ? rect.height() / tile.height() : 1.0;
    const double s = std::min(sx, sy);
    QBrush brush(tile);
    QTransform placement;
    placement.translate(rect.left(), rect.top());
    placement.scale(s, s);
    brush.setTransform(placement);
    painter.fillRect(rect, brush);
}

std::string PatternFilePromise::promisedFileName() const { return defaultPatternFileName(*m_pattern); }

void PatternFilePromise::writePromise(const std::filesystem::path& file) {
    std::exception_ptr failure;
    // The writer hands errors to a callback, while this method reports by throwing, so the error
    // is kept and thrown once the call has returned.
    writePatternPromise(*m_pattern, file, [&](std::exception_ptr error) { failure = error; });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QStringList PatternFilePromise::writableTypes() const { return {kBitmapPatternMimeType}; }

QVariant PatternFilePromise::pasteboardPropertyList(const QString& type) const {
    if (type != kBitmapPatternMimeType) {
        return {};
    }
    const auto data = patternPropertyListData(*m_pattern);
    if (!data) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()));
}

bool carriesPatterns(const QMimeData& data) {
    return data.hasFormat(kBitmapPatternMimeType) ||
           presetfiles::carriesFile(data, kPatternFileTypeIdentifier, kPatternFileExtension);
}

DroppedPatterns droppedPatterns(const QMimeData& data) {
    DroppedPatterns dropped;
    if (data.hasFormat(kBitmapPatternMimeType)) {
        const QByteArray bytes = data.data(kBitmapPatternMimeType);
        // Keyed data that does not decode is no failure yet: the files beside it are tried next.
        if (auto pattern = patternFromPropertyListData(
                {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())})) {
            dropped.patterns.push_back(std::move(pattern));
            // The pattern itself wins over the file promised beside it.
            return dropped;
        }
    }
    if (!presetfiles::carriesFile(data, kPatternFileTypeIdentifier, kPatternFileExtension)) {
        return dropped;
    }
    for (const auto& file : presetfiles::droppedFiles(data)) {
        std::string extension = file.path.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Only local files are tested by name: Tiles.PAT becomes .pat and passes, while a picture
        // dropped beside it is skipped.
        if (!file.isPromised && extension != "." + std::string(kPatternFileExtension)) {
            continue;
        }
        const auto bytes = presetfiles::readFile(file.path);
        // Comes before the bytes are checked and parsed, so an unreadable or damaged file goes
        // through it too.
        presetfiles::discard(file);
        if (!bytes) {
            continue;
        }
        try {
            // Records are added to the list shared by the files, and damage in one does not stop
            // the loop from reading the next.
            readPatternFileRecords(*bytes, dropped.patterns);
        } catch (const std::exception&) {
            dropped.damaged = true;
        }
    }
    return dropped;
}

void logUnreadablePatternDrop() {
    static constexpr fnd::LogCategory patternDropsLog{kQuorvinImageKitBundleIdentifier, "PatternDrops"};
    patternDropsLog.log("Could not read pattern data.");
}

} // namespace qik::ui
