// LayerTableCommandContext: the command rows' context for the layer panel's context menus.
// The rows run on the clicked rows or a thumbnail's canvas (the menu's WindowState); their
// document commands go to the window's LayerPanelCommands, and what the window alone can do
// (or a window without commands) is the internal inconsistency. Main thread.
#pragma once

#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"

namespace corvalo {

class LayerTableController;

class LayerTableCommandContext final : public CommandContext {
public:
    // The targets the values go to (setLayerColorLabel and the like) are the state's. The
    // panel selects and shows what the rows change; a thumbnail's menu has none (it selects
    // nothing).
    LayerTableCommandContext(LayerTableController* panel, LayerPanelHost& host, const WindowState& state)
        : m_panel(panel), m_host(host), m_state(state) {}

    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override;
    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override;
    void selectItems(const Items& items, bool byExtendingSelection) override;
    void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    void presentError(std::exception_ptr error) override;
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    void later(std::function<void(CommandContext&)> body) override;
    [[nodiscard]] fnd::UndoManager* windowWillReturnUndoManager() override { return nullptr; }
    void documentDidChange() override;
    void changeView(ViewChange change) override;
    void chooseToolGroup(std::string_view groupAction) override;
    void chooseTool(std::string_view groupAction, std::string_view toolName) override;

    void cutItems(const Items& items) override;
    void copyItems(const Items& items) override;
    void copySelectedPage() override { inconsistent(); }
    void pastePages() override { inconsistent(); }
    void pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    void pasteSelectionMasks(std::int64_t index) override;
    void duplicatePage(const std::shared_ptr<qik::Page>& page) override;
    void duplicateSelectionMask(const std::shared_ptr<qik::AlphaChannel>& mask, std::int64_t index) override;
    void confirmAndDeletePage(const std::shared_ptr<qik::Page>& page) override;

    void duplicateLayers(const Layers& layers) override;
    void deleteLayers(const Layers& layers) override;
    void addLayerMasks(const Layers& layers, qik::ImageLayer::NewLayerMaskType mode) override;
    void deleteLayerMasks(const Layers& layers) override;
    void mergeLayerMasks(const ContentLayers& layers) override;
    void extractLayerMasks(const ContentLayers& layers) override;
    void toggleLayerMasksEnabled(const Layers& layers) override;
    void toggleClipping(const Layers& layers) override;
    void setLayerOpacity(double opacity) override;
    void setLayerBlendMode(qic::BlendMode mode) override;
    // The window's menu alone previews; no preview runs here to stop.
    void previewLayerBlendMode(qic::BlendMode) override { inconsistent(); }
    void stopLayerBlendModePreview() override {}
    void setLayerColorLabel(std::int64_t label) override;
    void showFillLayerSettings(const std::shared_ptr<qik::Canvas>& canvas) override;
    void defineBrushTip(const std::shared_ptr<qik::Page>& page,
                        const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    void definePattern(const std::shared_ptr<qik::Page>& page) override;
    void showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) override;
    // The panel's menus offer no filter: opening one does nothing, applying one is the
    // internal inconsistency.
    void showFilterDialog(const std::function<std::shared_ptr<qik::Filter>()>& makeFilter) override;
    // Nor sheets, canvas operations, Place, feature selection or new pages: those do nothing
    // (a canvas operation is the internal inconsistency); a page operation runs on the page.
    [[nodiscard]] QDialog* sheetController() const override { return nullptr; }
    void showSheetDialog(const std::function<QDialog*(QWidget& window)>&) override {}
    void performCanvasOperation(CanvasClass canvasClass, const CanvasOperation& operation) override;
    void performPageOperation(const std::function<void(const std::shared_ptr<qik::Page>&)>& operation) override;
    void softenSkin() override { inconsistent(); }
    void showDefringeDialog() override { inconsistent(); }
    void placeFiles() override {}
    void selectFeature(qik::SelectableFeature, const FeatureSelectionTexts&) override {}
    void addEmptyPage() override {}
    void applyFilterDirectly(const std::shared_ptr<qik::Filter>& filter) override;
    void convertToColorLookup(const std::shared_ptr<qik::Page>& page, const Layers& layers,
                              const std::string& defaultName) override;
    void editLayerEffect(const std::shared_ptr<qik::LayerEffect>& effect) override;
    void toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) override;
    // False without the window's commands, as when the window cannot focus a layer.
    bool toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) override;
    void layerDidChange(const std::shared_ptr<qik::ImageLayer>& layer) override;
    [[nodiscard]] std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> layerInsertionPoint() const override;

private:
    void inconsistent();
    // The window's commands; none (and the inconsistency presented) without any.
    [[nodiscard]] LayerPanelCommands* commands();
    // Runs the window's command, or presents the inconsistency without commands.
    template <typename Result, typename... Parameters, typename... Arguments>
    void forward(Result (LayerPanelCommands::*command)(Parameters...), Arguments&&... arguments) {
        if (auto* window = commands()) {
            (window->*command)(std::forward<Arguments>(arguments)...);
        }
    }

    LayerTableController* m_panel;
    LayerPanelHost& m_host;
    const WindowState& m_state;
};

} // namespace corvalo
