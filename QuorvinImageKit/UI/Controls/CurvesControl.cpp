#include "QuorvinImageKit/UI/Controls/CurvesControl.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/PresetFileDrag.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

constexpr double kRemovalDistance = 8.0 / 255;
constexpr double kControlStep = 1.0 / 255;

// A multiple of 1/255, halves away from zero.
double controlQ(double v) { return std::round(v * 255) / 255; }

bool contains(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QRectF box(QPointF center, double halfSide) {
    return QRectF(center.x() - halfSide, center.y() - halfSide, 2 * halfSide, 2 * halfSide);
}

bool isDark(const QWidget& widget) { return widget.palette().color(QPalette::Window).lightness() < 128; }

QString controlLevelText(double fraction) { return QString::number(fraction * 255, 'g', 6); }

std::optional<double> parsedLevel(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v / 255) : std::nullopt;
}

} // namespace

CurvesControl::CurvesControl(QWidget* parent) : QWidget(parent), m_histogram(qic::Histogram::demo()) {
    setMouseTracking(true);
    setAcceptDrops(true);
}

CurvesControl::~CurvesControl() {
    if (m_contourMenu) {
        m_contourMenu->disconnect(this);
    }
}

void CurvesControl::setContentType(ContentType type) {
    m_contentType = type;
    update();
}

void CurvesControl::setDisplayType(HistogramDisplayType type) {
    if (type == m_displayType) {
        return;
    }
    m_displayType = type;
    update();
    updateControlPointFields();
    reportSelection();
}

void CurvesControl::setHistogram(std::optional<qic::Histogram> histogram) {
    if (histogram == m_histogram) {
        return;
    }
    m_histogram = std::move(histogram);
    update();
}

CurvesData::Curve CurvesControl::displayedCurve() const {
    switch (m_displayType) {
    case HistogramDisplayType::red:
        return CurvesData::Curve::red;
    case HistogramDisplayType::green:
        return CurvesData::Curve::green;
    case HistogramDisplayType::blue:
        return CurvesData::Curve::blue;
    case HistogramDisplayType::rgb:
    case HistogramDisplayType::luminosity:
        break;
    }
    return CurvesData::Curve::gray;
}

const CurvesData::Points& CurvesControl::controlPoints() const { return m_curvesData.points(displayedCurve()); }

void CurvesControl::setControlPoints(CurvesData::Points points) {
    CurvesData curves = m_curvesData;
    curves.setPoints(displayedCurve(), std::move(points));
    setCurvesData(std::move(curves));
}

void CurvesControl::setCurvesData(CurvesData curves) {
    const bool same = curves == m_curvesData;
    m_curvesData = std::move(curves);
    if (same) {
        return;
    }
    if (onCurvesDataChange) {
        onCurvesDataChange();
    }
    for (std::size_t c = 0; c < m_selected.size(); ++c) {
        const std::size_t count = m_curvesData.points(static_cast<CurvesData::Curve>(c)).size();
        const std::size_t old = m_selected[c];
        m_selected[c] = std::min(old, count - 1);
        if (old >= count) {
            updateControlPointFields();
            reportSelection();
        }
    }
    updateControlPointFields();
    update();
}

std::size_t& CurvesControl::selectedIndexRef() { return m_selected[static_cast<std::size_t>(displayedCurve())]; }

std::size_t CurvesControl::selectedControlPointIndex() const {
    return m_selected[static_cast<std::size_t>(displayedCurve())];
}

void CurvesControl::setSelectedControlPointIndex(std::size_t index) {
    std::size_t& selected = selectedIndexRef();
    if (selected == index) {
        return;
    }
    selected = index;
    updateControlPointFields();
    reportSelection();
}

void CurvesControl::reportSelection() {
    if (onSelectionChange) {
        onSelectionChange();
    }
}

void CurvesControl::setInputTextField(QLineEdit* field) {
    m_inputField = field;
    if (field) {
        connect(field, &QLineEdit::editingFinished, this, [this, field] { updateControlPointValue(field); });
        field->setEnabled(isEnabled());
    }
    updateControlPointFields();
}

void CurvesControl::setOutputTextField(QLineEdit* field) {
    m_outputField = field;
    if (field) {
        connect(field, &QLineEdit::editingFinished, this, [this, field] { updateControlPointValue(field); });
        field->setEnabled(isEnabled());
    }
    updateControlPointFields();
}

