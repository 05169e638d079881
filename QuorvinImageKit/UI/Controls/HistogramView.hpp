// HistogramView: a histogram drawn as filled bars inside a 4-point inset, with a faint
// one-point baseline under them. It shows the sample histogram until an owner assigns one;
// assigning an equal histogram does not redraw, a display type always does. Dragging from
// it (more than 3 points from the press) hands out a 256 × 128 picture of the bars.
//
// LevelsHistogram: the histogram of the Levels pane, which also takes dropped levels files
// (.alv, by lower-cased extension, or a promise of the levels type) into the pane's
// adjustment and hands the adjustment's levels out as a promised Levels.alv, written when
// the drop target asks, from the levels of that moment.
//
// Main thread.
#pragma once

#include "QuorvinImageKit/UI/Controls/HistogramDrawing.hpp"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

class QDrag;
class QMimeData;

namespace qik {
class LevelsFilter;
}

namespace qik::ui {

// Raw values 0...4; none for any other.
[[nodiscard]] std::optional<HistogramDisplayType> histogramDisplayType(int rawValue);

class HistogramView : public QWidget {
public:
    using DisplayType = HistogramDisplayType;
    static constexpr double contentInset = 4.0;
    static constexpr double dragThreshold = 3.0;
    static constexpr QSize dragImageSize{256, 128};

    explicit HistogramView(QWidget* parent = nullptr);

    [[nodiscard]] DisplayType displayType() const { return m_displayType; }
    void setDisplayType(DisplayType type);
    [[nodiscard]] const std::optional<qic::Histogram>& histogram() const { return m_histogram; }
    void setHistogram(std::optional<qic::Histogram> histogram);

    // Where the bars go (the bounds inset by the content inset) and the baseline just below.
    [[nodiscard]] QRectF histogramRect() const;
    [[nodiscard]] QRectF baselineRect() const;
    // The bars alone over the whole picture: no inset, no baseline.
    [[nodiscard]] QImage histogramPicture() const;

    [[nodiscard]] QSize sizeHint() const override { return {264, 136}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // What a drag out of the view carries, and how it is run (a nested drag loop); derived
    // views hand out other data.
    [[nodiscard]] virtual std::unique_ptr<QMimeData> makeDragData();
    [[nodiscard]] virtual QPixmap dragPixmap() const;
    virtual Qt::DropActions dragActions() const { return Qt::CopyAction; }
    virtual void runDrag(QDrag& drag);

private:
    DisplayType m_displayType = DisplayType::rgb;
    std::optional<qic::Histogram> m_histogram;
    std::optional<QPointF> m_pressPoint;
};

class LevelsHistogram : public HistogramView {
public:
    inline static const QString levelsFileType = QStringLiteral("com.adobe.levels-file");

    explicit LevelsHistogram(QWidget* parent = nullptr);

    // The adjustment dropped files go into and dragged files come from; none refuses both.
    void setLevelsFilter(const std::shared_ptr<LevelsFilter>& filter) { m_filter = filter; }
    [[nodiscard]] std::shared_ptr<LevelsFilter> levelsFilter() const { return m_filter.lock(); }
    [[nodiscard]] bool isDropTarget() const { return m_isDropTarget; }

    // Whether the drag data carries a levels file this view takes.
    [[nodiscard]] static bool carriesLevelsFile(const QMimeData& data);
    // Reads a levels file into the adjustment; a file that cannot be read or is refused
    // says "Could not read levels data." on standard output and beeps. Records read before
    // a failure stay.
    bool readLevelsFile(const std::filesystem::path& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    [[nodiscard]] std::unique_ptr<QMimeData> makeDragData() override;
    [[nodiscard]] QPixmap dragPixmap() const override;

private:
    void setDropTarget(bool target);

    std::weak_ptr<LevelsFilter> m_filter;
    bool m_isDropTarget = false;
};

} // namespace qik::ui
