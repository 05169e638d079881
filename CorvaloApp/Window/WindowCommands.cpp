// The window's layer, mask and clipboard commands: the bodies the layer panel calls with
// its own targets and the Layer menu's actions, which run them on the selected layers.
// Every body works on the selected page, groups its changes in one step of the page's
// undo and names that step; a missing page is the internal-inconsistency error.
#include "CorvaloApp/Window/WindowCommands.hpp"
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/EditCommands.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Window/ColorLookupConversionDialog.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"
#include "QuorvinImageKit/Effects/FillOverlayEffect.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"
#include "QuorvinImageKit/Effects/StrokeEffect.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/LayersFromSelection.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageAligning.hpp"
#include "QuorvinImageKit/Page/PageArranging.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"
#include "QuorvinImageKit/Page/PageDistributing.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"
#include "QuorvinImageKit/UI/Patterns/DefinePatternDialog.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <map>
#include <ranges>
#include <span>
#include <typeinfo>

namespace corvalo {

namespace {

using WindowCommandsLayers = WindowCommands::Layers;
using ContentLayers = WindowCommands::ContentLayers;

const std::string* nonEmptyTitle(const qik::ImageLayer& layer) {
    const auto& title = layer.title();
    return title && !title->empty() ? &*title : nullptr;
}

// "Cut Layer \"%@\"" for one titled layer, else the counted "Cut Layer(s)".
std::string layersActionName(const WindowCommandsLayers& layers, std::string_view titledKey,
                             std::string_view titledComment, std::string_view countedKey,
                             std::string_view countedComment) {
    if (layers.size() == 1) {
        if (const auto* title = nonEmptyTitle(*layers.front())) {
            return titledActionName(titledKey, titledComment, *title);
        }
    }
    return countedActionName(countedKey, countedComment, static_cast<std::int64_t>(layers.size()));
}

void nameStep(const qik::Page& page, const std::string& name) {
    if (auto* manager = page.undoManager()) {
        manager->setActionName(name);
    }
}

// The page's layers, bottom first, taken out of the detached page that was read.
WindowCommandsLayers takeLayers(const qik::Page& page) {
    WindowCommandsLayers layers = page.rootLayer()->layers();
    fnd::UndoRegistrationOff off(page.undoManager());
    for (const auto& layer : layers) {
        page.rootLayer()->removeLayer(*layer);
    }
    return layers;
}

bool holdsLayerData(const fnd::Pasteboard& pasteboard) {
    const auto types = pasteboard.types();
    return std::ranges::any_of(types, [](const std::string& type) {
        return type == qik::pasteboardType::contentLayer || type == qik::pasteboardType::groupLayer ||
               type == qik::pasteboardType::adjustmentLayer;
    });
}

// The layers to paste, in pasteboard order: a page's, or every page's of the documents
// (images of other programs come as documents), unless layers themselves are there; then
// the objects that carry a layer (a saved mask copied with them stays behind). Nothing when
// one of those does not read.
WindowCommandsLayers readPastedLayers(fnd::Pasteboard& pasteboard) {
    auto items = fnd::pasteboardItems(pasteboard);
    const bool layerData = std::ranges::any_of(items, [](const auto& item) { return holdsLayerData(item); });
    WindowCommandsLayers layers;
    if (!layerData && pasteboard.canReadType(qik::pageReadableTypes)) {
        if (const auto page = qik::readPage(pasteboard)) {
            layers = takeLayers(*page);
        }
        return layers;
    }
    if (!layerData) {
        for (auto& item : items) {
            if (const auto container = qik::readPageContainer(item)) {
                for (const auto& page : container->pages()) {
                    std::ranges::move(takeLayers(*page), std::back_inserter(layers));
                }
            }
        }
        return layers;
    }
    for (auto& item : items) {
        if (!holdsLayerData(item)) {
            continue;
        }
        auto layer = qik::readLayer(item);
        if (!layer) {
            return {};
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

} // namespace

// --- The focus

std::shared_ptr<qik::Canvas> WindowCommands::focusedCanvas() const {
    return std::dynamic_pointer_cast<qik::Canvas>(m_controller.focusedItem());
}

bool WindowCommands::toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) {
    if (!layer) {
        return false;
    }
    m_controller.selection().toggleFocus(std::static_pointer_cast<qic::ImageProvider>(layer));
    return true;
}

// --- Clipboard bodies

void WindowCommands::cutItems(const Items& items) {
    if (items.empty()) {
        qik::systemBeep();
        return;
    }
    const auto page = selectedPage();
    if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(items.front())) {
        // Only that channel; the page's own selection mask is never cut.
        if (!page || channel == page->selectionMask()) {
            return;
        }
        auto& pasteboard = fnd::Pasteboard::general();
        pasteboard.clearContents();
        fnd::writeObject(pasteboard, std::make_shared<qik::AlphaChannelPasteboardWriter>(channel));
        page->removeSavedSelectionMask(channel);
        nameStep(*page, fnd::localizedString("Cut Selection Mask", "Cut Selection Mask undo."));
        return;
    }
    if (!std::dynamic_pointer_cast<qik::ImageLayer>(items.front())) {
        std::rethrow_exception(internalInconsistencyError());
    }
    if (!page) {
        return;
    }
    const auto layers = ofKind<qik::ImageLayer>(items);
    if (!page->canDeleteLayers(layers)) {
        return;
    }
    copyItems({layers.begin(), layers.end()});
    deleteLayers(layers);
    nameStep(*page, layersActionName(layers, "Cut Layer \"%@\"", "Cut Layer with title undo", "Cut Layer(s)",
                                     "Cut Layer(s) undo"));
}

void WindowCommands::pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) {
    const auto layers = readPastedLayers(fnd::Pasteboard::general());
    if (layers.empty()) {
        qik::systemBeep();
        return;
    }
    m_controller.selection().insertGroupLayers(layers, group, index);
    if (const auto page = selectedPage()) {
        nameStep(*page, layers.size() < 2 ? fnd::localizedString("Paste Layer", "Paste Layer undo")
                                          : fnd::localizedString("Paste Layers", "Paste Layers undo"));
    }
}

void WindowCommands::duplicateLayers(const WindowCommandsLayers& layers) {
    const auto page = selectedPage();
    if (layers.empty() || !page) {
        return;
    }
    // The lowest row's layer is the anchor.
    const auto owner = layers.back()->owner();
    const auto found = owner ? owner->index(*layers.back()) : std::nullopt;
    if (!found) {
        return;
    }
    const auto at = static_cast<std::int64_t>(*found) + 1;
    Items copies;
    {
        fnd::UndoGroup group(page->undoManager());
        // Each copy goes directly above the anchor, the topmost first, so the copies stand
        // as their originals did.
        for (const auto& layer : layers) {
            auto copy = layer->copy();
            if (!copy) {
                continue;
            }
            owner->addLayer(copy, at);
            copies.push_back(std::move(copy));
        }
        selectItems(copies, false);
        if (!copies.empty()) {
            setMostSelectedItem(copies.front());
        }
    }
    nameStep(*page, layersActionName(layers, "Duplicate Layer \"%@\"", "Duplicate Layer with title undo",
                                     "Duplicate Layer(s)", "Duplicate Layer(s) undo"));
}

void WindowCommands::deleteLayers(const WindowCommandsLayers& layers) {
    const auto page = selectedPage();
    if (!page || layers.empty() || !page->canDeleteLayers(layers)) {
        return;
    }
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : layers) {
            if (const auto owner = layer->owner()) {
                owner->removeLayer(*layer);
            }
        }
    }
    nameStep(*page, layersActionName(layers, "Delete Layer \"%@\"", "Delete Layer with title undo", "Delete Layer(s)",
                                     "Delete Layer(s) undo"));
}