void CurvesControl::setAuxiliaryControl(QAbstractButton* cornerSwitch) {
    m_cornerSwitch = cornerSwitch;
    if (cornerSwitch) {
        cornerSwitch->setCheckable(true);
        connect(cornerSwitch, &QAbstractButton::clicked, this, [this] { updateControlPointIsCorner(); });
        cornerSwitch->setEnabled(isEnabled());
    }
    updateControlPointFields();
}

void CurvesControl::updateControlPointFields() {
    const auto& points = controlPoints();
    const std::size_t s = selectedControlPointIndex();
    const bool valid = s < points.size();
    if (m_inputField) {
        m_inputField->setText(valid ? controlLevelText(points[s].x) : QString());
    }
    if (m_outputField) {
        m_outputField->setText(valid ? controlLevelText(points[s].y) : QString());
    }
    if (m_cornerSwitch) {
        m_cornerSwitch->setChecked(valid && points[s].isCorner);
    }
}

void CurvesControl::updateControlPointValue(QLineEdit* sender) {
    // Focus leaving an untouched field is no edit.
    if (!sender->isModified()) {
        return;
    }
    sender->setModified(false);
    auto points = controlPoints();
    const std::size_t s = selectedControlPointIndex();
    const auto value = parsedLevel(sender->text());
    if (s >= points.size() || !value) {
        return;
    }
    // Not limited here: a list CurvesData refuses leaves the curve, and the typed text, alone.
    if (sender == m_inputField) {
        points[s] = {controlQ(*value), controlQ(points[s].y), points[s].isCorner};
    } else if (sender == m_outputField) {
        points[s] = {controlQ(points[s].x), controlQ(*value), points[s].isCorner};
    } else {
        return;
    }
    setControlPoints(std::move(points));
}

void CurvesControl::updateControlPointIsCorner() {
    auto points = controlPoints();
    const std::size_t s = selectedControlPointIndex();
    if (s >= points.size()) {
        return;
    }
    points[s].isCorner = m_cornerSwitch && m_cornerSwitch->isChecked();
    setControlPoints(std::move(points));
}

QRectF CurvesControl::graphRect() const {
    const double inset = controlPointRadius + controlPointShadowRadius;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Edges on whole pixels, so that one-point lines stay sharp.
    return QRectF(QPointF(std::round(r.left()), std::round(r.top())),
                  QPointF(std::round(r.right()), std::round(r.bottom())));
}

QPointF CurvesControl::viewPoint(double x, double y) const {
    const QRectF r = graphRect();
    return {r.left() + x * r.width(), r.bottom() - y * r.height()};
}

CurvesControl::Hit CurvesControl::curveHit(QPointF p) const {
    const auto& points = controlPoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (contains(box(viewPoint(points[i].x, points[i].y), controlPointRadius), p)) {
            return i;
        }
    }
    const auto& map = m_curvesData.map(displayedCurve());
    for (std::size_t i = 0; i < map.size(); ++i) {
        if (contains(box(viewPoint(static_cast<double>(i) / 255, map[i]), 8), p)) {
            return OnCurve{};
        }
    }
    return OnNothing{};
}

bool CurvesControl::canAddControlPoint(double x) const {
    const auto& points = controlPoints();
    return points.size() < maximumPointCount && x >= 0 && x <= 1 &&
           std::none_of(points.begin(), points.end(), [x](const auto& p) { return p.x == x; });
}

bool CurvesControl::addControlPoint(bool isCorner, double x, double y) {
    if (!canAddControlPoint(x)) {
        return false;
    }
    auto points = controlPoints();
    points.push_back({x, y, isCorner});
    setControlPoints(std::move(points));
    return true;
}

void CurvesControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        const bool enabled = isEnabled();
        for (QWidget* w : {static_cast<QWidget*>(m_inputField.data()), static_cast<QWidget*>(m_outputField.data()),
                           static_cast<QWidget*>(m_cornerSwitch.data())}) {
            if (w) {
                w->setEnabled(enabled);
            }
        }
    }
}

// ---- Mouse

