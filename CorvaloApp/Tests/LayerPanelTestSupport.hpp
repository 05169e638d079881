// What the layer panel's tests share: a page container whose document forwards the model's
// reports to one panel, as the application's document does, a window stand-in that records
// what the panel asks of it, and small pages made of named layers.
#pragma once

#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/Tools/TestSupport/QuietDocument.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <memory>
#include <string>
#include <vector>

namespace qik {
class ContentLayer;
class GroupLayer;
} // namespace qik

namespace corvalo::test {

class RecordingHost;

// The window's command context as the panel's menus and cells reach it: it records the
// calls (and the targets given), runs what must run for the rows to finish (errors, the
// selection, page operations, later bodies at once) and does nothing else.
class RecordingCommands final : public CommandContext {
public:
    explicit RecordingCommands(RecordingHost& host) : m_host(host) {}

    std::vector<std::string> calls;
    std::shared_ptr<qik::GroupLayer> pastedInto;
    std::int64_t pastedAt = -2;
    Layers layers;
    Items items;
    std::string colorLookupName;
    // The focus toggles as the window's does: onto the canvas, or back to the page.
    std::shared_ptr<qik::Canvas> focused;
    std::shared_ptr<qik::ImageLayer> focusedLayer;

    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override;
    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override;
    void selectItems(const Items& given, bool byExtendingSelection) override;
    void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    void presentError(std::exception_ptr error) override;
    void showNotice(const std::string&) override { record("showNotice"); }
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    void later(std::function<void(CommandContext&)> body) override { body(*this); }
    [[nodiscard]] fnd::UndoManager* windowWillReturnUndoManager() override { return nullptr; }
    void documentDidChange() override { record("documentDidChange"); }
    void changeView(ViewChange) override { record("changeView"); }
    void chooseToolGroup(std::string_view) override { record("chooseToolGroup"); }
    void chooseTool(std::string_view, std::string_view) override { record("chooseTool"); }

    void cutItems(const Items& given) override {
        record("cut");
        items = given;
    }
    void pastePages() override { record("pastePages"); }
    void pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override {
        record("pasteLayers");
        pastedInto = group;
        pastedAt = index;
    }
    void duplicatePage(const std::shared_ptr<qik::Page>&) override { record("duplicatePage"); }
    void confirmAndDeletePage(const std::shared_ptr<qik::Page>&) override { record("deletePage"); }

