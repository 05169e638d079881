/*
 * Runs the panel in which a layer's blending and effects are edited. Controls write straight to
 * the layer, its effects or the tool, and updateControlsFromTool reads the state back into the
 * widgets. A refresh does not rebuild the table itself: it queues the snapshot of the rows first
 * and the page of a newly selected effect after it, both on the main queue. Rows and the effect
 * shown are remembered by weak pointers, which keep no effect alive and must be locked and tested.
 * While m_applyingSnapshot is set, selection changes made by a rebuild or a page change are not
 * reported to the tool.
 */
#include "QuorvinImageKit/UI/Effects/LayerEffectsToolViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {
namespace {

// Replaces each %@ of the localized text with the argument; a translation without the placeholder
// comes back unchanged.
QString format(std::string_view key, const std::string& argument) {
    QString text = effectText(key);
    text.replace(QStringLiteral("%@"), QString::fromStdString(argument));
    return text;
}

} // namespace

// Uses the shared preset manager; the other constructor takes the store to use as an argument.
LayerEffectsToolViewController::LayerEffectsToolViewController(const std::shared_ptr<LayerEffectsTool>& tool)
    : LayerEffectsToolViewController(tool, qtk::PresetManager::sharedPresetManager()) {}

LayerEffectsToolViewController::LayerEffectsToolViewController(const std::shared_ptr<LayerEffectsTool>& tool,
                                                               qtk::PresetManager& store)
    : ToolViewController(tool, store) {
    // The three closures read the mode, write it and find the undo manager. Each looks up the
    // layer or page when called, so the preview follows the tool to another target without being
    // made again, and an absent layer or page gives an empty answer or no write.
    m_preview = std::make_unique<BlendModePreview>(
        [this]() -> std::optional<qic::BlendMode> {
            const auto l = layer();
            return l ? std::optional(l->blendMode()) : std::nullopt;
        },
        [this](qic::BlendMode mode) {
            if (const auto l = layer()) {
                l->setBlendMode(mode);
            }
        },
        [this]() -> fnd::UndoManager* {
            const auto t = this->tool();
            const auto page = t ? t->selectedPage() : nullptr;
            return page ? page->undoManager() : nullptr;
        });
}

LayerEffectsToolViewController::~LayerEffectsToolViewController() = default;

// Null when there is no tool or when it is of another type, so callers test the result before each
// use.
std::shared_ptr<LayerEffectsTool> LayerEffectsToolViewController::effectsTool() const {
    return std::dynamic_pointer_cast<LayerEffectsTool>(tool());
}

std::shared_ptr<ImageLayer> LayerEffectsToolViewController::layer() const {
    const auto t = effectsTool();
    return t ? t->targetLayer() : nullptr;
}

// Without a layer the answer is false, so "not locked" does not mean that there is something to
// edit; callers that change the layer test for it separately.
bool LayerEffectsToolViewController::isLocked() const {
    const auto l = layer();
    return l && l->locks().contains(EditingLocks::editingLocked);
}

// Empty without a layer or an effects object. Row 0 is the last element of allEffects(): a model
// order of A, B, C is listed as C, B, A.
std::vector<std::shared_ptr<LayerEffect>> LayerEffectsToolViewController::listedEffects() const {
    const auto l = layer();
    if (!l || !l->effects()) {
        return {};
    }
    // A copy, so reversing it leaves the layer's own order alone.
    auto all = l->effects()->allEffects();
    // Top-most first.
    std::reverse(all.begin(), all.end());
    return all;
}

// The rows can lag behind the layer, because a rebuild is queued rather than done at once. A row
// whose effect was destroyed or removed in the meantime therefore yields null, as does an index
// out of range.
std::shared_ptr<LayerEffect> LayerEffectsToolViewController::effectAtRow(int row) const {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    const auto effect = m_rows[static_cast<std::size_t>(row)].lock();
    const auto listed = listedEffects();
    // Only an effect the layer still holds.
    return std::find(listed.begin(), listed.end(), effect) != listed.end() ? effect : nullptr;
}

