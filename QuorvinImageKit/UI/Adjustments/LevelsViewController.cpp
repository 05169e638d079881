/*
 * Moves one channel's five level values between the adjustment and its widgets. Slider drags and
 * finished field edits go through the clamping setters into write(), which changes the filter's
 * record; update() goes the other way and refills the widgets from that record. The selected
 * channel decides which record both directions use, so changing it ends in update(). With no
 * levels filter, reads give default values and writes do nothing. update() needs the view loaded,
 * while updateHistogram() can also be called on its own when the input image changes.
 */
#include "QuorvinImageKit/UI/Adjustments/LevelsViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/ColorTargetButton.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"
#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "QuorvinImageCore/CoreFilters/Histogram.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qik::ui {

namespace {

using Levels = LevelsFilter::ChannelLevels;

// Index order is shared: the text fields, the switch in fieldDidChange() and isGamma() rely on the
// same positions, so reordering here means changing all of them.
constexpr std::array<double Levels::*, 5> kLevelsViewControllerFields{
    &Levels::inputLow, &Levels::inputGamma, &Levels::inputHigh, &Levels::outputLow, &Levels::outputHigh};

QString levelsLabel(const char* key) { return QString::fromStdString(localizedString(key)); }

bool isGamma(int index) { return index == 1; }

// Levels are stored as fractions and shown times 255, with up to six significant digits; gamma is
// shown unscaled with up to four. A stored 0.5 reads "127.5" and a gamma of 1.23456 reads "1.235",
// so the text can be a rounded form of the value.
QString fieldText(int index, double value) {
    return QString::number(isGamma(index) ? value : value * 255, 'g', isGamma(index) ? 4 : 6);
}

} // namespace

LevelsViewController::LevelsViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {
    // Starts from the plain names, which update() compares against to find the segments whose
    // picture has to change.
    m_iconNames = channelIconBases();
    if (filter) {
        observeLastInputImage();
    }
}

LevelsViewController::~LevelsViewController() {
    // The slider callbacks capture this, so they are cleared before the controller goes; a slider
    // already deleted reads as null through its QPointer and is skipped.
    for (LevelsSlider* slider : {m_ui.inputSlider.data(), m_ui.outputSlider.data()}) {
        if (slider) {
            slider->onAction = nullptr;
        }
    }
}

// Gives null for no filter and for a filter of another kind, and the callers test for that one
// result.
std::shared_ptr<LevelsFilter> LevelsViewController::levelsFilter() const {
    return std::dynamic_pointer_cast<LevelsFilter>(filter());
}

QString LevelsViewController::channelIconName(int channel) const {
    return channel >= 0 && channel < 4 ? m_iconNames[static_cast<std::size_t>(channel)] : QString();
}

QWidget* LevelsViewController::loadView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);

    m_ui.channels = makeChannelChooser(view);
    m_ui.channels->onAction = [this] {
        if (const auto tag = m_ui.channels->selectedTag()) {
            // The tag is converted to a channel before use; a segment without a tag, or a tag that
            // maps to no channel, leaves the selection alone.
            if (const auto channel = levelsChannel(*tag)) {
                updateSelectedChannel(*channel);
            }
        }
    };
    column->addWidget(m_ui.channels, 0, Qt::AlignLeft);

    m_ui.histogram = new LevelsHistogram(view);
    m_ui.histogram->setMinimumSize(200, 100);
    m_ui.histogram->setMaximumHeight(160);
    m_ui.histogram->setLevelsFilter(levelsFilter());
    column->addWidget(m_ui.histogram);

    m_ui.inputSlider = new LevelsSlider(view);
    m_ui.inputSlider->setHasGrayKnob(true);
    column->addWidget(m_ui.inputSlider);
    auto* inputs = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* field = new QLineEdit(view);
        field->setAlignment(Qt::AlignRight);
        field->setMaximumWidth(56);
        m_ui.fields[static_cast<std::size_t>(i)] = field;
        // The index is captured by value, so the handler knows which value its field edits after
        // the loop has ended.
        connect(field, &QLineEdit::editingFinished, this, [this, i] { fieldDidChange(i); });
    }
    inputs->addWidget(new QLabel(levelsLabel("Input Levels:"), view));
    inputs->addWidget(m_ui.fields[0]);
    inputs->addStretch(1);
    inputs->addWidget(m_ui.fields[1]);
    inputs->addStretch(1);
    inputs->addWidget(m_ui.fields[2]);
    column->addLayout(inputs);

    m_ui.outputSlider = new LevelsSlider(view);
    column->addWidget(m_ui.outputSlider);
    auto* outputs = new QHBoxLayout;
    outputs->addWidget(new QLabel(levelsLabel("Output Levels:"), view));
    outputs->addWidget(m_ui.fields[3]);
    outputs->addStretch(1);
    outputs->addWidget(m_ui.fields[4]);
    column->addLayout(outputs);
    m_ui.inputSlider->onAction = [this] { sliderDidChange(*m_ui.inputSlider); };
    m_ui.outputSlider->onAction = [this] { sliderDidChange(*m_ui.outputSlider); };

    column->addLayout(m_targetRow.build(
        view, [this](ToneColorTarget target) { defineColorPoint(target); },
        [this](ToneColorTarget target, const qic::PixelRGBA32& color) { takeColor(target, color); }));
    // Taken after build(), in the order black, gray, white that the Ui struct promises.
    m_ui.targetButtons = {m_targetRow.button(ToneColorTarget::black), m_targetRow.button(ToneColorTarget::gray),
                          m_targetRow.button(ToneColorTarget::white)};

    // The option stays in the adjustment and its files; the pane does not offer it.
    m_preserveShadowDetailPanel = new QWidget(view);
    auto* panel = new QHBoxLayout(m_preserveShadowDetailPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    m_preserveShadowDetailCheckbox = new QCheckBox(levelsLabel("Preserve Shadow Detail"), m_preserveShadowDetailPanel);
    panel->addWidget(m_preserveShadowDetailCheckbox);
    connect(m_preserveShadowDetailCheckbox, &QCheckBox::clicked, this, [this](bool on) {
        if (const auto levels = levelsFilter()) {
            levels->setPreservingShadowDetail(on);
        }
    });
    column->addWidget(m_preserveShadowDetailPanel);
    m_preserveShadowDetailPanel->hide();
    column->addStretch(1);
    return view;
}

