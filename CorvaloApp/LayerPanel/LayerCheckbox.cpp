#include "CorvaloApp/LayerPanel/LayerCheckbox.hpp"

#include "CorvaloApp/LayerPanel/ColorTableCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"
#include "CorvaloApp/LayerPanel/PointerTracking.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>

namespace corvalo {

namespace {

ColorTableCellView& cellOf(const QWidget& checkbox) {
    auto* cell = dynamic_cast<ColorTableCellView*>(checkbox.parentWidget());
    if (!cell) {
        qtk::fatalError("LayerCheckbox", __LINE__, "LayerCheckbox must be a subview of an ColorTableCellView.");
    }
    return *cell;
}

// Registration off for a scope, on again on every way out.
class RegistrationPause {
public:
    RegistrationPause(fnd::UndoManager* undo, bool pause) : m_undo(pause ? undo : nullptr) {
        if (m_undo) {
            m_undo->disableUndoRegistration();
        }
    }
    ~RegistrationPause() {
        if (m_undo) {
            m_undo->enableUndoRegistration();
        }
    }
    RegistrationPause(const RegistrationPause&) = delete;
    RegistrationPause& operator=(const RegistrationPause&) = delete;

private:
    fnd::UndoManager* m_undo;
};

} // namespace

LayerCheckbox::LayerCheckbox(ColorTableCellView* cell) : QCheckBox(cell) {
    setObjectName("layerCheckbox");
    setFocusPolicy(Qt::NoFocus);
}

LayerCheckbox::~LayerCheckbox() {
    if (m_tracking) {
        endTracking();
    }
}

std::shared_ptr<qik::ImageLayer> LayerCheckbox::imageLayer() const { return cellOf(*this).objectValue(); }

bool LayerCheckbox::isDragSwitching() const { return m_tracking && m_tracking->mode == TrackingInfo::Mode::dragSwitch; }

void LayerCheckbox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_tracking) {
        event->ignore();
        return;
    }
    event->accept();
    ColorTableCellView& cell = cellOf(*this);
    QTreeView* outline = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor && !outline; ancestor = ancestor->parentWidget()) {
        outline = qobject_cast<QTreeView*>(ancestor);
    }
    const auto layer = cell.objectValue();
    const auto group = layer ? layer->owner() : nullptr;
    if (!window() || !outline || !layer || !group) {
        cell.host().presentError(cell.host().internalInconsistencyError());
        return;
    }
    auto info = std::make_unique<TrackingInfo>();
    info->undoManager = layer->undoManager();
    info->imageLayer = layer;
    info->group = group;
    info->outlineView = outline;
    info->newState = !layer->isTurnedOn();
    const auto& siblings = group->layers();
    for (std::size_t index = 0; index < siblings.size(); ++index) {
        info->oldState[index] = siblings[index]->isTurnedOn();
    }
    m_tracking = std::move(info);
    setDown(true);
    grabMouse();
    // Escape ends a drag wherever the focus was.
    grabKeyboard();
}

void LayerCheckbox::mouseMoveEvent(QMouseEvent* event) {
    if (!m_tracking) {
        event->ignore();
        return;
    }
    m_tracking->lastDragPosition = event->globalPosition();
    trackingPass(event->globalPosition(), false);
}

void LayerCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_tracking || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_tracking->mode == TrackingInfo::Mode::button) {
        const bool inside = rect().contains(mapFromGlobal(event->globalPosition().toPoint()));
        const auto layer = m_tracking->imageLayer;
        const bool newState = m_tracking->newState;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        endTracking();
        if (!inside) {
            return;
        }
        if (isExactlyOption(modifiers)) {
            cellOf(*this).host().toggleIsolation(layer);
        } else {
            layer->setTurnedOn(newState);
        }
        return;
    }
    trackingPass(event->globalPosition(), true);
    endTracking();
}

void LayerCheckbox::keyPressEvent(QKeyEvent* event) {
    if (!m_tracking) {
        QCheckBox::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_tracking->mode == TrackingInfo::Mode::dragSwitch && event->key() == Qt::Key_Escape) {
        {
            const RegistrationPause pause(m_tracking->undoManager, true);
            restoreOldState();
        }
        endTracking();
        return;
    }
    QApplication::beep();
}

std::shared_ptr<qik::ImageLayer> LayerCheckbox::layerAt(QPointF globalPosition) const {
    QTreeView* outline = qobject_cast<QTreeView*>(m_tracking->outlineView.data());
    if (!outline) {
        return nullptr;
    }
    const QPoint point = outline->viewport()->mapFromGlobal(globalPosition.toPoint());
    const QModelIndex index = outline->indexAt(point);
    const auto* model = dynamic_cast<const LayerTableModel*>(outline->model());
    const auto* item = model && index.isValid() ? model->item(index) : nullptr;
    return item && item->kind == LayerTableItem::Kind::layer ? item->layer : nullptr;
}

