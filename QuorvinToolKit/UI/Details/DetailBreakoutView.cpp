/*
 * Runs a collapsible section that points an arrow at the item controlling it. Collapsing and
 * expanding drive a fixed widget height, at once or by animation, then set the collapsed flag,
 * post a notification and store the flag under a key made from the object name. The expanded
 * height follows the content view, watched through an event filter. awakeFromNib has to run after
 * the object name and content view are set, since it measures the content and applies the stored
 * state. Painting traces box and arrow as one path.
 */
#include "QuorvinToolKit/UI/Details/DetailBreakoutView.hpp"

#include "Platform/foundation/Log.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/Accessibility.hpp"
#include "QuorvinToolKit/UI/Support/Colors.hpp"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qtk::ui {

namespace {

// Control-point distance of a cubic that follows a quarter circle.
constexpr double kappa = 0.5522847498;

// A rounded corner at `corner` from the current point to `to`.
void cornerTo(QPainterPath& path, QPointF corner, QPointF to) {
    const QPointF from = path.currentPosition();
    // Each control point lies kappa of the way from its end point to the corner. From (0, 10)
    // around (0, 0) to (10, 0) they are about (0, 4.48) and (4.48, 0).
    path.cubicTo(from + (corner - from) * kappa, to + (corner - to) * kappa, to);
}

} // namespace

DetailBreakoutView::DetailBreakoutView(QWidget* parent)
    : QWidget(parent), m_shadowColor(separatorColor(palette())), m_highlightColor(separatorColor(palette())),
      m_defaults(&fnd::UserDefaults::standard()) {}

DetailBreakoutView::~DetailBreakoutView() {
    if (m_contentView) {
        m_contentView->removeEventFilter(this);
    }
}

// Gives an empty key for a section without an object name, which turns off storing and loading.
// Stored states are found by this exact text, so changing its form or the object name loses them.
std::string DetailBreakoutView::autosaveKey() const {
    if (objectName().isEmpty()) {
        return {};
    }
    return std::string(autosaveKeyPrefix) + "NSUserInterfaceItemIdentifier(_rawValue: " + objectName().toStdString() +
           ")";
}

void DetailBreakoutView::setItemView(QWidget* view) {
    m_itemView = view;
    update();
}

void DetailBreakoutView::setContentView(QWidget* view) {
    if (m_contentView) {
        // The old view must stop reporting to this section before the new one takes over.
        m_contentView->removeEventFilter(this);
    }
    m_contentView = view;
    if (view) {
        view->installEventFilter(this);
    }
}

bool DetailBreakoutView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_contentView && event->type() == QEvent::Resize) {
        contentViewFrameDidChange();
    }
    // The resize is only observed, never consumed, so the content view still handles it.
    return QWidget::eventFilter(watched, event);
}

void DetailBreakoutView::setCollapsed(bool collapsed) {
    m_isCollapsed = collapsed;
    // Posted on every call, even when the flag keeps its value, so observers may hear the same
    // state twice.
    fnd::NotificationCenter::defaultCenter().post(detailViewDidToggle, this);
}

void DetailBreakoutView::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

void DetailBreakoutView::setShadowColor(const QColor& color) {
    m_shadowColor = color;
    update();
}

void DetailBreakoutView::setHighlightColor(const QColor& color) {
    m_highlightColor = color;
    update();
}

void DetailBreakoutView::setHeightConstant(int height) {
    // Remembers the height last fixed, which collapse and expand use to tell the cases apart: 0 is
    // closed, a positive value is open or moving, and a negative one means never fixed.
    m_heightConstant = height;
    setFixedHeight(height);
}

QVariantAnimation* DetailBreakoutView::animateHeight(int from, int to) {
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(animationMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setHeightConstant(value.toInt()); });
    m_animation = animation;
    // The animation deletes itself once it stops, so the returned pointer is good only for
    // connecting to it right away.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void DetailBreakoutView::setSubviewsHidden(bool hidden) {
    // Only direct children are switched; deeper widgets follow their parent's visibility and keep
    // their own flag.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setHidden(hidden);
    }
}

void DetailBreakoutView::store() {
    const std::string key = autosaveKey();
    if (key.empty()) {
        return;
    }
    try {
        m_defaults->set(key, m_isCollapsed);
    } catch (const std::exception& e) {
        // The section works on; only the remembered state is lost.
        constexpr fnd::LogCategory detailsLog{"com.quorvin-it.QuorvinToolKit", "Details"};
        detailsLog.log([&] { return std::string("Could not store detail section state: ") + e.what(); });
    }
}