double LevelsViewController::value(Field field) const {
    const auto levels = levelsFilter();
    return levels ? levels->levels(m_selectedChannel).*field : Levels{}.*field;
}

void LevelsViewController::write(Field field, double value) {
    const auto levels = levelsFilter();
    if (!levels) {
        return;
    }
    // The record is read afresh for each write, so consecutive setters build on one another: the
    // gamma write in sliderDidChange() keeps the black value stored just before it.
    Levels record = levels->levels(m_selectedChannel);
    record.*field = value;
    levels->setLevels(m_selectedChannel, record);
}

double LevelsViewController::inputLow() const { return value(&Levels::inputLow); }
double LevelsViewController::inputGamma() const { return value(&Levels::inputGamma); }
double LevelsViewController::inputHigh() const { return value(&Levels::inputHigh); }
double LevelsViewController::outputLow() const { return value(&Levels::outputLow); }
double LevelsViewController::outputHigh() const { return value(&Levels::outputHigh); }

// NaN fails every comparison below and so ends at the lower bound, never in the record.
void LevelsViewController::setInputLow(double v) {
    // The bounds are fixed and do not depend on the other values of the record. A typed 300
    // arrives as about 1.176 and is stored as largestInputLow.
    write(&Levels::inputLow, !(v >= 0) ? 0.0 : std::min(v, LevelsFilter::largestInputLow));
}
void LevelsViewController::setInputGamma(double v) {
    write(&Levels::inputGamma, !(v >= minimumGamma) ? minimumGamma : std::min(v, maximumGamma));
}
void LevelsViewController::setInputHigh(double v) {
    // A typed 0 is raised to leastInputHigh, which keeps the white input above zero.
    write(&Levels::inputHigh, !(v >= LevelsFilter::leastInputHigh) ? LevelsFilter::leastInputHigh : std::min(v, 1.0));
}
void LevelsViewController::setOutputLow(double v) { write(&Levels::outputLow, !(v >= 0) ? 0.0 : std::min(v, 1.0)); }
void LevelsViewController::setOutputHigh(double v) { write(&Levels::outputHigh, !(v >= 0) ? 0.0 : std::min(v, 1.0)); }

void LevelsViewController::update() {
    const auto levels = levelsFilter();
    if (!levels || !isViewLoaded() || !m_ui.channels) {
        return;
    }
    // The enum value doubles as the segment position, so the segments must stay in the order of
    // LevelsChannel.
    m_ui.channels->selectSegment(static_cast<int>(m_selectedChannel));
    for (std::size_t c = 0; c < 4; ++c) {
        const bool edited = !levels->levels(static_cast<LevelsChannel>(c)).isIdentity();
        const QString name = channelIconBases()[c] + (edited ? QStringLiteral("Edited") : QString());
        // An icon is rebuilt only when its channel passes between identity and edited, not on
        // every step of a drag.
        if (name != m_iconNames[c]) {
            m_iconNames[c] = name;
            m_ui.channels->button(static_cast<int>(c))->setIcon(channelIcon(name));
        }
    }
    const Levels& record = levels->levels(m_selectedChannel);
    for (int i = 0; i < 5; ++i) {
        QLineEdit* field = m_ui.fields[static_cast<std::size_t>(i)];
        field->setText(fieldText(i, record.*kLevelsViewControllerFields[static_cast<std::size_t>(i)]));
    }
    m_ui.inputSlider->setBlackValue(record.inputLow);
    m_ui.inputSlider->setGrayValue(record.inputGamma);
    m_ui.inputSlider->setWhiteValue(record.inputHigh);
    m_ui.outputSlider->setBlackValue(record.outputLow);
    m_ui.outputSlider->setWhiteValue(record.outputHigh);

    m_targetRow.show(levels->colorTarget(), levels->targetColors());
    m_ui.histogram->setLevelsFilter(levels);
    updateHistogram();
}