std::optional<std::size_t> LayerCheckbox::siblingIndex(const qik::ImageLayer& layer) const {
    // A row inside a sibling group stands for that group.
    std::shared_ptr<const qik::ImageLayer> current = layer.shared_from_this();
    while (current) {
        const auto owner = current->owner();
        if (!owner) {
            return std::nullopt;
        }
        if (owner == m_tracking->group) {
            return owner->index(*current);
        }
        current = owner;
    }
    return std::nullopt;
}

void LayerCheckbox::restoreOldState() {
    const auto& siblings = m_tracking->group->layers();
    for (std::size_t index = 0; index < siblings.size(); ++index) {
        const auto it = m_tracking->oldState.find(index);
        siblings[index]->setTurnedOn(it == m_tracking->oldState.end() || it->second);
    }
}

void LayerCheckbox::applyRange(std::size_t target) {
    const auto pressed = m_tracking->group->index(*m_tracking->imageLayer);
    if (!pressed) {
        return;
    }
    const auto& siblings = m_tracking->group->layers();
    const std::size_t from = std::min(*pressed, target);
    const std::size_t to = std::min(std::max(*pressed, target), siblings.size() - 1);
    {
        // Going back to the press state is never recorded: the step holds press → final.
        const RegistrationPause pause(m_tracking->undoManager, true);
        restoreOldState();
    }
    for (std::size_t index = from; index <= to; ++index) {
        siblings[index]->setTurnedOn(m_tracking->newState);
    }
    m_tracking->lastTargetIndex = target;
}

void LayerCheckbox::trackingPass(QPointF globalPosition, bool registersUndo) {
    auto& info = *m_tracking;
    const RegistrationPause pause(info.undoManager, !registersUndo);
    const bool inside = rect().contains(mapFromGlobal(globalPosition.toPoint()));
    const auto layer = layerAt(globalPosition);
    std::optional<std::size_t> target;
    if (layer && layer != info.imageLayer) {
        target = siblingIndex(*layer);
    }
    if (layer && layer != info.imageLayer && layer->owner() == info.group) {
        setDown(true);
        info.mode = TrackingInfo::Mode::dragSwitch;
        updateAutoscrollTimer();
    } else if (layer == info.imageLayer) {
        {
            const RegistrationPause restoring(info.undoManager, true);
            restoreOldState();
        }
        info.lastTargetIndex.reset();
        info.mode = TrackingInfo::Mode::button;
        updateAutoscrollTimer();
        setDown(inside);
        return;
    }
    if (info.mode == TrackingInfo::Mode::button) {
        setDown(inside);
        return;
    }
    if (!target) {
        // Nothing of the group under the pointer: the range applied last stays, and the
        // release records it.
        target = registersUndo ? info.lastTargetIndex : std::nullopt;
    }
    if (!target) {
        return;
    }
    // One step per range while the release records.
    const fnd::UndoGroup step(registersUndo ? info.undoManager : nullptr);
    applyRange(*target);
}

void LayerCheckbox::updateAutoscrollTimer() {
    auto& info = *m_tracking;
    if (info.mode == TrackingInfo::Mode::dragSwitch) {
        if (!info.autoscrollTimer) {
            info.autoscrollTimer = new QTimer(this);
            info.autoscrollTimer->setInterval(autoscrollIntervalMilliseconds);
            QObject::connect(info.autoscrollTimer, &QTimer::timeout, this, [this] { autoscroll(); });
            info.autoscrollTimer->start();
        }
    } else if (info.autoscrollTimer) {
        delete info.autoscrollTimer;
        info.autoscrollTimer = nullptr;
    }
}

void LayerCheckbox::autoscroll() {
    auto* view = m_tracking ? qobject_cast<QTreeView*>(m_tracking->outlineView.data()) : nullptr;
    if (!view || !m_tracking->lastDragPosition) {
        return;
    }
    QTreeView& outline = *view;
    const QPoint point = outline.viewport()->mapFromGlobal(m_tracking->lastDragPosition->toPoint());
    const int height = outline.viewport()->height();
    int step = 0;
    if (point.y() < 0) {
        step = point.y();
    } else if (point.y() >= height) {
        step = point.y() - height + 1;
    }
    if (step == 0) {
        return;
    }
    QScrollBar& bar = *outline.verticalScrollBar();
    const int before = bar.value();
    bar.setValue(before + std::clamp(step, -20, 20));
    if (bar.value() != before) {
        // Rows moved under the pointer: the row it now points at decides.
        trackingPass(*m_tracking->lastDragPosition, false);
    }
}

void LayerCheckbox::endTracking() {
    if (m_tracking && m_tracking->autoscrollTimer) {
        delete m_tracking->autoscrollTimer;
    }
    m_tracking.reset();
    setDown(false);
    releaseKeyboard();
    releaseMouse();
}

} // namespace corvalo