// Null before the view is loaded and for a row outside the model; the cell is the widget
// applySnapshot set on that row's index.
EffectsTableCellView* LayerEffectsToolViewController::cellAtRow(int row) const {
    if (!m_model || row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    return dynamic_cast<EffectsTableCellView*>(m_ui.effectsTable->indexWidget(m_model->index(row, 0)));
}

// ---- View

QWidget* LayerEffectsToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    // The cast is unchecked: it relies on the base class giving its panel a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    // Each insertion takes this index and moves it on, which keeps the stretch last. With 3 items
    // the stretch is at 2: the blend area goes in at 2, the two warnings at 3 and 4, the effects
    // panel at 5, and the stretch ends up at 6.
    int at = column->count() - 1; // before the closing stretch

    auto* blendArea = new QWidget(panel);
    PaneRows blendRows(blendArea);
    m_ui.blendModePanel = blendArea;
    m_ui.blendModePopupButton = new TaggedPopup;
    addBlendModeItems(*m_ui.blendModePopupButton, true);
    blendRows.addRow(effectText("Blend Mode:"), {m_ui.blendModePopupButton});
    m_ui.opacitySlider = new ValueSlider(0, 1, 1000);
    m_ui.opacityTextField = new NumberField;
    blendRows.addRow(effectText("Opacity:"), {m_ui.opacitySlider, m_ui.opacityTextField});
    m_ui.fillOpacitySlider = new ValueSlider(0, 1, 1000);
    m_ui.fillOpacityTextField = new NumberField;
    blendRows.addRow(effectText("Fill Opacity:"), {m_ui.fillOpacitySlider, m_ui.fillOpacityTextField});
    column->insertWidget(at++, blendArea);

    // Builds a hidden strip with a text and a button, and hands the button back through the
    // reference. It captures the insertion index by reference, so the order of the calls is the
    // order in the column; updateControlsFromTool decides when a strip is seen.
    const auto warning = [&](const QString& text, QPushButton*& button, const QString& title) {
        auto* box = new QWidget(panel);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(text, box);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        button = new QPushButton(title, box);
        line->addWidget(button);
        box->hide();
        column->insertWidget(at++, box);
        return box;
    };
    m_ui.effectsDisabledOnPageWarningPanel = warning(effectText("Layer effects are turned off for this page."),
                                                     m_ui.enableEffectsOnPageButton, effectText("Turn On"));
    m_ui.effectsDisabledOnLayerWarningPanel = warning(effectText("Layer effects are turned off for this layer."),
                                                      m_ui.enableLayerEffectsButton, effectText("Turn On"));

    m_ui.effectsPanel = new QWidget(panel);
    auto* effectsColumn = new QVBoxLayout(m_ui.effectsPanel);
    effectsColumn->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(effectText("Effects"), m_ui.effectsPanel), 1);
    m_ui.addEffectsButton = new QToolButton(m_ui.effectsPanel);
    m_ui.addEffectsButton->setText(QStringLiteral("+"));
    m_ui.addEffectsButton->setToolTip(effectText("Add Effect"));
    m_ui.addEffectsButton->setPopupMode(QToolButton::InstantPopup);
    m_ui.addEffectsMenu = new QMenu(m_ui.addEffectsButton);
    m_ui.addEffectsButton->setMenu(m_ui.addEffectsMenu);
    m_ui.effectsMenuButton = new QToolButton(m_ui.effectsPanel);
    m_ui.effectsMenuButton->setText(QStringLiteral("…"));
    m_ui.effectsMenuButton->setToolTip(effectText("Effect Actions"));
    m_ui.effectsMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_ui.effectsMenu = new QMenu(m_ui.effectsMenuButton);
    m_ui.effectsMenuButton->setMenu(m_ui.effectsMenu);
    header->addWidget(m_ui.addEffectsButton);
    header->addWidget(m_ui.effectsMenuButton);
    effectsColumn->addLayout(header);

    m_ui.effectsTable = new QTableView(m_ui.effectsPanel);
    // The model only supplies rows. It holds no effect data: the effects are in m_rows under the
    // same index, and what a row displays is the cell widget set on it.
    m_model = new QStandardItemModel(0, 1, m_ui.effectsTable);
    m_ui.effectsTable->setModel(m_model);
    m_ui.effectsTable->horizontalHeader()->hide();
    m_ui.effectsTable->horizontalHeader()->setStretchLastSection(true);
    m_ui.effectsTable->verticalHeader()->hide();
    m_ui.effectsTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have one fixed height, which updateTableHeight counts on when it works out the height
    // from the number of effects.
    m_ui.effectsTable->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_ui.effectsTable->setShowGrid(false);
    m_ui.effectsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.effectsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui.effectsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui.effectsTable->setContextMenuPolicy(Qt::CustomContextMenu);
    effectsColumn->addWidget(m_ui.effectsTable);
    // A child of the viewport rather than a row, so it lies over the empty table and rowCount()
    // does not include it.
    m_ui.noEffectsLabel = new QLabel(effectText("No Effects"), m_ui.effectsTable->viewport());
    m_ui.noEffectsLabel->setAlignment(Qt::AlignCenter);
    m_ui.noEffectsLabel->setEnabled(false);
    m_ui.noEffectsLabel->setGeometry(0, 0, 240, rowHeight);
    // Holds the settings page of the selected effect; setSelectedEffectViewController fills it.
    m_ui.effectsViewSwitcher = new QWidget(m_ui.effectsPanel);
    auto* switcher = new QVBoxLayout(m_ui.effectsViewSwitcher);
    switcher->setContentsMargins(0, 4, 0, 0);
    effectsColumn->addWidget(m_ui.effectsViewSwitcher);
    column->insertWidget(at, m_ui.effectsPanel);
    updateTableHeight(0);

    // ---- menus
    const auto add = [this](std::string_view title, auto adder) {
        QAction* action = m_ui.addEffectsMenu->addAction(itemText(effectText(title)));
        // The adder is a pointer to a member of LayerEffects. The inner lambda's declared result
        // converts whatever pointer the adder returns to the base type, so one addEffect serves
        // every kind.
        connect(action, &QAction::triggered, this, [this, adder] {
            addEffect([adder](LayerEffects& e) -> std::shared_ptr<LayerEffect> { return (e.*adder)(); });
        });
        return action;
    };
    m_actions.addBevelEmbossEffect = add("Bevel & Emboss", &LayerEffects::addBevelEffect);
    m_actions.addStrokeEffect = add("Stroke", &LayerEffects::addStrokeEffect);
    m_actions.addInnerShadowEffect = add("Inner Shadow", &LayerEffects::addInnerShadowEffect);
    m_actions.addInnerGlowEffect = add("Inner Glow", &LayerEffects::addInnerGlowEffect);
    m_actions.addSatinEffect = add("Satin", &LayerEffects::addSatinEffect);
    m_actions.addFillOverlayEffect = add("Fill Overlay", &LayerEffects::addFillOverlay);
    m_actions.addOuterGlowEffect = add("Outer Glow", &LayerEffects::addOuterGlowEffect);
    m_actions.addDropShadowEffect = add("Drop Shadow", &LayerEffects::addDropShadowEffect);
    const auto item = [this](std::string_view title, void (LayerEffectsToolViewController::*run)()) {
        QAction* action = m_ui.effectsMenu->addAction(effectText(title));
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        return action;
    };
    m_actions.toggleEffectsEnabled = item("Layer Effects On", &LayerEffectsToolViewController::toggleEffectsEnabled);
    // Qt flips the check mark itself on a click; validateMenuItems sets it again from the model
    // before the menu is next shown, so a refused toggle does not leave a wrong mark.
    m_actions.toggleEffectsEnabled->setCheckable(true);
    m_ui.effectsMenu->addSeparator();
    m_actions.deleteEffect = item("Delete", &LayerEffectsToolViewController::deleteSelectedEffect);
    m_actions.deleteAllEffects = item("Delete All Effects", &LayerEffectsToolViewController::deleteAllEffects);
    m_ui.effectsMenu->addSeparator();
    m_actions.copyEffects = item("Copy Effects", &LayerEffectsToolViewController::copyEffects);
    m_actions.pasteEffects = item("Paste Effects", &LayerEffectsToolViewController::pasteEffects);
    m_ui.effectsMenu->addSeparator();
    m_actions.bringEffectForward = item("Bring Forward", &LayerEffectsToolViewController::bringEffectForward);
    m_actions.sendEffectBackward = item("Send Backward", &LayerEffectsToolViewController::sendEffectBackward);
    // Checked again right before a menu opens, so the entries are right even if something such as
    // the pasteboard changed without a refresh of the panel.
    connect(m_ui.addEffectsMenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
    connect(m_ui.effectsMenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });

    // ---- controls
    attachBlendModePreview(*m_preview, *m_ui.blendModePopupButton);
    // Shared by slider and text field. The layer is looked up at each call, so the value goes to
    // the current target and is dropped when there is none.
    const auto setOpacity = [this](double v) {
        if (const auto l = layer()) {
            l->setOpacity(v);
        }
    };
    const auto setFillOpacity = [this](double v) {
        if (const auto l = layer()) {
            l->setFillOpacity(v);
        }
    };
    m_ui.opacitySlider->moved = setOpacity;
    m_ui.opacityTextField->entered = setOpacity;
    m_ui.fillOpacitySlider->moved = setFillOpacity;
    m_ui.fillOpacityTextField->entered = setFillOpacity;
    connect(m_ui.enableEffectsOnPageButton, &QPushButton::clicked, this, [this] { enableEffectsOnPage(); });
    connect(m_ui.enableLayerEffectsButton, &QPushButton::clicked, this, [this] { toggleEffectsEnabled(); });
    // setModel gives the table a new selection model, so this connection has to come after it;
    // setting another model later would need a new connection.
    connect(m_ui.effectsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionDidChange(); });
    connect(m_ui.effectsTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Below the last row rowAt gives -1, for which effectAtRow returns null, so no menu opens
        // there.
        const auto effect = effectAtRow(m_ui.effectsTable->rowAt(at.y()));
        const auto l = layer();
        if (!effect || !l || !l->effects() || !l->effects()->canDeleteEffect(*effect)) {
            return;
        }
        QMenu menu;
        QAction* remove = menu.addAction(effectText("Delete"));
        // exec runs its own event loop, and the layer can change while the menu is open. The
        // shared pointer keeps the effect alive meanwhile, and deleteEffect tests again that the
        // layer still holds it. A dismissed menu returns null, which is not the Delete action.
        if (menu.exec(m_ui.effectsTable->viewport()->mapToGlobal(at)) == remove) {
            deleteEffect(effect);
        }
    });
    return panel;
}

