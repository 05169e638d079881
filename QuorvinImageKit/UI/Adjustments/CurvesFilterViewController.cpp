#include "QuorvinImageKit/UI/Adjustments/CurvesFilterViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/ColorTargetButton.hpp"
#include "QuorvinImageKit/UI/Controls/CurvesControl.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "QuorvinImageCore/CoreFilters/Histogram.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

constexpr double kStep = 1.0 / 255;

double q(double v) { return std::round(v * 255) / 255; }

bool isIdentity(const CurvesData::Points& points) { return points == CurvesData::identityPoints(); }

QString levelText(double fraction) { return QString::number(fraction * 255, 'g', 6); }

// A cleared field is none; text that is no number keeps the value (nullopt with ok false).
std::optional<double> fieldLevel(const QLineEdit& field, bool& ok) {
    const QString text = field.text().trimmed();
    ok = true;
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const double v = text.toDouble(&ok);
    ok = ok && std::isfinite(v);
    return v / 255;
}

QString label(const char* key) { return QString::fromStdString(localizedString(key)); }

} // namespace

CurvesFilterViewController::CurvesFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {
    for (std::size_t i = 0; i < m_iconNames.size(); ++i) {
        m_iconNames[i] = channelIconBases()[i];
    }
    if (filter) {
        observeLastInputImage();
    }
}

CurvesFilterViewController::~CurvesFilterViewController() {
    if (m_curves) {
        m_curves->onCurvesDataChange = nullptr;
        m_curves->onSelectionChange = nullptr;
    }
}

std::shared_ptr<CurvesFilter> CurvesFilterViewController::curvesFilter() const {
    return std::dynamic_pointer_cast<CurvesFilter>(filter());
}

ColorTargetButton* CurvesFilterViewController::targetButton(ToneColorTarget target) const {
    return m_targetRow.button(target);
}

QString CurvesFilterViewController::channelIconName(int channel) const {
    return channel >= 0 && channel < 4 ? m_iconNames[static_cast<std::size_t>(channel)] : QString();
}

QWidget* CurvesFilterViewController::loadView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);

    m_channels = makeChannelChooser(view);
    m_channels->onAction = [this] {
        if (const auto tag = m_channels->selectedTag()) {
            updateSelectedChannel(*tag);
        }
    };
    column->addWidget(m_channels, 0, Qt::AlignLeft);

    m_curves = new CurvesControl(view);
    m_curves->setMinimumSize(200, 200);
    column->addWidget(m_curves, 1);

    auto* values = new QHBoxLayout;
    m_inputField = new QLineEdit(view);
    m_outputField = new QLineEdit(view);
    for (QLineEdit* field : {m_inputField.data(), m_outputField.data()}) {
        field->setAlignment(Qt::AlignRight);
        field->setMaximumWidth(56);
    }
    m_cornerSwitch = new QToolButton(view);
    m_cornerSwitch->setText(label("Corner"));
    values->addWidget(new QLabel(label("Input:"), view));
    values->addWidget(m_inputField);
    values->addWidget(new QLabel(label("Output:"), view));
    values->addWidget(m_outputField);
    values->addStretch(1);
    values->addWidget(m_cornerSwitch);
    column->addLayout(values);
    m_curves->setAuxiliaryControl(m_cornerSwitch);

    column->addLayout(m_targetRow.build(
        view, [this](ToneColorTarget target) { defineColorPoint(target); },
        [this](ToneColorTarget target, const qic::PixelRGBA32& color) { takeColor(target, color); }));

    connect(m_inputField, &QLineEdit::editingFinished, this, [this] {
        if (!m_inputField->isModified()) {
            return;
        }
        m_inputField->setModified(false);
        bool ok = false;
        const auto value = fieldLevel(*m_inputField, ok);
        if (ok) {
            setSelectedInput(value);
        }
        showSelectedValues();
    });
    connect(m_outputField, &QLineEdit::editingFinished, this, [this] {
        if (!m_outputField->isModified()) {
            return;
        }
        m_outputField->setModified(false);
        bool ok = false;
        const auto value = fieldLevel(*m_outputField, ok);
        if (ok) {
            setSelectedOutput(value);
        }
        showSelectedValues();
    });
    m_curves->onCurvesDataChange = [this] { curvesDataDidChange(); };
    m_curves->onSelectionChange = [this] { selectionDidChange(); };
    if (const auto curves = curvesFilter()) {
        m_curves->setCurvesData(curves->curvesData());
    }
    selectionDidChange();
    return view;
}

void CurvesFilterViewController::update() {
    const auto curves = curvesFilter();
    if (!curves || !isViewLoaded() || !m_curves) {
        return;
    }
    m_channels->selectSegment(static_cast<int>(m_displayType));
    const CurvesData& data = curves->curvesData();
    for (std::size_t c = 0; c < 4; ++c) {
        const bool edited = !isIdentity(data.points(static_cast<CurvesData::Curve>(c)));
        const QString name = channelIconBases()[c] + (edited ? QStringLiteral("Edited") : QString());
        if (name != m_iconNames[c]) {
            m_iconNames[c] = name;
            m_channels->button(static_cast<int>(c))->setIcon(channelIcon(name));
        }
    }
    m_curves->setCurvesData(data);
    m_targetRow.show(curves->colorTarget(), curves->targetColors());
    updateHistogram();
}

