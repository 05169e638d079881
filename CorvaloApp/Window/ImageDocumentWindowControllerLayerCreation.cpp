// New layers of the window: empty pixel layers and groups, a group of the selected layers,
// fill and adjustment layers, each placed above the topmost selected layer (else at the
// top of the page), selected, and one named step of the page's undo. Also the toolbar's
// new-layer and adjustment-layer buttons that offer them.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace corvalo {

namespace {

QString imageDocumentWindowControllerLayerCreationText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

bool hasSelection(const qik::Page& page) { return page.selectionMask() && !page.selectionMask()->isEmpty(); }

} // namespace

std::optional<std::size_t> ImageDocumentWindowController::adjustmentKindOfAction(std::string_view action) {
    const auto kinds = qik::adjustmentKinds();
    const auto it = std::ranges::find(kinds, action, &qik::AdjustmentKind::layerActionID);
    if (it == kinds.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - kinds.begin());
}

bool ImageDocumentWindowController::isLayerCreationAction(std::string_view action) {
    return action == "addContentLayer" || action == "addGroupLayer" || action == "addFillLayer" ||
           adjustmentKindOfAction(action).has_value();
}

std::optional<bool> ImageDocumentWindowController::validateLayerCreation(std::string_view action) const {
    if (!isLayerCreationAction(action)) {
        return std::nullopt;
    }
    // A kind this version reads but cannot make yet is offered disabled.
    if (const auto kind = adjustmentKindOfAction(action)) {
        return selectedPage() && qik::adjustmentKinds()[*kind].make != nullptr;
    }
    return selectedPage() != nullptr;
}

void ImageDocumentWindowController::selectNewLayer(const std::shared_ptr<qik::ImageLayer>& layer) {
    selectItems({layer}, false);
    setMostSelectedItem(layer);
}

void ImageDocumentWindowController::addLayerAtInsertionPoint(const std::shared_ptr<qik::ImageLayer>& layer,
                                                             const char* actionName, const char* comment) {
    const auto page = selectedPage();
    const auto [group, index] = layerInsertionPoint();
    if (!page || !group) {
        std::rethrow_exception(internalInconsistencyError());
    }
    group->addLayer(layer, index);
    selectNewLayer(layer);
    if (auto* manager = page->undoManager()) {
        manager->setActionName(fnd::localizedString(actionName, comment));
    }
}

void ImageDocumentWindowController::addContentLayer() {
    addLayerAtInsertionPoint(qik::ContentLayer::make(), "New Layer", "New Layer undo");
}

void ImageDocumentWindowController::addGroupLayer() {
    addLayerAtInsertionPoint(qik::GroupLayer::make(), "New Layer Group", "New Layer Group undo");
}

void ImageDocumentWindowController::addGroupLayerFromSelectedLayers() {
    const auto page = selectedPage();
    const auto [group, index] = layerInsertionPoint();
    if (!page || !group) {
        std::rethrow_exception(internalInconsistencyError());
    }
    // Bottom first, so each moved layer goes on top of those moved before it.
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    for (const auto& item : selectedItems(false)) {
        if (auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            layers.insert(layers.begin(), std::move(layer));
        }
    }
    const auto made = qik::GroupLayer::make();
    {
        fnd::UndoGroup step(page->undoManager());
        group->addLayer(made, index);
        for (const auto& layer : layers) {
            qik::moveLayer(*page, layer, made, made->layerCount());
        }
    }
    selectNewLayer(made);
    if (auto* manager = page->undoManager()) {
        manager->setActionName(fnd::localizedString("New Layer Group", "New Layer Group undo"));
    }
}

void ImageDocumentWindowController::addFillLayer() {
    const auto page = selectedPage();
    const auto [group, index] = layerInsertionPoint();
    if (!page || !group) {
        std::rethrow_exception(internalInconsistencyError());
    }
    fnd::UndoGroup step(page->undoManager());
    const auto layer = qik::ContentLayer::make();
    const auto canvas = qik::FillCanvas::make();
    layer->setContentCanvas(canvas);
    group->addLayer(layer, index);
    canvas->alignToPage();
    if (hasSelection(*page)) {
        layer->addLayerMask(qik::ImageLayer::NewLayerMaskType::fromSelectionMask);
    }
    selectNewLayer(layer);
    showFillLayerSettings(canvas);
    if (auto* manager = page->undoManager()) {
        manager->setActionName(fnd::localizedString("New Fill Layer", "New fill layer action name."));
    }
}