std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> WindowCommands::layerInsertionPoint() const {
    const auto rows = m_controller.layerTableController().selectedItems();
    // The topmost selected row.
    if (!rows.empty()) {
        if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(rows.front())) {
            if (const auto owner = layer->owner()) {
                const auto index = owner->index(*layer);
                return {owner, index ? static_cast<std::int64_t>(*index) + 1 : 1};
            }
        }
    }
    const auto page = selectedPage();
    if (!page) {
        return {nullptr, 0};
    }
    return {page->rootLayer(), page->rootLayer()->layerCount()};
}

// --- The Edit menu's commands on the most selected item

void WindowCommands::pastePages() {
    const auto page = selectedPage();
    const auto container = pageContainer();
    const auto index = page && container ? container->indexOfPage(*page) : std::nullopt;
    if (!index) {
        presentError(internalInconsistencyError());
        return;
    }
    auto& pasteboard = fnd::Pasteboard::general();
    const auto name = fnd::localizedString("Paste Page", "Paste Page undo.");
    if (pasteboard.canReadType(qik::pageReadableTypes)) {
        const auto pasted = qik::readPage(pasteboard);
        if (!pasted) {
            return;
        }
        try {
            container->addPage(pasted, *index + 1);
        } catch (...) {
            presentError(std::current_exception());
            return;
        }
        if (auto* manager = container->undoManager()) {
            manager->setActionName(name);
        }
        m_controller.selection().setSelectedPage(pasted);
        m_controller.notePageListStep();
        return;
    }
    // Whole documents: each one's pages in order, after the selected page, as one step.
    std::vector<std::shared_ptr<qik::PageContainer>> documents;
    for (auto& item : fnd::pasteboardItems(pasteboard)) {
        if (auto document = qik::readPageContainer(item)) {
            documents.push_back(std::move(document));
        }
    }
    if (documents.empty()) {
        return;
    }
    auto at = *index;
    std::exception_ptr failure;
    {
        fnd::UndoGroup group(container->undoManager());
        for (const auto& document : documents) {
            // Taken out of the read document first: a page lives in one container.
            const auto pages = document->pages();
            fnd::UndoRegistrationOff off(document->undoManager());
            for (const auto& each : pages) {
                try {
                    document->removePage(each);
                    each->setLossilyImported(false);
                    container->addPage(each, at + 1);
                    ++at;
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
            }
            if (failure) {
                break;
            }
        }
        if (auto* manager = container->undoManager()) {
            manager->setActionName(name);
        }
    }
    if (failure) {
        presentError(failure);
        return;
    }
    m_controller.selection().setSelectedPageIndex(at);
    m_controller.notePageListStep();
}

void WindowCommands::duplicatePage(const std::shared_ptr<qik::Page>& page) {
    const auto container = pageContainer();
    if (!page || !container) {
        presentError(internalInconsistencyError());
        return;
    }
    presenting([&] {
        const auto copy = container->duplicatePage(page);
        if (auto* manager = container->undoManager()) {
            manager->setActionName(fnd::localizedString("Duplicate Page", "Duplicate Page undo."));
        }
        m_controller.selection().setSelectedPage(copy);
        m_controller.notePageListStep();
    });
}

QSize WindowCommands::deletePageAlertIconSize(qic::IntegralSize pageSize) {
    constexpr std::int64_t side = 128;
    const std::int64_t w = pageSize.width;
    const std::int64_t h = pageSize.height;
    if (w <= 0 || h <= 0) {
        return {0, 0};
    }
    if (h >= w) {
        return {static_cast<int>(w * side / h), static_cast<int>(side)};
    }
    return {static_cast<int>(side), static_cast<int>(h * side / w)};
}

void WindowCommands::confirmAndDeletePage(const std::shared_ptr<qik::Page>& page) {
    const auto container = pageContainer();
    if (!page || !container || !container->canDeletePages({page})) {
        presentError(internalInconsistencyError());
        return;
    }
    auto* alert = new QMessageBox(m_controller.window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName("deletePageAlert");
    alert->setWindowModality(Qt::WindowModal);
    alert->setText(
        QString::fromStdString(titledActionName("Are you sure you want to delete the page \"%@\"?",
                                                "Delete page alert message", page->titleOrPlaceholderTitle())));
    alert->setInformativeText(
        QString::fromStdString(fnd::localizedString("This action cannot be undone.", "Delete page alert text")));
    auto* remove =
        alert->addButton(QString::fromStdString(fnd::localizedString("Delete Page", "Delete page alert button")),
                         QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    // The page's thumbnail over white, its longer side 128.
    const QSize iconSize = deletePageAlertIconSize(page->size());
    QPixmap icon(iconSize.width(), iconSize.height());
    if (!icon.isNull()) {
        icon.fill(Qt::white);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), iconSize), qik::ui::toQImage(page->thumbnail()));
    }
    alert->setIconPixmap(icon);
    std::weak_ptr<qik::Page> weakPage = page;
    QObject::connect(alert, &QMessageBox::buttonClicked, m_controller.window(),
                     [this, remove, weakPage](QAbstractButton* button) {
                         const auto shown = weakPage.lock();
                         const auto pages = pageContainer();
                         if (button != static_cast<QAbstractButton*>(remove) || !shown || !pages ||
                             !pages->canDeletePages({shown})) {
                             return;
                         }
                         const auto index = pages->indexOfPage(*shown).value_or(0);
                         presenting([&] {
                             pages->deletePages({shown});
                             if (auto* manager = pages->undoManager()) {
                                 manager->setActionName(fnd::localizedString("Delete Page", "Delete Page undo."));
                             }
                         });
                         m_controller.selection().setSelectedPageIndex(std::max<std::int64_t>(index - 1, 0));
                         m_controller.notePageListStep();
                     });
    alert->open();
}

