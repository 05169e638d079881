/*
 * Connects a curve editor, two level fields, a channel chooser and eyedropper buttons to a curves
 * filter. Edits in the editor go to the filter through curvesDataDidChange(), while typed levels
 * go to the editor's selected point through setSelectedInput() and setSelectedOutput(). update()
 * runs the other way and shows the filter's curves, targets and histogram. Levels are fractions
 * from 0 to 1 inside the code and 0 to 255 in the fields.
 */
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

// One 8-bit level, the gap kept between a moved point and a neighbour it would otherwise touch or
// pass.
constexpr double kStep = 1.0 / 255;

// Snaps a fraction to the nearest 8-bit level: 0.5 is 127.5 levels, rounds to 128 and comes back
// as 128 / 255, about 0.502.
double q(double v) { return std::round(v * 255) / 255; }

bool isIdentity(const CurvesData::Points& points) { return points == CurvesData::identityPoints(); }

// Whole levels print without decimals, so 128 / 255 shows "128", while a value off the grid, such
// as 0.5, shows "127.5".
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
    // This is returned even when `ok` is false, so callers have to test `ok` before using the
    // value.
    return v / 255;
}

QString label(const char* key) { return QString::fromStdString(localizedString(key)); }

} // namespace

CurvesFilterViewController::CurvesFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {
    // Starts from the unedited names, so update() replaces a segment's picture only once the
    // channel's state differs from the name remembered here.
    for (std::size_t i = 0; i < m_iconNames.size(); ++i) {
        m_iconNames[i] = channelIconBases()[i];
    }
    if (filter) {
        observeLastInputImage();
    }
}

// The editor may still exist when the pane goes, and its callbacks capture `this`, so they are
// cleared first.
CurvesFilterViewController::~CurvesFilterViewController() {
    if (m_ui.curves) {
        m_ui.curves->onCurvesDataChange = nullptr;
        m_ui.curves->onSelectionChange = nullptr;
    }
}

std::shared_ptr<CurvesFilter> CurvesFilterViewController::curvesFilter() const {
    return std::dynamic_pointer_cast<CurvesFilter>(filter());
}

QString CurvesFilterViewController::channelIconName(int channel) const {
    return channel >= 0 && channel < 4 ? m_iconNames[static_cast<std::size_t>(channel)] : QString();
}

QWidget* CurvesFilterViewController::loadView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);

    m_ui.channels = makeChannelChooser(view);
    m_ui.channels->onAction = [this] {
        if (const auto tag = m_ui.channels->selectedTag()) {
            updateSelectedChannel(*tag);
        }
    };
    column->addWidget(m_ui.channels, 0, Qt::AlignLeft);

    m_ui.curves = new CurvesControl(view);
    m_ui.curves->setMinimumSize(200, 200);
    column->addWidget(m_ui.curves, 1);

    auto* values = new QHBoxLayout;
    m_ui.inputField = new QLineEdit(view);
    m_ui.outputField = new QLineEdit(view);
    for (QLineEdit* field : {m_ui.inputField.data(), m_ui.outputField.data()}) {
        field->setAlignment(Qt::AlignRight);
        field->setMaximumWidth(56);
    }
    m_cornerSwitch = new QToolButton(view);
    m_cornerSwitch->setText(label("Corner"));
    values->addWidget(new QLabel(label("Input:"), view));
    values->addWidget(m_ui.inputField);
    values->addWidget(new QLabel(label("Output:"), view));
    values->addWidget(m_ui.outputField);
    values->addStretch(1);
    values->addWidget(m_cornerSwitch);
    column->addLayout(values);
    m_ui.curves->setAuxiliaryControl(m_cornerSwitch);

    column->addLayout(m_targetRow.build(
        view, [this](ToneColorTarget target) { defineColorPoint(target); },
        [this](ToneColorTarget target, const qic::PixelRGBA32& color) { takeColor(target, color); }));
    m_ui.targetButtons = {m_targetRow.button(ToneColorTarget::black), m_targetRow.button(ToneColorTarget::gray),
                          m_targetRow.button(ToneColorTarget::white)};

    connect(m_ui.inputField, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when the field merely loses focus. Only typing sets the
        // modified flag, as setText() clears it, so tabbing through a field does not rewrite the
        // point.
        if (!m_ui.inputField->isModified()) {
            return;
        }
        // Cleared before the value is applied, so the focus loss that follows a Return does not
        // apply the same text twice.
        m_ui.inputField->setModified(false);
        bool ok = false;
        const auto value = fieldLevel(*m_ui.inputField, ok);
        if (ok) {
            setSelectedInput(value);
        }
        // Runs after rejected text too, which puts the last good level back; after accepted text
        // it shows the level as snapped and limited.
        showSelectedValues();
    });
    connect(m_ui.outputField, &QLineEdit::editingFinished, this, [this] {
        if (!m_ui.outputField->isModified()) {
            return;
        }
        m_ui.outputField->setModified(false);
        bool ok = false;
        const auto value = fieldLevel(*m_ui.outputField, ok);
        if (ok) {
            setSelectedOutput(value);
        }
        showSelectedValues();
    });
    m_ui.curves->onCurvesDataChange = [this] { curvesDataDidChange(); };
    m_ui.curves->onSelectionChange = [this] { selectionDidChange(); };
    if (const auto curves = curvesFilter()) {
        m_ui.curves->setCurvesData(curves->curvesData());
    }
    // Fills the level fields from the editor's initial selection, or empties them if no point is
    // selected.
    selectionDidChange();
    return view;
}

