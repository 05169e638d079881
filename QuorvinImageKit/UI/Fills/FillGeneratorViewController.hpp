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
// show), and editable at any time, followed by updateControls(). Main thread only.
#pragma once

#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternPickerController.hpp"

#include "Platform/cg/Geometry.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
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
    Q_OBJECT

    // The panel's controls, owned by the panel through Qt's parent links.
    struct Ui {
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
    };

public:
    explicit FillGeneratorViewController(const std::shared_ptr<FillGenerator>& fillGenerator,
                                         QWidget* parent = nullptr);
    ~FillGeneratorViewController() override;

    // Whether the controls take edits; the panel itself stays enabled, as its host decides.
    [[nodiscard]] bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable) { m_isEditable = editable; }
    [[nodiscard]] bool hideShapeGradientButton() const { return m_hideShapeGradientButton; }
    void setHideShapeGradientButton(bool hide) { m_hideShapeGradientButton = hide; }
    [[nodiscard]] std::shared_ptr<FillGenerator> fillGenerator() const { return m_fillGenerator.lock(); }
    [[nodiscard]] PatternPickerController& patternsCollectionViewController() { return m_picker; }
    // How a failed change is shown to the user; a non-modal message box unless replaced.
    std::function<void(const std::exception&)> presentError;

    void loadViewIfNeeded();
    [[nodiscard]] bool isViewLoaded() const { return m_loaded; }
    void updateControls();

    // The controls, for tests to read and drive.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    // The scale slider holds log10(scale) in hundredths, the rotation slider tenths of a degree.
    static constexpr double scaleSliderSteps = 100;
    static constexpr double rotationSliderSteps = 10;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    // One for each control; none writes while the controls are redrawn from the model.
    void updateSelectedContentType();
    void updateSelectedGradientType();
    void toggleGradientDither();
    void updateScaleFromSlider();
    void updateScaleFromTextField();
    void updateRotationAngleFromSlider();
    void updateRotationAngleFromTextField();
    void updateOriginX();
    void updateOriginY();
    void updateGradientStartX();
    void updateGradientStartY();
    void updateGradientEndX();
    void updateGradientEndY();
    void updateAlignWithLayer();

private:
    enum class Endpoint { start, end };

    // Notifications of the generator and of the colour and pattern controls.
    void fillGeneratorPropertiesDidChange(const fnd::Notification& notification);
    void takeColorFromNotification(const fnd::Notification& notification);
    void patternButtonPatternDidChange(const fnd::Notification& notification);
    void patternCollectionViewSelectionDidChange(const fnd::Notification& notification);
    void colorGradientEditorDidChange(ColorGradientEditor& editor) override;

    void buildView();
    void observe(std::string_view name, const void* object,
                 void (FillGeneratorViewController::*action)(const fnd::Notification&));
    // The generator that a control writes to: none while the controls are redrawn from it.
    [[nodiscard]] std::shared_ptr<FillGenerator> generatorForAction() const;
    void updateScale(std::optional<double> scale);
    void updateRotationAngle(std::optional<double> angle);
    void updateOrigin(const QLineEdit& field, double cg::Vector::*component);
    void updateGradientEndpoint(const QLineEdit& field, Endpoint endpoint, double cg::Point::*coordinate);

    Ui m_ui;
    std::weak_ptr<FillGenerator> m_fillGenerator;
    bool m_isEditable = true;
    bool m_hideShapeGradientButton = true;
    bool m_loaded = false;
    // Set while controls are redrawn from the model, so their signals write nothing back.
    bool m_updating = false;
    PatternPickerController m_picker;
    std::vector<fnd::ObserverToken> m_observations;
};

} // namespace qik::ui