// --- Adding layer masks

void WindowCommands::addLayerMasks(const WindowCommandsLayers& layers, qik::ImageLayer::NewLayerMaskType mode) {
    const auto page = selectedPage();
    if (!page) {
        std::rethrow_exception(internalInconsistencyError());
    }
    WindowCommandsLayers unmasked;
    std::ranges::copy_if(layers, std::back_inserter(unmasked), [](const auto& l) { return !l->hasLayerMask(); });
    if (unmasked.empty()) {
        return;
    }
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : unmasked) {
            layer->addLayerMask(mode);
        }
    }
    nameStep(*page, countedActionName("Add Layer Mask(s)", "Add Layer Mask(s) undo",
                                      static_cast<std::int64_t>(unmasked.size())));
}

// --- Settings

void WindowCommands::defineBrushTip(const std::shared_ptr<qik::Page>& page,
                                    const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
    QWidget* window = m_controller.window();
    const auto canvas = page && item ? m_controller.paintableCanvas(*item) : nullptr;
    const cg::Rect extent = canvas ? canvas->outputImageExtent() : cg::Rect{};
    if (!window || !canvas || extent.isEmpty() || extent.isInfinite()) {
        presentError(internalInconsistencyError());
        return;
    }
    const qic::RenderContext context = qic::RenderContext::defaultContext();
    ci::Image image = item->outputImage(context).ciImage();
    const auto& selection = page->selectionMask();
    if (selection && item != selection && !selection->isEmpty()) {
        // A mask masked by the selection has no meaning as a tip: only layers are offered.
        if (!std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            presentError(internalInconsistencyError());
            return;
        }
        image = qic::maskedByRedMask(image, selection->outputImage(context).ciImage());
    }
    std::optional<qik::Brush> brush;
    try {
        brush = qik::BrushManager::shared().newBrushWithCustomTipImage(image);
    } catch (...) {
        presentError(std::current_exception());
        return;
    }
    auto* dialog = new qik::ui::NewBrushPresetDialogController(std::move(*brush), true);
    dialog->beginSheet(window, [dialog](int response) {
        if (response != qik::ui::NewBrushPresetDialogController::kOkResponse) {
            return;
        }
        try {
            qik::BrushManager::shared().addCustomRessource(dialog->newBrush(), dialog->targetBrushGroup());
        } catch (...) {
            qik::presentError(std::current_exception());
        }
    });
}

