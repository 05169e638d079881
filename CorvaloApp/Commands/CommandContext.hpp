// CommandContext: what a command's row asks of the window it runs in (the window's
// WindowCommands is its one implementation): the page and selection, error presentation,
// the undo manager the Edit menu acts on, and the window's layer, mask and settings commands
// (each throws what its operation throws unless it says otherwise). The bodies take their
// targets from the row, which reads them from its WindowState: the layer panel's context
// menus ask the window for this context and run the same rows on the clicked rows. What a
// row can do with the model alone it does itself. Main thread.
#pragma once

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace fnd {
class UndoManager;
}

namespace qik {
class AdjustmentLayer;
class AlphaChannel;
class Canvas;
class ContentLayer;
class Filter;
class GroupLayer;
class ImageLayerOrAlphaChannel;
class LayerEffect;
class Page;
class PageContainer;
class PaintableCanvas;
class PaintableMaskCanvas;
} // namespace qik

namespace corvalo {

class PageDialogHost;

// The changes of the window's view and panels that the View rows make.
enum class ViewChange {
    zoomIn,
    zoomOut,
    zoomToFit,
    zoom1To1,
    zoomToPrintSize,
    centerPage,
    togglePixelGrid,
    showSelectionAsMarchingAnts,
    showSelectionAsColorOverlay,
    hideSelection,
    nextSelectionDisplay,
    toggleLayers,
    toggleToolOptions,
    toggleHistogram,
    toggleViewOptionsBar,
    toggleAllPanels,
    closeWindow,
};

// The class a canvas operation needs of its canvas: any pixel canvas (colour or mask), or
// colour pixels only.
enum class CanvasClass { paintable, image };

// What a feature-selection command shows and writes: the progress label and the line a
// cancel writes.
struct FeatureSelectionTexts {
    std::string progressLabel;
    std::string cancelLine;
};

class CommandContext {
public:
    using Layers = std::vector<std::shared_ptr<qik::ImageLayer>>;
    using ContentLayers = std::vector<std::shared_ptr<qik::ContentLayer>>;
    using Items = std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>;

    virtual ~CommandContext() = default;

    [[nodiscard]] virtual std::shared_ptr<qik::Page> selectedPage() const = 0;
    [[nodiscard]] virtual std::shared_ptr<qik::PageContainer> pageContainer() const = 0;
    // Selects the items (replacing the selection) and makes the first most selected.
    virtual void selectItems(const Items& items, bool byExtendingSelection) = 0;
    virtual void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) = 0;

    // Shows the error on the window without waiting for it to be dismissed.
    virtual void presentError(std::exception_ptr error) = 0;
    // Shows a plain message on the window (a sheet with OK), without waiting for it.
    virtual void showNotice(const std::string& message) = 0;
    [[nodiscard]] virtual std::exception_ptr internalInconsistencyError() const = 0;
    // Runs the body, presenting what it throws.
    void presenting(const std::function<void()>& body) {
        try {
            body();
        } catch (...) {
            presentError(std::current_exception());
        }
    }
    // Runs the body on a later turn of the event loop (after a menu has closed), while the
    // window still exists.
    virtual void later(std::function<void(CommandContext&)> body) = 0;
    // The undo manager Undo and Redo act on.
    [[nodiscard]] virtual fnd::UndoManager* windowWillReturnUndoManager() = 0;
    // After changes the panels were not told of one by one (Undo, Redo).
    virtual void documentDidChange() = 0;
    virtual void changeView(ViewChange change) = 0;
    // Chooses the group of the group action, or the named tool of the group.
    virtual void chooseToolGroup(std::string_view groupAction) = 0;
    virtual void chooseTool(std::string_view groupAction, std::string_view toolName) = 0;

