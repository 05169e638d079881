// The document's change reports as the window takes them (the layer panel's rows, the
// canvas, the bar, the colour well and the active group follow), and the window's working
// state kept between launches, and whose history Undo acts on.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ColorSpaceIndicator.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QLabel>
#include <QSettings>
#include <QVariantList>

namespace corvalo {

namespace {

// Compares addresses, not identifiers, so a different Page object with the same identifier does
// not count as selected. With no page selected the answer is false, and the page handlers below
// then leave the views alone.
bool isSelected(const std::shared_ptr<qik::Page>& selected, const qik::Page& page) {
    return selected && selected.get() == &page;
}

} // namespace

// --- Container reports

void ImageDocumentWindowController::pageContainerDidAddPage(qik::PageContainer& container, qik::Page& page) {
    // A page reported as added must already have an index in this window's own container. A report
    // from another container, or one sent before the page is in the list, ends in the fatal error,
    // because the panel's rows would no longer match the pages.
    const auto own = pageContainer();
    if (!own || own.get() != &container || !container.indexOfPage(page)) {
        QTK_FATAL("ImageDocumentWindowController: Internal Inconsistency: Page not in PageContainer.");
    }
    m_layerTableController->pageContainerDidAddPage(page);
    // The active tool group may be null, so every report here checks it before passing the change
    // on.
    if (auto* group = activeToolGroup()) {
        group->pageContainerDidAddPage(page);
    }
}

// Takes the index from the report because the page may no longer have one in the container. A
// report from another container is ignored here, where the add handler treats it as fatal.
void ImageDocumentWindowController::pageContainerDidRemovePage(qik::PageContainer& container, qik::Page& page,
                                                               std::int64_t index) {
    const auto own = pageContainer();
    if (!own || own.get() != &container) {
        return;
    }
    m_layerTableController->pageContainerDidRemovePage(index);
    if (isSelected(selectedPage(), page)) {
        // Selection steps back to the page before the removed one. The clamp holds it at the
        // front: index 2 becomes 1, and index 0 stays 0 instead of becoming -1.
        setSelectedPageIndex(std::max<std::int64_t>(selectedPageIndex() - 1, 0));
    }
    if (auto* group = activeToolGroup()) {
        group->pageContainerDidRemovePage(page);
    }
}

void ImageDocumentWindowController::pageContainerDidMovePage(qik::PageContainer& /*container*/, qik::Page& page,
                                                             std::int64_t fromIndex, std::int64_t toIndex) {
    // The panel and the tool group get both indexes as reported; nothing is looked up again in the
    // container. The selected page is left as it is, since a move changes its position and not
    // which page it is.
    m_layerTableController->pageContainerDidMovePage(fromIndex, toIndex);
    if (auto* group = activeToolGroup()) {
        group->pageContainerDidMovePage(page, static_cast<int>(fromIndex), static_cast<int>(toIndex));
    }
}

// --- Page reports (the selected page only)

void ImageDocumentWindowController::pageDidChangeExtent(qik::Page& page) {
    // The canvas, the tool group and the options bar all show the selected page, so a size change
    // on a background page must not reach them.
    if (!isSelected(selectedPage(), page)) {
        return;
    }
    // The canvas hears of the new extent before the tool group, so a tool that asks the canvas
    // about its geometry while handling the report does so after the canvas was told.
    m_canvasView->pageExtentDidChange();
    if (auto* group = activeToolGroup()) {
        group->pageDidChangeExtent();
    }
    m_viewOptionsBar->setPageSize(
        std::pair(static_cast<double>(page.size().width), static_cast<double>(page.size().height)));
}

void ImageDocumentWindowController::pageDidChangePreviewExtent(qik::Page& page) {
    if (!isSelected(selectedPage(), page)) {
        return;
    }
    // A preview changes what is drawn but not the page's stored size, so the canvas is laid out
    // and repainted while the size in the options bar stays as it was.
    m_canvasView->updateGeometry();
    m_canvasView->setNeedsDisplay();
    if (auto* group = activeToolGroup()) {
        group->pageDidChangePreviewExtent();
    }
}

void ImageDocumentWindowController::pageDidChangeBitDepth(qik::Page& page) {
    if (!isSelected(selectedPage(), page)) {
        return;
    }
    // The extent is unchanged, so a repaint is enough and the geometry is not updated.
    m_canvasView->setNeedsDisplay();
    if (auto* group = activeToolGroup()) {
        group->pageDidChangeBitDepth();
    }
    m_viewOptionsBar->setBitDepth(page.bitDepth());
}

void ImageDocumentWindowController::pageDidChangeResolution(qik::Page& page) {
    if (!isSelected(selectedPage(), page)) {
        return;
    }
    // Resolution changes no pixels, so the canvas is not repainted; the tool group and the figure
    // in the options bar are what follow it.
    if (auto* group = activeToolGroup()) {
        group->pageDidChangeResolution();
    }
    m_viewOptionsBar->setResolution(page.resolution());
}

void ImageDocumentWindowController::pageDidChangeColorSpace(qik::Page& page) {
    if (!isSelected(selectedPage(), page)) {
        return;
    }
    // The canvas switches its display colour space before the tool group is told, so tools react
    // with the canvas already on the new one.
    m_canvasView->updateDisplayColorSpace();
    if (auto* group = activeToolGroup()) {
        group->pageDidChangeColorSpace();
    }
    m_viewOptionsBar->colorSpaceIndicator()->setColorSpace(page.colorSpace());
    m_viewOptionsBar->colorSpaceIndicator()->update();
    // A colour space may have no name; the label is then cleared, so the name of the previous
    // space does not stay on show.
    m_viewOptionsBar->colorSpaceLabel()->setText(QString::fromStdString(page.colorSpace().name().value_or("")));
    // The colour button may be absent, in which case the rest of the update still stands.
    if (m_primaryColorButton) {
        m_primaryColorButton->setColorSpace(page.colorSpace());
    }
}

void ImageDocumentWindowController::pageDidChangeMetaData(qik::Page& page) {
    const auto selected = selectedPage();
    // Matches by identifier rather than by address as the other page reports do, so a different
    // object carrying the selected page's identifier passes too.
    if (!selected || selected->identifier() != page.identifier()) {
        return;
    }
    if (auto* group = activeToolGroup()) {
        group->pageDidChangeMetaData();
    }
}

void ImageDocumentWindowController::pageWillMoveLayer(qik::Page& page, qik::ImageLayer& layer,
                                                      qik::GroupLayer& destination, std::int64_t index) {
    if (isSelected(selectedPage(), page)) {
        // Sent before the move takes place, so the panel can still find the layer's old row while
        // it is told the destination group and index.
        m_layerTableController->layerWillMove(layer, destination, index);
    }
}

void ImageDocumentWindowController::pageDidMoveLayer(qik::Page& /*page*/, qik::ImageLayer& /*layer*/) {}

void ImageDocumentWindowController::pageDidChangeSelectionMask(qik::Page& page) {
    if (isSelected(selectedPage(), page)) {
        m_layerTableController->selectionMaskDidChange();
        m_canvasView->pageSelectionMaskDidChange();
    }
    // An empty selection cannot stay in add mode.
    const auto selected = selectedPage();
    // From here on the page that sent the report no longer matters: the check is made on the
    // selected page, whichever page's mask changed.
    if (!selected) {
        return;
    }
    const auto& modes = m_toolsContext.selectionMode();
    const auto it = modes.find(selected->identifier());
    // A page without an entry in the map, or without a mask, is left alone. The order of the tests
    // matters, as the iterator must be valid before it is read and the mask must exist before it
    // is asked whether it is empty.
    if (it != modes.end() && it->second == qik::SelectionMode::add && selected->selectionMask() &&
        selected->selectionMask()->isEmpty()) {
        // The context hands out its map as const, so the change is made in a copy and given back
        // through the setter. The modes of the other pages are carried over unchanged.
        auto changed = modes;
        changed[selected->identifier()] = qik::SelectionMode::newSelection;
        m_toolsContext.setSelectionMode(std::move(changed));
    }
}

void ImageDocumentWindowController::pageDidInsertSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) {
    if (isSelected(selectedPage(), page)) {
        m_layerTableController->savedSelectionMaskWasInserted(mask);
    }
}

