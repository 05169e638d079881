#include "QuorvinImageKit/UI/Adjustments/BlackWhiteFilterViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {

namespace {

QString uiText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

constexpr std::array<const char*, 6> kLabels{"Reds:", "Yellows:", "Greens:", "Cyans:", "Blues:", "Magentas:"};

} // namespace

BlackWhiteFilterViewController::BlackWhiteFilterViewController(const std::shared_ptr<Filter>& filter,
                                                               std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

std::shared_ptr<BlackWhiteFilter> BlackWhiteFilterViewController::blackWhiteFilter() const {
    auto f = std::dynamic_pointer_cast<BlackWhiteFilter>(filter());
    if (!f && filter()) {
        QTK_FATAL("Internal inconsistency: the Black & White pane edits another kind of filter.");
    }
    return f;
}

QWidget* BlackWhiteFilterViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* grid = new QGridLayout;
    for (const HueRange range : BlackWhiteFilter::hueRanges) {
        const auto i = static_cast<std::size_t>(range);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(static_cast<int>(BlackWhiteFilter::minimumFactor * 100),
                         static_cast<int>(BlackWhiteFilter::maximumFactor * 100));
        auto* field = new QDoubleSpinBox;
        field->setRange(BlackWhiteFilter::minimumFactor * 100, BlackWhiteFilter::maximumFactor * 100);
        field->setDecimals(0);
        field->setSuffix(" %");
        field->setKeyboardTracking(false);
        m_sliders[i] = slider;
        m_fields[i] = field;
        const int row = static_cast<int>(i);
        grid->addWidget(new QLabel(uiText(kLabels[i])), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(field, row, 2);
        QObject::connect(slider, &QSlider::valueChanged, slider, [this, range](int percent) {
            if (!m_isRefreshing) {
                updateFactor(range, percent / 100.0);
            }
        });
        QObject::connect(field, &QDoubleSpinBox::valueChanged, field, [this, range](double percent) {
            if (!m_isRefreshing) {
                updateFactor(range, percent / 100);
            }
        });
    }
    layout->addLayout(grid);

    m_colors.make([this](const qic::PixelRGBA32& color) { takeColor(color); });
    auto* toningRow = new QHBoxLayout;
    m_ui.toningBox = new QCheckBox(uiText("Tint"));
    QObject::connect(m_ui.toningBox, &QCheckBox::toggled, m_ui.toningBox, [this](bool) {
        if (!m_isRefreshing) {
            updateIsColorizing();
        }
    });
    toningRow->addWidget(m_ui.toningBox);
    toningRow->addWidget(m_colors.colorButton());
    toningRow->addStretch();
    layout->addLayout(toningRow);
    m_ui.colorDetail = new QWidget;
    auto* detail = new QVBoxLayout(m_ui.colorDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->addWidget(m_colors.colorControl());
    layout->addWidget(m_ui.colorDetail);
    layout->addStretch();
    return view;
}

void BlackWhiteFilterViewController::update() {
    const auto f = blackWhiteFilter();
    const auto page = f ? f->page() : nullptr;
    if (!f || !page || !isViewLoaded()) {
        return;
    }
    m_isRefreshing = true;
    for (const HueRange range : BlackWhiteFilter::hueRanges) {
        const auto i = static_cast<std::size_t>(range);
        const double percent = f->factor(range) * 100;
        m_sliders[i]->setValue(static_cast<int>(std::lround(percent)));
        m_fields[i]->setValue(percent);
    }
    m_ui.toningBox->setChecked(f->isToning());
    m_colors.show(f->colorTone(), page->bitDepth(), page->colorSpace());
    m_colors.colorButton()->setVisible(f->isToning());
    m_ui.colorDetail->setVisible(f->isToning());
    m_isRefreshing = false;
}

void BlackWhiteFilterViewController::updateIsColorizing() {
    if (const auto f = blackWhiteFilter()) {
        f->setToning(m_ui.toningBox->isChecked());
    }
}

void BlackWhiteFilterViewController::updateFactor(HueRange range, double factor) {
    if (const auto f = blackWhiteFilter()) {
        f->setFactor(range, factor);
    }
}

void BlackWhiteFilterViewController::takeColor(const qic::PixelRGBA32& color) {
    if (const auto f = blackWhiteFilter()) {
        f->setColorTone(color);
    }
}

} // namespace qik::ui
