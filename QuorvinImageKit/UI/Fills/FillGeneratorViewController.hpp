// FillGeneratorViewController: the panel that edits one FillGenerator in place: content
// type, colour, pattern with scale, rotation and origin, gradient with type, dithering,
// end points and alignment with the layer. Embedded by the fill-layer property panel and
// the fill and stroke effect panels.
//
// The panel keeps no values of its own: every control writes one generator property
// through the generator's change protocol (which records undo and posts the generator's
// notification), and every generator notification schedules a refresh of all controls on
// the next turn of the main queue. The generator is held weakly; once it is gone refreshes
// and actions do nothing.
//
// The host sets hideShapeGradientButton before loadViewIfNeeded() (which runs on first
// show), and isEnabled at any time, followed by updateControls(). Main thread only.
#pragma once

#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QSlider;

namespace qik {
class FillGenerator;
}

namespace qik::ui {

class ColorButton;
class ColorControl;
class SegmentedControl;

class FillGeneratorViewController final : public QWidget, public ColorGradientEditorDelegate {
public:
    explicit FillGeneratorViewController(const std::shared_ptr<FillGenerator>& fillGenerator,
                                         QWidget* parent = nullptr);
    ~FillGeneratorViewController() override;

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    [[nodiscard]] bool hideShapeGradientButton() const { return m_hideShapeGradientButton; }
    void setHideShapeGradientButton(bool hide) { m_hideShapeGradientButton = hide; }
    [[nodiscard]] std::shared_ptr<FillGenerator> fillGenerator() const { return m_fillGenerator.lock(); }
    [[nodiscard]] PatternPickerController& patternsCollectionViewController() { return m_picker; }
    // How a failed change is shown to the user; a non-modal message box unless replaced.
    std::function<void(const std::exception&)> presentError;

    void loadViewIfNeeded();
    [[nodiscard]] bool isViewLoaded() const { return m_loaded; }
    void updateControls();

    // Actions, each given the control or notification that sent it.
    void fillGeneratorPropertiesDidChange(const fnd::Notification& notification);
    void takeColorFromNotification(const fnd::Notification& notification);
    void patternButtonPatternDidChange(const fnd::Notification& notification);
    void patternCollectionViewSelectionDidChange(const fnd::Notification& notification);
    void updateSelectedContentType(QObject* sender);
    void updateSelectedGradientType(QObject* sender);
    void toggleGradientDither(QObject* sender);
    void updateScale(QObject* sender);
    void updateRotationAngle(QObject* sender);
    void updateOrigin(QObject* sender);
    void updateGradientEndpoints(QObject* sender);
    void updateAlignWithLayer(QObject* sender);

    void gradientEditorDidChangeGradient(ColorGradientEditor& editor) override;

    // Outlets
    QLabel* firstLabel = nullptr;
    QLabel* selectedContentTypeLabel = nullptr;
    SegmentedControl* selectedContentTypeControl = nullptr;
    QLabel* selectedContentTypeDescriptionLabel = nullptr;
    QWidget* colorSettingsPanel = nullptr;
    QWidget* patternSettingsPanel = nullptr;
    QWidget* gradientSettingsPanel = nullptr;
    ColorButton* colorButton = nullptr;
    ColorControl* colorControl = nullptr;
    PatternButton* patternButton = nullptr;
    QLabel* patternLabel = nullptr;
    QListView* patternsCollectionView = nullptr;
    QSlider* patternScaleSlider = nullptr;
    QLineEdit* patternScaleTextField = nullptr;
    QLineEdit* patternWidthTextField = nullptr;
    QLineEdit* patternHeightTextField = nullptr;
    QLineEdit* patternOriginXTextField = nullptr;
    QLineEdit* patternOriginYTextField = nullptr;
    QSlider* patternRotationSlider = nullptr;
    QLineEdit* patternRotationTextField = nullptr;
    SegmentedControl* gradientTypeControl = nullptr;
    QLabel* gradientLabel = nullptr;
    ColorGradientEditor* gradientEditor = nullptr;
    SegmentedControl* gradientDitherButton = nullptr;
    QWidget* gradientStartPanel = nullptr;
    QLineEdit* gradientStartXTextField = nullptr;
    QLineEdit* gradientStartYTextField = nullptr;
    QWidget* gradientEndPanel = nullptr;
    QLineEdit* gradientEndXTextField = nullptr;
    QLineEdit* gradientEndYTextField = nullptr;
    QWidget* alignWithLayerPanel = nullptr;
    QCheckBox* alignWithLayerButton = nullptr;

    // The scale slider holds log10(scale) in hundredths, the rotation slider tenths of a degree.
    static constexpr double scaleSliderSteps = 100;
    static constexpr double rotationSliderSteps = 10;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildView();
    void observe(std::string_view name, const void* object,
                 void (FillGeneratorViewController::*action)(const fnd::Notification&));

    std::weak_ptr<FillGenerator> m_fillGenerator;
    bool m_isEnabled = true;
    bool m_hideShapeGradientButton = true;
    bool m_loaded = false;
    // Set while controls are redrawn from the model, so their signals write nothing back.
    bool m_updating = false;
    PatternPickerController m_picker;
    std::vector<fnd::ObserverToken> m_observations;
};

} // namespace qik::ui
