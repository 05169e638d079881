// CurvesControl: the editor of one tone curve of a CurvesData value (the composite curve
// for the rgb and luminosity display types, else that channel's), drawn in a unit square
// 7 points inside the bounds. A click on the curve adds a point exactly on it; a point is
// dragged between its neighbours (1/255 short of them) and is removed on release when
// dragged more than 8/255 past a neighbour or outside 0...1 (never the first or last, never
// one of two). Alt-click alone toggles the 4 × 4 and 10 × 10 grids. Every value the control
// writes is a multiple of 1/255.
//
// A `curves` control draws the histogram behind the curve and the diagonal and exchanges
// .acv files; a `contour` control shades the area under the curve and exchanges .shc files
// (a file of several contours offers a menu of them at the control's corner). Files are
// taken by drop (lower-cased extension or a promise of the type) and handed out by dragging
// from an empty place, as a promise written from the curve of that moment.
//
// The owner gives the value (setCurvesData) and hears every change of the point lists and
// of the selection through onCurvesDataChange and onSelectionChange; assigning lists equal
// to the shown ones reports nothing. Optional fields show and edit the selected point's x
// and y (as levels 0...255) and a switch its corner flag. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramDrawing.hpp"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

class QAbstractButton;
class QLineEdit;
class QDrag;
class QMimeData;

namespace qik::ui {

class CurvesControl : public QWidget {
public:
    enum class ContentType { curves = 0, contour = 1 };
    static constexpr double controlPointRadius = 6;
    static constexpr double controlPointShadowRadius = 1;
    static constexpr double dragThreshold = 3;
    static constexpr std::size_t maximumPointCount = 16;
    inline static const QString curvesFileType = QStringLiteral("com.adobe.curves-file");
    inline static const QString contourFileType = QStringLiteral("com.adobe.contours-file");

    struct OnCurve {};
    struct OnNothing {};
    using Hit = std::variant<std::size_t, OnCurve, OnNothing>;

    explicit CurvesControl(QWidget* parent = nullptr);
    ~CurvesControl() override;

    [[nodiscard]] ContentType contentType() const { return m_contentType; }
    void setContentType(ContentType type);
    [[nodiscard]] HistogramDisplayType displayType() const { return m_displayType; }
    // Another type redraws, shows its selected point and reports a selection change.
    void setDisplayType(HistogramDisplayType type);
    [[nodiscard]] const std::optional<qic::Histogram>& histogram() const { return m_histogram; }
    // Redraws only when presence or counts differ.
    void setHistogram(std::optional<qic::Histogram> histogram);

    [[nodiscard]] const CurvesData& curvesData() const { return m_curvesData; }
    void setCurvesData(CurvesData curves);
    // The shown curve's points; assigning goes through CurvesData (sorted, an invalid list
    // refused) and then reports as setCurvesData does.
    [[nodiscard]] const CurvesData::Points& controlPoints() const;
    void setControlPoints(CurvesData::Points points);
    [[nodiscard]] CurvesData::Curve displayedCurve() const;

    // Per curve; not checked against the list (an index past the end shows empty fields).
    [[nodiscard]] std::size_t selectedControlPointIndex() const;
    void setSelectedControlPointIndex(std::size_t index);
    [[nodiscard]] std::size_t selectedControlPointIndex(CurvesData::Curve curve) const {
        return m_selected[static_cast<std::size_t>(curve)];
    }

    // The fields and the corner switch, owned by the caller's layout.
    void setInputTextField(QLineEdit* field);
    void setOutputTextField(QLineEdit* field);
    void setAuxiliaryControl(QAbstractButton* cornerSwitch);
    void updateControlPointFields();

    [[nodiscard]] bool drawsFineGrid() const { return m_drawsFineGrid; }
    [[nodiscard]] bool isTrackingControlPointDrag() const { return m_isTrackingDrag; }
    [[nodiscard]] bool isConsideringTrackedControlPointForRemoval() const { return m_isConsideringRemoval; }
    [[nodiscard]] bool isDropTarget() const { return m_isDropTarget; }

    // The unit square of the curve, and the conversions to and from it (y up).
    [[nodiscard]] QRectF graphRect() const;
    [[nodiscard]] QPointF viewPoint(double x, double y) const;
    [[nodiscard]] Hit curveHit(QPointF p) const;
    [[nodiscard]] bool canAddControlPoint(double x) const;
    bool addControlPoint(bool isCorner, double x, double y);

    // Reads a dropped file into the curve (a contour file of several contours opens the
    // menu); a failure says "Could not read curves data." on standard output and beeps.
    void readDroppedFile(const std::filesystem::path& file);
    // The open menu of dropped contours, if any.
    [[nodiscard]] QMenu* contourMenu() const { return m_contourMenu; }
    [[nodiscard]] static QImage contourThumbnail(const CurvesData& contour, QSize size);

    [[nodiscard]] QSize sizeHint() const override { return {270, 270}; }

    std::function<void()> onCurvesDataChange;
    std::function<void()> onSelectionChange;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Runs the drag out of the control (a nested drag loop).
    virtual void runDrag(QDrag& drag);

private:
    [[nodiscard]] std::size_t& selectedIndexRef();
    [[nodiscard]] const QString& fileType() const;
    [[nodiscard]] const char* fileExtension() const;
    [[nodiscard]] std::unique_ptr<QMimeData> makeDragData() const;
    void reportSelection();
    void dragPointTo(QPointF p);
    void endPointDrag();
    void updateControlPointValue(QLineEdit* sender);
    void updateControlPointIsCorner();
    void drawCurveMap(QPainter& painter, const CurvesData::Map& map, const QColor& color) const;
    void drawControlPoint(QPainter& painter, const CurvesData::ControlPoint& point, bool isSelected) const;
    void showContourMenu(std::vector<CurvesData> contours);
    void setDropTarget(bool target);

    ContentType m_contentType = ContentType::curves;
    HistogramDisplayType m_displayType = HistogramDisplayType::rgb;
    std::optional<qic::Histogram> m_histogram;
    CurvesData m_curvesData;
    std::array<std::size_t, 4> m_selected{};
    QPointer<QLineEdit> m_inputField;
    QPointer<QLineEdit> m_outputField;
    QPointer<QAbstractButton> m_cornerSwitch;
    bool m_drawsFineGrid = false;
    bool m_isTrackingDrag = false;
    bool m_isConsideringRemoval = false;
    bool m_isDropTarget = false;
    std::optional<QPointF> m_dragOutStart;
    QPointer<QMenu> m_contourMenu;
    bool m_isShowingFields = false;
};

} // namespace qik::ui