void CurvesControl::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    if (event->modifiers() == Qt::AltModifier) {
        m_drawsFineGrid = !m_drawsFineGrid;
        update();
        return;
    }
    const QRectF r = graphRect();
    if (!(r.width() > 0 && r.height() > 0)) {
        return;
    }
    const QPointF p = event->position();
    const Hit hit = curveHit(p);
    if (const auto* index = std::get_if<std::size_t>(&hit)) {
        setSelectedControlPointIndex(*index);
        m_isTrackingDrag = true;
        update();
    } else if (std::holds_alternative<OnNothing>(hit)) {
        m_dragOutStart = p;
    } else {
        const double x = controlQ((p.x() - r.left()) / r.width());
        const int k = std::clamp(static_cast<int>(x * 255), 0, 255);
        const double y = m_curvesData.map(displayedCurve())[static_cast<std::size_t>(k)];
        if (addControlPoint(false, x, y)) {
            const auto& points = controlPoints();
            const auto it = std::find_if(points.begin(), points.end(),
                                         [&](const auto& c) { return c.x == x && c.y == y && !c.isCorner; });
            if (it != points.end()) {
                setSelectedControlPointIndex(static_cast<std::size_t>(it - points.begin()));
            }
        }
        update();
    }
}

void CurvesControl::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (m_isTrackingDrag) {
        dragPointTo(p);
        return;
    }
    if (m_dragOutStart && (event->buttons() & Qt::LeftButton)) {
        const QPointF d = p - *m_dragOutStart;
        if (std::abs(d.x()) > dragThreshold || std::abs(d.y()) > dragThreshold) {
            m_dragOutStart.reset();
            auto* drag = new QDrag(this);
            drag->setMimeData(makeDragData().release());
            const QPixmap icon = presetfiles::fileIcon(*this);
            drag->setPixmap(icon);
            drag->setHotSpot(QPoint(icon.width() / 2, icon.height() / 2));
            runDrag(*drag);
            update();
        }
        return;
    }
    if (!isEnabled() || event->buttons() != Qt::NoButton) {
        return;
    }
    const QRectF r = graphRect();
    const bool adds = r.width() > 0 && std::holds_alternative<OnCurve>(curveHit(p)) &&
                      canAddControlPoint(controlQ((p.x() - r.left()) / r.width()));
    setCursor(adds ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CurvesControl::dragPointTo(QPointF p) {
    m_isConsideringRemoval = false;
    auto points = controlPoints();
    const std::size_t s = selectedControlPointIndex();
    const std::size_t n = points.size();
    if (s >= n) {
        return;
    }
    const QRectF r = graphRect();
    double nx = controlQ((p.x() - r.left()) / r.width());
    bool remove = false;
    if (s >= 1 && nx <= points[s - 1].x) {
        remove = remove || (nx < points[s - 1].x - kRemovalDistance && n >= 3);
        nx = points[s - 1].x + kControlStep;
    }
    if (s + 1 < n && points[s + 1].x <= nx) {
        remove = remove || (points[s + 1].x + kRemovalDistance < nx && n >= 3);
        nx = points[s + 1].x - kControlStep;
    }
    double ny = controlQ((r.bottom() - p.y()) / r.height());
    if ((ny > 1 + kRemovalDistance || ny < -kRemovalDistance) && n >= 3) {
        remove = true;
    }
    // The ends of the curve always stay.
    m_isConsideringRemoval = remove && s != 0 && s != n - 1;
    nx = std::clamp(nx, 0.0, 1.0);
    ny = std::clamp(ny, 0.0, 1.0);
    setCursor(m_isConsideringRemoval ? Qt::ForbiddenCursor : Qt::ArrowCursor);
    points[s] = {controlQ(nx), controlQ(ny), points[s].isCorner};
    setControlPoints(std::move(points));
    update();
}

void CurvesControl::endPointDrag() {
    if (m_isConsideringRemoval) {
        auto points = controlPoints();
        const std::size_t s = selectedControlPointIndex();
        if (s < points.size()) {
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(s));
            setControlPoints(std::move(points));
        }
    }
    setCursor(Qt::ArrowCursor);
    m_isTrackingDrag = false;
    m_isConsideringRemoval = false;
    update();
}

void CurvesControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragOutStart.reset();
    if (m_isTrackingDrag) {
        endPointDrag();
    }
}

// ---- Drawing