void DetailBreakoutView::toggle() {
    if (m_isCollapsed) {
        expand();
    } else {
        collapse();
    }
}

void DetailBreakoutView::collapse() {
    // Calls the overload with the flag, here and for the siblings, so that a sibling does not go
    // on to its own siblings while Alt is held.
    collapse(true);
    if (QGuiApplication::keyboardModifiers() & Qt::AltModifier) {
        for (DetailBreakoutView* sibling : siblingDetailBreakoutViews()) {
            sibling->collapse(true);
        }
    }
}

void DetailBreakoutView::expand() {
    expand(true);
    if (QGuiApplication::keyboardModifiers() & Qt::AltModifier) {
        for (DetailBreakoutView* sibling : siblingDetailBreakoutViews()) {
            sibling->expand(true);
        }
    }
}

void DetailBreakoutView::collapse(bool animated) {
    // A section already at height 0 needs no animation, but the flag is still set and stored
    // below.
    if (m_heightConstant != 0) {
        if (m_animation) {
            m_animation->stop();
            // Deleted at once rather than later, so that its connections are gone and it can no
            // longer change the height against the new animation.
            delete m_animation.data();
        }
        if (!animated || ::ui::reduceMotion(this)) {
            setHeightConstant(0);
            setSubviewsHidden(true);
        } else {
            // Starts from the current height, so a section caught at 60 runs from 60 to 0. One
            // whose height was never fixed starts from its actual height.
            QVariantAnimation* animation = animateHeight(m_heightConstant >= 0 ? m_heightConstant : height(), 0);
            // The children are hidden only when the animation finishes, so they stay visible while
            // the section shrinks.
            connect(animation, &QAbstractAnimation::finished, this, [this] {
                setHeightConstant(0);
                setSubviewsHidden(true);
            });
        }
        // Keeps a button used as the item in step when the change did not come from a click; other
        // item widgets are left alone.
        if (auto* button = qobject_cast<QAbstractButton*>(m_itemView.data())) {
            button->setChecked(false);
        }
    }
    // Set while the animation may still be running, so a content resize in the meantime does not
    // fix the expanded height again.
    setCollapsed(true);
    store();
}

void DetailBreakoutView::expand(bool animated) {
    if (m_animation) {
        m_animation->stop();
        delete m_animation.data();
    }
    // Comes before the height grows, so that the content is visible during the animation.
    setSubviewsHidden(false);
    // A section whose height was never fixed takes its expanded height at once.
    if (m_heightConstant <= 0) {
        const int target = static_cast<int>(std::lround(m_height));
        if (!animated || m_heightConstant < 0 || ::ui::reduceMotion(this)) {
            setHeightConstant(target);
        } else {
            animateHeight(0, target);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(m_itemView.data())) {
            button->setChecked(true);
        }
    }
    setCollapsed(false);
    store();
}

// Expects each section to sit inside a wrapper widget that is arranged in a box layout. It goes up
// two levels to that layout, then looks through the direct children of each arranged widget.
// Without such a layout the list is empty.
std::vector<DetailBreakoutView*> DetailBreakoutView::siblingDetailBreakoutViews() const {
    QWidget* superview = parentWidget();
    QWidget* stack = superview ? superview->parentWidget() : nullptr;
    auto* layout = stack ? qobject_cast<QBoxLayout*>(stack->layout()) : nullptr;
    if (!layout) {
        return {};
    }
    std::vector<DetailBreakoutView*> siblings;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* arranged = layout->itemAt(i)->widget();
        // Spacers and nested layouts have no widget.
        if (!arranged) {
            continue;
        }
        for (QWidget* child : arranged->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            auto* section = dynamic_cast<DetailBreakoutView*>(child);
            if (section && section != this) {
                siblings.push_back(section);
            }
        }
    }
    return siblings;
}

void DetailBreakoutView::contentViewFrameDidChange() {
    if (!m_contentView) {
        return;
    }
    m_height = m_contentView->height() + arrowSize + 2;
    // A collapsed section only remembers the new height; the next expand uses it.
    if (!m_isCollapsed) {
        setHeightConstant(static_cast<int>(std::lround(m_height)));
    }
}