void WindowCommands::definePattern(const std::shared_ptr<qik::Page>& page) {
    try {
        (void)qik::ui::definePattern(m_controller.window(), *page);
    } catch (...) {
        presentError(std::current_exception());
    }
}

void WindowCommands::showFillLayerSettings(const std::shared_ptr<qik::Canvas>& canvas) {
    const auto layer = canvas ? std::dynamic_pointer_cast<qik::ImageLayer>(canvas->owner()) : nullptr;
    if (!layer) {
        return;
    }
    m_controller.layerTableController().selectItems({layer}, false);
    setMostSelectedItem(layer);
    if (!m_controller.tools().hasOnlyBaseToolGroup()) {
        // A modal group settles something first: the sidebar points at it.
        if (auto* switcher = m_controller.toolSidebarController().ui().viewSwitcher) {
            qtk::ui::throb(*switcher);
        }
        if (auto* footer = m_controller.toolSidebarController().ui().footerBar; footer && !footer->isHidden()) {
            qtk::ui::throb(*footer);
        }
        return;
    }
    // Exactly a fill canvas; any other only gets its layer selected. The group's tool follows
    // the window's target, which the layer's selection made this canvas.
    if (typeid(*canvas) == typeid(qik::FillCanvas)) {
        m_controller.tools().pushModalToolGroup(std::make_shared<qik::FillCanvasPropertiesToolGroup>(
            m_controller.shared_from_this(), std::static_pointer_cast<qik::FillCanvas>(canvas)));
    }
}