// Room for the rows plus 20, capped at maximumTableHeight and then raised to at least one row plus
// 20. Three effects ask for 3 * rowHeight + 20; none ask for 20 and get rowHeight + 20, which
// leaves space for the "No Effects" label.
void LayerEffectsToolViewController::updateTableHeight(std::size_t count) {
    const int perRow = rowHeight;
    int height = std::min(perRow * static_cast<int>(count) + 20, maximumTableHeight);
    height = std::max(height, perRow + 20);
    m_ui.effectsTable->setFixedHeight(height);
}

// ---- Refresh

void LayerEffectsToolViewController::updateControlsFromTool() {
    ToolViewController::updateControlsFromTool();
    const auto t = effectsTool();
    // The effects panel stands for a loaded view; before loadView has made it there are no widgets
    // to refresh.
    if (!t || !m_ui.effectsPanel) {
        return;
    }
    const auto l = t->targetLayer();
    if (!l) {
        m_ui.blendModePanel->hide();
        m_ui.effectsPanel->hide();
        m_ui.effectsDisabledOnPageWarningPanel->hide();
        m_ui.effectsDisabledOnLayerWarningPanel->hide();
        // Forgetting the effects object makes the next target's one count as new when it is
        // compared below.
        m_effects.reset();
        validateMenuItems();
        return;
    }
    const auto page = t->selectedPage();
    if (!page) {
        return;
    }
    const bool locked = isLocked();
    // The badge is repainted only when its state really changes, not on each refresh.
    if (auto* indicator = panelUi().toolTargetIndicator.data();
        indicator && indicator->isDrawingLockedBadge() != locked) {
        indicator->setDrawingLockedBadge(locked);
        indicator->update();
    }
    m_ui.blendModePanel->show();
    // Pass-through is offered for group layers only. The popup is filled once in loadView and used
    // for every target, so the item is hidden or shown instead of removed.
    if (QAction* pass = m_ui.blendModePopupButton->itemWithTag(static_cast<int>(qic::BlendMode::passThrough))) {
        pass->setVisible(dynamic_cast<const GroupLayer*>(l.get()) != nullptr);
    }
    m_ui.blendModePopupButton->selectTag(static_cast<int>(qic::rawValue(l->blendMode())));
    m_ui.blendModePopupButton->setEnabled(!locked);
    m_ui.opacitySlider->setDoubleValue(l->opacity());
    m_ui.opacityTextField->setDoubleValue(l->opacity());
    m_ui.fillOpacitySlider->setDoubleValue(l->fillOpacity());
    m_ui.fillOpacityTextField->setDoubleValue(l->fillOpacity());
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.opacitySlider, m_ui.opacityTextField, m_ui.fillOpacitySlider,
                                                      m_ui.fillOpacityTextField}) {
        w->setEnabled(!locked);
    }
    const auto& effects = l->effects();
    const bool showing = page->isShowingLayerEffects();
    m_ui.effectsDisabledOnPageWarningPanel->setVisible(!showing);
    // The layer's warning waits until the page shows effects, so at most one of the two strips is
    // visible. With both switched off, only the page's appears; once the page is on, the layer's
    // follows.
    m_ui.effectsDisabledOnLayerWarningPanel->setVisible(showing && effects && !effects->isTurnedOn());
    m_ui.enableLayerEffectsButton->setEnabled(!locked);
    if (m_effects.lock() != effects) {
        m_effects = effects;
        queueSnapshot();
    }
    m_ui.effectsPanel->show();
    const auto count = effects ? effects->allEffectsCount() : 0;
    m_ui.noEffectsLabel->setVisible(count == 0);
    updateTableHeight(count);
    // Queued on every refresh, since effects can be added, removed or reordered within the same
    // effects object. applySnapshot returns early when the rows already match, so repeated
    // requests do not rebuild the table.
    queueSnapshot();

    const auto selected = t->selectedEffect();
    // The flag tells "no effect was shown" from "the effect shown has been destroyed", as the weak
    // pointer locks to null in both cases. If the shown effect dies and nothing is selected, the
    // flag is true and selected is null, so this is a change and the page is taken down; comparing
    // pointers alone would find null equal to null and leave it.
    const bool same = m_hasSelectedEffect ? (selected && m_selectedEffect.lock() == selected) : !selected;
    if (!same) {
        m_selectedEffect = selected;
        m_hasSelectedEffect = selected != nullptr;
        if (!selected) {
            setSelectedEffectViewController(nullptr);
        } else {
            // The controller may be gone when the block runs, hence the QPointer; the weak pointer
            // keeps the queue from holding a deleted effect alive.
            QPointer<LayerEffectsToolViewController> self(this);
            const std::weak_ptr<LayerEffect> weak = selected;
            // After the rows of the snapshot, so the row to select exists.
            dispatch::mainQueue()->async([self, weak] {
                if (self) {
                    self->showPage(weak.lock());
                }
            });
        }
    }
    // The page refreshes its controls here only when setEditable returns true.
    if (m_page && m_page->setEditable(!locked)) {
        m_page->updateControls();
    }
    validateMenuItems();
}