    // The clipboard and pages (their errors presented unless they say they throw).
    // Throws.
    virtual void cutItems(const Items& items) = 0;
    virtual void pastePages() = 0;
    // Throws.
    virtual void pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) = 0;
    virtual void duplicatePage(const std::shared_ptr<qik::Page>& page) = 0;
    // Asks first (it cannot be undone).
    virtual void confirmAndDeletePage(const std::shared_ptr<qik::Page>& page) = 0;

    // Layer and mask commands on the given layers, one named step each.
    virtual void duplicateLayers(const Layers& layers) = 0;
    virtual void deleteLayers(const Layers& layers) = 0;
    virtual void addLayerMasks(const Layers& layers, qik::ImageLayer::NewLayerMaskType mode) = 0;
    // Ends a running preview first, so the step records the change from the modes before it;
    // the layers each given the mode, as one step.
    virtual void setLayerBlendMode(const Layers& layers, qic::BlendMode mode) = 0;
    // Shows the mode on the selected layers without an undo step; the first preview keeps
    // the modes they had, later ones keep those.
    virtual void previewLayerBlendMode(qic::BlendMode mode) = 0;
    // Gives the layers of a running preview their kept modes back, without an undo step.
    virtual void stopLayerBlendModePreview() = 0;
    // Settings of a fill or adjustment layer: its layer selected, its settings group pushed.
    virtual void showFillLayerSettings(const std::shared_ptr<qik::Canvas>& canvas) = 0;
    virtual void showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) = 0;
    // Asks for the new layer's name and replaces the run (bottom first) by a colour lookup.
    virtual void convertToColorLookup(const std::shared_ptr<qik::Page>& page, const Layers& layers,
                                      const std::string& defaultName) = 0;
    // Makes a brush tip of the item's pixels (inside the selection unless the item is the
    // selection itself) and opens the sheet that names it and stores it in the brush library.
    virtual void defineBrushTip(const std::shared_ptr<qik::Page>& page,
                                const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) = 0;
    // Opens the sheet that makes a pattern of the page (its selection, when it has one).
    virtual void definePattern(const std::shared_ptr<qik::Page>& page) = 0;
    // A new filter from the maker opened in a new filter tool group pushed as the window's modal
    // group, previewing on the target canvas; the group applies or drops it. Without a pixel
    // target the group shows no preview.
    virtual void showFilterDialog(const std::function<std::shared_ptr<qik::Filter>()>& makeFilter) = 0;
    // The filter written at once into the most selected item's pixel canvas, under the
    // selection unless that is the selection itself, as one undo step named after it. Throws
    // the internal inconsistency without a page, item or pixel canvas, and what writing throws.
    virtual void applyFilterDirectly(const std::shared_ptr<qik::Filter>& filter) = 0;
    // Chooses the layer effects tool with the effect selected in it.
    virtual void editLayerEffect(const std::shared_ptr<qik::LayerEffect>& effect) = 0;
    // The canvas the window shows alone; none while it shows the page.
    [[nodiscard]] virtual std::shared_ptr<qik::Canvas> focusedCanvas() const = 0;
    // Shows the canvas alone on the window, or the page again when it has the focus already.
    virtual void toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) = 0;
    // The same with the layer as a whole. False: no layer (nothing changed).
    virtual bool toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) = 0;

    // --- Routines the command families share.
    // Beeps while a sheet is shown, leaving it alone. Otherwise makes the dialog for the
    // window (none made, for want of a page: nothing happens and nothing is said), holds it
    // as the sheet and opens it with open(); the sheet ends, and the slot clears, with its
    // finished(int), whatever the result (1: OK, on which the dialog applies its change).
    virtual void showSheetDialog(const std::function<QDialog*(QWidget& window)>& makeDialog) = 0;
    // What the page dialogs see of the window, the page selected now.
    [[nodiscard]] virtual std::shared_ptr<PageDialogHost> pageDialogHost() = 0;
    // The operation on the canvas edits of the most selected item go to, which must be of
    // the class, with the selection mask's canvas as its mask unless the item is the
    // selection mask itself. The operation names its own undo step. Without a page, item or
    // fitting canvas the internal inconsistency is presented; what the operation throws too.
    using CanvasOperation = std::function<void(qik::PaintableCanvas& canvas, const qik::PaintableMaskCanvas* mask)>;
    virtual void performCanvasOperation(CanvasClass canvasClass, const CanvasOperation& operation) = 0;
    // The operation with the selected page, its error presented; without a page the internal
    // inconsistency is.
    virtual void performPageOperation(const std::function<void(const std::shared_ptr<qik::Page>&)>& operation) = 0;
    // Skin smoothed on the most selected item's colour canvas, within the selection unless
    // that is the item, under a cancellable progress dialog; a cancel writes its line and
    // shows nothing. Without a page, item or colour canvas the internal inconsistency is
    // presented.
    virtual void softenSkin() = 0;
    // Opens the defringe dialog (window-modal) for the most selected item's colour canvas,
    // within the selection; without a page, item or colour canvas (a mask is none) the
    // internal inconsistency is presented.
    virtual void showDefringeDialog() = 0;

    // --- Place, feature selection and pages.
    // Asks for image files (a window-modal panel) and places each as a group layer at the
    // insertion point taken now, read under a cancellable progress dialog and inserted as
    // one step; nothing without a page.
    virtual void placeFiles() = 0;
    // Replaces the selection by the feature the segmentation finds, computed off the main
    // thread under a cancellable progress dialog and written as one step named after the
    // feature; a cancel writes the line, any other failure is presented.
    virtual void selectFeature(qik::SelectableFeature feature, const FeatureSelectionTexts& texts) = 0;
    // A new page like the selected one (size, resolution, depth, colour space) with one empty
    // layer, right after it and selected; one step of the container's undo.
    virtual void addEmptyPage() = 0;

    // Where new layers go: above the topmost selected layer in its group, else the top of
    // the page; no group without a page.
    [[nodiscard]] virtual std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> layerInsertionPoint() const = 0;
};

} // namespace corvalo
