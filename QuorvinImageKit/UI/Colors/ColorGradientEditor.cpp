/*
 * Draws a gradient as a bar with colour stops along its bottom edge and opacity stops along its
 * top, and lets the mouse, popovers, the shared colour dialog, the clipboard and colour drops edit
 * it. Geometry and hit testing run in y-up coordinates; only painting and window placement flip
 * them to the widget's y-down ones. An edit copies m_gradient, changes the copy and hands it to
 * setGradient(), which repaints and tells the delegate. A press fills m_selected and m_tracked,
 * moves change the tracked item from its value at the press, and the release removes the stop,
 * opens its inspector or just ends the drag. Popovers and dialog write to whichever stop
 * m_selected names at that moment.
 */
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"

#include "QuorvinImageCore/Gradients/ColorGradientPasteboard.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/CustomSegmentedButton.hpp"

#include <QBoxLayout>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace qik::ui {

namespace {

using GradientItemType = ColorGradientItemType;

// How far a stop must be pulled away from its edge before letting go removes it: the full width of
// its square.
constexpr double kGradientEditorRemovalDistance = 2 * ColorGradientEditor::indicatorRadius;

// Whatever is not in the colour row counts as the opacity row, the type none included, so a caller
// that may hold none has to check the type first.
bool gradientItemIsColorRow(GradientItemType type) {
    return type == GradientItemType::colorStop || type == GradientItemType::colorStopMidPoint ||
           type == GradientItemType::colorStopAddArea;
}
bool gradientItemIsStop(GradientItemType type) {
    return type == GradientItemType::colorStop || type == GradientItemType::opacityStop;
}
bool gradientItemIsMidPoint(GradientItemType type) {
    return type == GradientItemType::colorStopMidPoint || type == GradientItemType::opacityStopMidPoint;
}

// The popups of the stops: closing one tells the editor, which forgets it.
class GradientStopPopover final : public QFrame {
public:
    // The popover deletes itself when closed, so the editor must drop its pointers to it and to
    // its children in onClose.
    GradientStopPopover(QWidget* owner, Qt::WindowFlags flags) : QFrame(owner, flags) {
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_DeleteOnClose);
    }
    // Run at most once, at the first hide, whether that came from close(), a click outside or the
    // owner hiding.
    std::function<void()> onClose;

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        // Emptied before it is called, so a second hide, even one caused by the callback itself,
        // finds nothing to run.
        if (auto closed = std::exchange(onClose, nullptr)) {
            closed();
        }
    }
};

// White squares with light grey ones in a 6-point pattern, the transparency under the bar.
void drawGradientEditorCheckerboard(QPainter& p, const QRectF& area, double cell) {
    p.save();
    p.setClipRect(area);
    p.fillRect(area, Qt::white);
    const QColor grey(204, 204, 204);
    int row = 0;
    // Cells that reach over the right or lower edge are cut by the clip: an area 20 wide with
    // cells of 6 starts columns at 0, 6, 12 and 18, and the last would run to 24. The top left
    // cell is white, since row 0 plus column 0 is even.
    for (double y = area.top(); y < area.bottom(); y += cell, ++row) {
        int column = 0;
        for (double x = area.left(); x < area.right(); x += cell, ++column) {
            if ((row + column) % 2 == 1) {
                p.fillRect(QRectF(x, y, cell, cell), grey);
            }
        }
    }
    p.restore();
}

// The given alpha replaces the colour's own, because opacity comes from the other row of stops.
// sRGB and device RGB levels go to the screen as they are, cut to 0 to 1 (a red of 1.2 shows as
// 1.0); other spaces go through displayColor().
QColor gradientEditorShownColor(const qic::PixelRGBA32& color, const cg::ColorSpace& space, double alpha) {
    QColor shown;
    if (space == cg::ColorSpace::sRGB() || space == cg::ColorSpace::deviceRGB()) {
        shown = QColor::fromRgbF(std::clamp(color.red(), 0.0f, 1.0f), std::clamp(color.green(), 0.0f, 1.0f),
                                 std::clamp(color.blue(), 0.0f, 1.0f));
    } else {
        shown = displayColor(color, space);
    }
    shown.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return shown;
}

// A popup beside a stop near the screen's edge moves in so that it shows whole.
void moveGradientPopupOnScreen(QWidget* popup, const QWidget* owner, QPoint at) {
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1: on an area from 0 with width 1920, a
        // popup 300 wide gets at most x = 1919 + 1 - 300 = 1620. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp does not allow; a popup larger
        // than the screen then sits at its left or top edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - popup->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - popup->height())));
    }
    popup->move(at);
}

} // namespace

namespace {

// One maker for all editors, built at the first call, so it can be set during start-up without
// depending on the order in which statics are initialised.
ColorGradientEditor::AuxiliaryControlMaker& auxiliaryRessourceManagementControlMaker() {
    static ColorGradientEditor::AuxiliaryControlMaker maker;
    return maker;
}

} // namespace

// The constructor reads the maker, so this affects editors made afterwards; existing ones keep the
// control they have, or none.
void ColorGradientEditor::setAuxiliaryRessourceManagementControlMaker(AuxiliaryControlMaker maker) {
    auxiliaryRessourceManagementControlMaker() = std::move(maker);
}

