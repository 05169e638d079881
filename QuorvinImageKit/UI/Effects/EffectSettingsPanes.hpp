// The settings panes of the layer effects, one per kind, each hosted by its effect's page:
// GlowSettingsViewController (drop and inner shadows, outer and inner glows: rows shown and
// labelled by the kind once, when made), SatinSettingsViewController,
// StrokeSettingsViewController (position, size, knock-out; the fill has its own pane) and
// EmbossSettingsViewController (the bevel's every setting, its texture and contours).
//
// A pane keeps no copy of any value: each control writes one property through the model's
// setter (which clamps, registers undo and notifies), and each properties notification of the
// effect queues one refresh on the main queue. Sliders on a three-point scale run 0 … 1;
// angle sliders carry degrees and snap through the shared snapping controller. The contours
// are edited in curve editors: each change of the points is written into the effect (one
// undo step), a point selected anew refreshes the pane. The effect is held weakly; once it
// is gone refreshes and actions do nothing. Main thread.
#pragma once

#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Effects/EffectControls.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternPickerController.hpp"

#include <QCheckBox>
#include <QListView>
#include <QWidget>

#include <memory>
#include <vector>

namespace qik::ui {

class EffectSettingsPane : public QWidget {
public:
    ~EffectSettingsPane() override;
    [[nodiscard]] bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable) { m_isEditable = editable; }
    [[nodiscard]] QLabel* firstLabel() const { return m_rows.firstLabel(); }
    virtual void updateControls() = 0;

protected:
    explicit EffectSettingsPane(QWidget* parent);
    // Refreshes on the main queue after each properties notification of the object.
    void observeProperties(const void* object);
    // `take` gets each colour a colour control of the pane reports.
    void observeColor(const QWidget* control, std::function<void(const qic::PixelRGBA32&)> take);
    PaneRows& rows() { return m_rows; }

private:
    bool m_isEditable = true;
    PaneRows m_rows;
    std::vector<fnd::ObserverToken> m_observations;
};

// The light angle a slider delivers, snapped against the angle shown.
[[nodiscard]] double snappedSliderAngle(double angle, double shownAngle);

class GlowSettingsViewController final : public EffectSettingsPane, public ColorGradientEditorDelegate {
public:
    static constexpr ThreePointScale distanceScale{0, 200, GlowEffect::maximumShadowDistance};
    static constexpr ThreePointScale radiusScale{LayerEffect::minimumRadius, 125, LayerEffect::maximumRadius};

    struct Ui {
        PaneRows::SliderRow noise, lightAngle, shadowDistance, spread, radius;
        QCheckBox* isUsingGlobalLightButton = nullptr;
        QWidget* contentTypeRow = nullptr;
        SegmentedControl* selectedContentTypeControl = nullptr;
        QLabel* selectedContentTypeLabel = nullptr;
        QWidget* colorSettingsPanel = nullptr;
        QWidget* colorControlRow = nullptr;
        QWidget* gradientSettingsPanel = nullptr;
        ColorButton* colorButton = nullptr;
        ColorControl* colorControl = nullptr;
        ColorGradientEditor* gradientEditor = nullptr;
        QWidget* techniqueRow = nullptr;
        TaggedPopup* selectedTechniqueButton = nullptr;
        QWidget* glowSourceRow = nullptr;
        TaggedPopup* selectedGlowSourceButton = nullptr;
        QLabel* radiusLabel = nullptr;
        QWidget* layerKnocksOutEffectPanel = nullptr;
        QCheckBox* layerKnocksOutEffectButton = nullptr;
        CurvesControl* effectShapeControl = nullptr;
    };

    explicit GlowSettingsViewController(const std::shared_ptr<GlowEffect>& glowEffect, QWidget* parent = nullptr);
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    void updateControls() override;

    void updateLightAngle(double angle, bool fromSlider);

private:
    void colorGradientEditorDidChange(ColorGradientEditor& editor) override;
    std::weak_ptr<GlowEffect> m_glow;
    Ui m_ui;
};

class SatinSettingsViewController final : public EffectSettingsPane {
public:
    static constexpr ThreePointScale distanceScale{SatinEffect::minimumDistance, 50, SatinEffect::maximumDistance};
    static constexpr ThreePointScale radiusScale{LayerEffect::minimumRadius, 125, LayerEffect::maximumRadius};

