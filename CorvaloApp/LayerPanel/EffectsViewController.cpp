/*
 * Mirrors a layer's effect stack in a list whose model knows its rows only by effect identifier. A
 * notice queues refresh, which passes the current identifiers to the model's apply; the row
 * signals this sets off make installRowViews build cells for new rows, while rows that stay keep
 * their cells and are only updated. One delete button is shared by the rows and moved to the one
 * under the pointer. Because the layer can change before a queued refresh runs, effectAt turns a
 * row number back into an effect at each use.
 */
#include "CorvaloApp/LayerPanel/EffectsViewController.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/UI/Effects/EffectPages.hpp"

#include <QCheckBox>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

std::vector<fnd::UUID> shownIdentifiers(const qik::ImageLayer& layer) {
    const auto effects = layer.effects()->allEffects();
    std::vector<fnd::UUID> identifiers;
    identifiers.reserve(effects.size());
    // The top of the stack first.
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        identifiers.push_back((*it)->id());
    }
    return identifiers;
}

} // namespace

int EffectsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_identifiers.size());
}

// Roles other than size and identifier, the display text included, stay empty, so the view draws
// no text of its own beneath the cell widget.
QVariant EffectsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::SizeHintRole) {
        return QSize(0, rowHeight);
    }
    if (role == Qt::UserRole) {
        return QString::fromStdString(m_identifiers[static_cast<std::size_t>(index.row())].uuidString());
    }
    return {};
}

// Single removals and insertions leave the other rows' cell widgets in place, whereas a reset
// makes the view drop them all. Going from A, B, C to A, D, C removes row 1 (B) and then inserts D
// at row 1; A and C keep their cells.
void EffectsListModel::apply(const std::vector<fnd::UUID>& identifiers) {
    const auto holds = [](const std::vector<fnd::UUID>& list, const fnd::UUID& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    std::vector<fnd::UUID> staying;
    for (const auto& id : m_identifiers) {
        if (holds(identifiers, id)) {
            staying.push_back(id);
        }
    }
    std::vector<fnd::UUID> keptInNewOrder;
    for (const auto& id : identifiers) {
        if (holds(staying, id)) {
            keptInNewOrder.push_back(id);
        }
    }
    // Both lists hold the surviving identifiers, one in the old order and one in the new. When A,
    // B turns into B, A they differ, and since removing and inserting other rows cannot reorder
    // survivors, the model is reset.
    if (staying != keptInNewOrder) {
        beginResetModel();
        m_identifiers = identifiers;
        endResetModel();
        return;
    }
    // From the bottom up, so that erasing a row does not shift the ones still to be checked.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!holds(identifiers, m_identifiers[static_cast<std::size_t>(row)])) {
            beginRemoveRows({}, row, row);
            m_identifiers.erase(m_identifiers.begin() + row);
            endRemoveRows();
        }
    }
    // Survivors already stand in their final relative order, so a mismatch on the way down means a
    // new identifier belongs at that row. After each step the rows down to this one match the
    // target.
    for (std::size_t row = 0; row < identifiers.size(); ++row) {
        if (row >= m_identifiers.size() || m_identifiers[row] != identifiers[row]) {
            const int at = static_cast<int>(row);
            beginInsertRows({}, at, at);
            m_identifiers.insert(m_identifiers.begin() + at, identifiers[row]);
            endInsertRows();
        }
    }
}