void WindowCommands::showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) {
    if (!layer) {
        return;
    }
    m_controller.layerTableController().selectItems({layer}, false);
    setMostSelectedItem(layer);
    if (m_controller.tools().hasOnlyBaseToolGroup()) {
        // The group's tool binds to the most selected item, which the layer now is.
        m_controller.tools().pushModalToolGroup(
            std::make_shared<qik::AdjustmentLayerToolGroup>(m_controller.shared_from_this(), layer));
        return;
    }
    // A modal group settles something first: the sidebar points at it.
    if (auto* switcher = m_controller.toolSidebarController().ui().viewSwitcher) {
        qtk::ui::throb(*switcher);
    }
    if (auto* footer = m_controller.toolSidebarController().ui().footerBar; footer && !footer->isHidden()) {
        qtk::ui::throb(*footer);
    }
}

void WindowCommands::showFilterDialog(const std::function<std::shared_ptr<qik::Filter>()>& makeFilter) {
    // A new filter and group each time: a group is never reused.
    const auto filter = makeFilter();
    auto group = std::make_shared<qik::FilterToolGroup>(m_controller.shared_from_this());
    group->beginPreview(filter);
    m_controller.tools().pushModalToolGroup(std::move(group));
}

void WindowCommands::applyFilterDirectly(const std::shared_ptr<qik::Filter>& filter) {
    const auto page = selectedPage();
    const auto most = m_controller.mostSelectedItem();
    const auto canvas =
        most ? std::dynamic_pointer_cast<qik::PaintableCanvas>(m_controller.paintableCanvas(*most)) : nullptr;
    if (!page || !canvas) {
        std::rethrow_exception(internalInconsistencyError());
    }
    filter->setPage(page);
    // The filter tool writes a filter the way its group applies one (under the selection,
    // one undo step named after it); here without a preview or a group.
    const auto tool = qik::Tool::make<qik::FilterTool>(m_controller.shared_from_this());
    tool->setTargetCanvas(canvas);
    tool->setFilter(filter);
    tool->apply();
}

void WindowCommands::convertToColorLookup(const std::shared_ptr<qik::Page>& page, const WindowCommandsLayers& layers,
                                          const std::string& defaultName) {
    if (!page || layers.empty() || !qik::canConvertToColorLookup(*page, layers)) {
        presentError(internalInconsistencyError());
        return;
    }
    auto* dialog = new ColorLookupConversionDialog(
        m_controller, page, layers, defaultName.empty() ? std::nullopt : std::optional<std::string>(defaultName));
    presenting([&] {
        try {
            dialog->beginSheet();
        } catch (...) {
            delete dialog;
            throw;
        }
    });
}