void ImageDocumentWindowController::pageWillRemoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) {
    if (isSelected(selectedPage(), page)) {
        m_layerTableController->savedSelectionMaskWillBeRemoved(mask);
    }
}

void ImageDocumentWindowController::pageWillMoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask,
                                                                   std::int64_t index) {
    if (isSelected(selectedPage(), page)) {
        m_layerTableController->savedSelectionMaskWillMove(mask, index);
    }
}

// --- Layer reports

void ImageDocumentWindowController::layerWasInserted(qik::ImageLayer& layer) {
    const auto page = selectedPage();
    // Layers on pages that are not selected have no rows to update. A layer that belongs to no
    // page is also dropped here, before the owner check can turn fatal.
    if (!page || layer.page() != page) {
        return;
    }
    // The layer must already be attached to its owner when this report arrives; a layer with a
    // page but no owner means the tree is inconsistent.
    if (!layer.owner()) {
        QTK_FATAL("Could not unwrap layer owner in layerWasInserted:");
    }
    m_layerTableController->layerWasInserted(layer);
}

void ImageDocumentWindowController::layerWillBeRemoved(qik::ImageLayer& layer) {
    const auto page = selectedPage();
    if (!page || layer.page() != page) {
        return;
    }
    // The report must come while the layer is still attached, since both its page and its owner
    // are read here. Sent after detaching, it would be dropped or end in the fatal error.
    if (!layer.owner()) {
        QTK_FATAL("Could not unwrap layer owner in layerWillBeRemoved:");
    }
    m_layerTableController->layerWillBeRemoved(layer);
}