// Only the request is made here; the layer and its effects are read when the block runs. Several
// requests in a row therefore cost one rebuild: the first brings the rows up to date and the
// others find nothing to do.
void LayerEffectsToolViewController::queueSnapshot() {
    if (!layer()) {
        return;
    }
    QPointer<LayerEffectsToolViewController> self(this);
    dispatch::mainQueue()->async([self] {
        if (self) {
            self->applySnapshot();
        }
    });
}

void LayerEffectsToolViewController::applySnapshot() {
    const auto l = layer();
    if (!l || !m_model) {
        return;
    }
    const auto listed = listedEffects();
    // Compares identity and order, not just the count: going from C, B, A to B, C, A keeps the
    // size but differs at index 0. A destroyed effect locks to null and so also counts as a
    // difference.
    bool same = listed.size() == m_rows.size();
    for (std::size_t i = 0; same && i < listed.size(); ++i) {
        same = m_rows[i].lock() == listed[i];
    }
    if (same) {
        return;
    }
    // Clearing the rows drops the selection and selectRow below sets it again. Without the flag,
    // tableSelectionDidChange would pass that passing loss on to the tool and deselect the effect.
    // No return may come between here and the reset at the end.
    m_applyingSnapshot = true;
    // Emptying the model first takes the old cells away with their rows; m_rows is cleared along
    // with it, as both must keep the same indexes.
    m_model->setRowCount(0);
    m_rows.clear();
    m_model->setRowCount(static_cast<int>(listed.size()));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        m_rows.push_back(listed[i]);
        auto* cell = new EffectsTableCellView;
        cell->setImageLayer(l);
        cell->setEffect(listed[i]);
        const std::weak_ptr<LayerEffect> weak = listed[i];
        // Holds the effect weakly; deleteEffect ignores null. The refresh after a deletion only
        // queues the rebuild, so it does not tear down the cell while this callback is still
        // running.
        cell->deleteRequested = [this, weak] { deleteEffect(weak.lock()); };
        // The table takes ownership of the cell.
        m_ui.effectsTable->setIndexWidget(m_model->index(static_cast<int>(i), 0), cell);
    }
    // The row of the effect shown stays selected across the rebuild.
    const auto selected = m_selectedEffect.lock();
    for (int row = 0; selected && row < rowCount(); ++row) {
        if (m_rows[static_cast<std::size_t>(row)].lock() == selected) {
            m_ui.effectsTable->selectRow(row);
        }
    }
    m_applyingSnapshot = false;
}

