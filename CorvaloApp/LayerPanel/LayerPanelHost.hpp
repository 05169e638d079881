// What the layer panel asks of the document window that shows it (the window controller
// implements it): the page list and the selected page, the most selected item, the
// per-item view settings of the window, error presentation, inserting the group layers
// made from dropped files, and the document commands of the context menu.
//
// LayerPanelCommands are the window's layer, mask and selection commands; a window that
// offers none answers none from documentCommands(), and the menu actions that need them
// report the internal-inconsistency error. Main thread.
#pragma once

#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qik {
class AdjustmentLayer;
class AlphaChannel;
class Canvas;
class ContentLayer;
class FillCanvas;
class GroupLayer;
class ImageLayerOrAlphaChannel;
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

// Keys of a group layer's view settings.
inline constexpr std::string_view groupLayerIsExpandedKey = "Group Layer is Expanded";
inline constexpr std::string_view didSetupExpansionStateKey = "didSetupExpansionState";

class LayerPanelCommands {
public:
    using Layers = std::vector<std::shared_ptr<qik::ImageLayer>>;
    virtual ~LayerPanelCommands() = default;
    // Every command throws what its operation throws.
    virtual void cutItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) = 0;
    virtual void pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) = 0;
    virtual void pasteSelectionMasks(std::int64_t index) = 0;
    virtual void duplicateLayers(const Layers& layers) = 0;
    virtual void duplicateSelectionMask(const std::shared_ptr<qik::AlphaChannel>& mask, std::int64_t index) = 0;
    virtual void deleteLayers(const Layers& layers) = 0;
    virtual void addLayerMasks(const Layers& layers, qik::ImageLayer::NewLayerMaskType mode) = 0;
    virtual void deleteLayerMasks(const Layers& layers) = 0;
    virtual void mergeLayerMasks(const std::vector<std::shared_ptr<qik::ContentLayer>>& layers) = 0;
    virtual void extractLayerMasks(const std::vector<std::shared_ptr<qik::ContentLayer>>& layers) = 0;
    virtual void toggleLayerMasksEnabled(const Layers& layers) = 0;
    virtual void toggleClipping(const Layers& layers) = 0;
    virtual void showFillLayerSettings(const std::shared_ptr<qik::FillCanvas>& canvas) = 0;
    virtual void showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) = 0;
    [[nodiscard]] virtual std::shared_ptr<qik::Canvas> focusedItem() const = 0;
    virtual void toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) = 0;
    // Opens the convert-to-colour-lookup sheet.
    virtual void convertToColorLookup(const std::shared_ptr<qik::Page>& page, const Layers& layers,
                                      const std::string& defaultName) = 0;
    // Shows the layer alone on the canvas, or gives the focus back to the page when the layer
    // has it already. False: this window cannot focus a layer (nothing changed).
    virtual bool toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) {
        static_cast<void>(layer);
        return false;
    }
    // The pages strip's item commands, on the item's page. False: this window has no such
    // command (nothing changed).
    virtual bool duplicatePage(const std::shared_ptr<qik::Page>& page) {
        static_cast<void>(page);
        return false;
    }
    virtual bool deletePage(const std::shared_ptr<qik::Page>& page) {
        static_cast<void>(page);
        return false;
    }
};

class LayerPanelHost {
public:
    using ViewSettingValue = std::variant<bool, std::string>;
    using ViewSettings = std::map<std::string, ViewSettingValue, std::less<>>;

    virtual ~LayerPanelHost() = default;

    [[nodiscard]] virtual std::shared_ptr<qik::PageContainer> pageContainer() const = 0;
    [[nodiscard]] virtual std::shared_ptr<qik::Page> selectedPage() const = 0;
    // Shows the page in the window (and so in the panel).
    virtual void setSelectedPage(const std::shared_ptr<qik::Page>& page) = 0;
    [[nodiscard]] virtual std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const = 0;
    virtual void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) = 0;
    // The window's view settings of an item, none while it has none.
    [[nodiscard]] virtual std::optional<ViewSettings> itemViewSettings(const std::string& identifier) const = 0;
    virtual void setItemViewSettings(const std::string& identifier, ViewSettings settings) = 0;
    // Drops the view settings of items that are gone.
    virtual void pruneItemStates() = 0;
    // After the panel's selection changed: the tool group hears of it, the focus follows the
    // most selected item and the restorable state is invalidated.
    virtual void layerPanelSelectionDidChange() = 0;
    // Shows the error on the window without waiting for it to be dismissed.
    virtual void presentError(std::exception_ptr error) = 0;
    // The application's internal-inconsistency error (code 9999, no document).
    [[nodiscard]] virtual std::exception_ptr internalInconsistencyError() const = 0;
    // Inserts the layers made from dropped content into `group`, the first at `index`, each
    // next one above it, as one step of the page's undo; throws.
    virtual void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                                   const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) = 0;
    [[nodiscard]] virtual LayerPanelCommands* documentCommands() = 0;

    // What the row cells ask of the window.
    // The address the window posts its most-selected-item and target-canvas notices with
    // (qik::ImageKitDocumentController's); none: the rows do not follow them.
    [[nodiscard]] virtual const void* documentControllerNotificationObject() const { return nullptr; }
    // Shows only the layer, or ends its isolation. A window that cannot isolate reports the
    // internal inconsistency.
    virtual void toggleIsolation(const std::shared_ptr<qik::ImageLayer>& layer) {
        static_cast<void>(layer);
        presentError(internalInconsistencyError());
    }
};

// The window's view settings of the layer; a layer without any gets its defaults, stored
// (after which the window drops the settings of items that are gone).
[[nodiscard]] LayerPanelHost::ViewSettings viewSettings(LayerPanelHost& host, const qik::ImageLayer& layer);
// The canvas the window's tools paint into for the layer, by its "Target Canvas Selector":
// content, mask, or neither when the entry is missing or not text.
enum class TargetCanvas { none, content, mask };
[[nodiscard]] TargetCanvas targetCanvas(LayerPanelHost& host, const qik::ImageLayer& layer);

} // namespace corvalo