void ImageDocumentWindowController::layerWasRemoved(qik::ImageLayer& layer) {
    // Passed on without looking at the layer's page or owner, which a layer already taken out of
    // the tree need not have.
    m_layerTableController->layerWasRemoved(layer);
}

void ImageDocumentWindowController::layerDidAddLayerMask(qik::ImageLayer& layer) {
    // Painting moves to the new mask if the layer is the most selected item, so a mask added to
    // another layer does not change the target. The cast to the shared base makes both sides
    // pointers of the same type, because the most selected item can also be an alpha channel.
    if (const auto most = mostSelectedItem();
        most && most.get() == static_cast<qik::ImageLayerOrAlphaChannel*>(&layer)) {
        setTargetCanvas(layer, qik::ImageLayer::targetCanvasSelectorMask);
    }
}

void ImageDocumentWindowController::layerDidRemoveLayerMask(qik::ImageLayer& layer) {
    // With the mask gone it cannot stay the target, so this applies whether or not the layer is
    // the most selected one.
    setTargetCanvas(layer, qik::ImageLayer::targetCanvasSelectorContent);
}

void ImageDocumentWindowController::layerDidEnableOrDisableLayerMask(qik::ImageLayer& layer) {
    // Turning a mask off sends the target back to the content. Turning it on changes nothing, so
    // the target stays where the user left it.
    if (!layer.isMaskTurnedOn()) {
        setTargetCanvas(layer, qik::ImageLayer::targetCanvasSelectorContent);
    }
}

