#include "QuorvinImageKit/UI/Adjustments/ExposureGammaViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qik::ui {

namespace {

constexpr int kLinearSteps = 1000;
constexpr std::array<ToneColorTarget, 3> kTargets{ToneColorTarget::black, ToneColorTarget::gray,
                                                  ToneColorTarget::white};
constexpr std::array<const char*, 3> kTargetLabels{"Black Point", "Gray Point", "White Point"};

QString number(double value) { return QString::number(value, 'g', 6); }

std::optional<double> parsed(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

int linearPosition(double value, double low, double high) {
    const double t = std::clamp((value - low) / (high - low), 0.0, 1.0);
    return static_cast<int>(std::lround(t * kLinearSteps));
}
double linearValue(int position, double low, double high) { return low + (high - low) * position / kLinearSteps; }

// The gamma slider runs from −log10 9.99 (left) to −log10 0.01 = 2 (right).
const double kGammaLeft = negatingLog10(ExposureGammaFilter::gammaMax);
const double kGammaRight = negatingLog10(ExposureGammaFilter::gammaMin);

int gammaPosition(double gamma) {
    return linearPosition(negatingLog10(gamma), kGammaLeft, kGammaRight) *
           ExposureGammaViewController::gammaSliderSteps / kLinearSteps;
}
double gammaValue(int position) {
    return inverseNegatingLog10(kGammaLeft +
                                (kGammaRight - kGammaLeft) * position / ExposureGammaViewController::gammaSliderSteps);
}

qic::PixelRGBA32& targetColor(ToneTargetColors& colors, std::size_t index) {
    return index == 0 ? colors.black : (index == 1 ? colors.gray : colors.white);
}

} // namespace

ExposureGammaViewController::ExposureGammaViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

ExposureGammaViewController::~ExposureGammaViewController() {
    for (const auto& token : m_wellObservations) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

std::shared_ptr<ExposureGammaFilter> ExposureGammaViewController::exposureFilter() const {
    return std::dynamic_pointer_cast<ExposureGammaFilter>(filter());
}

QWidget* ExposureGammaViewController::loadView() {
    auto* view = new QWidget;
    auto* form = new QFormLayout(view);
    const auto valueRow = [&](const char* label, ValueRow& row, int steps, auto fromSlider, auto write) {
        auto* line = new QWidget(view);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        row.slider = new QSlider(Qt::Horizontal, line);
        row.slider->setRange(0, steps);
        row.field = new QLineEdit(line);
        row.field->setAlignment(Qt::AlignRight);
        row.field->setMaximumWidth(80);
        layout->addWidget(row.slider, 1);
        layout->addWidget(row.field);
        form->addRow(new QLabel(QString::fromStdString(localizedString(label)), view), line);
        QLineEdit* field = row.field;
        connect(row.slider, &QSlider::valueChanged, this, [this, fromSlider, write](int position) {
            if (auto f = exposureFilter(); f && !m_isRefreshing) {
                write(*f, fromSlider(position));
            }
        });
        connect(row.field, &QLineEdit::editingFinished, this, [this, field, write] {
            if (auto f = exposureFilter(); f && !m_isRefreshing) {
                if (const auto value = parsed(field->text())) {
                    write(*f, *value);
                }
                // A refused or kept value shows the filter's own again.
                scheduleRefresh();
            }
        });
    };
    valueRow(
        "Exposure", m_exposure, kLinearSteps,
        [](int p) {
            return linearValue(p, ExposureGammaFilter::exposureSliderMin, ExposureGammaFilter::exposureSliderMax);
        },
        [](ExposureGammaFilter& f, double v) { f.setExposure(v); });
    valueRow(
        "Offset", m_offset, kLinearSteps,
        [](int p) { return linearValue(p, ExposureGammaFilter::offsetMin, ExposureGammaFilter::offsetMax); },
        [](ExposureGammaFilter& f, double v) { f.setOffset(v); });
    valueRow(
        "Gamma", m_gamma, gammaSliderSteps, [](int p) { return gammaValue(p); },
        [](ExposureGammaFilter& f, double v) { f.setGamma(v); });

    for (std::size_t i = 0; i < kTargets.size(); ++i) {
        auto* line = new QWidget(view);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        TargetRow& row = m_targets[i];
        row.well = new ColorButton(line);
        auto* eyedropper = new QToolButton(line);
        eyedropper->setCheckable(true);
        eyedropper->setText(QString::fromStdString(localizedString("Pick")));
        eyedropper->setToolTip(QString::fromStdString(localizedString(kTargetLabels[i])));
        row.eyedropper = eyedropper;
        layout->addWidget(row.well);
        layout->addWidget(eyedropper);
        layout->addStretch(1);
        form->addRow(new QLabel(QString::fromStdString(localizedString(kTargetLabels[i])), view), line);
        const ToneColorTarget target = kTargets[i];
        connect(eyedropper, &QToolButton::clicked, this, [this, target] { defineColorPoint(target); });
        m_wellObservations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            ColorButton::colorDidChangeNotification, row.well,
            [this](const fnd::Notification& n) { takeColorFromNotification(n); }));
    }
    return view;
}

void ExposureGammaViewController::update() {
    const auto f = exposureFilter();
    if (!f || !isViewLoaded()) {
        return;
    }
    m_isRefreshing = true;
    m_exposure.slider->setValue(
        linearPosition(f->exposure(), ExposureGammaFilter::exposureSliderMin, ExposureGammaFilter::exposureSliderMax));
    m_exposure.field->setText(number(f->exposure()));
    m_offset.slider->setValue(
        linearPosition(f->offset(), ExposureGammaFilter::offsetMin, ExposureGammaFilter::offsetMax));
    m_offset.field->setText(number(f->offset()));
    m_gamma.slider->setValue(gammaPosition(f->gamma()));
    m_gamma.field->setText(number(f->gamma()));
    ToneTargetColors colors = f->targetColors();
    for (std::size_t i = 0; i < kTargets.size(); ++i) {
        m_targets[i].eyedropper->setChecked(f->colorTarget() == kTargets[i]);
        m_targets[i].well->setColor(targetColor(colors, i));
    }
    m_isRefreshing = false;
}

void ExposureGammaViewController::defineColorPoint(ToneColorTarget target) {
    const auto f = exposureFilter();
    if (!f) {
        return;
    }
    f->setColorTarget(f->colorTarget() == target ? ToneColorTarget::none : target);
    // The filter refreshes its panes later; the buttons show the choice now.
    update();
}

void ExposureGammaViewController::takeColorFromNotification(const fnd::Notification& notification) {
    const auto f = exposureFilter();
    if (!f || m_isRefreshing) {
        return;
    }
    const auto it = notification.userInfo.find(colorUserInfoKey);
    const auto* color = it == notification.userInfo.end() ? nullptr : std::any_cast<qic::PixelRGBA32>(&it->second);
    if (!color) {
        return;
    }
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        if (notification.object == m_targets[i].well) {
            ToneTargetColors colors = f->targetColors();
            targetColor(colors, i) = *color;
            f->setTargetColors(colors);
            return;
        }
    }
}

void ExposureGammaViewController::scheduleRefresh() {
    std::weak_ptr<int> alive = m_paneAlive;
    dispatch::mainQueue()->async([this, alive] {
        if (alive.lock()) {
            update();
        }
    });
}

} // namespace qik::ui