void CurvesFilterViewController::updateHistogram() {
    if (!m_curves) {
        return;
    }
    const auto curves = curvesFilter();
    const auto page = curves ? curves->page() : nullptr;
    if (!curves || !page || !curves->lastInputImage()) {
        m_curves->setHistogram(std::nullopt);
        return;
    }
    m_curves->setDisplayType(m_displayType);
    const ci::Image& input = *curves->lastInputImage();
    const ci::Image image = m_displayType == HistogramDisplayType::rgb ? curves->applyingChannelMaps(input) : input;
    const qic::IntegralSize size = page->size();
    try {
        m_curves->setHistogram(qic::areaHistogram(
            image, cg::Rect(0, 0, static_cast<double>(size.width), static_cast<double>(size.height))));
    } catch (const std::exception&) {
        m_curves->setHistogram(std::nullopt);
    }
}

void CurvesFilterViewController::updateSelectedChannel(int tag) {
    auto type = histogramDisplayType(tag);
    if (!type) {
        return;
    }
    if (*type == HistogramDisplayType::luminosity) {
        type = HistogramDisplayType::rgb;
    }
    if (*type == m_displayType) {
        return;
    }
    m_displayType = *type;
    if (m_curves) {
        m_curves->setDisplayType(m_displayType);
    }
    update();
}

void CurvesFilterViewController::defineColorPoint(ToneColorTarget target) {
    const auto curves = curvesFilter();
    if (!curves || target == ToneColorTarget::none) {
        return;
    }
    curves->setColorTarget(curves->colorTarget() == target ? ToneColorTarget::none : target);
    update();
}

void CurvesFilterViewController::takeColor(ToneColorTarget target, const qic::PixelRGBA32& color) {
    const auto curves = curvesFilter();
    if (!curves) {
        return;
    }
    ToneTargetColors colors = curves->targetColors();
    if (auto* slot = colors.color(target)) {
        *slot = color;
        curves->setTargetColors(colors);
    }
}

void CurvesFilterViewController::curvesDataDidChange() {
    if (const auto curves = curvesFilter()) {
        curves->setCurvesData(m_curves->curvesData());
    }
    selectionDidChange();
}

void CurvesFilterViewController::selectionDidChange() {
    const auto& points = m_curves->controlPoints();
    const std::size_t s = m_curves->selectedControlPointIndex();
    if (s < points.size()) {
        setSelectedInput(points[s].x);
        setSelectedOutput(points[s].y);
    }
    showSelectedValues();
}

void CurvesFilterViewController::showSelectedValues() {
    if (!m_inputField) {
        return;
    }
    const bool valid = m_curves->selectedControlPointIndex() < m_curves->controlPoints().size();
    m_inputField->setText(valid ? levelText(m_selectedInput) : QString());
    m_outputField->setText(valid ? levelText(m_selectedOutput) : QString());
}

void CurvesFilterViewController::setSelectedInput(std::optional<double> newValue) {
    const double old = m_selectedInput;
    double value = q(std::clamp(newValue.value_or(0.0), 0.0, 1.0));
    if (!m_curves) {
        m_selectedInput = value;
        return;
    }
    auto points = m_curves->controlPoints();
    const std::size_t i = m_curves->selectedControlPointIndex();
    const bool inside = i < points.size();
    if (inside && i >= 1 && value <= points[i - 1].x) {
        value = points[i - 1].x + kStep;
    }
    if (inside && i + 1 < points.size() && points[i + 1].x <= value) {
        value = points[i + 1].x - kStep;
    }
    m_selectedInput = value;
    if (value != old && inside) {
        points[i] = {q(value), q(points[i].y), points[i].isCorner};
        m_curves->setControlPoints(std::move(points));
    }
}

void CurvesFilterViewController::setSelectedOutput(std::optional<double> newValue) {
    const double old = m_selectedOutput;
    const double value = q(std::clamp(newValue.value_or(0.0), 0.0, 1.0));
    m_selectedOutput = value;
    if (!m_curves) {
        return;
    }
    auto points = m_curves->controlPoints();
    const std::size_t i = m_curves->selectedControlPointIndex();
    if (value != old && i < points.size()) {
        points[i] = {q(points[i].x), q(value), points[i].isCorner};
        m_curves->setControlPoints(std::move(points));
    }
}

void registerCurvesFilterPane() {
    registerFilterPane("CurvesFilter", [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<CurvesFilterViewController>(filter, std::move(nib));
    });
}

CurvesControl* CurvesFilterViewController::curvesControl() const { return m_curves; }
SegmentedControl* CurvesFilterViewController::channelControl() const { return m_channels; }
QLineEdit* CurvesFilterViewController::inputField() const { return m_inputField; }
QLineEdit* CurvesFilterViewController::outputField() const { return m_outputField; }

} // namespace qik::ui
