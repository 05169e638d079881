#include "QuorvinImageKit/UI/Adjustments/ChannelMixerViewController.hpp"

#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

QString channelUiText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

using Mix = ChannelMixerFilter::ChannelData;
using Channel = ChannelMixerFilter::Channel;
constexpr std::array<double Mix::*, 4> kFields{&Mix::red, &Mix::green, &Mix::blue, &Mix::constant};

Channel modelChannel(ChannelMixerViewController::SelectedChannel c) { return static_cast<Channel>(c); }

} // namespace

std::optional<ChannelMixerViewController::SelectedChannel>
ChannelMixerViewController::selectedChannel(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<SelectedChannel>(rawValue);
}

QString ChannelMixerViewController::iconName(SelectedChannel channel, bool edited) {
    static const char* const words[3] = {"Red", "Green", "Blue"};
    return QString(words[static_cast<int>(channel)]) + "ChannelIcon" + (edited ? "Edited" : "");
}

ChannelMixerViewController::ChannelMixerViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

std::shared_ptr<ChannelMixerFilter> ChannelMixerViewController::channelMixerFilter() const {
    auto f = std::dynamic_pointer_cast<ChannelMixerFilter>(filter());
    if (!f && filter()) {
        QTK_FATAL("Internal inconsistency: the Channel Mixer pane edits another kind of filter.");
    }
    return f;
}

QWidget* ChannelMixerViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    m_ui.channelControl = new SegmentedControl({{channelUiText("Red"), 0},
                                                {channelUiText("Green"), 1},
                                                {channelUiText("Blue"), 2},
                                                {channelUiText("Gray"), 3}},
                                               SegmentedControl::Mode::selectOne);
    m_ui.channelControl->onAction = [this] {
        if (const auto tag = m_ui.channelControl->selectedTag()) {
            const auto channel = selectedChannel(*tag);
            if (!channel) {
                QTK_FATAL("Internal inconsistency: the Channel Mixer pane's selector has no such channel.");
            }
            setSelectedChannel(*channel);
        }
    };
    layout->addWidget(m_ui.channelControl);
    auto* grid = new QGridLayout;
    const std::array<QString, 4> labels{channelUiText("Red:"), channelUiText("Green:"), channelUiText("Blue:"),
                                        channelUiText("Constant:")};
    for (int k = 0; k < 4; ++k) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(-200, 200);
        auto* field = new QDoubleSpinBox;
        // Wide enough to take what a user types; the pane brings it into range.
        field->setRange(-1e6, 1e6);
        field->setDecimals(0);
        field->setSuffix(" %");
        field->setKeyboardTracking(false);
        m_sliders[static_cast<std::size_t>(k)] = slider;
        m_fields[static_cast<std::size_t>(k)] = field;
        grid->addWidget(new QLabel(labels[static_cast<std::size_t>(k)]), k, 0);
        grid->addWidget(slider, k, 1);
        grid->addWidget(field, k, 2);
        QObject::connect(slider, &QSlider::valueChanged, slider, [this, k](int percent) {
            if (!m_isRefreshing) {
                updateField(k, percent / 100.0);
            }
        });
        QObject::connect(field, &QDoubleSpinBox::valueChanged, field, [this, k](double percent) {
            if (!m_isRefreshing) {
                updateField(k, percent / 100);
            }
        });
    }
    layout->addLayout(grid);
    m_ui.monochromeBox = new QCheckBox(channelUiText("Monochrome"));
    QObject::connect(m_ui.monochromeBox, &QCheckBox::toggled, m_ui.monochromeBox, [this](bool) {
        if (!m_isRefreshing) {
            updateIsMonochrome();
        }
    });
    layout->addWidget(m_ui.monochromeBox);
    layout->addStretch();
    return view;
}

void ChannelMixerViewController::setSelectedChannel(SelectedChannel channel) {
    if (channel == m_selectedChannel) {
        return;
    }
    m_selectedChannel = channel;
    if (const auto f = channelMixerFilter()) {
        f->setMonochrome(channel == SelectedChannel::monochrome);
    }
    update();
}

void ChannelMixerViewController::update() {
    const auto f = channelMixerFilter();
    if (!f || !isViewLoaded()) {
        return;
    }
    // The selection follows the mode (undo, presets, the switch).
    if (f->isMonochrome()) {
        setSelectedChannel(SelectedChannel::monochrome);
    } else if (m_selectedChannel == SelectedChannel::monochrome) {
        setSelectedChannel(SelectedChannel::red);
    }
    m_isRefreshing = true;
    m_ui.channelControl->selectSegment(static_cast<int>(m_selectedChannel));
    for (const SelectedChannel c : {SelectedChannel::red, SelectedChannel::green, SelectedChannel::blue}) {
        const bool edited =
            !f->isMonochrome() && f->data(modelChannel(c)) != ChannelMixerFilter::defaultData(modelChannel(c));
        const QString name = iconName(c, edited);
        QToolButton* button = m_ui.channelControl->button(static_cast<int>(c));
        button->setIcon(colorRangeIcon(name));
        button->setProperty("iconName", name);
    }
    const Mix& mix = f->data(modelChannel(m_selectedChannel));
    for (std::size_t k = 0; k < kFields.size(); ++k) {
        const double percent = mix.*kFields[k] * 100;
        m_sliders[k]->setValue(static_cast<int>(std::lround(percent)));
        m_fields[k]->setValue(percent);
    }
    m_ui.monochromeBox->setChecked(f->isMonochrome());
    m_isRefreshing = false;
}

void ChannelMixerViewController::updateField(int field, double value) {
    const auto f = channelMixerFilter();
    if (!f) {
        return;
    }
    const Mix before = f->data(modelChannel(m_selectedChannel));
    Mix mix = before;
    mix.*kFields[static_cast<std::size_t>(field)] =
        std::clamp(value, ChannelMixerFilter::minimumValue, ChannelMixerFilter::maximumValue);
    if (mix == before) {
        // A typed value clamped to what is stored changes nothing: the field is shown the
        // stored value again.
        f->updateViewControllers();
        return;
    }
    f->setData(modelChannel(m_selectedChannel), mix);
}

void ChannelMixerViewController::updateIsMonochrome() {
    if (const auto f = channelMixerFilter()) {
        f->setMonochrome(m_ui.monochromeBox->isChecked());
    }
}

} // namespace qik::ui