EffectsViewController::EffectsViewController(QWidget* parent) : QWidget(parent) {
    setObjectName("EffectsViewController");
    auto* column = new QVBoxLayout(this);
    m_ui.effectsEnabledButton =
        new QCheckBox(QString::fromStdString(fnd::localizedString("Effects", "Layer effects switch title")), this);
    m_ui.effectsEnabledButton->setObjectName("effectsEnabledButton");
    column->addWidget(m_ui.effectsEnabledButton);
    // setChecked does not emit clicked, so refresh can show the layer's state without toggling it.
    QObject::connect(m_ui.effectsEnabledButton, &QCheckBox::clicked, this, [this] { toggleEffectsEnabled(); });

    m_model = new EffectsListModel(this);
    m_ui.effectsTable = new QListView(this);
    m_ui.effectsTable->setObjectName("effectsTable");
    m_ui.effectsTable->setModel(m_model);
    m_ui.effectsTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_ui.effectsTable->setFocusPolicy(Qt::NoFocus);
    m_ui.effectsTable->setMouseTracking(true);
    m_ui.effectsTable->setUniformItemSizes(true);
    // refresh computes the list's height as rows times rowHeight, which holds only without
    // spacing.
    m_ui.effectsTable->setSpacing(0);
    m_ui.effectsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui.effectsTable->setMinimumWidth(240);
    column->addWidget(m_ui.effectsTable);
    // These connections come after setModel, so the view's own slots for the same signals run
    // first. On a reset the view drops its index widgets, and cells installed before that would be
    // lost.
    QObject::connect(m_model, &QAbstractItemModel::rowsInserted, this,
                     [this](const QModelIndex&, int first, int last) { installRowViews(first, last); });
    QObject::connect(m_model, &QAbstractItemModel::modelReset, this,
                     [this] { installRowViews(0, m_model->rowCount() - 1); });
    QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { m_ui.deleteRowAction->hide(); });

    m_ui.deleteRowAction = new QToolButton(m_ui.effectsTable->viewport());
    m_ui.deleteRowAction->setObjectName("deleteRowAction");
    m_ui.deleteRowAction->setText(
        QString::fromStdString(fnd::localizedString("Delete", "Delete table row action title")));
    m_ui.deleteRowAction->setIcon(QIcon::fromTheme("user-trash"));
    m_ui.deleteRowAction->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ui.deleteRowAction->hide();
    QObject::connect(m_ui.deleteRowAction, &QToolButton::clicked, this, [this] {
        // Read before the button is hidden, so the deletion keeps to the clicked row even if
        // m_deleteButtonRow changes meanwhile.
        const int row = m_deleteButtonRow;
        m_ui.deleteRowAction->hide();
        performDeleteRowAction(row);
    });
    QObject::connect(m_ui.effectsTable, &QAbstractItemView::entered, this,
                     [this](const QModelIndex& index) { updateDeleteButton(index); });
}

EffectsViewController::~EffectsViewController() { stopObserving(); }

void EffectsViewController::stopObserving() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
    m_observations.clear();
}

void EffectsViewController::setRepresentedObject(const std::shared_ptr<qik::ImageLayer>& layer) {
    stopObserving();
    m_layer = layer;
    if (layer) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const auto name :
             {qik::ImageLayer::fillOpacityDidChangeNotification, qik::ImageLayer::effectsDidChangeNotification}) {
            m_observations.push_back(center.addObserver(
                name, layer->notificationObject(), [this](const fnd::Notification&) { queueRefresh(); }, this));
        }
        refresh();
    } else {
        m_model->apply({});
    }
}

// Defers to the event loop, so the list is not rebuilt inside the code that posted the notice.
// Several notices queue several refreshes; a later one that finds the identifiers already equal
// leaves the rows alone.
void EffectsViewController::queueRefresh() {
    QPointer<EffectsViewController> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            if (guard) {
                guard->refresh();
            }
        },
        Qt::QueuedConnection);
}

