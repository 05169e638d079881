// What the layer panel asks of the document window that shows it (the window controller
// implements it): the page list and the selected page, the most selected item, the
// per-item view settings of the window, error presentation, inserting the group layers
// made from dropped files, and the window's command context, which the panel's menus run
// their rows in (with the clicked rows as the targets) and its cells call. A host without
// one answers none, and what needs it reports the internal-inconsistency error. Main thread.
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

class CommandContext;

// Keys of a group layer's view settings.
inline constexpr std::string_view groupLayerIsExpandedKey = "Group Layer is Expanded";
inline constexpr std::string_view didSetupExpansionStateKey = "didSetupExpansionState";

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
    [[nodiscard]] virtual CommandContext* documentCommands() = 0;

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