// Selects the effect's row, if it has one, and then puts up the page. A null effect, destroyed
// while the call was queued, skips the selection only.
void LayerEffectsToolViewController::showPage(const std::shared_ptr<LayerEffect>& effect) {
    const auto t = effectsTool();
    if (!t) {
        return;
    }
    for (int row = 0; effect && row < rowCount(); ++row) {
        if (m_rows[static_cast<std::size_t>(row)].lock() == effect) {
            // The selection came from the tool, so it must not be reported back to it.
            m_applyingSnapshot = true;
            m_ui.effectsTable->selectRow(row);
            m_applyingSnapshot = false;
        }
    }
    // Made for the effect selected now, not for the argument: the selection may have moved on
    // while this call waited in the queue.
    setSelectedEffectViewController(makeEffectViewController(t->selectedEffect()));
}

void LayerEffectsToolViewController::setSelectedEffectViewController(
    std::unique_ptr<LayerEffectsEffectViewController> page) {
    // Two unique pointers never own the same page, so this is true only when both are null:
    // clearing when nothing is shown.
    if (page.get() == m_page.get()) {
        return;
    }
    // The assignment destroys the former page, and a destroyed widget leaves its parent and layout
    // by itself, so the switcher does not gather old pages.
    m_page = std::move(page);
    if (m_page) {
        m_ui.effectsViewSwitcher->layout()->addWidget(m_page.get());
        // A new page is told at once whether it may edit, without waiting for the next refresh.
        if (layer() && m_page->setEditable(!isLocked())) {
            m_page->updateControls();
        }
    }
}