ColorGradientEditor::ColorGradientEditor(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(sizeHint().height());
    // Both an empty maker and one that returns null leave the editor without the control, and the
    // bar then uses the whole width.
    if (const auto& maker = auxiliaryRessourceManagementControlMaker()) {
        m_auxiliaryRessourceManagementControl = maker(*this);
        if (m_auxiliaryRessourceManagementControl) {
            // As a child the control is laid out by resizeEvent() and deleted with the editor.
            m_auxiliaryRessourceManagementControl->setParent(this);
        }
    }
    // Moves must arrive with no button down too, or updateCursor() would not run while the pointer
    // hovers over the bar.
    setMouseTracking(true);
    setAcceptDrops(true);
    registerColorPanelTarget(this, this);

    m_contextMenu = new QMenu(this);
    QAction* copyAction = m_contextMenu->addAction(tr("Copy"));
    connect(copyAction, &QAction::triggered, this, [this] { copy(); });
    m_pasteAction = m_contextMenu->addAction(tr("Paste"));
    connect(m_pasteAction, &QAction::triggered, this, [this] { paste(); });
    m_contextMenu->addSeparator();
    QAction* reverseAction = m_contextMenu->addAction(tr("Reverse Gradient"));
    connect(reverseAction, &QAction::triggered, this, [this] { reverseGradient(); });
}

// Ends what could still call into the editor from outside: the observer's closure holds this, and
// the dialog is shared and may stay open.
ColorGradientEditor::~ColorGradientEditor() {
    fnd::NotificationCenter::defaultCenter().removeObserver(m_colorStopToken);
    disconnect(m_dialogColorConnection);
    disconnect(m_dialogFinishedConnection);
    // The indicator is a window without a parent, so the editor's child clean-up would not reach
    // it.
    if (m_locationIndicator) {
        delete m_locationIndicator;
    }
}

// The stops keep their numbers, which are merely shown through another space; the gradient itself
// has not changed, so the delegate hears nothing.
void ColorGradientEditor::setColorSpace(cg::ColorSpace space) {
    if (space == m_colorSpace) {
        return;
    }
    m_colorSpace = std::move(space);
    update();
}

// The single way into m_gradient for edits made here. An equal gradient returns early, so a
// delegate that sets the same gradient back does not start a loop. The delegate is called last,
// when the selection, the tracked item and the drop target already fit the new rows.
void ColorGradientEditor::setGradient(const qic::ColorGradient& gradient) {
    if (gradient == m_gradient) {
        return;
    }
    // Assigned before the checks below, because rowCount() reads m_gradient and they must measure
    // against the new rows.
    m_gradient = gradient;
    // Indices are positions in the rows: one the new rows no longer have names no stop.
    const auto beyond = [this](const ColorGradientItem& item) {
        if (gradientItemIsStop(item.type)) {
            return item.index < 0 || item.index >= rowCount(item.type);
        }
        // A midpoint belongs to the later of its two stops, so index 0 can have none: a row of
        // three stops has midpoints 1 and 2.
        if (gradientItemIsMidPoint(item.type)) {
            return item.index < 1 || item.index >= rowCount(item.type);
        }
        return false;
    };
    if (beyond(m_selected)) {
        m_selected = {};
    }
    // Dropping the tracked item ends a drag in progress; further moves find the type none and do
    // nothing.
    if (beyond(m_tracked)) {
        m_tracked = {};
        m_removalCandidate = {};
    }
    if (m_dropTarget && *m_dropTarget >= rowCount(GradientItemType::colorStop)) {
        m_dropTarget.reset();
    }
    update();
    if (m_delegate) {
        m_delegate->colorGradientEditorDidChange(*this);
    }
}

std::int64_t ColorGradientEditor::rowCount(GradientItemType type) const {
    return static_cast<std::int64_t>(gradientItemIsColorRow(type) ? m_gradient.colorStops().size()
                                                                  : m_gradient.opacityStops().size());
}

// Gives 0 when no opacity stop is selected, which the inspector then shows as 0 %.
double ColorGradientEditor::selectedOpacityStopOpacity() const {
    if (m_selected.type != GradientItemType::opacityStop ||
        m_selected.index >= rowCount(GradientItemType::opacityStop)) {
        return 0;
    }
    return m_gradient.opacityStops()[static_cast<std::size_t>(m_selected.index)].opacity();
}

// Does nothing unless an opacity stop is selected, so an inspector left open after its stop has
// gone cannot change another kind of item.
void ColorGradientEditor::setSelectedOpacityStopOpacity(double opacity) {
    if (m_selected.type != GradientItemType::opacityStop ||
        m_selected.index >= rowCount(GradientItemType::opacityStop)) {
        return;
    }
    qic::ColorGradient edited = m_gradient;
    edited.changeOpacityOfStop(m_selected.index, opacity);
    setGradient(edited);
}

// ---- geometry (y-up)

GradientEditorRect ColorGradientEditor::barRect() const {
    const double r = indicatorRadius;
    // The library control, when there is one, takes the bar's right end.
    const double control =
        m_auxiliaryRessourceManagementControl ? m_auxiliaryRessourceManagementControl->sizeHint().width() + 4 : 0;
    return {r, r, std::max(0.0, width() - 2 * r - control), std::max(0.0, height() - 2 * r)};
}

