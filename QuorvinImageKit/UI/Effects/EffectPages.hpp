// The page of one layer effect in the layer effects panel, and the row of one effect in its
// list.
//
// LayerEffectsEffectViewController: the effect's name, blend mode (with live preview while
// the menu is browsed) and opacity, above the settings pane of its kind, which a subclass adds
// when the page loads: glows and shadows, satin, bevel and emboss (no blend or opacity row: the
// bevel has its own two), stroke (its pane, then the fill pane captioned "Fill:" with the
// shape gradient) and fill overlay (the fill pane). makeEffectViewController() makes the page
// of an effect's kind. The panel sets `editable` (false under the "All Editing" lock); a page
// never changes its effect, holds it weakly and refreshes on the main queue after each
// properties notification.
//
// EffectsTableCellView: a switch, the effect's name and its description; it observes its
// effect and its layer's edit locks and refreshes on the main queue. Main thread.
#pragma once

#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/UI/Effects/EffectControls.hpp"
#include "QuorvinImageKit/UI/Effects/EffectSettingsPanes.hpp"
#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace qik::ui {

class LayerEffectsEffectViewController : public QWidget {
public:
    struct Ui {
        QLabel* firstLabel = nullptr;
        QLabel* effectTitle = nullptr;
        QWidget* blendModePanel = nullptr;
        TaggedPopup* blendModePopupButton = nullptr;
        QWidget* opacityPanel = nullptr;
        ValueSlider* opacitySlider = nullptr;
        NumberField* opacityTextField = nullptr;
    };

    ~LayerEffectsEffectViewController() override;
    [[nodiscard]] std::shared_ptr<LayerEffect> effect() const { return m_effect.lock(); }
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] bool isEditable() const { return m_isEditable; }
    // Returns whether the value changed (the caller then refreshes).
    bool setEditable(bool editable);
    virtual void updateControls();
    [[nodiscard]] const BlendModePreview& blendModePreview() const { return *m_preview; }

protected:
    explicit LayerEffectsEffectViewController(const std::shared_ptr<LayerEffect>& effect);
    // Adds a settings pane under the page's rows, its labels in the page's column.
    void addPane(QWidget* pane, QLabel* paneFirstLabel);
    // Observes the effect and shows it; every kind calls it once its panes are in.
    void finishLoading();

private:
    friend std::unique_ptr<LayerEffectsEffectViewController>
    makeEffectViewController(const std::shared_ptr<LayerEffect>& effect);
    std::weak_ptr<LayerEffect> m_effect;
    Ui m_ui;
    bool m_isEditable = true;
    PaneRows m_rows;
    std::unique_ptr<BlendModePreview> m_preview;
    fnd::ObserverToken m_observation;
};

class LayerEffectsEffectGlowViewController final : public LayerEffectsEffectViewController {
public:
    explicit LayerEffectsEffectGlowViewController(const std::shared_ptr<GlowEffect>& glow);
    [[nodiscard]] GlowSettingsViewController* glowSettingsViewController() const { return m_pane; }
    void updateControls() override;

private:
    GlowSettingsViewController* m_pane = nullptr;
};

class LayerEffectsEffectSatinViewController final : public LayerEffectsEffectViewController {
public:
    explicit LayerEffectsEffectSatinViewController(const std::shared_ptr<SatinEffect>& satin);
    [[nodiscard]] SatinSettingsViewController* satinSettingsViewController() const { return m_pane; }
    void updateControls() override;

private:
    SatinSettingsViewController* m_pane = nullptr;
};

class LayerEffectsEffectEmbossViewController final : public LayerEffectsEffectViewController {
public:
    explicit LayerEffectsEffectEmbossViewController(const std::shared_ptr<EmbossEffect>& emboss);
    [[nodiscard]] EmbossSettingsViewController* embossSettingsViewController() const { return m_pane; }
    void updateControls() override;

private:
    EmbossSettingsViewController* m_pane = nullptr;
};

class LayerEffectsEffectStrokeViewController final : public LayerEffectsEffectViewController {
public:
    explicit LayerEffectsEffectStrokeViewController(const std::shared_ptr<StrokeEffect>& stroke);
    [[nodiscard]] StrokeSettingsViewController* strokeSettingsViewController() const { return m_pane; }
    [[nodiscard]] FillGeneratorViewController* fillGeneratorViewController() const { return m_fill; }
    void updateControls() override;

private:
    StrokeSettingsViewController* m_pane = nullptr;
    FillGeneratorViewController* m_fill = nullptr;
};

class LayerEffectsEffectFillOverlayViewController final : public LayerEffectsEffectViewController {
public:
    explicit LayerEffectsEffectFillOverlayViewController(const std::shared_ptr<FillOverlayEffect>& overlay);
    [[nodiscard]] FillGeneratorViewController* fillGeneratorViewController() const { return m_fill; }
    void updateControls() override;

private:
    FillGeneratorViewController* m_fill = nullptr;
};

// The page of the effect's kind, loaded.
[[nodiscard]] std::unique_ptr<LayerEffectsEffectViewController>
makeEffectViewController(const std::shared_ptr<LayerEffect>& effect);

class EffectsTableCellView final : public QWidget {
public:
    explicit EffectsTableCellView(QWidget* parent = nullptr);
    ~EffectsTableCellView() override;

    [[nodiscard]] std::shared_ptr<ImageLayer> imageLayer() const { return m_layer.lock(); }
    void setImageLayer(const std::shared_ptr<ImageLayer>& layer);
    [[nodiscard]] std::shared_ptr<LayerEffect> effect() const { return m_effect.lock(); }
    void setEffect(const std::shared_ptr<LayerEffect>& effect);
    void updateFromEffect();

    [[nodiscard]] QCheckBox* isTurnedOnButton() const { return m_switch; }
    [[nodiscard]] QLabel* textField() const { return m_name; }
    [[nodiscard]] QLabel* descriptionLabel() const { return m_description; }
    // Shown while the pointer is over the row; runs `deleteRequested`.
    [[nodiscard]] QToolButton* deleteButton() const { return m_delete; }
    std::function<void()> deleteRequested;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void effectDidChange();
    std::weak_ptr<ImageLayer> m_layer;
    std::weak_ptr<LayerEffect> m_effect;
    const void* m_layerSender = nullptr;
    const void* m_effectSender = nullptr;
    QCheckBox* m_switch;
    QLabel* m_name;
    QLabel* m_description;
    QToolButton* m_delete;
};

} // namespace qik::ui