// Passes the user's choice to the tool and does no more: the page follows when
// updateControlsFromTool sees a different selected effect. No selected row, or a row whose effect
// the layer no longer holds, selects null.
void LayerEffectsToolViewController::tableSelectionDidChange() {
    if (m_applyingSnapshot) {
        return;
    }
    const auto t = effectsTool();
    if (!t) {
        return;
    }
    const auto rows = m_ui.effectsTable->selectionModel()->selectedRows();
    t->setSelectedEffect(rows.isEmpty() ? nullptr : effectAtRow(rows.front().row()));
}

// A negative row clears the selection. The flag is not set here, so the change reaches the tool
// just as a click would.
void LayerEffectsToolViewController::selectRow(int row) {
    if (row < 0) {
        m_ui.effectsTable->clearSelection();
    } else {
        m_ui.effectsTable->selectRow(row);
    }
}

// ---- Menus

void LayerEffectsToolViewController::validateMenuItems() {
    if (!m_ui.effectsMenu) {
        return;
    }
    const auto t = effectsTool();
    const auto l = layer();
    const auto effects = l ? l->effects() : nullptr;
    const auto all = m_ui.addEffectsMenu->actions() + m_ui.effectsMenu->actions();
    // With nothing to act on, every entry goes off, and Delete loses the name it may still carry
    // from an earlier effect.
    if (!t || !l || !effects) {
        for (QAction* a : all) {
            a->setEnabled(false);
        }
        m_actions.deleteEffect->setText(effectText("Delete"));
        return;
    }
    const bool locked = isLocked();
    const auto& e = *effects;
    // The lock is tested here for toggling, pasting and deleting one effect; adding, deleting all
    // and reordering go by the model's own can… answers.
    m_actions.addBevelEmbossEffect->setEnabled(e.canAddBevelEffect());
    m_actions.addStrokeEffect->setEnabled(e.canAddStrokeEffect());
    m_actions.addInnerShadowEffect->setEnabled(e.canAddInnerShadowEffect());
    m_actions.addInnerGlowEffect->setEnabled(e.canAddInnerGlowEffect());
    m_actions.addSatinEffect->setEnabled(e.canAddSatinEffect());
    m_actions.addFillOverlayEffect->setEnabled(e.canAddFillOverlayEffect());
    m_actions.addOuterGlowEffect->setEnabled(e.canAddOuterGlowEffect());
    m_actions.addDropShadowEffect->setEnabled(e.canAddDropShadowEffect());
    m_actions.toggleEffectsEnabled->setEnabled(!locked);
    m_actions.toggleEffectsEnabled->setChecked(e.isTurnedOn());
    // Fill opacity alone is worth copying: a layer at 0.5 without effects enables the entry, while
    // one at 1 without effects does not. Copying changes nothing in the layer, so the lock does
    // not matter.
    m_actions.copyEffects->setEnabled(l->fillOpacity() != 1 || e.allEffectsCount() > 0);
    m_actions.pasteEffects->setEnabled(!locked && l->canPasteEffects());
    const auto selected = t->selectedEffect();
    const auto list = e.allEffects();
    // The tool's selection can outlast the effect's place in the layer; Delete then still names it
    // but is disabled.
    const bool held = selected && std::find(list.begin(), list.end(), selected) != list.end();
    m_actions.deleteEffect->setEnabled(held && !locked);
    m_actions.deleteEffect->setText(selected ? itemText(format("Delete \"%@\"", selected->name()))
                                             : effectText("Delete"));
    m_actions.deleteAllEffects->setEnabled(e.canDeleteAll());
    m_actions.bringEffectForward->setEnabled(selected && e.canBringForward(*selected));
    m_actions.sendEffectBackward->setEnabled(selected && e.canSendBackward(*selected));
}

