#include "CorvaloApp/LayerPanel/LayerThumbnailMenu.hpp"

#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableThumbnailView.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/SelectionFromTransparency.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"

#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <array>

namespace corvalo {

namespace {

struct Item {
    const char* action;
    const char* key;
    const char* comment;
};

constexpr std::array<Item, 8> items{{
    {"setSelectionFromTransparencyFromContextMenu", "Select Content", "Select content of canvas context menu item"},
    {"autoEnhanceFromContextMenu", "Auto Enhance", "Auto enhance canvas context menu item"},
    {"toggleLayerMaskTurnedOnFromContextMenu", "Disable", "Disable Layer Mask context menu item"},
    {"deleteLayerMaskFromContextMenu", "Delete Mask", "Delete layer mask context menu item"},
    {"extractLayerMaskFromContextMenu", "Extract Mask", "Extract layer mask context menu item"},
    {"mergeLayerMaskFromContextMenu", "Apply Mask", "Merge layer mask context menu item"},
    {"invertFromContextMenu", "Invert", "Invert canvas context menu item"},
    {"toggleFocusedItemFromContextMenu", "Focus", "Focus canvas context menu item"},
}};

QString layerThumbnailText(std::string_view key, std::string_view comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

std::shared_ptr<qik::Canvas> shownCanvas(const LayerTableThumbnailView& view) {
    return std::dynamic_pointer_cast<qik::Canvas>(view.thumbnailProvider());
}

std::shared_ptr<qik::Page> pageOf(const qik::Canvas& canvas) {
    return std::dynamic_pointer_cast<qik::Page>(canvas.page());
}

bool isEditable(const qik::Canvas& canvas) {
    return !canvas.locks().containsAny(qik::EditingLocks::editingLocked | qik::EditingLocks::contentLocked);
}

const qik::PaintableMaskCanvas* selectionMaskCanvas(const qik::Page& page) {
    const auto& mask = page.selectionMask();
    return mask ? mask->canvas().get() : nullptr;
}

void validate(QMenu& menu, LayerTableThumbnailView& view, LayerPanelHost& host) {
    const auto canvas = shownCanvas(view);
    const auto layer = canvas ? std::dynamic_pointer_cast<qik::ImageLayer>(canvas->owner()) : nullptr;
    const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer);
    const bool isMask = dynamic_cast<const qik::PaintableMaskCanvas*>(canvas.get()) != nullptr;
    const auto* paintable = dynamic_cast<const qik::PaintableCanvas*>(canvas.get());
    LayerPanelCommands* commands = host.documentCommands();
    for (QAction* action : menu.actions()) {
        const QString name = action->objectName();
        // Items that others add to the menu are theirs to validate.
        if (std::none_of(items.begin(), items.end(), [&](const Item& item) { return name == item.action; })) {
            continue;
        }
        if (!layer) {
            action->setEnabled(false);
            continue;
        }
        action->setVisible(true);
        if (name == "setSelectionFromTransparencyFromContextMenu") {
            const auto page = pageOf(*canvas);
            action->setEnabled(page && qik::canSetSelectionFromTransparency(*page, *canvas));
        } else if (name == "autoEnhanceFromContextMenu") {
            action->setEnabled(dynamic_cast<const qik::PaintableImageCanvas*>(canvas.get()) && !canvas->isEmpty());
        } else if (name == "toggleLayerMaskTurnedOnFromContextMenu") {
            action->setVisible(isMask);
            action->setText(layer->isMaskTurnedOn()
                                ? layerThumbnailText("Disable", "Disable Layer Mask context menu item")
                                : layerThumbnailText("Enable", "Enable Layer Mask context menu item"));
            action->setEnabled(true);
        } else if (name == "deleteLayerMaskFromContextMenu") {
            action->setEnabled((!paintable || !paintable->previewFilter()) && isEditable(*canvas));
        } else if (name == "extractLayerMaskFromContextMenu") {
            action->setVisible(paintable != nullptr);
            action->setEnabled(content && content->canExtractLayerMask());
        } else if (name == "mergeLayerMaskFromContextMenu") {
            action->setVisible(!isMask || content);
            action->setEnabled(content && content->canMergeLayerMask());
        } else if (name == "toggleFocusedItemFromContextMenu") {
            action->setEnabled(commands != nullptr);
            action->setChecked(commands && commands->focusedItem() == canvas);
        } else if (name == "invertFromContextMenu") {
            // A fill canvas has no pixels to invert.
            action->setEnabled(paintable && isEditable(*canvas));
        }
    }
}

void perform(const QString& name, LayerTableThumbnailView& view, LayerPanelHost& host) {
    const auto inconsistent = [&host] { host.presentError(host.internalInconsistencyError()); };
    const auto canvas = shownCanvas(view);
    if (!canvas) {
        inconsistent();
        return;
    }
    const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(canvas->owner());
    const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer);
    const auto page = pageOf(*canvas);
    try {
        if (name == "setSelectionFromTransparencyFromContextMenu") {
            if (!page) {
                inconsistent();
                return;
            }
            qik::setSelectionFromTransparency(*page, *canvas);
            return;
        }
        if (name == "autoEnhanceFromContextMenu" || name == "invertFromContextMenu") {
            const bool enhance = name == "autoEnhanceFromContextMenu";
            auto* target = enhance ? dynamic_cast<qik::PaintableImageCanvas*>(canvas.get())
                                   : dynamic_cast<qik::PaintableCanvas*>(canvas.get());
            if (!target || !page) {
                inconsistent();
                return;
            }
            if (enhance) {
                static_cast<qik::PaintableImageCanvas*>(target)->autoEnhance(selectionMaskCanvas(*page));
            } else {
                target->invert(selectionMaskCanvas(*page));
            }
            return;
        }
        LayerPanelCommands* commands = host.documentCommands();
        if (!commands) {
            inconsistent();
            return;
        }
        if (name == "toggleFocusedItemFromContextMenu") {
            commands->toggleFocus(canvas);
        } else if (name == "toggleLayerMaskTurnedOnFromContextMenu" || name == "deleteLayerMaskFromContextMenu") {
            if (!layer) {
                inconsistent();
            } else if (name == "deleteLayerMaskFromContextMenu") {
                commands->deleteLayerMasks({layer});
            } else {
                commands->toggleLayerMasksEnabled({layer});
            }
        } else if (!content) {
            inconsistent();
        } else if (name == "extractLayerMaskFromContextMenu") {
            commands->extractLayerMasks({content});
        } else {
            commands->mergeLayerMasks({content});
        }
    } catch (...) {
        host.presentError(std::current_exception());
    }
}

} // namespace

QMenu* installThumbnailMenu(LayerTableThumbnailView& view, LayerPanelHost& host) {
    auto* menu = new QMenu(&view);
    menu->setObjectName("thumbnailMenu");
    for (const Item& item : items) {
        QAction* action = menu->addAction(layerThumbnailText(item.key, item.comment));
        action->setObjectName(item.action);
        if (std::string_view(item.action) == "toggleFocusedItemFromContextMenu") {
            action->setCheckable(true);
        }
        const QString name = item.action;
        QObject::connect(action, &QAction::triggered, &view, [&view, &host, name] { perform(name, view, host); });
    }
    QObject::connect(menu, &QMenu::aboutToShow, &view, [menu, &view, &host] { validate(*menu, view, host); });
    view.setContextMenu(menu);
    return menu;
}

} // namespace corvalo