void CurvesControl::paintEvent(QPaintEvent*) {
    const auto& points = controlPoints();
    const std::size_t s = selectedControlPointIndex();
    if (s >= points.size()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = graphRect();
    const bool dark = isDark(*this);
    const QColor grid = dark ? QColor(120, 120, 120) : QColor(150, 150, 150);
    QColor faintGrid = grid;
    faintGrid.setAlphaF(0.5f);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }

    painter.setPen(QPen(grid, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));

    if (m_contentType == ContentType::curves) {
        const double opacity = painter.opacity();
        painter.setOpacity(opacity * 0.25);
        drawHistogram(painter, *this, m_histogram, m_displayType, r);
        painter.setOpacity(opacity);
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(faintGrid, 1));
    const int n = m_drawsFineGrid ? 10 : 4;
    for (int i = 1; i < n; ++i) {
        const double x = std::floor(r.left() + r.width() / n * i) + 0.5;
        const double y = std::floor(r.top() + r.height() / n * i) + 0.5;
        painter.drawLine(QPointF(x, std::floor(r.top()) + 0.5), QPointF(x, std::floor(r.bottom()) + 0.5));
        painter.drawLine(QPointF(std::floor(r.left()) + 0.5, y), QPointF(std::floor(r.right()) + 0.5, y));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_contentType == ContentType::curves) {
        painter.drawLine(r.bottomLeft(), r.topRight());
    }

    const CurvesData::Map* shown = &m_curvesData.map(displayedCurve());
    if (displayedCurve() == CurvesData::Curve::gray) {
        const double opacity = painter.opacity();
        const std::array<std::pair<CurvesData::Curve, QColor>, 3> channels{
            {{CurvesData::Curve::red, QColor(255, 59, 48)},
             {CurvesData::Curve::green, QColor(40, 205, 65)},
             {CurvesData::Curve::blue, QColor(0, 122, 255)}}};
        painter.setOpacity(opacity * 0.33);
        for (const auto& [curve, color] : channels) {
            if (!m_curvesData.isIdentityMap(curve)) {
                drawCurveMap(painter, m_curvesData.map(curve), color);
            }
        }
        painter.setOpacity(opacity);
    }
    drawCurveMap(painter, *shown, dark ? QColor(230, 230, 230) : QColor(40, 40, 40));

    if (m_isTrackingDrag) {
        QPen dashed(faintGrid, 1);
        dashed.setDashPattern({6, 6});
        painter.setPen(dashed);
        const QPointF c = viewPoint(points[s].x, points[s].y);
        painter.drawLine(QPointF(std::floor(r.left()) + 0.5, std::floor(c.y()) + 0.5),
                         QPointF(std::floor(r.right()) + 0.5, std::floor(c.y()) + 0.5));
        painter.drawLine(QPointF(std::floor(c.x()) + 0.5, std::floor(r.top()) + 0.5),
                         QPointF(std::floor(c.x()) + 0.5, std::floor(r.bottom()) + 0.5));
    }
    if (m_isDropTarget) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(-2, -2, 2, 2));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        drawControlPoint(painter, points[i], i == s);
    }
}