void EffectsViewController::refresh() {
    // A refresh queued earlier can arrive after the layer was set to null.
    if (!m_layer) {
        return;
    }
    const auto& effects = m_layer->effects();
    m_ui.effectsEnabledButton->setChecked(effects->isTurnedOn());
    m_ui.effectsEnabledButton->setEnabled(!m_layer->locks().contains(qik::EditingLocks::editingLocked));
    const double count = static_cast<double>(effects->allEffectsCount());
    // Three effects give 3 * 28 = 84 pixels; eleven or more stop at 10.5 * 28 = 294, which leaves
    // room for only half of the eleventh row. The frame is added because the fixed height includes
    // it.
    const double rows = std::min(count, maximumVisibleRows);
    const int frame = 2 * m_ui.effectsTable->frameWidth();
    m_ui.effectsTable->setFixedHeight(static_cast<int>(std::lround(rows * EffectsListModel::rowHeight)) + frame);
    m_model->apply(shownIdentifiers(*m_layer));
    // Rows whose effect stayed show its current state.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (auto* cell =
                dynamic_cast<qik::ui::EffectsTableCellView*>(m_ui.effectsTable->indexWidget(m_model->index(row)))) {
            cell->updateFromEffect();
        }
    }
    updateGeometry();
    adjustSize();
}

// Runs inside apply, once per inserted row or over all rows after a reset. The view takes
// ownership of each cell.
void EffectsViewController::installRowViews(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const auto effect = effectAt(row);
        if (effect && m_layer) {
            // The panel's own row; its delete is the list's trailing action, so the cell offers none.
            auto* cell = new qik::ui::EffectsTableCellView(m_ui.effectsTable->viewport());
            cell->setObjectName("EffectsTableCellView");
            cell->setImageLayer(m_layer);
            cell->setEffect(effect);
            m_ui.effectsTable->setIndexWidget(m_model->index(row), cell);
        }
    }
}

// Flips the layer's own state and does not read the check mark, which the click has already
// changed; the next refresh sets the mark from the layer again.
void EffectsViewController::toggleEffectsEnabled() {
    if (m_layer) {
        const auto& effects = m_layer->effects();
        effects->setTurnedOn(!effects->isTurnedOn());
    }
}

// Goes from row to identifier to effect, so it gives null, not a neighbour, when the effect has
// left the stack but its row is still listed.
std::shared_ptr<qik::LayerEffect> EffectsViewController::effectAt(int row) const {
    if (!m_layer || row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    const fnd::UUID& id = m_model->identifiers()[static_cast<std::size_t>(row)];
    const auto effects = m_layer->effects()->allEffects();
    const auto found =
        std::find_if(effects.rbegin(), effects.rend(), [&](const auto& effect) { return effect->id() == id; });
    return found == effects.rend() ? nullptr : *found;
}

bool EffectsViewController::hasDeleteRowAction(int row) const {
    const auto effect = effectAt(row);
    return effect && m_layer->effects()->canDeleteEffect(*effect);
}

void EffectsViewController::performDeleteRowAction(int row) {
    // The effect is looked up again: the row may show another by now, or none.
    if (const auto effect = effectAt(row); effect && m_layer->effects()->canDeleteEffect(*effect)) {
        // Keeps the layer alive through the deletion, even if something it sets off replaces
        // m_layer.
        const auto layer = m_layer;
        layer->effects()->deleteEffect(*effect);
    }
}

void EffectsViewController::updateDeleteButton(const QModelIndex& hovered) {
    if (!hovered.isValid() || !hasDeleteRowAction(hovered.row())) {
        m_ui.deleteRowAction->hide();
        return;
    }
    m_deleteButtonRow = hovered.row();
    const QRect rect = m_ui.effectsTable->visualRect(hovered);
    m_ui.deleteRowAction->adjustSize();
    const QSize size = m_ui.deleteRowAction->sizeHint();
    // In a viewport 240 wide, a button of 70 by 20 goes to x = 240 - 70 - 4 = 166; for a row
    // spanning y 28 to 55 the centre is 41, so y = 31.
    m_ui.deleteRowAction->move(m_ui.effectsTable->viewport()->width() - size.width() - 4,
                               rect.center().y() - size.height() / 2);
    m_ui.deleteRowAction->show();
    // The cells are siblings in the viewport, and those created after the button would lie above
    // it.
    m_ui.deleteRowAction->raise();
}

} // namespace corvalo