// --- Blend modes of the layers

namespace {

void windowCommandsApplyBlendMode(const WindowCommandsLayers& layers, qic::BlendMode mode) {
    for (const auto& layer : layers) {
        // Pass-through is a group's alone.
        if (mode != qic::BlendMode::passThrough || std::dynamic_pointer_cast<qik::GroupLayer>(layer)) {
            layer->setBlendMode(mode);
        }
    }
}

} // namespace

void WindowCommands::setLayerBlendMode(const Layers& layers, qic::BlendMode mode) {
    // The step records the change from the modes the layers had before any preview.
    stopLayerBlendModePreview();
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    fnd::UndoGroup group(page->undoManager());
    windowCommandsApplyBlendMode(layers, mode);
}

void WindowCommands::previewLayerBlendMode(qic::BlendMode mode) {
    const auto page = selectedPage();
    const auto layers = ofKind<qik::ImageLayer>(m_controller.selectedItems(true));
    if (!m_blendModesBeforeBlendModePreview) {
        auto& kept = m_blendModesBeforeBlendModePreview.emplace();
        for (const auto& layer : layers) {
            kept.emplace_back(layer, layer->blendMode());
        }
        m_blendModePreviewPage = page;
    }
    const fnd::UndoRegistrationOff off(page ? page->undoManager() : nullptr);
    windowCommandsApplyBlendMode(layers, mode);
}

void WindowCommands::stopLayerBlendModePreview() {
    if (!m_blendModesBeforeBlendModePreview) {
        return;
    }
    const auto kept = std::exchange(m_blendModesBeforeBlendModePreview, std::nullopt);
    const auto page = m_blendModePreviewPage.lock();
    m_blendModePreviewPage.reset();
    const fnd::UndoRegistrationOff off(page ? page->undoManager() : nullptr);
    for (const auto& [layer, mode] : *kept) {
        layer->setBlendMode(mode);
    }
}

std::optional<double> WindowCommands::physicalSizeZoomFactor(double widthInPoints, double widthInMillimetres,
                                                             double backingScale, double resolution) {
    if (!(widthInPoints > 0) || !(widthInMillimetres > 0) || !(backingScale > 0) || !(resolution > 0)) {
        return std::nullopt;
    }
    constexpr double millimetresPerInch = 25.4;
    return backingScale * (widthInPoints / widthInMillimetres * millimetresPerInch) / resolution;
}

void WindowCommands::zoomToPhysicalSize() {
    const auto page = selectedPage();
    const QScreen* screen = m_controller.window()->screen();
    if (!page || !screen) {
        return;
    }
    const auto zoom = physicalSizeZoomFactor(screen->geometry().width(), screen->physicalSize().width(),
                                             m_controller.window()->devicePixelRatioF(), page->resolution());
    if (!zoom) {
        return;
    }
    m_controller.canvasView().setZoomFactor(*zoom);
    m_controller.canvasView().setAutoFittingZoom(false);
    m_controller.invalidateRestorableState();
}

// --- The window's page, selection, errors and undo

std::shared_ptr<qik::Page> WindowCommands::selectedPage() const { return m_controller.selectedPage(); }

std::shared_ptr<qik::PageContainer> WindowCommands::pageContainer() const {
    return m_controller.selection().pageContainer();
}

void WindowCommands::selectItems(const Items& items, bool byExtendingSelection) {
    m_controller.selectItems(items, byExtendingSelection);
}

void WindowCommands::setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
    m_controller.selection().setMostSelectedItem(item);
}

void WindowCommands::presentError(std::exception_ptr error) { m_controller.presentError(std::move(error)); }

void WindowCommands::showNotice(const std::string& message) {
    auto* notice = new QMessageBox(m_controller.window());
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setObjectName("noticeAlert");
    notice->setWindowModality(Qt::WindowModal);
    notice->setIcon(QMessageBox::Information);
    notice->setText(QString::fromStdString(message));
    notice->setStandardButtons(QMessageBox::Ok);
    notice->open();
}