// Uses the same size hint as barRect(): the square of a stop at location 1 ends at width - hint -
// 4, which leaves a gap of 4 before the control.
void ColorGradientEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* control = m_auxiliaryRessourceManagementControl) {
        const QSize size = control->sizeHint();
        control->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

double ColorGradientEditor::xOfLocation(double location) const {
    const GradientEditorRect bar = barRect();
    return bar.x + location * bar.width;
}

// Colour stops sit on y = bar.y, the lower edge in y-up terms, and opacity stops on bar.maxY().
// The index is not checked, so it must lie inside the row.
GradientEditorPoint ColorGradientEditor::stopCentre(GradientItemType type, std::int64_t index) const {
    const GradientEditorRect bar = barRect();
    const auto i = static_cast<std::size_t>(index);
    if (gradientItemIsColorRow(type)) {
        return {xOfLocation(m_gradient.colorStops()[i].location()), bar.y};
    }
    return {xOfLocation(m_gradient.opacityStops()[i].location()), bar.maxY()};
}

GradientEditorRect ColorGradientEditor::stopRect(GradientItemType type, std::int64_t index) const {
    const GradientEditorPoint c = stopCentre(type, index);
    const double r = indicatorRadius;
    return {c.x - r, c.y - r, 2 * r, 2 * r};
}

// The square of the midpoint between stops index - 1 and index, or nothing when there is no
// earlier stop or both stops are equal, as a midpoint between equal values has no visible effect.
// Such a midpoint is therefore neither drawn nor hit.
std::optional<GradientEditorRect> ColorGradientEditor::midPointRect(GradientItemType type, std::int64_t index) const {
    if (index < 1 || index >= rowCount(type)) {
        return std::nullopt;
    }
    const auto i = static_cast<std::size_t>(index);
    double midPoint = 0;
    if (gradientItemIsColorRow(type)) {
        const auto& stops = m_gradient.colorStops();
        if (stops[i].color() == stops[i - 1].color()) {
            return std::nullopt;
        }
        midPoint = stops[i].midPoint();
    } else {
        const auto& stops = m_gradient.opacityStops();
        if (stops[i].opacity() == stops[i - 1].opacity()) {
            return std::nullopt;
        }
        midPoint = stops[i].midPoint();
    }
    const GradientItemType stop =
        gradientItemIsColorRow(type) ? GradientItemType::colorStop : GradientItemType::opacityStop;
    const GradientEditorPoint previous = stopCentre(stop, index - 1);
    const GradientEditorPoint current = stopCentre(stop, index);
    // The midpoint is a fraction of the distance from the earlier stop: with centres at x 100 and
    // 200 and a midpoint of 0.25, the square is centred on 125.
    const double x = previous.x + (current.x - previous.x) * midPoint;
    const double m = midPointIndicatorRadius;
    return GradientEditorRect{x - m, current.y - m, 2 * m, 2 * m};
}

// Finds what lies under a point, first match wins: in each row the stops by rising index, then the
// midpoints, with the colour row before the opacity row. Stops are asked first so that a midpoint
// crowded against one cannot take its clicks.
ColorGradientItem ColorGradientEditor::item(const GradientEditorPoint& point) const {
    for (const GradientItemType row : {GradientItemType::colorStop, GradientItemType::opacityStop}) {
        const GradientItemType mid = row == GradientItemType::colorStop ? GradientItemType::colorStopMidPoint
                                                                        : GradientItemType::opacityStopMidPoint;
        const std::int64_t n = rowCount(row);
        for (std::int64_t i = 0; i < n; ++i) {
            if (stopRect(row, i).contains(point)) {
                return {row, i};
            }
        }
        for (std::int64_t i = 1; i < n; ++i) {
            if (const auto r = midPointRect(mid, i); r && r->contains(point)) {
                return {mid, i};
            }
        }
    }
    // Reached only when no stop or midpoint was hit. The add areas are strips one radius to either
    // side of each long edge, no wider than the bar; in a bar so low that they overlap, the colour
    // strip wins.
    const GradientEditorRect bar = barRect();
    const double r = indicatorRadius;
    if (GradientEditorRect{bar.x, bar.y - r, bar.width, 2 * r}.contains(point)) {
        return {GradientItemType::colorStopAddArea, 0};
    }
    if (GradientEditorRect{bar.x, bar.maxY() - r, bar.width, 2 * r}.contains(point)) {
        return {GradientItemType::opacityStopAddArea, 0};
    }
    return {};
}

QPointF ColorGradientEditor::widgetPoint(const GradientEditorPoint& point) const {
    return {point.x, height() - point.y};
}

GradientEditorPoint ColorGradientEditor::editorPoint(const QPointF& point) const {
    return {point.x(), height() - point.y()};
}

// Flipping turns the rectangle's upper edge, maxY, into its top: in a widget 40 high, a rectangle
// at y 8 with height 10 gets top 40 - 18 = 22.
QRectF ColorGradientEditor::widgetRect(const GradientEditorRect& rect) const {
    return {rect.x, height() - rect.maxY(), rect.width, rect.height};
}

// The number that a drag changes and the indicator shows: a location for a stop, a fraction
// between two stops for a midpoint. For stops and midpoints the index must lie in the row; other
// types give 0.
double ColorGradientEditor::itemValue(const ColorGradientItem& item) const {
    const auto i = static_cast<std::size_t>(item.index);
    switch (item.type) {
    case GradientItemType::colorStop:
        return m_gradient.colorStops()[i].location();
    case GradientItemType::colorStopMidPoint:
        return m_gradient.colorStops()[i].midPoint();
    case GradientItemType::opacityStop:
        return m_gradient.opacityStops()[i].location();
    case GradientItemType::opacityStopMidPoint:
        return m_gradient.opacityStops()[i].midPoint();
    default:
        return 0;
    }
}

GradientEditorRect ColorGradientEditor::itemAnchor(const ColorGradientItem& item) const {
    if (gradientItemIsMidPoint(item.type)) {
        if (const auto r = midPointRect(item.type, item.index)) {
            return *r;
        }
        // A midpoint between equal stops has no square of its own: the later stop's stands in.
        return stopRect(gradientItemIsColorRow(item.type) ? GradientItemType::colorStop : GradientItemType::opacityStop,
                        item.index);
    }
    return stopRect(item.type, item.index);
}

// ---- mouse

void ColorGradientEditor::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    const GradientEditorPoint point = editorPoint(event->position());
    m_mouseDownPoint = point;
    m_selected = {};
    const ColorGradientItem hit = item(point);
    if (gradientItemIsStop(hit.type) || gradientItemIsMidPoint(hit.type)) {
        m_selected = hit;
        m_tracked = hit;
        m_originalItemValue = itemValue(hit);
    } else if (hit.type == GradientItemType::colorStopAddArea || hit.type == GradientItemType::opacityStopAddArea) {
        const GradientEditorRect bar = barRect();
        // The place along the bar as a location: a press at x 60 on a bar from 10 to 210 gives 50
        // / 200 = 0.25. A bar without width gives 0 instead of dividing by zero.
        const double t = bar.width > 0 ? std::clamp((point.x - bar.x) / bar.width, 0.0, 1.0) : 0.0;
        qic::ColorGradient edited = m_gradient;
        if (hit.type == GradientItemType::colorStopAddArea) {
            qic::PixelRGBA32 color = m_gradient.colorAtLocation(t);
            // Colour stops are kept opaque; transparency belongs to the opacity row.
            color.setAlpha(1.0f);
            edited.addColorStop(qic::ColorStop(color, t, qic::kGradientDefaultMidPoint));
        } else {
            edited.addOpacityStop(qic::OpacityStop(m_gradient.opacityAtLocation(t), t, qic::kGradientDefaultMidPoint));
        }
        setGradient(edited);
    }
    update();
}