void CurvesControl::drawCurveMap(QPainter& painter, const CurvesData::Map& map, const QColor& color) const {
    const QRectF r = graphRect();
    const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.moveTo(inner.left(), inner.bottom() - map[0] * inner.height());
    for (std::size_t i = 0; i < map.size(); ++i) {
        path.lineTo(inner.left() + inner.width() * static_cast<double>(i) / 255,
                    inner.bottom() - map[i] * inner.height());
    }
    if (m_contentType == ContentType::contour) {
        QPainterPath area = path;
        area.lineTo(r.right(), inner.bottom() - map[255] * inner.height());
        area.lineTo(r.bottomRight());
        area.lineTo(r.bottomLeft());
        area.closeSubpath();
        painter.fillPath(area, QColor::fromRgbF(0, 0, 0, 0.5f));
    }
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void CurvesControl::drawControlPoint(QPainter& painter, const CurvesData::ControlPoint& point, bool isSelected) const {
    const QPointF c = viewPoint(point.x, point.y);
    const QRectF knob = box(c, controlPointRadius);
    QPainterPath path;
    if (point.isCorner) {
        path.addRect(knob.adjusted(1, 1, -1, -1));
    } else {
        path.addEllipse(knob);
    }
    painter.save();
    const bool doomed = isSelected && m_isConsideringRemoval;
    if (doomed) {
        painter.setOpacity(painter.opacity() * 0.5);
    }
    painter.fillPath(path.translated(0, 0.5), QColor::fromRgbF(0, 0, 0, 0.25f));
    QColor fill(250, 250, 250);
    if (m_isTrackingDrag && isSelected && !doomed) {
        fill = QColor(200, 200, 200);
    } else if (isSelected && !doomed) {
        fill = palette().color(QPalette::Highlight);
    }
    painter.fillPath(path, fill);
    painter.setPen(QPen(QColor(60, 60, 60), 0.5));
    painter.drawPath(path);
    painter.restore();
}

// ---- Files

const QString& CurvesControl::fileType() const {
    return m_contentType == ContentType::curves ? curvesFileType : contourFileType;
}

const char* CurvesControl::fileExtension() const { return m_contentType == ContentType::curves ? "acv" : "shc"; }

void CurvesControl::setDropTarget(bool target) {
    if (m_isDropTarget != target) {
        m_isDropTarget = target;
        update();
    }
}

void CurvesControl::dragEnterEvent(QDragEnterEvent* event) {
    // A curve is never dropped back on the control it came from.
    if (event->source() == this || !event->mimeData() ||
        !presetfiles::carriesFile(*event->mimeData(), fileType(), fileExtension()) ||
        !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTarget(true);
}

void CurvesControl::dragLeaveEvent(QDragLeaveEvent*) { setDropTarget(false); }

void CurvesControl::dropEvent(QDropEvent* event) {
    bool taken = false;
    if (event->mimeData() && event->source() != this) {
        for (const auto& file : presetfiles::droppedFiles(*event->mimeData())) {
            readDroppedFile(file.path);
            presetfiles::discard(file);
            taken = true;
        }
    }
    setDropTarget(false);
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CurvesControl::readDroppedFile(const std::filesystem::path& file) {
    const auto bytes = presetfiles::readFile(file);
    try {
        if (!bytes) {
            throw std::runtime_error("unreadable");
        }
        if (m_contentType == ContentType::curves) {
            setCurvesData(CurvesData::fromCurvesFileData(*bytes));
            return;
        }
        auto contours = CurvesData::contours(*bytes);
        if (contours.empty()) {
            throw std::runtime_error("no contour");
        }
        if (contours.size() == 1) {
            setCurvesData(std::move(contours.front()));
        } else {
            showContourMenu(std::move(contours));
        }
        return;
    } catch (const std::exception&) {
        presetfiles::complain("Could not read curves data.");
    }
}

QImage CurvesControl::contourThumbnail(const CurvesData& contour, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto& m = contour.grayMap();
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() - m[0] * r.height());
    for (std::size_t i = 0; i < m.size(); ++i) {
        path.lineTo(r.left() + r.width() * static_cast<double>(i) / 255, r.bottom() - m[i] * r.height());
    }
    path.lineTo(r.right(), r.bottom() - m[255] * r.height());
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    painter.fillPath(path, dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.5f));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPath(path);
    return image;
}

void CurvesControl::showContourMenu(std::vector<CurvesData> contours) {
    if (m_contourMenu) {
        m_contourMenu->close();
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const QString title = QString::fromStdString(contours[i].name().value_or(std::string()));
        QAction* action =
            menu->addAction(QIcon(QPixmap::fromImage(contourThumbnail(contours[i], QSize(32, 32)))), title);
        action->setData(static_cast<int>(i));
        connect(action, &QAction::triggered, this, [this, contour = contours[i]] { setCurvesData(contour); });
    }
    m_contourMenu = menu;
    menu->popup(mapToGlobal(QPoint(0, 0)));
}

std::unique_ptr<QMimeData> CurvesControl::makeDragData() const {
    const QPointer<const CurvesControl> self(this);
    const bool curves = m_contentType == ContentType::curves;
    const std::string name = localizedString(curves ? "Curves" : "Contour") + "." + fileExtension();
    // The curve of the moment the drop target asks for the file.
    auto promise = std::make_shared<presetfiles::PresetFilePromise>(name, fileType(), [self, curves] {
        if (!self) {
            throw std::runtime_error("The curve editor is gone");
        }
        if (curves) {
            return self->curvesData().curvesFileData(4);
        }
        const std::vector<CurvesData> one{self->curvesData()};
        return CurvesData::contourFileData(one);
    });
    return std::make_unique<qtk::ui::ExtendedFilePromisingPasteboardWriter>(promise);
}

void CurvesControl::runDrag(QDrag& drag) { drag.exec(Qt::CopyAction); }

} // namespace qik::ui