void ImageDocumentWindowController::documentDidChange() {
    const auto container = m_pageContainer.lock();
    const auto page = m_selectedPage.lock();
    // A removed page gives way to the first one left.
    if (container && container->count() > 0 && (!page || !container->indexOfPage(*page))) {
        setSelectedPage((*container)[0]);
    }
    // Runs after the selection is settled, so the rows are rebuilt for a page that is still in the
    // document.
    m_layerTableController->resynchronize();
    validateToolbarItems();
}

// --- Restoration

namespace {

// A setting is either a bool or a string. Whatever is not a bool is read as a string, so a third
// alternative added to the type would make std::get throw until it gets a branch here.
QVariantMap toVariant(const LayerPanelHost::ViewSettings& settings) {
    QVariantMap map;
    for (const auto& [key, value] : settings) {
        if (std::holds_alternative<bool>(value)) {
            map.insert(QString::fromStdString(key), std::get<bool>(value));
        } else {
            map.insert(QString::fromStdString(key), QString::fromStdString(std::get<std::string>(value)));
        }
    }
    return map;
}

// The reverse of toVariant above. A value that is not a map gives nullopt, so the caller can skip
// the item, while an entry of another type inside a map is dropped and the rest kept.
std::optional<LayerPanelHost::ViewSettings> viewSettingsFrom(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    LayerPanelHost::ViewSettings settings;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() == QMetaType::Bool) {
            settings.emplace(it.key().toStdString(), it.value().toBool());
        } else if (it.value().typeId() == QMetaType::QString) {
            settings.emplace(it.key().toStdString(), it.value().toString().toStdString());
        }
    }
    return settings;
}

// Declared ahead because encodeRestorableState calls it for the tool settings and its body comes
// further down. It overloads the view settings version above.
QVariant toVariant(const fnd::plist::Value& value);

} // namespace

// Pages and items are written by identifier and not by index, so the saved state still fits after
// pages have been reordered.
QVariantMap ImageDocumentWindowController::encodeRestorableState() {
    QVariantMap state;
    if (const auto page = selectedPage()) {
        state.insert("selectedPage", QString::fromStdString(page->identifier()));
    }
    QVariantMap focus;
    for (const auto& [page, item] : m_focusedItemOnPageIdentifier) {
        focus.insert(QString::fromStdString(page), QString::fromStdString(item));
    }
    state.insert("focusedItemOnPageIdentifier", focus);
    QVariantMap selected;
    for (const auto& [page, items] : m_layerTableController->selectedItemsIdentifiers()) {
        QStringList list;
        for (const auto& item : items) {
            list.append(QString::fromStdString(item));
        }
        selected.insert(QString::fromStdString(page), list);
    }
    state.insert("layerTableController.selectedItemsIdentifiers", selected);
    QVariantMap settings;
    for (const auto& [item, itemSettings] : m_itemViewSettings) {
        settings.insert(QString::fromStdString(item), toVariant(itemSettings));
    }
    state.insert("itemViewSettings", settings);
    const auto& stack = activeToolStack();
    if (!stack.empty()) {
        // The group name comes from the bottom of the stack, while the tool and its settings come
        // from the top. With a single group both ends are the same one. The length is passed
        // explicitly, so the name need not end in a null character.
        state.insert("currentToolGroupName", QString::fromUtf8(stack.front()->name().data(),
                                                               static_cast<qsizetype>(stack.front()->name().size())));
        const auto toolName = stack.back()->selectedToolName();
        state.insert("currentToolName", QString::fromUtf8(toolName.data(), static_cast<qsizetype>(toolName.size())));
        QVariantMap toolSettings;
        for (const auto& [key, value] : stack.back()->selectedTool().currentToolSettings()) {
            toolSettings.insert(QString::fromStdString(key), toVariant(value));
        }
        state.insert("currentToolSettings", toolSettings);
    }
    state.insert("Show View Options", m_isShowingViewOptionsBar);
    const QVariantMap sidebar = m_toolSidebarController->encodeRestorableState();
    for (auto it = sidebar.begin(); it != sidebar.end(); ++it) {
        // The sidebar's keys go in without a prefix, so they must differ from the keys used above;
        // an equal key would overwrite the earlier value.
        state.insert(it.key(), it.value());
    }
    const QVariantMap canvas = m_canvasView->encodeRestorableState();
    for (auto it = canvas.begin(); it != canvas.end(); ++it) {
        // The prefix keeps the canvas's keys apart from the window's own, and restoreState cuts it
        // off again.
        state.insert("imageView." + it.key(), it.value());
    }
    return state;
}