void CurvesFilterViewController::update() {
    const auto curves = curvesFilter();
    if (!curves || !isViewLoaded() || !m_ui.curves) {
        return;
    }
    m_ui.channels->selectSegment(static_cast<int>(m_displayType));
    const CurvesData& data = curves->curvesData();
    for (std::size_t c = 0; c < 4; ++c) {
        const bool edited = !isIdentity(data.points(static_cast<CurvesData::Curve>(c)));
        const QString name = channelIconBases()[c] + (edited ? QStringLiteral("Edited") : QString());
        // The remembered name tells whether the state flipped since the last refresh, so an icon
        // is loaded only on a change between edited and unedited.
        if (name != m_iconNames[c]) {
            m_iconNames[c] = name;
            m_ui.channels->button(static_cast<int>(c))->setIcon(channelIcon(name));
        }
    }
    m_ui.curves->setCurvesData(data);
    m_targetRow.show(curves->colorTarget(), curves->targetColors());
    updateHistogram();
}

void CurvesFilterViewController::updateHistogram() {
    if (!m_ui.curves) {
        return;
    }
    const auto curves = curvesFilter();
    const auto page = curves ? curves->page() : nullptr;
    // With no page there is no area to measure and with no input nothing to count, so any earlier
    // histogram is removed.
    if (!curves || !page || !curves->lastInputImage()) {
        m_ui.curves->setHistogram(std::nullopt);
        return;
    }
    m_ui.curves->setDisplayType(m_displayType);
    const ci::Image& input = *curves->lastInputImage();
    // The composite view counts the image after the channel maps; for a single channel the input
    // is used unchanged.
    const ci::Image image = m_displayType == HistogramDisplayType::rgb ? curves->applyingChannelMaps(input) : input;
    const qic::IntegralSize size = page->size();
    try {
        // A failure while computing the histogram leaves the editor without one, and the rest of
        // the pane keeps working.
        m_ui.curves->setHistogram(qic::areaHistogram(
            image, cg::Rect(0, 0, static_cast<double>(size.width), static_cast<double>(size.height))));
    } catch (const std::exception&) {
        m_ui.curves->setHistogram(std::nullopt);
    }
}

void CurvesFilterViewController::updateSelectedChannel(int tag) {
    auto type = histogramDisplayType(tag);
    if (!type) {
        return;
    }
    // Luminosity has no curve of its own here, so it is folded into the composite before the
    // comparison; choosing it while the composite is shown does nothing.
    if (*type == HistogramDisplayType::luminosity) {
        type = HistogramDisplayType::rgb;
    }
    if (*type == m_displayType) {
        return;
    }
    m_displayType = *type;
    if (m_ui.curves) {
        // Set here as well because updateHistogram() gets to its own setDisplayType() only with a
        // page and an input image; without them the editor would stay on the old channel.
        m_ui.curves->setDisplayType(m_displayType);
    }
    update();
}

void CurvesFilterViewController::defineColorPoint(ToneColorTarget target) {
    const auto curves = curvesFilter();
    if (!curves || target == ToneColorTarget::none) {
        return;
    }
    // A click on the armed target disarms it, and a click on another moves the arming there, so at
    // most one eyedropper is on.
    curves->setColorTarget(curves->colorTarget() == target ? ToneColorTarget::none : target);
    update();
}