void ColorGradientEditor::mouseMoveEvent(QMouseEvent* event) {
    const GradientEditorPoint point = editorPoint(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        updateCursor(point);
        return;
    }
    if (!isEnabled() || m_tracked.type == GradientItemType::none) {
        return;
    }
    dragTo(point);
}

// Moves the tracked item to where the pointer has taken it. The new value is the one stored at the
// press plus the whole distance since, not a sum of small steps, so an item held at a limit
// follows again as soon as the pointer comes back.
void ColorGradientEditor::dragTo(const GradientEditorPoint& point) {
    const double dx = point.x - m_mouseDownPoint.x;
    const double dy = point.y - m_mouseDownPoint.y;
    // Until the pointer has gone beyond the threshold this may still be a click. Once begun, the
    // drag stays one even if the pointer returns to its start, so the release will not open an
    // inspector.
    if (!m_didBeginDraggingItem) {
        if (std::hypot(dx, dy) <= dragThreshold) {
            return;
        }
        m_didBeginDraggingItem = true;
    }
    const GradientEditorRect bar = barRect();
    const std::int64_t i = m_tracked.index;
    if (gradientItemIsStop(m_tracked.type)) {
        const bool color = m_tracked.type == GradientItemType::colorStop;
        const std::int64_t n = rowCount(m_tracked.type);
        const auto locationAt = [&](std::int64_t k) {
            const auto s = static_cast<std::size_t>(k);
            return color ? m_gradient.colorStops()[s].location() : m_gradient.opacityStops()[s].location();
        };
        // A stop may come as near its neighbours as the next double but not onto them: between
        // stops at 0.25 and 0.75 it stays just above the one and just below the other. The order
        // in the row thus holds, and m_tracked.index keeps naming the same stop throughout the
        // drag. The first and last stops may go to 0 and 1.
        const double lower = i == 0 ? 0.0 : std::nextafter(locationAt(i - 1), 2.0);
        const double upper = i == n - 1 ? 1.0 : std::nextafter(locationAt(i + 1), -1.0);
        const double moved = m_originalItemValue + (bar.width > 0 ? dx / bar.width : 0.0);
        // Written as min and max rather than std::clamp, which must not be given a lower bound
        // above the upper one; neighbours that share a location would produce just that. The upper
        // bound then wins.
        const double location = std::min(std::max(moved, lower), upper);
        qic::ColorGradient edited = m_gradient;
        if (color) {
            edited.changeLocationOfColorStop(i, location);
        } else {
            edited.changeLocationOfOpacityStop(i, location);
        }
        setGradient(edited);
        showLocationIndicator(m_tracked);
        // Away means off the bar: downwards for colour stops and upwards for opacity stops, with y
        // growing upwards.
        const bool away = color ? dy < -kGradientEditorRemovalDistance : dy > kGradientEditorRemovalDistance;
        // Three stops are the least from which one may go, so that two remain. Here the stop is
        // only marked, for the faded drawing and the cursor; mouseReleaseEvent() does the
        // removing, and moving back towards the bar clears the mark.
        if (n >= 3 && away) {
            m_removalCandidate = m_tracked;
            setCursor(Qt::ForbiddenCursor);
        } else {
            m_removalCandidate = {};
            setCursor(Qt::ArrowCursor);
        }
    } else if (gradientItemIsMidPoint(m_tracked.type)) {
        const GradientItemType stop = m_tracked.type == GradientItemType::colorStopMidPoint
                                          ? GradientItemType::colorStop
                                          : GradientItemType::opacityStop;
        // The travel open to a midpoint is the gap between the facing edges of the two stops'
        // squares: the distance of the centres less one radius for each.
        const double span = stopCentre(stop, i).x - stopCentre(stop, i - 1).x - 2 * indicatorRadius;
        // Stops closer than their squares leave no room to move the midpoint in.
        if (span > 0) {
            qic::ColorGradient edited = m_gradient;
            if (stop == GradientItemType::colorStop) {
                edited.changeMidpointOfColorStop(i, m_originalItemValue + dx / span);
            } else {
                edited.changeMidpointOfOpacityStop(i, m_originalItemValue + dx / span);
            }
            setGradient(edited);
        }
        showLocationIndicator(m_tracked);
    }
    update();
}