std::exception_ptr WindowCommands::internalInconsistencyError() const {
    return m_controller.internalInconsistencyError();
}

fnd::UndoManager* WindowCommands::windowWillReturnUndoManager() { return m_controller.windowWillReturnUndoManager(); }

void WindowCommands::documentDidChange() { m_controller.modelObserver().documentDidChange(); }

// --- Views and tools

namespace {

std::optional<ToolGroupKind> windowCommandsGroupOfAction(std::string_view action) {
    for (const auto& description : toolGroupDescriptions()) {
        if (description.action == action) {
            return description.kind;
        }
    }
    return std::nullopt;
}

} // namespace

void WindowCommands::later(std::function<void(CommandContext&)> body) {
    QTimer::singleShot(0, m_controller.window(), [window = m_controller.weak_from_this(), body = std::move(body)] {
        if (const auto controller = window.lock()) {
            body(controller->commands());
        }
    });
}

void WindowCommands::editLayerEffect(const std::shared_ptr<qik::LayerEffect>& effect) {
    m_controller.tools().selectLayerEffectsTool();
    if (auto* tool =
            dynamic_cast<qik::LayerEffectsTool*>(&m_controller.tools().toolGroup(ToolGroupKind::info).selectedTool())) {
        tool->setSelectedEffect(effect);
    }
}

void WindowCommands::toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) {
    m_controller.selection().toggleFocus(std::static_pointer_cast<qic::ImageProvider>(canvas));
}

void WindowCommands::chooseToolGroup(std::string_view groupAction) {
    if (const auto kind = windowCommandsGroupOfAction(groupAction)) {
        m_controller.tools().performGroupAction(*kind);
    }
}

void WindowCommands::chooseTool(std::string_view groupAction, std::string_view toolName) {
    if (const auto kind = windowCommandsGroupOfAction(groupAction)) {
        m_controller.tools().performToolAction(*kind, toolName);
    }
}

void WindowCommands::changeView(ViewChange change) {
    switch (change) {
    case ViewChange::zoomIn:
        m_controller.canvasView().zoomIn();
        m_controller.invalidateRestorableState();
        break;
    case ViewChange::zoomOut:
        m_controller.canvasView().zoomOut();
        m_controller.invalidateRestorableState();
        break;
    case ViewChange::zoom1To1:
        m_controller.canvasView().zoom1To1();
        m_controller.invalidateRestorableState();
        break;
    case ViewChange::zoomToFit:
        m_controller.canvasView().zoomToFit();
        break;
    case ViewChange::zoomToPrintSize:
        zoomToPhysicalSize();
        break;
    case ViewChange::centerPage:
        m_controller.canvasView().centerPage();
        break;
    case ViewChange::togglePixelGrid:
        m_controller.canvasView().setShowsPixelGrid(!m_controller.canvasView().isShowingPixelGrid());
        break;
    case ViewChange::showSelectionAsMarchingAnts:
        m_controller.canvasView().setSelectionDisplayType(SelectionDisplayType::marchingAnts);
        break;
    case ViewChange::showSelectionAsColorOverlay:
        m_controller.canvasView().setSelectionDisplayType(SelectionDisplayType::colorOverlay);
        break;
    case ViewChange::hideSelection:
        m_controller.canvasView().setSelectionDisplayType(SelectionDisplayType::hidden);
        break;
    case ViewChange::nextSelectionDisplay:
        m_controller.canvasView().toggleSelectionDisplayType();
        break;
    case ViewChange::toggleLayers:
        m_controller.panels().toggleLayerInspector();
        break;
    case ViewChange::toggleToolOptions:
        m_controller.panels().toggleToolsInspector();
        break;
    case ViewChange::toggleHistogram:
        m_controller.panels().toggleHistogram();
        break;
    case ViewChange::toggleViewOptionsBar:
        m_controller.panels().toggleViewOptionsBar();
        break;
    case ViewChange::toggleAllPanels:
        m_controller.panels().toggleAllInspectors();
        break;
    case ViewChange::closeWindow:
        m_controller.window()->close();
        break;
    }
}

} // namespace corvalo
