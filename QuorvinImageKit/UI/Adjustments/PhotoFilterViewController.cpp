/*
 * Keeps the pane's widgets and a PhotoFilter in step in both directions. A user's edit goes from a
 * widget's signal through updateDensity(), updatePreserveLuminosity() or takeColor() to a setter
 * of the filter, and update() carries the filter's values back to the widgets. While update()
 * writes, m_isRefreshing is set, so the density and luminosity signals it causes are not taken for
 * edits. The density is a fraction in the filter, 0...1000 on the slider and a percentage in the
 * field.
 */
#include "QuorvinImageKit/UI/Adjustments/PhotoFilterViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {

namespace {

QString photoUiText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

PhotoFilterViewController::PhotoFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

std::shared_ptr<PhotoFilter> PhotoFilterViewController::photoFilter() const {
    auto f = std::dynamic_pointer_cast<PhotoFilter>(filter());
    // Having no filter is allowed and gives null, which the callers test for; only a filter of
    // another class is an error.
    if (!f && filter()) {
        QTK_FATAL("Internal inconsistency: the Photo Filter pane edits another kind of filter.");
    }
    return f;
}

QWidget* PhotoFilterViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    m_colors.make([this](const qic::PixelRGBA32& color) { takeColor(color); });
    auto* colorRow = new QGridLayout;
    colorRow->addWidget(new QLabel(photoUiText("Color:")), 0, 0);
    colorRow->addWidget(m_colors.colorButton(), 0, 1);
    colorRow->addWidget(m_colors.colorControl(), 1, 0, 1, 2);
    layout->addLayout(colorRow);

    auto* densityRow = new QGridLayout;
    m_ui.densitySlider = new QSlider(Qt::Horizontal);
    m_ui.densitySlider->setRange(0, sliderScale);
    m_ui.densityField = new QDoubleSpinBox;
    m_ui.densityField->setRange(0, 100);
    m_ui.densityField->setDecimals(0);
    m_ui.densityField->setSuffix(" %");
    // With tracking off, a typed number is reported once it is complete: typing 45 does not set
    // the density to 4 % on the way.
    m_ui.densityField->setKeyboardTracking(false);
    densityRow->addWidget(new QLabel(photoUiText("Density:")), 0, 0);
    densityRow->addWidget(m_ui.densitySlider, 0, 1);
    densityRow->addWidget(m_ui.densityField, 0, 2);
    layout->addLayout(densityRow);
    // The slider is also the connection's context, so the connection ends with it. Position 250
    // gives 250 / 1000 = 0.25; the cast matters because both operands are integers.
    QObject::connect(m_ui.densitySlider, &QSlider::valueChanged, m_ui.densitySlider, [this](int position) {
        if (!m_isRefreshing) {
            updateDensity(static_cast<double>(position) / sliderScale);
        }
    });
    QObject::connect(m_ui.densityField, &QDoubleSpinBox::valueChanged, m_ui.densityField, [this](double percent) {
        if (!m_isRefreshing) {
            updateDensity(percent / 100);
        }
    });

    m_ui.preserveBox = new QCheckBox(photoUiText("Preserve Luminosity"));
    QObject::connect(m_ui.preserveBox, &QCheckBox::toggled, m_ui.preserveBox, [this](bool) {
        if (!m_isRefreshing) {
            updatePreserveLuminosity();
        }
    });
    layout->addWidget(m_ui.preserveBox);
    layout->addStretch();
    return view;
}

void PhotoFilterViewController::update() {
    const auto f = photoFilter();
    const auto page = f ? f->page() : nullptr;
    // The colour is shown in the page's depth and colour space, so without a page nothing is
    // refreshed, the density included.
    if (!f || !page || !isViewLoaded()) {
        return;
    }
    // Setting a widget emits its signal, and the widgets round. Without the flag a density of
    // 0.3337 would show as 334 on the slider and be written back as 0.334.
    m_isRefreshing = true;
    m_colors.show(f->color(), page->bitDepth(), page->colorSpace());
    m_ui.densitySlider->setValue(static_cast<int>(std::lround(f->density() * sliderScale)));
    m_ui.densityField->setValue(f->density() * 100);
    m_ui.preserveBox->setChecked(f->isPreservingLuminosity());
    m_isRefreshing = false;
}

void PhotoFilterViewController::updateDensity(double density) {
    if (const auto f = photoFilter()) {
        f->setDensity(density);
    }
}

void PhotoFilterViewController::updatePreserveLuminosity() {
    if (const auto f = photoFilter()) {
        // The state comes from the box itself, so the view has to be loaded before this is called.
        f->setPreservingLuminosity(m_ui.preserveBox->isChecked());
    }
}

void PhotoFilterViewController::takeColor(const qic::PixelRGBA32& color) {
    if (const auto f = photoFilter()) {
        f->setColor(color);
    }
}

} // namespace qik::ui
