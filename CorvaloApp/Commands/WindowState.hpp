// WindowState: what the command rows read, gathered once per validation pass (a menu about
// to open, the menus before a shortcut, the toolbar after a change) instead of once per
// item: the page, the targets by kind, the most selected item, the selection mask, the
// window's tool and panel state and what the pasteboard holds. The window makes it from its
// selection; the layer panel's context menu from the clicked rows, and a thumbnail's menu
// from the canvas it shows. Main thread.
#pragma once

#include "QuorvinImageKit/Layers/ItemsOfKind.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qik {
class ImageLayer;
class ImageLayerOrAlphaChannel;
class Canvas;
class Page;
class PageContainer;
class PaintableCanvas;
} // namespace qik

namespace corvalo {

using qik::ofKind;

// What the pasteboard holds that a paste could take.
struct PasteboardKinds {
    bool pages = false;
    // Whole documents (images of other programs among them), which give pages and layers.
    bool documents = false;
    bool contentLayers = false;
    bool adjustmentLayers = false;
    bool groupLayers = false;
    bool alphaChannels = false;
};

struct WindowState {
    using Items = std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>;
    using Layers = std::vector<std::shared_ptr<qik::ImageLayer>>;

    // The window shows a document.
    bool hasDocument = false;
    std::shared_ptr<qik::PageContainer> container;
    std::shared_ptr<qik::Page> page;

    // The targets in row order (top row first; in the layer panel's context menu the lowest
    // clicked row first): with the items inside selected groups, and only the topmost; the
    // layers among each.
    Items withSubitems;
    Items topLevelItems;
    Layers allLevels;
    Layers topLevel;
    std::shared_ptr<qik::ImageLayerOrAlphaChannel> most;
    bool pagesListMostSelected = false;
    // What the window's tools would paint into for the most selected item.
    std::shared_ptr<qik::PaintableCanvas> editCanvas;
    // The layer panel's selected rows.
    std::size_t selectedRowCount = 0;
    // The page has a selection that is not empty.
    bool hasSelectionMask = false;
    // The canvas a layer row's thumbnail shows, whose menu is being validated (none for the
    // other menus).
    std::shared_ptr<qik::Canvas> targetCanvas;
    // The canvas the window shows alone (none: the page), and whether the window offers the
    // layer panel its document commands.
    std::shared_ptr<qik::Canvas> focusedCanvas;
    bool offersDocumentCommands = true;

    // Alt or Meta is held (the window's Option key).
    bool optionKeyDown = false;

    // A dialog of the window runs: nothing of its menus may.
    bool runningModalDialog = false;
    // Only the base tool group is up (no modal group settles something).
    bool onlyBaseToolGroup = true;
    bool showingModalToolGroup = false;
    bool toolbarButtonsEnabled = true;
    // The document's file type keeps several pages (or the container has one).
    bool passesMultiPageRule = true;

    // The window's panels and view.
    bool showingToolOptions = false;
    bool showingHistogram = false;
    bool showingLayers = false;
    bool showingViewOptionsBar = false;
    bool showingPixelGrid = false;
    // The "Snap" default: the tools snap to guides.
    bool snapping = false;
    enum class SelectionDisplay {
        marchingAnts,
        colorOverlay,
        hidden
    } selectionDisplay = SelectionDisplay::marchingAnts;

    // Undo and Redo: whether they can, and the names of their steps.
    bool canUndo = false;
    bool canRedo = false;
    std::string undoActionName;
    std::string redoActionName;

    // Read from the general pasteboard on first use in the pass.
    [[nodiscard]] const PasteboardKinds& pasteboard() const;

    // Sets the targets and the lists derived from them.
    void setTargets(Items selectedWithSubitems, Items selectedTopLevel);

private:
    mutable std::optional<PasteboardKinds> m_pasteboard;
};

} // namespace corvalo