// ---- Actions

void LayerEffectsToolViewController::addEffect(const std::function<std::shared_ptr<LayerEffect>(LayerEffects&)>& add) {
    const auto t = effectsTool();
    const auto l = layer();
    if (!t || !l || !l->effects()) {
        return;
    }
    // An adder that returns null leaves the selection as it was; otherwise the new effect is
    // selected, and the next refresh brings its row and page.
    if (const auto effect = add(*l->effects())) {
        t->setSelectedEffect(effect);
    }
}

void LayerEffectsToolViewController::deleteSelectedEffect() {
    const auto t = effectsTool();
    deleteEffect(t ? t->selectedEffect() : nullptr);
}

// The one way to delete a single effect, used by the Effect Actions menu, the context menu and the
// cells. Any of them may pass null or an effect that has since left the layer, so everything is
// tested here again.
void LayerEffectsToolViewController::deleteEffect(const std::shared_ptr<LayerEffect>& effect) {
    const auto l = layer();
    if (!effect || !l || !l->effects() || isLocked()) {
        return;
    }
    // This copy of the list also keeps the effect alive while deleteEffect works on a plain
    // reference to it.
    const auto all = l->effects()->allEffects();
    if (std::find(all.begin(), all.end(), effect) != all.end()) {
        l->effects()->deleteEffect(*effect);
    }
}

void LayerEffectsToolViewController::deleteAllEffects() {
    const auto l = layer();
    if (l && l->effects() && l->effects()->canDeleteAll()) {
        l->effects()->deleteAll();
    }
}

void LayerEffectsToolViewController::copyEffects() {
    if (const auto l = layer()) {
        l->copyEffects();
    }
}

