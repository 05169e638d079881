// WindowCommands: the window's side of the command rows, the one CommandContext the rows run
// in (layer, mask, clipboard and page bodies, the view changes and the tool choices), from the
// window's menus, toolbar and keys and from the layer panel's menus and cells, each with its
// own targets. Those that throw leave the error to the caller; the others present their errors
// themselves. Lists come in the layer panel's row order (top row first), as selectedItems gives
// them. Owned by its window controller; main thread.
#pragma once

#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

#include <QDialog>
#include <QPointer>
#include <QSize>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace corvalo {

class ImageDocumentWindowController;

class WindowCommands final : public CommandContext {
public:
    explicit WindowCommands(ImageDocumentWindowController& window) : m_controller(window) {}
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    [[nodiscard]] ImageDocumentWindowController& window() const { return m_controller; }

    // The window's page, selection, errors and undo manager.
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override;
    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override;
    void selectItems(const Items& items, bool byExtendingSelection) override;
    void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    void presentError(std::exception_ptr error) override;
    void showNotice(const std::string& message) override;
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    // The body runs on a later turn while the window controller still exists.
    void later(std::function<void(CommandContext&)> body) override;
    [[nodiscard]] fnd::UndoManager* windowWillReturnUndoManager() override;
    void documentDidChange() override;
    void changeView(ViewChange change) override;
    void chooseToolGroup(std::string_view groupAction) override;
    void chooseTool(std::string_view groupAction, std::string_view toolName) override;

    void cutItems(const Items& items) override;
    void pastePages() override;
    void pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    // A copy of the page right after it, selected; one step of the container's undo.
    void duplicatePage(const std::shared_ptr<qik::Page>& page) override;
    // Asks first (it cannot be undone), the alert showing the page's thumbnail; the last page
    // is never deleted.
    void confirmAndDeletePage(const std::shared_ptr<qik::Page>& page) override;
    // The thumbnail's size on that alert: the longer side 128, the other in proportion
    // (rounded down).
    [[nodiscard]] static QSize deletePageAlertIconSize(qic::IntegralSize pageSize);

    void duplicateLayers(const Layers& layers) override;
    void deleteLayers(const Layers& layers) override;
    void addLayerMasks(const Layers& layers, qik::ImageLayer::NewLayerMaskType mode) override;
    void setLayerBlendMode(const Layers& layers, qic::BlendMode mode) override;
    // The selected layers (with those inside selected groups) show the mode.
    void previewLayerBlendMode(qic::BlendMode mode) override;
    void stopLayerBlendModePreview() override;
    // The layers a running preview shows another mode on, each with the mode it had when the
    // preview began; none while no preview runs.
    using BlendModes = std::vector<std::pair<std::shared_ptr<qik::ImageLayer>, qic::BlendMode>>;
    [[nodiscard]] const std::optional<BlendModes>& blendModesBeforeBlendModePreview() const {
        return m_blendModesBeforeBlendModePreview;
    }
    // Selects the canvas's layer; the settings group of a fill layer is pushed unless a
    // modal group is up, which the sidebar then points at.
    void showFillLayerSettings(const std::shared_ptr<qik::Canvas>& canvas) override;
    void defineBrushTip(const std::shared_ptr<qik::Page>& page,
                        const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    void definePattern(const std::shared_ptr<qik::Page>& page) override;
    void showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) override;
    void showFilterDialog(const std::function<std::shared_ptr<qik::Filter>()>& makeFilter) override;
    void applyFilterDirectly(const std::shared_ptr<qik::Filter>& filter) override;
    // Asks for the new layer's name (window-modal) and replaces the run of adjustment layers
    // by one colour lookup layer.
    void convertToColorLookup(const std::shared_ptr<qik::Page>& page, const Layers& layers,
                              const std::string& defaultName) override;
    void editLayerEffect(const std::shared_ptr<qik::LayerEffect>& effect) override;
    [[nodiscard]] std::shared_ptr<qik::Canvas> focusedCanvas() const override;
    void toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) override;
    bool toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) override;
    // Where new and pasted layers go: above the topmost selected layer in its group, else
    // the top of the page; no group without a page.
    [[nodiscard]] std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> layerInsertionPoint() const override;

    // Dispatch routines and the Place, Select and Pages bodies (WindowDocumentCommands.cpp).
    // The window's one sheet dialog while it is shown (window-modal); none otherwise.
    [[nodiscard]] QDialog* sheetController() const { return m_sheetController.data(); }
    void showSheetDialog(const std::function<QDialog*(QWidget& window)>& makeDialog) override;
    [[nodiscard]] std::shared_ptr<PageDialogHost> pageDialogHost() override;
    void performCanvasOperation(CanvasClass canvasClass, const CanvasOperation& operation) override;
    void performPageOperation(const std::function<void(const std::shared_ptr<qik::Page>&)>& operation) override;
    void softenSkin() override;
    void showDefringeDialog() override;
    void placeFiles() override;
    // The files read in order off the main thread under the progress dialog (its value the
    // share read so far), then inserted as one step of the page's undo ("Place File(s)"),
    // first at `index` of the group; a file that fails, or a cancel, places none of them.
    void placeFiles(std::vector<std::filesystem::path> files, const std::shared_ptr<qik::GroupLayer>& group,
                    std::int64_t index);
    void selectFeature(qik::SelectableFeature feature, const FeatureSelectionTexts& texts) override;
    void addEmptyPage() override;

    // Shows the page at its printed size on the window's screen; nothing without a page or
    // when the screen does not tell its physical size.
    void zoomToPhysicalSize();
    // The zoom that shows a page of `resolution` dots per inch at its printed size on a
    // screen `widthInPoints` wide and `widthInMillimetres` across, at `backingScale` device
    // pixels per point; none when a measure is missing.
    [[nodiscard]] static std::optional<double> physicalSizeZoomFactor(double widthInPoints, double widthInMillimetres,
                                                                      double backingScale, double resolution);

private:
    ImageDocumentWindowController& m_controller;
    std::optional<BlendModes> m_blendModesBeforeBlendModePreview;
    QPointer<QDialog> m_sheetController;
    // The page of the previewed layers, whose undo registration the preview switches off.
    std::weak_ptr<qik::Page> m_blendModePreviewPage;
};

} // namespace corvalo