// Each value is checked for its type before use. A missing key gives an invalid QVariant, which
// fails the check, so partial or damaged state leaves the corresponding part of the window as it
// was.
void ImageDocumentWindowController::restoreState(const QVariantMap& state) {
    if (const auto value = state.value("itemViewSettings"); value.typeId() == QMetaType::QVariantMap) {
        std::map<std::string, ViewSettings, std::less<>> settings;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (auto entry = viewSettingsFrom(it.value())) {
                settings.emplace(it.key().toStdString(), std::move(*entry));
            }
        }
        // Replaces the whole map, so settings of items not named in the saved state are dropped.
        m_itemViewSettings = std::move(settings);
        invalidateRestorableState();
    }
    if (const auto value = state.value("focusedItemOnPageIdentifier"); value.typeId() == QMetaType::QVariantMap) {
        std::map<std::string, std::string> entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.value().typeId() == QMetaType::QString) {
                entries.emplace(it.key().toStdString(), it.value().toString().toStdString());
            }
        }
        setFocusedItemOnPageIdentifier(std::move(entries));
    }
    if (const auto value = state.value("selectedPage"); value.typeId() == QMetaType::QString) {
        const std::string identifier = value.toString().toStdString();
        std::shared_ptr<qik::Page> found;
        if (const auto container = pageContainer()) {
            // Stops at the first page with the saved identifier. If none matches, the current
            // selection stays and the mismatch is logged.
            for (std::int64_t i = 0; i < container->count() && !found; ++i) {
                if ((*container)[i]->identifier() == identifier) {
                    found = (*container)[i];
                }
            }
        }
        if (found) {
            // Set to none first, so that the selection's handling runs for the same page too.
            setSelectedPage(nullptr);
            setSelectedPage(found);
        } else {
            windowLog.log("Corrupt encoded state. Selected page not part of this document.");
        }
    }
    if (const auto group = state.value("currentToolGroupName"); group.typeId() == QMetaType::QString) {
        // An unknown group name skips the tool and its settings as well, since both have meaning
        // only within their group.
        if (toolGroupDescription(group.toString().toStdString())) {
            selectToolGroup(group.toString().toStdString());
            const auto tool = state.value("currentToolName");
            // Read after selectToolGroup, so the tool is looked for in the group just selected.
            // The tool must also be chosen before its settings are applied, or the preset would go
            // to another tool.
            const auto& stack = activeToolStack();
            if (tool.typeId() == QMetaType::QString && !stack.empty()) {
                stack.back()->selectToolByName(tool.toString().toStdString());
                if (const auto settings = state.value("currentToolSettings");
                    settings.typeId() == QMetaType::QVariantMap) {
                    fnd::plist::Dictionary dictionary;
                    const QVariantMap map = settings.toMap();
                    for (auto it = map.begin(); it != map.end(); ++it) {
                        const QVariant& v = it.value();
                        if (v.typeId() == QMetaType::Bool) {
                            dictionary.set(it.key().toStdString(), v.toBool());
                        } else if (v.typeId() == QMetaType::Double) {
                            dictionary.set(it.key().toStdString(), v.toDouble());
                        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                            dictionary.set(it.key().toStdString(), static_cast<std::int64_t>(v.toLongLong()));
                        } else if (v.typeId() == QMetaType::QString) {
                            dictionary.set(it.key().toStdString(), v.toString().toStdString());
                        }
                    }
                    stack.back()->selectedTool().applyPreset(dictionary);
                }
            }
        }
    }
    if (const auto value = state.value("Show View Options"); value.typeId() == QMetaType::Bool) {
        if (value.toBool()) {
            showViewOptionsBar(false);
        } else {
            hideViewOptionsBar(false);
        }
    }
    // Gets the complete state, because the sidebar's keys were stored in it without a prefix.
    m_toolSidebarController->restoreState(state);
    QVariantMap canvas;
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (it.key().startsWith("imageView.")) {
            // "imageView." is ten characters long, so a key such as "imageView.zoom" reaches the
            // canvas as "zoom". A changed prefix needs a changed count here.
            canvas.insert(it.key().mid(10), it.value());
        }
    }
    // Called even when no key had the prefix; the canvas then receives an empty map.
    m_canvasView->restoreState(canvas);
}

