// The settings panes of the blur and distortion filters with points or choices of their own:
// each shows the plain pane's slider and field rows of its declared numbers and adds what
// those cannot show. A choice is a segmented control (Blur's shape 0 Gaussian, 1 Disc, 2 Box;
// Radial Blur's 0 Zoom, 1 Spin; Bump's 0 Round, 1 Linear; Wraparound's 0 Repeating Edges,
// 1 Wraparound) or a pop-up (Polar: item data 0 rectangular to polar, 1 polar to rectangular,
// showing the filter's flag). Points are x and y fields: the centres of Radial Blur, Twirl and
// Bump follow every keystroke, Wraparound's origin and Perspective's corners a finished edit;
// each changes one coordinate. update() shows the filter's values and, for Radial Blur and
// Bump, the rows of the current subtype (Bump's linear band shows its width, twice the radius,
// instead of radius and roundness). Every edit goes through one setter of the filter, which
// refreshes the pane. A pane made for another kind of filter stops the program.
// Registered under their filters' settingsNibName by registerDistortionFilterPanes(). Main
// thread.
#pragma once

#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <array>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qik::ui {

class SegmentedControl;

void registerDistortionFilterPanes();

class BlurFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] SegmentedControl* shapeControl() const { return m_shape; }
    [[nodiscard]] QLabel* shapeLabel() const { return m_shapeLabel; }

protected:
    QWidget* loadView() override;

private:
    SegmentedControl* m_shape = nullptr;
    QLabel* m_shapeLabel = nullptr;
};

class RadialBlurViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] SegmentedControl* typeControl() const { return m_type; }
    [[nodiscard]] QLineEdit* centerXField() const { return m_centerX; }
    [[nodiscard]] QLineEdit* centerYField() const { return m_centerY; }

protected:
    QWidget* loadView() override;

private:
    SegmentedControl* m_type = nullptr;
    QLineEdit* m_centerX = nullptr;
    QLineEdit* m_centerY = nullptr;
};

class TwirlFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] QLineEdit* centerXField() const { return m_centerX; }
    [[nodiscard]] QLineEdit* centerYField() const { return m_centerY; }

protected:
    QWidget* loadView() override;

private:
    QLineEdit* m_centerX = nullptr;
    QLineEdit* m_centerY = nullptr;
};

class BumpFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] SegmentedControl* typeControl() const { return m_type; }
    [[nodiscard]] QWidget* widthControls() const { return m_widthControls; }
    [[nodiscard]] QLineEdit* widthField() const { return m_width; }
    [[nodiscard]] QLineEdit* centerXField() const { return m_centerX; }
    [[nodiscard]] QLineEdit* centerYField() const { return m_centerY; }

protected:
    QWidget* loadView() override;

private:
    SegmentedControl* m_type = nullptr;
    QWidget* m_widthControls = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_centerX = nullptr;
    QLineEdit* m_centerY = nullptr;
};

class WraparoundFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] SegmentedControl* typeControl() const { return m_type; }
    [[nodiscard]] QLabel* typeLabel() const { return m_typeLabel; }
    [[nodiscard]] QLineEdit* originXField() const { return m_originX; }
    [[nodiscard]] QLineEdit* originYField() const { return m_originY; }

protected:
    QWidget* loadView() override;

private:
    SegmentedControl* m_type = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLineEdit* m_originX = nullptr;
    QLineEdit* m_originY = nullptr;
};

class PolarCoordinatesFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] QComboBox* typePopup() const { return m_type; }

protected:
    QWidget* loadView() override;

private:
    QComboBox* m_type = nullptr;
};

class PerspectiveTransformFilterViewController final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override;
    // Top-left x, y, top-right x, y, bottom-left x, y, bottom-right x, y.
    [[nodiscard]] QLineEdit* cornerField(std::size_t index) const { return m_fields.at(index); }

protected:
    QWidget* loadView() override;

private:
    std::array<QLineEdit*, 8> m_fields{};
};

} // namespace qik::ui