void ImageDocumentWindowController::addAdjustmentLayer(std::size_t kind) {
    const auto kinds = qik::adjustmentKinds();
    if (kind >= kinds.size() || !kinds[kind].make) {
        std::rethrow_exception(internalInconsistencyError());
    }
    const auto filter = kinds[kind].make();
    const auto layer = qik::AdjustmentLayer::make(filter);
    const auto page = selectedPage();
    const auto [group, index] = layerInsertionPoint();
    if (!page || !group) {
        std::rethrow_exception(internalInconsistencyError());
    }
    fnd::UndoGroup step(page->undoManager());
    group->addLayer(layer, index);
    if (hasSelection(*page)) {
        layer->addLayerMask(qik::ImageLayer::NewLayerMaskType::fromSelectionMask);
    }
    selectNewLayer(layer);
    if (filter->hasOptionsDialog()) {
        showAdjustmentLayerSettings(layer);
    }
    if (auto* manager = page->undoManager()) {
        manager->setActionName(titledActionName("New Adjustment Layer \"%@\"", "New adjustment layer action name.",
                                                qtk::withDoubledAmpersand(layer->localizedName())));
    }
}

bool ImageDocumentWindowController::performLayerCreation(std::string_view action) {
    presenting([&] {
        if (action == "addContentLayer") {
            addContentLayer();
        } else if (action == "addGroupLayer") {
            addGroupLayer();
        } else if (action == "addFillLayer") {
            addFillLayer();
        } else if (const auto kind = adjustmentKindOfAction(action)) {
            addAdjustmentLayer(*kind);
        }
    });
    return true;
}

QMenu* ImageDocumentWindowController::makeAdjustmentLayerMenu(QWidget* parent) {
    auto* menu = new QMenu(
        imageDocumentWindowControllerLayerCreationText("New Adjustment Layer", "New adjustment layer menu"), parent);
    menu->setObjectName("newAdjustmentLayerMenu");
    const auto kinds = qik::adjustmentKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The filters' own names, as their layers show them.
        const std::string name(kinds[i].name);
        QAction* item = menu->addAction(QString::fromStdString(fnd::localizedString(name, "Adjustment layer kind")));
        item->setObjectName(QString::fromUtf8(kinds[i].layerActionID.data(), kinds[i].layerActionID.size()));
    }
    connectMenuActions(*menu);
    return menu;
}

QMenu* ImageDocumentWindowController::makeNewLayerMenu(QWidget* parent) {
    auto* menu = new QMenu(imageDocumentWindowControllerLayerCreationText("New", "New layer menu"), parent);
    menu->setObjectName("newLayerMenu");
    const struct {
        const char* action;
        const char* title;
    } rows[] = {{"addContentLayer", "New Layer"},
                {"addGroupLayer", "New Group"},
                {"addGroupLayerFromSelectedLayers", "New Group from Layers"},
                {"addFillLayer", "New Fill Layer"}};
    for (const auto& row : rows) {
        menu->addAction(imageDocumentWindowControllerLayerCreationText(row.title, "New layer menu item"))
            ->setObjectName(row.action);
    }
    connectMenuActions(*menu);
    return menu;
}

void ImageDocumentWindowController::connectMenuActions(QMenu& menu) {
    for (QAction* item : menu.actions()) {
        if (item->objectName().isEmpty() || item->menu()) {
            continue;
        }
        QObject::connect(item, &QAction::triggered, item,
                         [this, item] { m_mainMenu->dispatcher().perform(item->objectName().toStdString()); });
    }
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] { m_mainMenu->validate(menu); });
}

void ImageDocumentWindowController::buildNewLayerButtons() {
    // A click adds a pixel layer; held, it offers the other kinds.
    auto* newLayer =
        new QAction(imageDocumentWindowControllerLayerCreationText("New Layer", "New layer toolbar item"), m_toolbar);
    newLayer->setProperty(actionProperty, QStringLiteral("addContentLayer"));
    m_toolbarActions.push_back(newLayer);
    auto* newLayerButton = new QToolButton(m_toolbar);
    newLayerButton->setObjectName("newLayerButton");
    newLayerButton->setDefaultAction(newLayer);
    newLayerButton->setAutoRaise(true);
    newLayerButton->setPopupMode(QToolButton::DelayedPopup);
    newLayerButton->setMenu(makeNewLayerMenu(newLayerButton));
    newLayerButton->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    QObject::connect(newLayer, &QAction::triggered, newLayerButton,
                     [this] { m_mainMenu->dispatcher().perform("addContentLayer"); });
    m_toolbar->addWidget(newLayerButton);

    // The adjustment kinds open on the press.
    auto* adjustment = new QAction(
        imageDocumentWindowControllerLayerCreationText("Adjustment Layer", "New adjustment layer toolbar item"),
        m_toolbar);
    adjustment->setProperty(actionProperty, QStringLiteral("newAdjustmentLayer"));
    m_toolbarActions.push_back(adjustment);
    auto* adjustmentButton = new QToolButton(m_toolbar);
    adjustmentButton->setObjectName("newAdjustmentLayerButton");
    adjustmentButton->setDefaultAction(adjustment);
    adjustmentButton->setAutoRaise(true);
    adjustmentButton->setPopupMode(QToolButton::InstantPopup);
    adjustmentButton->setMenu(makeAdjustmentLayerMenu(adjustmentButton));
    m_toolbar->addWidget(adjustmentButton);
}

} // namespace corvalo