    struct Ui {
        PaneRows::SliderRow angle, distance, radius;
        ColorButton* colorButton = nullptr;
        ColorControl* colorControl = nullptr;
        CurvesControl* effectShapeControl = nullptr;
        QCheckBox* invertButton = nullptr;
    };

    explicit SatinSettingsViewController(const std::shared_ptr<SatinEffect>& satinEffect, QWidget* parent = nullptr);
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    void updateControls() override;
    void updateAngle(double angle, bool fromSlider);

private:
    std::weak_ptr<SatinEffect> m_satin;
    Ui m_ui;
};

class StrokeSettingsViewController final : public EffectSettingsPane {
public:
    static constexpr ThreePointScale radiusScale{LayerEffect::minimumRadius, 125, LayerEffect::maximumRadius};

    struct Ui {
        TaggedPopup* strokePositionMenuButton = nullptr;
        PaneRows::SliderRow radius;
        QCheckBox* isKnockingOutContentButton = nullptr;
    };

    explicit StrokeSettingsViewController(const std::shared_ptr<StrokeEffect>& strokeNode, QWidget* parent = nullptr);
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    void updateControls() override;

private:
    std::weak_ptr<StrokeEffect> m_stroke;
    Ui m_ui;
};

class EmbossSettingsViewController final : public EffectSettingsPane {
public:
    static constexpr ThreePointScale radiusScale{LayerEffect::minimumRadius, 125, LayerEffect::maximumRadius};
    static constexpr ThreePointScale depthScale{0.01, 1, 10};
    static constexpr ThreePointScale patternDepthScale{0, 0.25, 1};

    struct Ui {
        TaggedPopup* typePopupButton = nullptr;
        QWidget* strokeEmbossWarningPanel = nullptr;
        TaggedPopup* techniquePopupButton = nullptr;
        QCheckBox* isUsingGlobalLightButton = nullptr;
        PaneRows::SliderRow lightAngle, lightAltitude, radius, depth, blurRadius, highlightOpacity, shadowOpacity,
            patternDepth, patternScale, patternRotation;
        TaggedPopup* isReversedPopupButton = nullptr;
        TaggedPopup* highlightBlendModePopupButton = nullptr;
        ColorButton* highlightColorButton = nullptr;
        ColorControl* highlightColorControl = nullptr;
        TaggedPopup* shadowBlendModePopupButton = nullptr;
        ColorButton* shadowColorButton = nullptr;
        ColorControl* shadowColorControl = nullptr;
        PatternButton* patternButton = nullptr;
        QCheckBox* patternIsInvertedButton = nullptr;
        QLabel* patternLabel = nullptr;
        QListView* patternsCollectionView = nullptr;
        QLineEdit* patternWidthTextField = nullptr;
        QLineEdit* patternHeightTextField = nullptr;
        NumberField* patternOriginXTextField = nullptr;
        NumberField* patternOriginYTextField = nullptr;
        QCheckBox* alignWithLayerButton = nullptr;
        CurvesControl* effectShapeControl = nullptr;
        CurvesControl* glossShapeControl = nullptr;
    };

    explicit EmbossSettingsViewController(const std::shared_ptr<EmbossEffect>& embossEffect, QWidget* parent = nullptr);
    ~EmbossSettingsViewController() override;
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    void updateControls() override;

    void updateLightAngle(double angle, bool fromSlider);
    void updateLightAltitude(double altitude, bool fromSlider);
    // 10 raised to the slider's value, or the scale typed: vertical, then horizontal.
    void updateBumpPatternScale(double scale);
    // Rounded to one decimal, then wrapped into [0, 360).
    void updateBumpPatternRotationAngle(double degrees);
    [[nodiscard]] const BlendModePreview& highlightPreview() const { return *m_highlightPreview; }
    // How a failed change of the texture's reference is shown; a message box unless replaced.
    std::function<void(const std::exception&)> presentError;

private:
    void changePatternTransform(const std::function<void(PixelBufferTransformAffine&)>& change);
    std::weak_ptr<EmbossEffect> m_emboss;
    Ui m_ui;
    PatternPickerController m_picker;
    std::unique_ptr<BlendModePreview> m_highlightPreview;
    std::unique_ptr<BlendModePreview> m_shadowPreview;
};

} // namespace qik::ui