void DetailBreakoutView::awakeFromNib() {
    if (layout()) {
        // Brings the child geometry up to date before the heights are read.
        layout()->activate();
    }
    // Must be known before expand below, which takes its target from m_height.
    m_height = height();
    if (m_contentView) {
        m_height = m_contentView->height() + 20 + 20;
    }
    const std::string key = autosaveKey();
    if (!key.empty()) {
        // A stored state wins over the current flag; a missing value or one that is not a bool is
        // ignored.
        if (const auto stored = m_defaults->object(key); stored && stored->is<bool>()) {
            if (*stored->getIf<bool>()) {
                collapse(false);
            } else {
                expand(false);
            }
            return;
        }
    }
    // With nothing stored, an expanded section is left as it is and its height stays unfixed.
    if (m_isCollapsed) {
        collapse(false);
    }
}

void DetailBreakoutView::encodeRestorableState(QSettings& state) const {
    state.setValue(QString::fromUtf8(restorationKey.data(), restorationKey.size()), m_isCollapsed);
}

void DetailBreakoutView::restoreState(const QSettings& state) {
    const QString key = QString::fromUtf8(restorationKey.data(), restorationKey.size());
    if (!state.contains(key)) {
        // Without a saved entry the section keeps its present state.
        return;
    }
    if (state.value(key).toBool()) {
        // Goes through the normal path without animation, so observers are notified and the state
        // is stored under the autosave key as well.
        collapse(false);
    } else {
        expand(false);
    }
}

QPointF DetailBreakoutView::arrowTip() const {
    // The middle of the section is the fallback when there is no item or it is in another window.
    double x = width() / 2.0;
    if (m_itemView && m_itemView->window() == window()) {
        QRectF itemRect = m_itemView->rect();
        // An item can name the part of itself to point at; otherwise its whole rectangle counts.
        if (const auto* item = dynamic_cast<const DetailBreakoutItem*>(m_itemView.data())) {
            itemRect = item->detailBreakoutItemRect();
        }
        // Item and section may lie in different branches of the widget tree, so the position is
        // mapped through their common window. An item starting at x 30 here and 40 wide puts the
        // tip at x 50.
        const QPoint origin = mapFrom(window(), m_itemView->mapTo(window(), QPoint(0, 0)));
        x = origin.x() + itemRect.center().x();
    }
    return {x, 0};
}

void DetailBreakoutView::paintEvent(QPaintEvent*) {
    const QRectF bounds = rect();
    if (bounds.isEmpty()) {
        return;
    }
    const double a = arrowSize;
    const QPointF tip = arrowTip();
    const double top = bounds.top() + a;
    // Limits the radius to half the shorter side, so that opposite corners cannot overlap: 200 by
    // 30 with a radius of 20 gives 15.
    const double r = std::min(std::min(bounds.width(), bounds.height()) / 2, m_cornerRadius);
    const double minX = bounds.left();
    const double maxX = bounds.right() + 1;
    const double bottom = bounds.bottom() + 1;

    QPainterPath path;
    path.moveTo(minX + r, bottom);
    path.lineTo(maxX - r, bottom);
    cornerTo(path, {maxX, bottom}, {maxX, bottom - r});
    path.lineTo(maxX, top + r);
    cornerTo(path, {maxX, top}, {maxX - r, top});
    // The arrow interrupts the top edge, rising from a points right of the tip and falling to a
    // points left of it.
    path.lineTo(tip.x() + a, top);
    path.lineTo(tip);
    path.lineTo(tip.x() - a, top);
    path.lineTo(minX + r, top);
    cornerTo(path, {minX, top}, {minX, top + r});
    path.lineTo(minX, bottom - r);
    cornerTo(path, {minX, bottom}, {minX + r, bottom});
    path.closeSubpath();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip shapes the rectangular fill below and cuts off whatever the edge shading paints
    // outside the outline.
    painter.setClipPath(path);
    painter.fillRect(bounds, detailViewColor(palette()));
    // Thin inner edges: what a ring around the box would shade inside it when shifted by
    // 0.75 points, lit from below along the bottom edges and shadowed along the top.
    QPainterPath ring;
    ring.addRect(bounds.adjusted(-5, -5, 5, 5));
    for (const auto& [color, dy] : {std::pair{m_highlightColor, -0.75}, std::pair{m_shadowColor, 0.75}}) {
        // Moving the outline down by 0.75 uncovers a strip that thick along the top, and this is
        // what the shadow colour fills.
        const QPainterPath shifted = ring.translated(0, dy).subtracted(path.translated(0, dy));
        painter.fillPath(shifted, color);
    }
}

} // namespace qtk::ui