// Ends the press in one of three ways: a stop pulled far enough off the bar is removed, a click on
// a stop opens its editor, anything else just ends. The tracking state is cleared in all three,
// which the next press relies on.
void ColorGradientEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const GradientEditorPoint point = editorPoint(event->position());
    const double dy = point.y - m_mouseDownPoint.y;
    // A copy, since m_tracked is cleared before the edit and setGradient() may reset it as well.
    const ColorGradientItem tracked = m_tracked;
    const bool removeColor = tracked.type == GradientItemType::colorStop &&
                             rowCount(GradientItemType::colorStop) >= 3 && dy < -kGradientEditorRemovalDistance;
    const bool removeOpacity = tracked.type == GradientItemType::opacityStop &&
                               rowCount(GradientItemType::opacityStop) >= 3 && dy > kGradientEditorRemovalDistance;
    if (removeColor || removeOpacity) {
        // The distance is measured again at the release point, so the last move event need not
        // have marked the stop.
        qic::ColorGradient edited = m_gradient;
        if (removeColor) {
            edited.removeColorStop(tracked.index);
        } else {
            edited.removeOpacityStop(tracked.index);
        }
        // The removed stop was the selected one; the index now names its neighbour.
        m_selected = {};
        m_tracked = {};
        setGradient(edited);
    } else if (isEnabled() && gradientItemIsStop(m_selected.type) && item(m_mouseDownPoint) == m_selected &&
               !m_didBeginDraggingItem &&
               std::hypot(point.x - m_mouseDownPoint.x, point.y - m_mouseDownPoint.y) <= dragThreshold) {
        const GradientEditorRect anchor = stopRect(m_selected.type, m_selected.index);
        if (m_selected.type == GradientItemType::opacityStop) {
            showOpacityStopInspector(anchor);
        } else if (ColorButton::useSystemColorPanel()) {
            editColorStopInSystemColorPanel();
        } else {
            showColorStopInspector(anchor);
        }
    }
    closeLocationIndicator();
    setCursor(Qt::ArrowCursor);
    m_tracked = {};
    m_removalCandidate = {};
    m_didBeginDraggingItem = false;
    update();
}

