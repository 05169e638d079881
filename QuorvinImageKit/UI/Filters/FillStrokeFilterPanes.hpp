// The fill filter's pane and the stroke filter's (the fill's with the band's position and
// radius). The content segments show one panel each: a colour well and chooser; a pattern
// well and picker with scale (slider in log10 of the scale, field in the scale), the size one
// tile covers, origin and rotation; a gradient editor with type, dither and the end points in
// whole page pixels. Fields act on editingFinished; text that is no number shows the value
// again. Every control writes through the filter's setters (so the filter records the undo)
// and the pane shows the filter's values after each of its settings notifications.
//
// The stroke's radius slider runs 0.1 … 10 over its left half and 10 … 250 over its right;
// its position menu items carry the tags 0, 1, 2 (outside, centre, inside).
//
// registerFillStrokeFilterPanes() registers both under "FillFilter" and "StrokeFilter"; the
// program calls it once at start. Main thread.
#pragma once

#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternPickerController.hpp"

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QSlider;

namespace qik::ui {

class ColorButton;
class ColorControl;
class PatternButton;
class SegmentedControl;

class FillFilterViewController : public FilterViewController, public ColorGradientEditorDelegate {
    Q_OBJECT

public:
    struct Ui {
        SegmentedControl* contentTypeControl = nullptr;
        QLabel* contentTypeLabel = nullptr;
        QWidget* colorPanel = nullptr;
        QWidget* patternPanel = nullptr;
        QWidget* gradientPanel = nullptr;
        ColorButton* colorButton = nullptr;
        ColorControl* colorControl = nullptr;
        PatternButton* patternButton = nullptr;
        QLabel* patternLabel = nullptr;
        QListView* patternPicker = nullptr;
        QSlider* scaleSlider = nullptr;
        QLineEdit* scaleField = nullptr;
        QLineEdit* widthField = nullptr;
        QLineEdit* heightField = nullptr;
        QLineEdit* originXField = nullptr;
        QLineEdit* originYField = nullptr;
        QLineEdit* rotationField = nullptr;
        SegmentedControl* gradientTypeControl = nullptr;
        QLabel* gradientTypeLabel = nullptr;
        ColorGradientEditor* gradientEditor = nullptr;
        SegmentedControl* ditherControl = nullptr;
        QLineEdit* startXField = nullptr;
        QLineEdit* startYField = nullptr;
        QLineEdit* endXField = nullptr;
        QLineEdit* endYField = nullptr;
    };
    // The scale slider holds log10(scale) in hundredths.
    static constexpr double scaleSliderSteps = 100;

    FillFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName);
    ~FillFilterViewController() override;

    [[nodiscard]] std::shared_ptr<FillFilter> fillFilter() const;
    // The controls, for tests to read and drive; empty until the view is loaded.
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    void update() override;

    // The slider position (log10 of the scale) of a scale, and back.
    [[nodiscard]] static double scaleSliderValue(double scale);
    [[nodiscard]] static double scaleFromSliderValue(double value);
    // A typed rotation in tenths of a degree (halves away from zero), within [0, 360).
    [[nodiscard]] static double rotationFromText(double typed);

protected:
    QWidget* loadView() override;
    // Where a subclass puts its own rows, below the fill's.
    [[nodiscard]] QWidget* root() const { return m_root; }

private:
    void observeColorWells();
    void takeColor(const fnd::Notification& notification);
    void colorGradientEditorDidChange(ColorGradientEditor& editor) override;
    [[nodiscard]] std::shared_ptr<FillFilter> filterForAction() const;
    void setScale(std::optional<double> scale);
    void setRotation(std::optional<double> rotation);
    void setOrigin(std::optional<double> value, bool horizontal);
    void setEndpoint(std::optional<double> value, bool start, bool horizontal);

    Ui m_ui;
    QWidget* m_root = nullptr;
    bool m_updating = false;
    PatternPickerController m_picker;
    std::vector<fnd::ObserverToken> m_observations;
};

class StrokeFilterViewController final : public FillFilterViewController {
    Q_OBJECT

public:
    struct StrokeUi {
        QComboBox* positionMenu = nullptr;
        QLineEdit* radiusField = nullptr;
        QSlider* radiusSlider = nullptr;
    };
    // The radius slider's steps from end to end; its middle is 10.
    static constexpr int radiusSliderSteps = 1000;
    static constexpr double radiusSliderCenter = 10;

    StrokeFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    [[nodiscard]] std::shared_ptr<StrokeFilter> strokeFilter() const;
    [[nodiscard]] const StrokeUi& strokeUi() const { return m_strokeUi; }
    void update() override;

protected:
    QWidget* loadView() override;

private:
    StrokeUi m_strokeUi;
    bool m_updatingStroke = false;
};

void registerFillStrokeFilterPanes();

} // namespace qik::ui
