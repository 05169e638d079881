// The small views of the Color Lookup pane: the dashed-square placeholder of the empty
// state, the table's icon (a drag source that hands out the table's file) and the drop area
// that takes lookup-table files. Main thread, except where a promised file is written.
#pragma once

#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"

#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class QDrag;

namespace qik::ui {

class ColorLookupFilterViewController;

// Draws the dashed square, scaled proportionally into the bounds, in the palette's text
// colour (a template image).
class ColorLookupPlaceholderView final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The name a dragged-out table file gets: its file name; else its title, "." and its
// type's first extension; else empty (also without a table).
[[nodiscard]] std::string promisedFileName(const std::optional<ColorLookupTable>& table);
// Writes the bytes under `path` without replacing a file there: a file that exists gives
// the system's file-exists error and stays as it was. No bytes (no table) gives
// ImageKitError kind 20 (702), thrown.
[[nodiscard]] std::error_code writePromisedFile(const std::optional<std::vector<std::uint8_t>>& bytes,
                                                const std::string& path);

// The drag's data: the URL of the table's file, written into a fresh temporary folder when
// a drop target first asks for it. The bytes are taken on the main thread at drag start.
class ColorLookupPromiseMimeData final : public QMimeData {
    Q_OBJECT

public:
    ColorLookupPromiseMimeData(std::string fileName, std::vector<std::uint8_t> bytes, const void* sourcePane);
    ~ColorLookupPromiseMimeData() override;
    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mimeType) const override;
    // The pane the drag started in, for the drop area to refuse its own icon.
    [[nodiscard]] const void* sourcePane() const { return m_sourcePane; }
    // The written file, none when it could not be written.
    [[nodiscard]] std::optional<QString> promisedFilePath() const;

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::string m_fileName;
    std::vector<std::uint8_t> m_bytes;
    const void* m_sourcePane;
    mutable std::optional<QString> m_folder;
    mutable std::optional<std::optional<QString>> m_written;
};

// The table's icon. A press and a move of more than 3 px in x or y start a drag of the
// table's file (only with a table that has a type).
class ColorLookupIconView final : public QLabel {
    Q_OBJECT

public:
    explicit ColorLookupIconView(ColorLookupFilterViewController* pane, QWidget* parent = nullptr);
    // The drag about to start, before it runs: tests look at it and cancel it.
    std::function<bool(QDrag&)> dragStarter;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();
    ColorLookupFilterViewController* m_pane;
    std::optional<QPoint> m_pressPoint;
};

// Takes drops of lookup-table files (by extension, .cube, .3dl, .look) and refuses drags
// from its own pane's icon; shows a focus ring along its edges while an acceptable drag is
// over it.
class ColorLookupDropTargetView final : public QWidget {
    Q_OBJECT

public:
    explicit ColorLookupDropTargetView(ColorLookupFilterViewController* pane, QWidget* parent = nullptr);
    [[nodiscard]] bool isDropTarget() const { return m_isDropTarget; }
    // Whether a drag with this data is taken.
    [[nodiscard]] bool accepts(const QMimeData& data) const;
    // Loads every acceptable file in turn; the result is that of the last.
    bool drop(const QMimeData& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDropTarget(bool on);
    ColorLookupFilterViewController* m_pane;
    bool m_isDropTarget = false;
};

} // namespace qik::ui