// Leaves the cursor alone while an item is tracked, as dragTo() chooses it then.
void ColorGradientEditor::updateCursor(const GradientEditorPoint& point) {
    if (!isEnabled() || m_tracked.type != GradientItemType::none) {
        return;
    }
    const GradientItemType type = item(point).type;
    const bool add = type == GradientItemType::colorStopAddArea || type == GradientItemType::opacityStopAddArea;
    setCursor(add ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// ---- popovers

void ColorGradientEditor::showLocationIndicator(const ColorGradientItem& item) {
    if (!gradientItemIsStop(item.type) && !gradientItemIsMidPoint(item.type)) {
        return;
    }
    if (!m_locationIndicator) {
        // A tool window, not a popup: a popup would take the pointer from the drag.
        auto* indicator = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        indicator->setObjectName("gradientStopLocationIndicator");
        indicator->setAttribute(Qt::WA_ShowWithoutActivating);
        indicator->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QHBoxLayout(indicator);
        layout->setContentsMargins(6, 2, 6, 2);
        m_locationLabel = new QLabel(indicator);
        m_locationLabel->setObjectName("locationLabel");
        layout->addWidget(m_locationLabel);
        m_locationIndicator = indicator;
    }
    const double value = itemValue(item);
    // Locations and midpoints alike are shown as whole percent: 0.256 reads 26 %.
    m_locationLabel->setText(QLocale().toString(value * 100, 'f', 0) + QStringLiteral(" %"));
    m_locationIndicator->adjustSize();
    const QRectF anchor = widgetRect(itemAnchor(item));
    const QSize size = m_locationIndicator->sizeHint();
    const bool below = gradientItemIsColorRow(item.type);
    // Placed on the side away from the bar, below a colour stop and above an opacity stop, so it
    // does not cover the gradient being changed. The rectangle is already in widget coordinates,
    // where y grows downwards.
    const QPointF at(anchor.center().x() - size.width() / 2.0,
                     below ? anchor.bottom() + 2 : anchor.top() - 2 - size.height());
    m_locationIndicator->resize(size);
    moveGradientPopupOnScreen(m_locationIndicator, this, mapToGlobal(at.toPoint()));
    m_locationIndicator->show();
}

// Hidden at once but deleted later, when control is back in the event loop. The label is the
// indicator's child, so both pointers are cleared together and the next drag builds a new pair.
void ColorGradientEditor::closeLocationIndicator() {
    if (m_locationIndicator) {
        m_locationIndicator->hide();
        m_locationIndicator->deleteLater();
        m_locationIndicator = nullptr;
        m_locationLabel = nullptr;
    }
}

// Opens a chooser under the selected colour stop. A popover still open is closed first, which runs
// its onClose and removes the old observer before m_colorStopToken is overwritten.
void ColorGradientEditor::showColorStopInspector(const GradientEditorRect& anchor) {
    if (m_colorStopPopover) {
        m_colorStopPopover->close();
    }
    auto* popover = new GradientStopPopover(this, Qt::Popup);
    popover->setObjectName("colorStopInspector");
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 8);
    auto* control = new ColorControl(popover);
    control->setObjectName("colorStopColorControl");
    qic::PixelRGBA32 color(0, 0, 0, 0);
    if (m_selected.type == GradientItemType::colorStop && m_selected.index < rowCount(GradientItemType::colorStop)) {
        color = m_gradient.colorStops()[static_cast<std::size_t>(m_selected.index)].color();
    }
    control->setColorSpace(m_colorSpace);
    control->setBitDepth(m_bitDepth);
    control->setColor(color);
    control->setHasColorSamplerButton(true);
    layout->addWidget(control);
    m_colorStopControl = control;
    // Added after the chooser has been given its colour: setColor() posts a notification for a
    // change, and an observer already in place would write that starting colour back into the
    // gradient. Naming this chooser as the object keeps other choosers' colours out.
    m_colorStopToken = fnd::NotificationCenter::defaultCenter().addObserver(
        ColorControl::colorDidChangeNotification, control,
        [this](const fnd::Notification& n) { takeColorFromNotification(n); });
    popover->onClose = [this] { colorStopPopoverClosed(); };
    m_colorStopPopover = popover;
    popover->adjustSize();
    const QRectF a = widgetRect(anchor);
    moveGradientPopupOnScreen(popover, this,
                              mapToGlobal(QPointF(a.center().x() - popover->width() / 2.0, a.bottom()).toPoint()));
    popover->show();
}

// Only lets go of things; the popover deletes itself and its chooser with it.
void ColorGradientEditor::colorStopPopoverClosed() {
    fnd::NotificationCenter::defaultCenter().removeObserver(m_colorStopToken);
    m_colorStopToken = {};
    m_colorStopPopover = nullptr;
    m_colorStopControl = nullptr;
}

void ColorGradientEditor::takeColorFromNotification(const fnd::Notification& notification) {
    if (const auto color = colorFromNotification(notification)) {
        setColorOfSelectedStop(*color);
    }
}

// Shared by the chooser and the colour dialog. Either may still be open when its stop is gone or
// something else is selected, and the colour is then dropped.
void ColorGradientEditor::setColorOfSelectedStop(const qic::PixelRGBA32& color) {
    if (m_selected.type != GradientItemType::colorStop || m_selected.index >= rowCount(GradientItemType::colorStop)) {
        return;
    }
    qic::ColorGradient edited = m_gradient;
    edited.changeColorOfStop(m_selected.index, color);
    setGradient(edited);
}

// Opens a slider and a number field above the selected opacity stop, both in percent and both
// bound to the same stored opacity.
void ColorGradientEditor::showOpacityStopInspector(const GradientEditorRect& anchor) {
    if (m_opacityStopPopover) {
        m_opacityStopPopover->close();
    }
    auto* popover = new GradientStopPopover(this, Qt::Popup);
    popover->setObjectName("opacityStopInspector");
    auto* layout = new QHBoxLayout(popover);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(new QLabel(tr("Opacity:"), popover));
    auto* slider = new QSlider(Qt::Horizontal, popover);
    slider->setObjectName("opacitySlider");
    slider->setRange(0, 100);
    slider->setMinimumWidth(120);
    auto* field = new QDoubleSpinBox(popover);
    field->setObjectName("opacityTextField");
    field->setRange(0, 100);
    field->setDecimals(0);
    field->setSuffix(QStringLiteral(" %"));
    layout->addWidget(slider);
    layout->addWidget(field);
    // Brings both controls to one value with their signals blocked; otherwise setting one would
    // fire its valueChanged and start another edit. An opacity of 0.256 puts the slider at 26, and
    // the field, which has no decimals, shows 26 too.
    const auto show = [slider, field](double opacity) {
        const QSignalBlocker blockSlider(slider);
        const QSignalBlocker blockField(field);
        slider->setValue(static_cast<int>(std::lround(opacity * 100)));
        field->setValue(opacity * 100);
    };
    show(selectedOpacityStopOpacity());
    // Moving the slider to 40 stores 0.4, then both controls are set from what the gradient now
    // holds rather than from the slider, so they show the stored value even if the edit was
    // refused.
    const auto fromSlider = connect(slider, &QSlider::valueChanged, this, [this, show](int v) {
        setSelectedOpacityStopOpacity(v / 100.0);
        show(selectedOpacityStopOpacity());
    });
    const auto fromField = connect(field, &QDoubleSpinBox::valueChanged, this, [this, show](double v) {
        setSelectedOpacityStopOpacity(v / 100.0);
        show(selectedOpacityStopOpacity());
    });
    // Disconnected first, so that a control changing its value while the popover goes away no
    // longer edits the gradient.
    popover->onClose = [this, fromSlider, fromField] {
        disconnect(fromSlider);
        disconnect(fromField);
        opacityStopPopoverClosed();
    };
    m_opacitySlider = slider;
    m_opacityField = field;
    m_opacityStopPopover = popover;
    popover->adjustSize();
    const QRectF a = widgetRect(anchor);
    moveGradientPopupOnScreen(
        popover, this,
        mapToGlobal(QPointF(a.center().x() - popover->width() / 2.0, a.top() - popover->height()).toPoint()));
    popover->show();
}

void ColorGradientEditor::opacityStopPopoverClosed() {
    m_opacityStopPopover = nullptr;
    m_opacitySlider = nullptr;
    m_opacityField = nullptr;
}

// Uses the application's shared dialog instead of a popover. The other targets are told to resign
// first, so that one pick in the dialog does not colour several of them.
void ColorGradientEditor::editColorStopInSystemColorPanel() {
    resignOtherColorPanelTargets(this);
    QColorDialog& dialog = sharedColorDialog();
    qic::PixelRGBA32 color(0, 0, 0, 0);
    if (m_selected.type == GradientItemType::colorStop && m_selected.index < rowCount(GradientItemType::colorStop)) {
        color = m_gradient.colorStops()[static_cast<std::size_t>(m_selected.index)].color();
    }
    QColor shown = displayColor(color, m_colorSpace);
    // The dialog gets an opaque colour, as a stop's transparency is not edited here.
    shown.setAlphaF(1);
    setSharedColorDialogColor(shown);
    // Opening the dialog again for another stop must replace the old connections; left in place,
    // they would deliver each colour twice and could no longer be disconnected through these
    // handles.
    disconnect(m_dialogColorConnection);
    disconnect(m_dialogFinishedConnection);
    m_dialogColorConnection = connect(&dialog, &QColorDialog::currentColorChanged, this,
                                      [this](const QColor& c) { colorPanelColorDidChange(c); });
    m_dialogFinishedConnection = connect(&dialog, &QColorDialog::finished, this, [this] { resignColorPanelTarget(); });
    dialog.show();
    dialog.raise();
    m_active = true;
    update();
}

// The dialog speaks in display colours, so the pick is converted into the editor's space first;
// one that cannot be converted leaves the stop as it was.
void ColorGradientEditor::colorPanelColorDidChange(const QColor& color) {
    if (const auto converted = colorFromDisplay(color, m_colorSpace)) {
        setColorOfSelectedStop(*converted);
    }
}

// May be called at any time, also when the editor does not follow the dialog: disconnecting again
// does nothing, and the repaint comes only if it was active.
void ColorGradientEditor::resignColorPanelTarget() {
    disconnect(m_dialogColorConnection);
    disconnect(m_dialogFinishedConnection);
    if (m_active) {
        m_active = false;
        update();
    }
}

void ColorGradientEditor::hideEvent(QHideEvent* event) {
    // Off the screen, the editor no longer follows the dialog.
    resignColorPanelTarget();
    closeLocationIndicator();
    QWidget::hideEvent(event);
}

// ---- clipboard and menu

void ColorGradientEditor::copy() {
    try {
        qic::writeToPasteboard(m_gradient);
    } catch (...) {
        presentError(std::current_exception());
    }
}

void ColorGradientEditor::paste() {
    try {
        // The clipboard is read in full before setGradient() runs, so a failed read leaves the
        // current gradient untouched.
        setGradient(qic::readColorGradientFromPasteboard());
    } catch (...) {
        presentError(std::current_exception());
    }
}

void ColorGradientEditor::reverseGradient() {
    qic::ColorGradient reversed = m_gradient;
    reversed.reverse();
    setGradient(reversed);
}

// Asked anew each time the menu opens, since the clipboard can change in between without the
// editor noticing.
void ColorGradientEditor::validateMenuItems() { m_pasteAction->setEnabled(qic::canReadColorGradientFromPasteboard()); }

void ColorGradientEditor::contextMenuEvent(QContextMenuEvent* event) {
    validateMenuItems();
    m_contextMenu->popup(event->globalPos());
    event->accept();
}

// ---- colour drops

std::optional<std::int64_t> ColorGradientEditor::colorStopUnderDrag(const QMimeData* data, const QPointF& at) const {
    if (!data || !data->hasColor()) {
        return std::nullopt;
    }
    const ColorGradientItem hit = item(editorPoint(at));
    if (hit.type != GradientItemType::colorStop) {
        return std::nullopt;
    }
    return hit.index;
}

// Moves arrive far more often than the target changes, so an unchanged one causes no repaint.
void ColorGradientEditor::setDropTarget(std::optional<std::int64_t> index) {
    if (index != m_dropTarget) {
        m_dropTarget = index;
        update();
    }
}

void ColorGradientEditor::dragEnterEvent(QDragEnterEvent* event) {
    // Accepted for the whole editor, so that moves over it keep asking stop by stop.
    if (event->mimeData() && event->mimeData()->hasColor() && isEnabled()) {
        // Qt sends no move events to a widget that ignored the enter event, so refusing here
        // because no stop is under the pointer yet would end the whole drag.
        event->acceptProposedAction();
        setDropTarget(colorStopUnderDrag(event->mimeData(), event->position()));
    } else {
        event->ignore();
    }
}

void ColorGradientEditor::dragMoveEvent(QDragMoveEvent* event) {
    const auto target = isEnabled() ? colorStopUnderDrag(event->mimeData(), event->position()) : std::nullopt;
    setDropTarget(target);
    if (target) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ColorGradientEditor::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(std::nullopt);
    QWidget::dragLeaveEvent(event);
}

void ColorGradientEditor::dropEvent(QDropEvent* event) {
    // The stop is looked up again at the drop point instead of taken from m_dropTarget, which is
    // only there for the highlight.
    const auto target = isEnabled() ? colorStopUnderDrag(event->mimeData(), event->position()) : std::nullopt;
    std::optional<qic::PixelRGBA32> color;
    if (target) {
        color = colorFromDisplay(qvariant_cast<QColor>(event->mimeData()->colorData()), m_colorSpace);
    }
    // Cleared whether or not the drop succeeds, because no leave event follows a drop.
    setDropTarget(std::nullopt);
    if (!color) {
        event->ignore();
        return;
    }
    // Edits the stop under the pointer directly rather than through setColorOfSelectedStop(): a
    // drop neither needs nor changes the selection.
    qic::ColorGradient edited = m_gradient;
    edited.changeColorOfStop(*target, *color);
    setGradient(edited);
    event->acceptProposedAction();
}

// ---- drawing

void ColorGradientEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = widgetRect(barRect());
    drawGradientEditorCheckerboard(p, bar, 6);
    {
        // One column of the gradient per device pixel.
        const double dpr = devicePixelRatioF();
        // At least one column, so that a bar without width still gives a valid image. A bar 100.5
        // wide on a screen of ratio 2 gets 201 columns.
        const int columns = std::max(1, static_cast<int>(std::ceil(bar.width() * dpr)));
        QImage strip(columns, 1, QImage::Format_ARGB32_Premultiplied);
        for (int x = 0; x < columns; ++x) {
            // Each column takes the gradient at its centre: four columns sample 0.125, 0.375,
            // 0.625 and 0.875.
            const double t = columns > 1 ? (x + 0.5) / columns : 0.0;
            strip.setPixelColor(
                x, 0,
                gradientEditorShownColor(m_gradient.colorAtLocation(t), m_colorSpace, m_gradient.opacityAtLocation(t)));
        }
        p.save();
        // The strip is one pixel high and stretched over the bar's height; without smoothing,
        // neighbouring columns keep their exact colours.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(bar, strip);
        p.restore();
    }
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so the line lies wholly inside the bar.
    p.drawRect(bar.adjusted(0.5, 0.5, -0.5, -0.5));

    const QColor knob = palette().color(QPalette::Button);
    const QColor pressed = palette().color(QPalette::Mid);
    const QColor outline = palette().color(QPalette::Shadow);
    // Draws a diamond touching the middle of each side of the midpoint's square, darker while it
    // is dragged; nothing between equal stops.
    const auto midPoint = [&](GradientItemType type, std::int64_t i) {
        const auto r = midPointRect(type, i);
        if (!r) {
            return;
        }
        const QRectF s = widgetRect(*r);
        QPolygonF diamond({QPointF(s.center().x(), s.bottom()), QPointF(s.left(), s.center().y()),
                           QPointF(s.center().x(), s.top()), QPointF(s.right(), s.center().y())});
        const bool tracked = m_tracked == ColorGradientItem{type, i};
        p.setPen(QPen(outline, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        p.setBrush(tracked ? pressed : knob);
        p.drawPolygon(diamond);
    };
    const auto stop = [&](GradientItemType type, std::int64_t i) {
        const QRectF square = widgetRect(stopRect(type, i));
        const ColorGradientItem here{type, i};
        p.save();
        if (m_removalCandidate == here) {
            // Multiplied into the current opacity, so a stop about to be removed looks fainter
            // than its neighbours in a disabled editor too: 0.5 * 0.5 = 0.25. The restore at the
            // end keeps it to this one stop.
            p.setOpacity(p.opacity() * 0.5);
        }
        // The shadow under the knob.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.5, 0.5, 0.5, 0.5));
        // The same ellipse as the knob, half a point lower, so that a thin grey edge shows beneath
        // it.
        p.drawEllipse(square.adjusted(2, 2.5, -2, -1.5));
        const QRectF outer = square.adjusted(2, 2, -2, -2);
        // The order of these cases matters, as a stop can match several. A pressed stop is both
        // tracked and selected and looks pressed until the release; a drop target is highlighted
        // before all else.
        if (type == GradientItemType::colorStop && m_dropTarget == i) {
            p.setBrush(palette().color(QPalette::Highlight));
        } else if (m_tracked == here) {
            p.setBrush(pressed);
        } else if (m_selected == here) {
            QLinearGradient accent(outer.topLeft(), outer.bottomLeft());
            accent.setColorAt(0, palette().color(QPalette::Highlight).lighter(130));
            accent.setColorAt(1, palette().color(QPalette::Highlight));
            p.setBrush(accent);
        } else {
            p.setBrush(knob);
        }
        p.setPen(QPen(outline, 0.5));
        p.drawEllipse(outer);
        const QRectF inner = square.adjusted(4, 4, -4, -4);
        p.setPen(Qt::NoPen);
        if (type == GradientItemType::colorStop) {
            // Drawn opaque, so the knob shows the pure colour whatever the opacity at that place
            // on the bar.
            p.setBrush(gradientEditorShownColor(m_gradient.colorStops()[static_cast<std::size_t>(i)].color(),
                                                m_colorSpace, 1));
            p.drawEllipse(inner);
        } else {
            QPainterPath clip;
            clip.addEllipse(inner);
            p.save();
            p.setClipPath(clip);
            drawGradientEditorCheckerboard(p, inner, 4);
            const double opacity = m_gradient.opacityStops()[static_cast<std::size_t>(i)].opacity();
            // Opacity is shown as black over the squares: solid at 1, squares alone at 0.
            p.fillRect(inner, QColor::fromRgbF(0, 0, 0, static_cast<float>(std::clamp(opacity, 0.0, 1.0))));
            p.restore();
        }
        p.restore();
    };
    // Set after the bar has been painted, so it fades only the stops and midpoints.
    if (!isEnabled()) {
        p.setOpacity(0.5);
    }
    // Within a row the stops are painted after the midpoints and so lie over them, which matches
    // item(), where stops are hit first.
    for (const GradientItemType row : {GradientItemType::colorStop, GradientItemType::opacityStop}) {
        const GradientItemType mid = row == GradientItemType::colorStop ? GradientItemType::colorStopMidPoint
                                                                        : GradientItemType::opacityStopMidPoint;
        const std::int64_t n = rowCount(row);
        // Lower indices on top, as they are hit first.
        for (std::int64_t i = n - 1; i >= 1; --i) {
            midPoint(mid, i);
        }
        for (std::int64_t i = n - 1; i >= 0; --i) {
            stop(row, i);
        }
    }
}

} // namespace qik::ui