    void duplicateLayers(const Layers& given) override { recordLayers("duplicateLayers", given); }
    void deleteLayers(const Layers& given) override { recordLayers("deleteLayers", given); }
    void addLayerMasks(const Layers& given, qik::ImageLayer::NewLayerMaskType) override {
        recordLayers("addLayerMasks", given);
    }
    void setLayerBlendMode(const Layers& given, qic::BlendMode) override { recordLayers("setLayerBlendMode", given); }
    void previewLayerBlendMode(qic::BlendMode) override { record("previewLayerBlendMode"); }
    void stopLayerBlendModePreview() override { record("stopLayerBlendModePreview"); }
    void showFillLayerSettings(const std::shared_ptr<qik::Canvas>&) override { record("showFillLayerSettings"); }
    void showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>&) override {
        record("showAdjustmentLayerSettings");
    }
    void convertToColorLookup(const std::shared_ptr<qik::Page>&, const Layers& run, const std::string& name) override {
        recordLayers("convertToColorLookup", run);
        colorLookupName = name;
    }
    void defineBrushTip(const std::shared_ptr<qik::Page>&,
                        const std::shared_ptr<qik::ImageLayerOrAlphaChannel>&) override {
        record("defineBrushTip");
    }
    void definePattern(const std::shared_ptr<qik::Page>&) override { record("definePattern"); }
    void showFilterDialog(const std::function<std::shared_ptr<qik::Filter>()>&) override { record("showFilterDialog"); }
    void applyFilterDirectly(const std::shared_ptr<qik::Filter>&) override { record("applyFilterDirectly"); }
    void editLayerEffect(const std::shared_ptr<qik::LayerEffect>&) override { record("editLayerEffect"); }
    [[nodiscard]] std::shared_ptr<qik::Canvas> focusedCanvas() const override { return focused; }
    void toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) override {
        record("toggleFocus");
        focused = focused == canvas ? nullptr : canvas;
    }
    bool toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) override {
        record("toggleFocusOnLayer");
        focusedLayer = focusedLayer == layer ? nullptr : layer;
        return layer != nullptr;
    }
    void showSheetDialog(const std::function<QDialog*(QWidget& window)>&) override { record("showSheetDialog"); }
    [[nodiscard]] std::shared_ptr<PageDialogHost> pageDialogHost() override { return nullptr; }
    void performCanvasOperation(CanvasClass, const CanvasOperation&) override { record("performCanvasOperation"); }
    void performPageOperation(const std::function<void(const std::shared_ptr<qik::Page>&)>& operation) override;
    void softenSkin() override { record("softenSkin"); }
    void showDefringeDialog() override { record("showDefringeDialog"); }
    void placeFiles() override { record("placeFiles"); }
    void selectFeature(qik::SelectableFeature, const FeatureSelectionTexts&) override { record("selectFeature"); }
    void addEmptyPage() override { record("addEmptyPage"); }
    [[nodiscard]] std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> layerInsertionPoint() const override {
        return {nullptr, 0};
    }

private:
    void record(std::string call) { calls.push_back(std::move(call)); }
    void recordLayers(std::string call, const Layers& given) {
        record(std::move(call));
        layers = given;
    }

    RecordingHost& m_host;
};

class RecordingHost final : public LayerPanelHost {
public:
    LayerTableController* panel = nullptr;
    std::weak_ptr<qik::PageContainer> container;
    std::weak_ptr<qik::Page> selected;
    std::weak_ptr<qik::ImageLayerOrAlphaChannel> mostSelected;
    std::map<std::string, ViewSettings, std::less<>> viewSettings;
    std::vector<std::string> presentedErrors;
    int selectionChanges = 0;
    bool offersCommands = true;
    RecordingCommands commands{*this};

    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override { return container.lock(); }
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override { return selected.lock(); }
    void setSelectedPage(const std::shared_ptr<qik::Page>& page) override;
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const override {
        return mostSelected.lock();
    }
    void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override {
        mostSelected = item;
    }
    [[nodiscard]] std::optional<ViewSettings> itemViewSettings(const std::string& identifier) const override;
    void setItemViewSettings(const std::string& identifier, ViewSettings settings) override {
        viewSettings[identifier] = std::move(settings);
    }
    void pruneItemStates() override {}
    void layerPanelSelectionDidChange() override { ++selectionChanges; }
    void presentError(std::exception_ptr error) override;
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                           const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    [[nodiscard]] CommandContext* documentCommands() override { return offersCommands ? &commands : nullptr; }
    // The window's notices come with the host's address.
    [[nodiscard]] const void* documentControllerNotificationObject() const override { return this; }
    std::vector<std::shared_ptr<qik::ImageLayer>> isolated;
    void toggleIsolation(const std::shared_ptr<qik::ImageLayer>& layer) override { isolated.push_back(layer); }
};