void LayerEffectsToolViewController::pasteEffects() {
    const auto l = layer();
    if (!l || isLocked()) {
        return;
    }
    // Called from a Qt signal, through which an exception must not escape; the failure is shown
    // instead.
    try {
        l->pasteEffects();
    } catch (const std::exception& error) {
        present(error);
    }
}

// Goes to the replaceable handler if one is set, else to a modal warning box. The message is read
// as UTF-8.
void LayerEffectsToolViewController::present(const std::exception& error) {
    if (presentError) {
        presentError(error);
    } else {
        QMessageBox::warning(m_ui.effectsPanel, QString(), QString::fromUtf8(error.what()));
    }
}

// Asks canBringForward again, as the entry's enabled state dates from when the menus were last
// validated.
void LayerEffectsToolViewController::bringEffectForward() {
    const auto t = effectsTool();
    const auto l = layer();
    const auto selected = t ? t->selectedEffect() : nullptr;
    if (selected && l && l->effects() && l->effects()->canBringForward(*selected)) {
        // The rows follow through the refresh the change brings.
        l->effects()->bringForward(*selected);
    }
}

void LayerEffectsToolViewController::sendEffectBackward() {
    const auto t = effectsTool();
    const auto l = layer();
    const auto selected = t ? t->selectedEffect() : nullptr;
    if (selected && l && l->effects() && l->effects()->canSendBackward(*selected)) {
        l->effects()->sendBackward(*selected);
    }
}

// Serves both the checkable menu entry and the layer's warning strip. The strip is visible only
// while the effects are off, so from there the flip turns them on.
void LayerEffectsToolViewController::toggleEffectsEnabled() {
    const auto l = layer();
    if (l && l->effects() && !isLocked()) {
        l->effects()->setTurnedOn(!l->effects()->isTurnedOn());
    }
}

// Changes the page, not the layer, so the layer's lock is not asked.
void LayerEffectsToolViewController::enableEffectsOnPage() {
    const auto t = effectsTool();
    if (const auto page = t ? t->selectedPage() : nullptr) {
        page->setShowingLayerEffects(true);
    }
}

void LayerEffectsToolViewController::newPreset() {
    const auto t = effectsTool();
    auto rows = t ? t->effectsPresetSettings() : std::vector<qtk::PresetSettingPtr>{};
    if (rows.empty()) {
        return;
    }
    // The view's window is passed only once the view is loaded, otherwise null. With no settings
    // to store, nothing is saved.
    presetStore().savePreset(std::move(rows), presetCategory(), isViewLoaded() ? view()->window() : nullptr);
}

// The menu item's data is an index into the presets. Errors thrown while applying are presented,
// as the call comes from a menu action.
void LayerEffectsToolViewController::applyPreset(const std::vector<qtk::PresetPtr>& presets, const QAction* item) {
    const auto t = effectsTool();
    // An item without data must be caught here: toInt on an invalid QVariant gives 0, which would
    // apply the first preset.
    if (!t || !item || !item->data().isValid()) {
        return;
    }
    const int tag = item->data().toInt();
    // The list is fetched when the item is chosen and may be shorter than when the menu was made:
    // with 3 presets, tags 0 to 2 are valid and 3 is ignored.
    if (tag < 0 || static_cast<std::size_t>(tag) >= presets.size()) {
        return;
    }
    const auto& preset = *presets[static_cast<std::size_t>(tag)];
    try {
        t->applyEffectsPreset(preset.settings(), preset.name());
    } catch (const std::exception& error) {
        present(error);
    }
}

// The item's index counts in the order builtinPresetsForIdentifier returns, so the menu has to be
// filled in that same order; the same holds for the custom presets below.
void LayerEffectsToolViewController::selectBuiltinPreset(QAction* item) {
    applyPreset(presetStore().builtinPresetsForIdentifier(presetCategory(), *qik::ui::frameworkBundle()), item);
}

void LayerEffectsToolViewController::selectCustomPreset(QAction* item) {
    applyPreset(presetStore().customPresetsForIdentifier(presetCategory()), item);
}

// The cast is unchecked, so the tool passed in must really be a LayerEffectsTool.
std::unique_ptr<ToolViewController> makeLayerEffectsToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<LayerEffectsToolViewController>(std::static_pointer_cast<LayerEffectsTool>(tool));
}

} // namespace qik::ui