namespace {

// Handles bool, 64-bit integer, double and string. Other kinds, such as nested containers, become
// an invalid QVariant, which restoreState passes over because it matches none of its types.
QVariant toVariant(const fnd::plist::Value& value) {
    if (const auto* b = value.getIf<bool>()) {
        return *b;
    }
    if (const auto* i = value.getIf<std::int64_t>()) {
        return QVariant::fromValue(static_cast<qlonglong>(*i));
    }
    if (const auto* r = value.getIf<double>()) {
        return *r;
    }
    if (const auto* s = value.getIf<std::string>()) {
        return QString::fromStdString(*s);
    }
    return {};
}

} // namespace

// An empty result means the document has nothing to store its state under, and both callers below
// then do nothing. The URL form of Base64 uses "-" and "_" in place of "+" and "/", so the encoded
// part holds no slash: the identifier "a/b" gives "Window State/YS9i".
QString ImageDocumentWindowController::restorationKey() const {
    const QString identifier = m_owner.restorationIdentifier();
    // One key per file; a path's separators would make groups of the settings file.
    return identifier.isEmpty() ? QString()
                                : QStringLiteral("Window State/") +
                                      QString::fromLatin1(identifier.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

// Starts the timer instead of writing at once, so a change does not cost a full encoding and a
// settings write on the spot.
void ImageDocumentWindowController::invalidateRestorableState() {
    if (!restorationKey().isEmpty()) {
        m_restorableStateTimer.start();
    }
}

void ImageDocumentWindowController::saveRestorableState() {
    // Stopped before the checks, so a pending run is cancelled even when nothing gets written.
    m_restorableStateTimer.stop();
    const QString key = restorationKey();
    // Encoding reads the layer table, the sidebar and the canvas without null checks, so it must
    // wait until the window has loaded.
    if (key.isEmpty() || !m_isWindowLoaded) {
        return;
    }
    QSettings().setValue(key, encodeRestorableState());
}

// --- Undo

fnd::UndoManager* ImageDocumentWindowController::windowWillReturnUndoManager() {
    // While a modal group settles something, Undo has nothing to act on.
    if (activeToolStack().size() != 1) {
        // A new manager with no history is made on each call and owned by the window. The returned
        // pointer is good until the next call through this branch replaces it, so callers should
        // not keep it.
        m_modalUndoManager = std::make_unique<fnd::UndoManager>();
        return m_modalUndoManager.get();
    }
    // The order of the checks decides whose history is used: the pages list first, then a selected
    // alpha channel, then the selected page.
    if (isPagesListMostSelected()) {
        const auto container = pageContainer();
        return container ? container->undoManager() : nullptr;
    }
    // The cast gives null both for a layer and for no selected item, and both fall through to the
    // page's history.
    if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(mostSelectedItem())) {
        return channel->undoManager();
    }
    const auto page = selectedPage();
    // With no page selected there is no history to offer, so callers must accept null.
    return page ? page->undoManager() : nullptr;
}

} // namespace corvalo