// The page's document: every report goes to the panel, as ImageDocument passes them on.
class ForwardingDocument final : public qiktest::QuietDocument {
public:
    LayerTableController* panel = nullptr;
    void layerWasInserted(qik::ImageLayer& layer) override { panel->layerWasInserted(layer); }
    void layerWillBeRemoved(qik::ImageLayer& layer) override { panel->layerWillBeRemoved(layer); }
    void layerWasRemoved(qik::ImageLayer& layer) override { panel->layerWasRemoved(layer); }
    void pageWillMoveLayer(qik::Page&, qik::ImageLayer& layer, qik::GroupLayer& to, std::int64_t index) override {
        panel->layerWillMove(layer, to, index);
    }
    void pageDidChangeSelectionMask(qik::Page&) override { panel->selectionMaskDidChange(); }
    void pageDidInsertSavedSelectionMask(qik::Page&, qik::AlphaChannel& mask) override {
        panel->savedSelectionMaskWasInserted(mask);
    }
    void pageWillRemoveSavedSelectionMask(qik::Page&, qik::AlphaChannel& mask) override {
        panel->savedSelectionMaskWillBeRemoved(mask);
    }
    void pageWillMoveSavedSelectionMask(qik::Page&, qik::AlphaChannel& mask, std::int64_t index) override {
        panel->savedSelectionMaskWillMove(mask, index);
    }
    void pageContainerDidAddPage(qik::PageContainer&, qik::Page& page) override {
        panel->pageContainerDidAddPage(page);
    }
    void pageContainerDidRemovePage(qik::PageContainer&, qik::Page&, std::int64_t index) override {
        panel->pageContainerDidRemovePage(index);
    }
    void pageContainerDidMovePage(qik::PageContainer&, qik::Page&, std::int64_t from, std::int64_t to) override {
        panel->pageContainerDidMovePage(from, to);
    }
};

// A panel showing the first of `pages` pages, each made of content layers titled "L1" (the
// bottom) ... "L<layers>", under the model tester.
class LayerPanelTest : public ::testing::Test {
protected:
    void SetUp() override { makeDocument(1, 3); }
    void TearDown() override;
    void makeDocument(int pages, int layersPerPage);

    [[nodiscard]] LayerTableController& panel() const { return *m_panel; }
    [[nodiscard]] LayerTableModel& model() const { return m_panel->model(); }
    [[nodiscard]] LayerTableOutlineView& outline() const { return *m_panel->ui().layerInspectorTable; }
    // The panel's view shown at 360 × height, exposed.
    void showPanel(int height);
    // The image layer's cell in the outline column.
    [[nodiscard]] LayerTableImageLayerCellView& cell(const qik::ImageLayer& layer) const;
    [[nodiscard]] std::shared_ptr<qik::Page> page(int index = 0) const;
    // The layer of the page titled so (found anywhere in its tree).
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> layer(const std::string& title, int pageIndex = 0) const;
    [[nodiscard]] QModelIndex row(const qik::ImageLayerOrAlphaChannel& object) const {
        return model().indexOfObject(object);
    }
    // The titles of the rows under the item, in outline order.
    [[nodiscard]] std::vector<std::string> titles(const LayerTableItem& parent) const;
    [[nodiscard]] std::vector<std::string> selectedTitles() const;
    // The titles of the group's layers, bottom first.
    [[nodiscard]] static std::vector<std::string> modelTitles(const qik::GroupLayer& group);
    // Closes the page's open undo group and names its step.
    [[nodiscard]] std::string lastUndoName(int pageIndex = 0) const;

    std::shared_ptr<qik::PageContainer> container;
    std::shared_ptr<ForwardingDocument> document;
    RecordingHost host;

private:
    std::unique_ptr<LayerTableController> m_panel;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Runs the event loop a few cycles, for what the rows post to the main queue.
void drainPanelEvents(int cycles = 3);
// The pointer entering (at 5, 5) or leaving the widget, as hover states see it.
void hoverWidget(QWidget& widget, bool inside);

[[nodiscard]] std::shared_ptr<qik::ContentLayer> titledLayer(const std::string& title);
[[nodiscard]] std::shared_ptr<qik::GroupLayer> titledGroup(const std::string& title);
// A saved mask titled so, not yet on a page.
[[nodiscard]] std::shared_ptr<qik::AlphaChannel> titledMask(const std::string& title);

} // namespace corvalo::test