void CurvesFilterViewController::takeColor(ToneColorTarget target, const qic::PixelRGBA32& color) {
    const auto curves = curvesFilter();
    if (!curves) {
        return;
    }
    ToneTargetColors colors = curves->targetColors();
    // Changes one slot in a copy of the target colours and stores the whole set, which keeps the
    // other two. A target with no slot is ignored.
    if (auto* slot = colors.color(target)) {
        *slot = color;
        curves->setTargetColors(colors);
    }
}

void CurvesFilterViewController::curvesDataDidChange() {
    if (const auto curves = curvesFilter()) {
        // The filter receives the edit before the fields follow, since selectionDidChange() may
        // itself move the point onto the level grid.
        curves->setCurvesData(m_ui.curves->curvesData());
    }
    selectionDidChange();
}

// Passes the selected point through the setters, which do more than remember it: if the snapped
// value differs from the last one, the point is written back to the editor. A point dragged to x =
// 0.5 can thus end at 128 / 255.
void CurvesFilterViewController::selectionDidChange() {
    const auto& points = m_ui.curves->controlPoints();
    const std::size_t s = m_ui.curves->selectedControlPointIndex();
    if (s < points.size()) {
        setSelectedInput(points[s].x);
        setSelectedOutput(points[s].y);
    }
    showSelectedValues();
}

void CurvesFilterViewController::showSelectedValues() {
    if (!m_ui.inputField) {
        return;
    }
    // An index past the last point means nothing is selected, and both fields are then emptied so
    // no stale level is shown.
    const bool valid = m_ui.curves->selectedControlPointIndex() < m_ui.curves->controlPoints().size();
    m_ui.inputField->setText(valid ? levelText(m_selectedInput) : QString());
    m_ui.outputField->setText(valid ? levelText(m_selectedOutput) : QString());
}

// Snaps and limits the value before moving the selected point, so points keep their left to right
// order. With the left neighbour at level 100, typing 90 gives level 101. Clearing the field asks
// for 0, which becomes level 1 if the left neighbour is at 0.
void CurvesFilterViewController::setSelectedInput(std::optional<double> newValue) {
    const double old = m_selectedInput;
    double value = q(std::clamp(newValue.value_or(0.0), 0.0, 1.0));
    // Without an editor there are no neighbours to respect, so the snapped value is just
    // remembered.
    if (!m_ui.curves) {
        m_selectedInput = value;
        return;
    }
    auto points = m_ui.curves->controlPoints();
    const std::size_t i = m_ui.curves->selectedControlPointIndex();
    const bool inside = i < points.size();
    if (inside && i >= 1 && value <= points[i - 1].x) {
        value = points[i - 1].x + kStep;
    }
    if (inside && i + 1 < points.size() && points[i + 1].x <= value) {
        value = points[i + 1].x - kStep;
    }
    m_selectedInput = value;
    if (value != old && inside) {
        // Snapping again removes the rounding error of adding or subtracting a step. The point's y
        // is snapped as well, and its corner flag is kept.
        points[i] = {q(value), q(points[i].y), points[i].isCorner};
        m_ui.curves->setControlPoints(std::move(points));
    }
}

void CurvesFilterViewController::setSelectedOutput(std::optional<double> newValue) {
    const double old = m_selectedOutput;
    const double value = q(std::clamp(newValue.value_or(0.0), 0.0, 1.0));
    // Stored before the point is written, so if the editor reports the change back during
    // setControlPoints(), the value already matches and is not written again. Unlike the input,
    // the output has no neighbour limit, as points may share or cross levels vertically.
    m_selectedOutput = value;
    if (!m_ui.curves) {
        return;
    }
    auto points = m_ui.curves->controlPoints();
    const std::size_t i = m_ui.curves->selectedControlPointIndex();
    if (value != old && i < points.size()) {
        points[i] = {q(points[i].x), q(value), points[i].isCorner};
        m_ui.curves->setControlPoints(std::move(points));
    }
}

void registerCurvesFilterPane() {
    // The factory builds a new controller per call, so panes for the same filter do not share
    // selection or channel state.
    registerFilterPane("CurvesFilter", [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<CurvesFilterViewController>(filter, std::move(nib));
    });
}

} // namespace qik::ui
