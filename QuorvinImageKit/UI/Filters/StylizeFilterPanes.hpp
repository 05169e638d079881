// The settings panes of Pixellate (and Crystallize), Pointillize, Halftone and
// Minimum/Maximum, and the settings view of Minimum/Maximum's image-graph twin. Each shows the
// plain pane's slider and field rows of its declared numbers and adds what those cannot show:
// origin x and y fields (Pixellate's and Pointillize's follow every keystroke, Halftone's a
// finished edit; each changes one coordinate), Halftone's pattern (segment tags 0 CMYK,
// 1 Dots, 2 Lines, 3 Circles) with its name and the angle row hidden for Circles, and
// Minimum/Maximum's type (0 Minimum, 1 Maximum) and shape (1 Disc, 2 Box) with their names.
// update() shows the filter's values; every edit goes through one setter of the filter,
// which refreshes the pane. A pane made for another kind of filter, or a segment of another
// tag, stops the program. Registered by registerStylizeFilterPanes(). Main thread.
#pragma once

#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"
#include "QuorvinImageKit/UI/Filters/NewFilterViewController.hpp"

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QSlider;

namespace qik::ui {

class SegmentedControl;

void registerStylizeFilterPanes();

class PixellateFilterViewController : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] QLineEdit* originXField() const { return m_originX; }
    [[nodiscard]] QLineEdit* originYField() const { return m_originY; }

protected:
    QWidget* loadView() override;
    // The filter whose origin the fields edit: Pixellate's (or Crystallize's) here.
    [[nodiscard]] virtual std::shared_ptr<CellOriginFilter> originFilter() const;

private:
    QLineEdit* m_originX = nullptr;
    QLineEdit* m_originY = nullptr;
};

class PointillizeFilterViewController final : public PixellateFilterViewController {
public:
    using PixellateFilterViewController::PixellateFilterViewController;

protected:
    [[nodiscard]] std::shared_ptr<CellOriginFilter> originFilter() const override;
};

class HalftoneFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] SegmentedControl* selectedPatternControl() const { return m_pattern; }
    [[nodiscard]] QLabel* selectedPatternLabel() const { return m_patternLabel; }
    // The angle's row: hidden for the circular screen.
    [[nodiscard]] QWidget* anglePanel() const { return m_anglePanel; }
    [[nodiscard]] QLineEdit* originXField() const { return m_originX; }
    [[nodiscard]] QLineEdit* originYField() const { return m_originY; }
    // The localized name of a pattern ("Color Halftone", "Dots", "Lines", "Circles").
    [[nodiscard]] static std::string localizedPatternName(HalftoneFilter::Pattern pattern);

protected:
    QWidget* loadView() override;

private:
    SegmentedControl* m_pattern = nullptr;
    QLabel* m_patternLabel = nullptr;
    QWidget* m_anglePanel = nullptr;
    QLabel* m_angleLabel = nullptr;
    QLineEdit* m_originX = nullptr;
    QLineEdit* m_originY = nullptr;
};

class MinimumMaximumFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] SegmentedControl* selectedTypeControl() const { return m_type; }
    [[nodiscard]] QLabel* selectedTypeLabel() const { return m_typeLabel; }
    [[nodiscard]] SegmentedControl* selectedShapeControl() const { return m_shape; }
    [[nodiscard]] QLabel* selectedShapeLabel() const { return m_shapeLabel; }

protected:
    QWidget* loadView() override;

private:
    SegmentedControl* m_type = nullptr;
    QLabel* m_typeLabel = nullptr;
    SegmentedControl* m_shape = nullptr;
    QLabel* m_shapeLabel = nullptr;
};

class NewMinimumMaximumFilterView final : public NewFilterViewController<NewMinimumMaximumFilter> {
public:
    using NewFilterViewController::NewFilterViewController;
    [[nodiscard]] std::string_view viewNibName() const override { return NewMinimumMaximumFilter::viewNibName; }
    void update() override;
    [[nodiscard]] SegmentedControl* selectedTypeControl() const { return m_type; }
    [[nodiscard]] QLabel* selectedTypeLabel() const { return m_typeLabel; }
    [[nodiscard]] SegmentedControl* selectedShapeControl() const { return m_shape; }
    [[nodiscard]] QLabel* selectedShapeLabel() const { return m_shapeLabel; }
    [[nodiscard]] QLineEdit* radiusTextField() const { return m_radiusField; }
    [[nodiscard]] QSlider* radiusSlider() const { return m_radiusSlider; }

protected:
    QWidget* loadView() override;

private:
    SegmentedControl* m_type = nullptr;
    QLabel* m_typeLabel = nullptr;
    SegmentedControl* m_shape = nullptr;
    QLabel* m_shapeLabel = nullptr;
    QLineEdit* m_radiusField = nullptr;
    QSlider* m_radiusSlider = nullptr;
};

} // namespace qik::ui
