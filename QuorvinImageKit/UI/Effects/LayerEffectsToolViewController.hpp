// LayerEffectsToolViewController: the options panel of the layer effects tool. For the most
// selected image layer it shows the layer's blend mode (previewed live while the menu is
// browsed), opacity and fill opacity; a warning when the page or the layer renders no
// effects, with the switch that turns them back on; the list of the layer's effects, top-most
// first, each row an EffectsTableCellView; the add menu and the actions menu (switch, delete,
// delete all, copy, paste, bring forward, send backward); and the page of the selected effect.
//
// The panel changes nothing itself: every edit goes through the layer, its effects or the
// page, whose notifications make the tool refresh the panel. The table selection, the tool's
// selected effect and the page shown are kept in step: selecting a row selects the effect in
// the tool; a refresh shows the page of the tool's effect (made anew only when the effect is
// another one) and selects its row. Under the "All Editing" lock every editing control is off;
// copying stays. Rows are rebuilt on the main queue after a refresh; the page is shown after
// them. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinImageKit/UI/Effects/EffectControls.hpp"
#include "QuorvinImageKit/UI/Effects/EffectPages.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace qik::ui {

class LayerEffectsToolViewController final : public ToolViewController {
public:
    static constexpr int rowHeight = 24;
    static constexpr int maximumTableHeight = 256;

    struct Ui {
        QWidget* blendModePanel = nullptr;
        TaggedPopup* blendModePopupButton = nullptr;
        ValueSlider* opacitySlider = nullptr;
        NumberField* opacityTextField = nullptr;
        ValueSlider* fillOpacitySlider = nullptr;
        NumberField* fillOpacityTextField = nullptr;
        QWidget* effectsDisabledOnPageWarningPanel = nullptr;
        QPushButton* enableEffectsOnPageButton = nullptr;
        QWidget* effectsDisabledOnLayerWarningPanel = nullptr;
        QPushButton* enableLayerEffectsButton = nullptr;
        QWidget* effectsPanel = nullptr;
        QToolButton* addEffectsButton = nullptr;
        QToolButton* effectsMenuButton = nullptr;
        QMenu* addEffectsMenu = nullptr;
        QMenu* effectsMenu = nullptr;
        QLabel* noEffectsLabel = nullptr;
        QTableView* effectsTable = nullptr;
        QWidget* effectsViewSwitcher = nullptr;
    };
    // The items of the two menus, in menu order.
    struct Actions {
        QAction* addBevelEmbossEffect = nullptr;
        QAction* addStrokeEffect = nullptr;
        QAction* addInnerShadowEffect = nullptr;
        QAction* addInnerGlowEffect = nullptr;
        QAction* addSatinEffect = nullptr;
        QAction* addFillOverlayEffect = nullptr;
        QAction* addOuterGlowEffect = nullptr;
        QAction* addDropShadowEffect = nullptr;
        QAction* toggleEffectsEnabled = nullptr;
        QAction* deleteEffect = nullptr;
        QAction* deleteAllEffects = nullptr;
        QAction* copyEffects = nullptr;
        QAction* pasteEffects = nullptr;
        QAction* bringEffectForward = nullptr;
        QAction* sendEffectBackward = nullptr;
    };

    explicit LayerEffectsToolViewController(const std::shared_ptr<LayerEffectsTool>& tool);
    // With another preset store (tests).
    LayerEffectsToolViewController(const std::shared_ptr<LayerEffectsTool>& tool, qtk::PresetManager& store);
    ~LayerEffectsToolViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] const Actions& actions() const { return m_actions; }
    [[nodiscard]] std::shared_ptr<LayerEffectsTool> effectsTool() const;
    [[nodiscard]] LayerEffectsEffectViewController* selectedEffectViewController() const { return m_page.get(); }
    // The effect of a table row; null for a row whose effect has gone.
    [[nodiscard]] std::shared_ptr<LayerEffect> effectAtRow(int row) const;
    [[nodiscard]] int rowCount() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] EffectsTableCellView* cellAtRow(int row) const;
    [[nodiscard]] const BlendModePreview& blendModePreview() const { return *m_preview; }

    void updateControlsFromTool() override;
    // Presets hold the layer's fill opacity and effects (see LayerEffectsTool). Saving offers
    // both as rows of the save sheet; choosing a built-in or custom preset applies it to the
    // layer as one undo step, a damaged one is presented and changes nothing. The menu, the
    // save, the manage sheet and the choice all use the panel's one preset category.
    void newPreset() override;
    void selectBuiltinPreset(QAction* item) override;
    void selectCustomPreset(QAction* item) override;
    // Enables, checks and titles the items of both menus (also run as each opens).
    void validateMenuItems();

    void addEffect(const std::function<std::shared_ptr<LayerEffect>(LayerEffects&)>& add);
    void deleteSelectedEffect();
    void deleteEffect(const std::shared_ptr<LayerEffect>& effect);
    void deleteAllEffects();
    void copyEffects();
    void pasteEffects();
    void bringEffectForward();
    void sendEffectBackward();
    void toggleEffectsEnabled();
    void enableEffectsOnPage();
    void selectRow(int row);
    // How a failed paste or preset is shown; a message box unless replaced.
    std::function<void(const std::exception&)> presentError;

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] std::shared_ptr<ImageLayer> layer() const;
    void present(const std::exception& error);
    void applyPreset(const std::vector<qtk::PresetPtr>& presets, const QAction* item);
    [[nodiscard]] bool isLocked() const;
    [[nodiscard]] std::vector<std::shared_ptr<LayerEffect>> listedEffects() const;
    void applySnapshot();
    void queueSnapshot();
    void tableSelectionDidChange();
    void showPage(const std::shared_ptr<LayerEffect>& effect);
    void setSelectedEffectViewController(std::unique_ptr<LayerEffectsEffectViewController> page);
    void updateTableHeight(std::size_t count);

    Ui m_ui;
    Actions m_actions;
    QStandardItemModel* m_model = nullptr;
    std::weak_ptr<LayerEffects> m_effects;
    std::vector<std::weak_ptr<LayerEffect>> m_rows;
    std::unique_ptr<LayerEffectsEffectViewController> m_page;
    std::weak_ptr<LayerEffect> m_selectedEffect;
    bool m_hasSelectedEffect = false;
    bool m_applyingSnapshot = false;
    std::unique_ptr<BlendModePreview> m_preview;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeLayerEffectsToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
