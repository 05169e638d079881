/*
 * Lets the user edit one tonal range of a colour balance filter through three slider and field
 * pairs. Control signals divide the shown number by the range's scale and pass it to
 * updateChannel(), which writes it to the filter; update() goes the other way, multiplying model
 * values by the same scale. Both directions depend on m_selectedTonalRange, so a range change has
 * to be followed by a refresh. m_isRefreshing separates the two directions: while it is set, the
 * slider, field and checkbox handlers write nothing.
 */
#include "QuorvinImageKit/UI/Adjustments/ColorBalanceViewController.hpp"

#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {

namespace {

QString colorUiText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

using TonalRange = ColorBalanceFilter::TonalRange;
using Balance = ColorBalanceFilter::ColorBalanceChannelData;

constexpr std::array<TonalRange, 3> kRanges{TonalRange::shadows, TonalRange::midtones, TonalRange::highlights};
// Indexed by channel number, in the same order as the grid rows and the `channel` argument of
// updateChannel(): 0 red, 1 green, 2 blue. Reordering one without the others would make a slider
// edit the wrong colour.
constexpr std::array<double Balance::*, 3> kChannels{&Balance::red, &Balance::green, &Balance::blue};

} // namespace

// The enum value indexes the word table, so this relies on shadows, midtones and highlights being
// 0, 1 and 2, as do the segment tags in loadView(). Midtones with edits gives
// "GrayChannelIconEdited", without edits "GrayChannelIcon".
QString ColorBalanceViewController::iconName(TonalRange range, bool edited) {
    static const char* const words[3] = {"Black", "Gray", "White"};
    return QString(words[static_cast<int>(range)]) + "ChannelIcon" + (edited ? "Edited" : "");
}

ColorBalanceViewController::ColorBalanceViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

// Returns null only when the pane has no filter, which callers treat as nothing to do. A filter of
// another kind is reported as a fatal inconsistency.
std::shared_ptr<ColorBalanceFilter> ColorBalanceViewController::colorBalanceFilter() const {
    auto f = std::dynamic_pointer_cast<ColorBalanceFilter>(filter());
    if (!f && filter()) {
        QTK_FATAL("Internal inconsistency: the Color Balance pane edits another kind of filter.");
    }
    return f;
}

QWidget* ColorBalanceViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    m_ui.rangeControl = new SegmentedControl(
        {{colorUiText("Shadows"), 0}, {colorUiText("Midtones"), 1}, {colorUiText("Highlights"), 2}},
        SegmentedControl::Mode::selectOne);
    m_ui.rangeControl->onAction = [this] {
        if (const auto tag = m_ui.rangeControl->selectedTag()) {
            // A tag that names no tonal range leaves the selection as it is.
            if (const auto range = ColorBalanceFilter::tonalRange(*tag)) {
                setSelectedTonalRange(*range);
            }
        }
    };
    layout->addWidget(m_ui.rangeControl);
    auto* grid = new QGridLayout;
    // The left label is the colour at the negative end, the right one the channel that grows
    // towards +100.
    const std::array<std::pair<QString, QString>, 3> ends{std::pair{colorUiText("Cyan"), colorUiText("Red")},
                                                          std::pair{colorUiText("Magenta"), colorUiText("Green")},
                                                          std::pair{colorUiText("Yellow"), colorUiText("Blue")}};
    for (int c = 0; c < 3; ++c) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(-100, 100);
        auto* field = new QDoubleSpinBox;
        // Wide enough to take what a user types; the filter brings it into range.
        field->setRange(-1e6, 1e6);
        field->setDecimals(0);
        // With tracking off, valueChanged waits until the entry is finished, so typing 50 does not
        // first write 5 to the filter.
        field->setKeyboardTracking(false);
        m_sliders[static_cast<std::size_t>(c)] = slider;
        m_fields[static_cast<std::size_t>(c)] = field;
        grid->addWidget(new QLabel(ends[static_cast<std::size_t>(c)].first), c, 0);
        grid->addWidget(slider, c, 1);
        grid->addWidget(new QLabel(ends[static_cast<std::size_t>(c)].second), c, 2);
        grid->addWidget(field, c, 3);
        QObject::connect(slider, &QSlider::valueChanged, slider, [this, c](int position) {
            if (!m_isRefreshing) {
                // The scale is looked up when the signal arrives, not when the control is built,
                // because the same slider serves all ranges: position 51 writes 0.51 for midtones
                // but 51 / 255 = 0.2 for shadows.
                updateChannel(c, position / fieldScale(m_selectedTonalRange));
            }
        });
        QObject::connect(field, &QDoubleSpinBox::valueChanged, field, [this, c](double v) {
            if (!m_isRefreshing) {
                updateChannel(c, v / fieldScale(m_selectedTonalRange));
            }
        });
    }
    layout->addLayout(grid);
    m_ui.preserveBox = new QCheckBox(colorUiText("Preserve Luminosity"));
    QObject::connect(m_ui.preserveBox, &QCheckBox::toggled, m_ui.preserveBox, [this](bool) {
        if (!m_isRefreshing) {
            updateIsPreservingLuminosity();
        }
    });
    layout->addWidget(m_ui.preserveBox);
    return view;
}

void ColorBalanceViewController::setSelectedTonalRange(TonalRange range) {
    if (range == m_selectedTonalRange) {
        return;
    }
    m_selectedTonalRange = range;
    // Changing the range does not touch the filter, so the controls are brought up to date here.
    update();
}

void ColorBalanceViewController::update() {
    const auto f = colorBalanceFilter();
    if (!f || !isViewLoaded()) {
        return;
    }
    // Setting a slider, field or checkbox emits its change signal at once. Without this flag the
    // rounded numbers would be written back: a shadow value of 0.1 is 25.5 on the scale, shows as
    // 26, and would return as 26 / 255, about 0.102.
    m_isRefreshing = true;
    m_ui.rangeControl->selectSegment(static_cast<int>(m_selectedTonalRange));
    for (const TonalRange range : kRanges) {
        // The edited mark comes from each range's own balance, so ranges that are not selected
        // keep showing that they hold changes.
        const QString name = iconName(range, !f->balance(range).isZero());
        QToolButton* button = m_ui.rangeControl->button(static_cast<int>(range));
        button->setIcon(colorRangeIcon(name));
        button->setProperty("iconName", name);
    }
    const Balance& b = f->balance(m_selectedTonalRange);
    const double scale = fieldScale(m_selectedTonalRange);
    for (std::size_t c = 0; c < 3; ++c) {
        const double v = b.*kChannels[c];
        // Rounds to the nearest step, since a plain cast would cut towards zero and show 25.5 as
        // 25.
        m_sliders[c]->setValue(static_cast<int>(std::lround(v * scale)));
        m_fields[c]->setValue(v * scale);
    }
    m_ui.preserveBox->setChecked(f->isPreservingLuminosity());
    m_isRefreshing = false;
}

void ColorBalanceViewController::updateChannel(int channel, double modelValue) {
    const auto f = colorBalanceFilter();
    if (!f) {
        return;
    }
    // Works on a copy of the stored record, so the two channels not being edited go back with the
    // values they had.
    Balance b = f->balance(m_selectedTonalRange);
    b.*kChannels[static_cast<std::size_t>(channel)] = modelValue;
    f->setBalance(m_selectedTonalRange, b);
}

void ColorBalanceViewController::updateIsPreservingLuminosity() {
    if (const auto f = colorBalanceFilter()) {
        f->setPreservingLuminosity(m_ui.preserveBox->isChecked());
    }
}

} // namespace qik::ui