void LevelsViewController::updateHistogram() {
    // The input image can change before the view exists or after it is gone, and then there is
    // nothing to draw into.
    if (!m_ui.histogram) {
        return;
    }
    const auto levels = levelsFilter();
    const auto page = levels ? levels->page() : nullptr;
    // Without a filter, a page or an input image the old histogram is cleared, so it does not
    // linger as if it were current.
    if (!levels || !page || !levels->lastInputImage()) {
        m_ui.histogram->setHistogram(std::nullopt);
        return;
    }
    // The cast needs HistogramDisplayType to number its first entries as LevelsChannel does.
    m_ui.histogram->setDisplayType(static_cast<HistogramDisplayType>(m_selectedChannel));
    const ci::Image& input = *levels->lastInputImage();
    // The composite view depends on the levels themselves, which is why update() recomputes the
    // histogram after a value changes and not just after a new input.
    const ci::Image image = m_selectedChannel == LevelsChannel::rgb ? levels->applyingChannelLevels(input) : input;
    const qic::IntegralSize size = page->size();
    try {
        // The measured area is the whole page from the origin, whatever the extent of the image. A
        // standard exception while measuring leaves the histogram empty and the pane usable.
        m_ui.histogram->setHistogram(qic::areaHistogram(
            image, cg::Rect(0, 0, static_cast<double>(size.width), static_cast<double>(size.height))));
    } catch (const std::exception&) {
        m_ui.histogram->setHistogram(std::nullopt);
    }
}

void LevelsViewController::updateSelectedChannel(LevelsChannel channel) {
    if (channel == m_selectedChannel) {
        return;
    }
    m_selectedChannel = channel;
    update();
}

void LevelsViewController::sliderDidChange(const LevelsSlider& slider) {
    // Every knob of the row is written on every step, the moved one or not.
    if (&slider == m_ui.inputSlider) {
        // One drag step makes three separate writes, each clamped by its setter. The output branch
        // makes two, as that row is given no gray knob.
        setInputLow(slider.blackValue());
        setInputGamma(slider.grayValue());
        setInputHigh(slider.whiteValue());
    } else if (&slider == m_ui.outputSlider) {
        setOutputLow(slider.blackValue());
        setOutputHigh(slider.whiteValue());
    }
}

void LevelsViewController::fieldDidChange(int index) {
    QLineEdit* field = m_ui.fields[static_cast<std::size_t>(index)];
    // editingFinished also comes when a field merely loses focus. Without this test, tabbing
    // through would store the rounded display text: 31.48148 shown as "31.4815" would come back as
    // 31.4815 / 255.
    if (!field->isModified()) {
        return;
    }
    // Cleared here because update() may return early without calling setText(), which would
    // otherwise reset the flag.
    field->setModified(false);
    bool ok = false;
    const double typed = field->text().trimmed().toDouble(&ok);
    if (ok && std::isfinite(typed)) {
        // Reverses the scaling of fieldText(): a typed 51 becomes 0.2, while a gamma of 1.5 stays
        // 1.5.
        const double v = isGamma(index) ? typed : typed / 255;
        switch (index) {
        case 0:
            setInputLow(v);
            break;
        case 1:
            setInputGamma(v);
            break;
        case 2:
            setInputHigh(v);
            break;
        case 3:
            setOutputLow(v);
            break;
        default:
            setOutputHigh(v);
            break;
        }
    }
    // The field shows the stored value, the slider follows.
    update();
}

void LevelsViewController::defineColorPoint(ToneColorTarget target) {
    const auto levels = levelsFilter();
    if (!levels || target == ToneColorTarget::none) {
        return;
    }
    // Works as a toggle: choosing black while black is active turns the target off, choosing gray
    // instead switches straight to gray.
    levels->setColorTarget(levels->colorTarget() == target ? ToneColorTarget::none : target);
    update();
}

void LevelsViewController::takeColor(ToneColorTarget target, const qic::PixelRGBA32& color) {
    const auto levels = levelsFilter();
    if (!levels) {
        return;
    }
    ToneTargetColors colors = levels->targetColors();
    // The slot points into the local copy, so the colour reaches the filter only through
    // setTargetColors(); a target without a slot changes nothing.
    if (auto* slot = colors.color(target)) {
        *slot = color;
        levels->setTargetColors(colors);
    }
}

void registerLevelsPane() {
    // The factory makes a new controller on each call, and has to be registered before a pane for
    // this key is requested.
    registerFilterPane("LevelsFilter", [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<LevelsViewController>(filter, std::move(nib));
    });
}

} // namespace qik::ui
