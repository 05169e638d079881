// What the pattern well and the pattern picker share: the drag data of a pattern (its keyed
// form under the bitmap-pattern type and a promised pattern file), reading the patterns a
// drop carries, and drawing a pattern's thumbnail tiled. Main thread.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QMimeData;
class QPainter;

namespace qik::ui {

inline const QString kBitmapPatternMimeType =
    QStringLiteral("com.quorvin-it.QuorvinImageKit.BitmapPatternPasteboardType");
inline const QString kPatternFileTypeIdentifier = QStringLiteral("com.adobe.patterns-file");

// The thumbnail as a picture for the screen, top row first.
[[nodiscard]] QImage patternThumbnailPicture(const Pattern& pattern);
// The thumbnail repeated over `rect` from its corner, scaled down so that one tile fits
// (never up), with the painter's composition mode.
void drawTiledPattern(QPainter& painter, const Pattern& pattern, const QRectF& rect);

// A dragged pattern: its keyed form, and a pattern file named after it, written when a drop
// target asks for it.
class PatternFilePromise final : public qtk::ui::FilePromiseDelegate {
public:
    explicit PatternFilePromise(std::shared_ptr<const BitmapPattern> pattern) : m_pattern(std::move(pattern)) {}
    [[nodiscard]] std::string promisedFileName() const override;
    void writePromise(const std::filesystem::path& file) override;
    [[nodiscard]] QStringList writableTypes() const override;
    [[nodiscard]] QVariant pasteboardPropertyList(const QString& type) const override;
    [[nodiscard]] QStringList promisedFileTypes() const override { return {kPatternFileTypeIdentifier}; }

private:
    std::shared_ptr<const BitmapPattern> m_pattern;
};

// Whether the drag carries a pattern, a promised pattern file or a local file ending in
// ".pat" (in any case).
[[nodiscard]] bool carriesPatterns(const QMimeData& data);

struct DroppedPatterns {
    std::vector<std::shared_ptr<BitmapPattern>> patterns;
    // Whether a file read failed part way (its patterns before the damage are kept).
    bool damaged = false;
};
// The patterns of the drag in drag order: the pattern of the bitmap-pattern type, then each
// pattern file's patterns in file order. Promised files are removed once read. Files that
// cannot be read, or are no pattern files, give nothing.
[[nodiscard]] DroppedPatterns droppedPatterns(const QMimeData& data);
// Notes in the patterns log that a drop gave no pattern (the caller reports the failure).
void logUnreadablePatternDrop();

} // namespace qik::ui
