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
    m_densitySlider = new QSlider(Qt::Horizontal);
    m_densitySlider->setRange(0, sliderScale);
    m_densityField = new QDoubleSpinBox;
    m_densityField->setRange(0, 100);
    m_densityField->setDecimals(0);
    m_densityField->setSuffix(" %");
    m_densityField->setKeyboardTracking(false);
    densityRow->addWidget(new QLabel(photoUiText("Density:")), 0, 0);
    densityRow->addWidget(m_densitySlider, 0, 1);
    densityRow->addWidget(m_densityField, 0, 2);
    layout->addLayout(densityRow);
    QObject::connect(m_densitySlider, &QSlider::valueChanged, m_densitySlider, [this](int position) {
        if (!m_isRefreshing) {
            updateDensity(static_cast<double>(position) / sliderScale);
        }
    });
    QObject::connect(m_densityField, &QDoubleSpinBox::valueChanged, m_densityField, [this](double percent) {
        if (!m_isRefreshing) {
            updateDensity(percent / 100);
        }
    });

    m_preserveBox = new QCheckBox(photoUiText("Preserve Luminosity"));
    QObject::connect(m_preserveBox, &QCheckBox::toggled, m_preserveBox, [this](bool) {
        if (!m_isRefreshing) {
            updatePreserveLuminosity();
        }
    });
    layout->addWidget(m_preserveBox);
    layout->addStretch();
    return view;
}

void PhotoFilterViewController::update() {
    const auto f = photoFilter();
    const auto page = f ? f->page() : nullptr;
    if (!f || !page || !isViewLoaded()) {
        return;
    }
    m_isRefreshing = true;
    m_colors.show(f->color(), page->bitDepth(), page->colorSpace());
    m_densitySlider->setValue(static_cast<int>(std::lround(f->density() * sliderScale)));
    m_densityField->setValue(f->density() * 100);
    m_preserveBox->setChecked(f->isPreservingLuminosity());
    m_isRefreshing = false;
}

void PhotoFilterViewController::updateDensity(double density) {
    if (const auto f = photoFilter()) {
        f->setDensity(density);
    }
}

void PhotoFilterViewController::updatePreserveLuminosity() {
    if (const auto f = photoFilter()) {
        f->setPreservingLuminosity(m_preserveBox->isChecked());
    }
}

void PhotoFilterViewController::takeColor(const qic::PixelRGBA32& color) {
    if (const auto f = photoFilter()) {
        f->setColor(color);
    }
}

} // namespace qik::ui
