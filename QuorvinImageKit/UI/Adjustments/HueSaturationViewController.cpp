/*
 * Edits one adjustment of the filter at a time, either that of all colours or that of one of six
 * hue ranges, or else the colorize values. m_selectedColorRange decides which, and
 * selectedAdjustment() and writeSelectedAdjustment() turn it into the matching filter call. Fields
 * and sliders go through updateHueSaturation() and the ring through hueRotationDidChange(); both
 * copy the values, change the copy and assign it back. update() carries the filter's state to the
 * controls with m_isRefreshing set, so that their signals are not taken for edits. The last
 * function registers this pane and six related ones.
 */
#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"

#include "QuorvinImageKit/UI/Adjustments/BlackWhiteFilterViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/ChannelMixerViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/ColorBalanceViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/GradientMapViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/HueRotationControl.hpp"
#include "QuorvinImageKit/UI/Adjustments/PhotoFilterViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/SelectiveColorViewController.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace qik::ui {

namespace {

QString hueUiText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

using Selected = HueSaturationViewController::SelectedColorRange;
using Adjustment = HueSaturationFilter::HueAdjustment;

// word starts the icon names and is matched again by colorRangeIcon(); label is the key of the
// localized text.
struct RangeInfo {
    const char* word;
    const char* label;
    QColor swatch;
};
// Indexed by the raw value of the selected range, so the order of the entries must follow the
// enumeration.
const std::array<RangeInfo, 7>& rangeInfo() {
    static const std::array<RangeInfo, 7> info{{{"All", "All Colors", QColor(128, 128, 128)},
                                                {"Red", "Reds", QColor(230, 40, 40)},
                                                {"Yellow", "Yellows", QColor(235, 210, 30)},
                                                {"Green", "Greens", QColor(40, 190, 60)},
                                                {"Cyan", "Cyans", QColor(40, 200, 220)},
                                                {"Blue", "Blues", QColor(50, 80, 230)},
                                                {"Magenta", "Magentas", QColor(210, 50, 200)}}};
    return info;
}

constexpr std::array<Selected, 7> kHueRanges{Selected::all,  Selected::red,  Selected::yellow, Selected::green,
                                             Selected::cyan, Selected::blue, Selected::magenta};

// Not for Selected::all, which has no hue colour; callers test for it or start their loops at 1.
HueColor hueColor(Selected range) { return static_cast<HueColor>(static_cast<int>(range) - 1); }

double reducedSigned(double a) { return signedHueAngle(a); }
// The lower limit varies and the upper is 1: with a low of 0, −0.3 gives 0 and 1.5 gives 1.
double clampedUnit(double v, double low) { return v < low ? low : std::min(v, 1.0); }

// Slider steps per unit: a saturation of 0.25 sits at position 25.
constexpr int kSliderScale = 100;

QDoubleSpinBox* makeField(double minimum, double maximum, const QString& suffix) {
    auto* field = new QDoubleSpinBox;
    field->setRange(minimum, maximum);
    field->setDecimals(0);
    field->setSuffix(suffix);
    // With keyboard tracking off, typing 45 reports 45 once and not 4 first, so half-typed numbers
    // do not reach the filter.
    field->setKeyboardTracking(false);
    return field;
}

} // namespace

QIcon colorRangeIcon(const QString& name) {
    // Takes the names that iconName() builds, such as "RedChannelIconEdited": the start picks the
    // swatch, the ending the dot. An unknown start keeps the gray.
    const bool edited = name.endsWith("Edited");
    QColor swatch(128, 128, 128);
    for (const RangeInfo& info : rangeInfo()) {
        if (name.startsWith(info.word)) {
            swatch = info.swatch;
        }
    }
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(swatch);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    if (edited) {
        // An edited range carries a dot in its corner.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 20, 20));
        painter.drawEllipse(QRectF(10, 0, 6, 6));
    }
    return QIcon(picture);
}

std::optional<Selected> HueSaturationViewController::selectedColorRange(int rawValue) {
    // Also turns away the −1 that the gap segment carries as its tag.
    if (rawValue < 0 || rawValue > 6) {
        return std::nullopt;
    }
    return static_cast<Selected>(rawValue);
}

int HueSaturationViewController::segmentIndex(SelectedColorRange range) {
    // The gap takes index 1, so raw value 1 is at index 2 and raw value 6 at index 7.
    return range == Selected::all ? 0 : static_cast<int>(range) + 1;
}

QString HueSaturationViewController::iconName(SelectedColorRange range, bool edited) {
    return QString(rangeInfo()[static_cast<std::size_t>(range)].word) + "ChannelIcon" + (edited ? "Edited" : "");
}

HueSaturationViewController::HueSaturationViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

HueSaturationViewController::~HueSaturationViewController() {
    // The observer's callback holds this pane, so it must go before the pane does. If the view was
    // never loaded, there is no observation to remove.
    if (m_ringObservation.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_ringObservation);
    }
}

std::shared_ptr<HueSaturationFilter> HueSaturationViewController::hueSaturationFilter() const {
    // Null both without a filter and for a filter of another type. update() then does nothing,
    // while the edit methods treat it as fatal.
    return std::dynamic_pointer_cast<HueSaturationFilter>(filter());
}

QWidget* HueSaturationViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    // Segment 1 is a gap between All Colors and the colours: never enabled or selected.
    std::vector<SegmentedControl::Segment> segments{{QString(), 0}, {QString(), -1}};
    // The tags 1 to 6 are the raw values that updateSelectedColorRange() turns back into a range.
    for (std::size_t i = 1; i < kHueRanges.size(); ++i) {
        segments.push_back({QString(), static_cast<int>(i)});
    }
    m_ui.rangeControl = new SegmentedControl(segments, SegmentedControl::Mode::selectOne);
    m_ui.rangeControl->button(1)->setEnabled(false);
    m_ui.rangeControl->onAction = [this] { updateSelectedColorRange(); };
    layout->addWidget(m_ui.rangeControl);
    m_ui.rangeLabel = new QLabel;
    layout->addWidget(m_ui.rangeLabel);
    m_ui.hueRotation = new HueRotationControl;
    m_ui.hueRotation->setMinimumSize(160, 160);
    layout->addWidget(m_ui.hueRotation, 1);
    m_ui.hueRangeLabel = new QLabel;
    m_ui.hueRangeLabel->setAlignment(Qt::AlignCenter);
    // From here on the ring keeps the label's text and visibility in step with its range.
    m_ui.hueRotation->setRangeLabel(m_ui.hueRangeLabel);
    layout->addWidget(m_ui.hueRangeLabel);

    auto* grid = new QGridLayout;
    // The limits are far wider than the valid values; reducing the hue and clamping the
    // percentages is left to updateHue(), updateSaturation() and updateLightness().
    m_ui.hueField = makeField(-1e6, 1e6, QStringLiteral(" °"));
    m_ui.saturationSlider = new QSlider(Qt::Horizontal);
    m_ui.saturationSlider->setRange(-kSliderScale, kSliderScale);
    m_ui.saturationField = makeField(-1e6, 1e6, QStringLiteral(" %"));
    m_ui.lightnessSlider = new QSlider(Qt::Horizontal);
    m_ui.lightnessSlider->setRange(-kSliderScale, kSliderScale);
    m_ui.lightnessField = makeField(-1e6, 1e6, QStringLiteral(" %"));
    grid->addWidget(new QLabel(hueUiText("Hue:")), 0, 0);
    grid->addWidget(m_ui.hueField, 0, 2);
    grid->addWidget(new QLabel(hueUiText("Saturation:")), 1, 0);
    grid->addWidget(m_ui.saturationSlider, 1, 1);
    grid->addWidget(m_ui.saturationField, 1, 2);
    grid->addWidget(new QLabel(hueUiText("Lightness:")), 2, 0);
    grid->addWidget(m_ui.lightnessSlider, 2, 1);
    grid->addWidget(m_ui.lightnessField, 2, 2);
    layout->addLayout(grid);
    m_ui.colorizeBox = new QCheckBox(hueUiText("Colorize"));
    layout->addWidget(m_ui.colorizeBox);

    using Update = void (HueSaturationViewController::*)(double);
    // The scale turns the shown number into the filter's unit: 45 % becomes 0.45, while the hue
    // stays in degrees.
    const auto fieldAction = [this](QDoubleSpinBox* field, double scale, Update update) {
        QObject::connect(field, &QDoubleSpinBox::valueChanged, this, [this, scale, update](double v) {
            if (!m_isRefreshing) {
                (this->*update)(v / scale);
            }
        });
    };
    fieldAction(m_ui.hueField, 1, &HueSaturationViewController::updateHue);
    fieldAction(m_ui.saturationField, 100, &HueSaturationViewController::updateSaturation);
    fieldAction(m_ui.lightnessField, 100, &HueSaturationViewController::updateLightness);
    const auto sliderAction = [this](QSlider* slider, Update update) {
        QObject::connect(slider, &QSlider::valueChanged, this, [this, update](int position) {
            if (!m_isRefreshing) {
                (this->*update)(static_cast<double>(position) / kSliderScale);
            }
        });
    };
    sliderAction(m_ui.saturationSlider, &HueSaturationViewController::updateSaturation);
    sliderAction(m_ui.lightnessSlider, &HueSaturationViewController::updateLightness);
    QObject::connect(m_ui.colorizeBox, &QCheckBox::toggled, m_ui.colorizeBox, [this](bool) {
        if (!m_isRefreshing) {
            updateIsColorizing();
        }
    });
    // Bound to this ring as the sender, so the ring of another open pane does not call this one.
    // The ring posts for drags and not for its setters, which is why the callback needs no
    // m_isRefreshing test.
    m_ringObservation = fnd::NotificationCenter::defaultCenter().addObserver(
        HueRotationControl::didChangeNotification, m_ui.hueRotation.data(),
        [this](const fnd::Notification&) { hueRotationDidChange(); });
    return view;
}

// Returns a copy; changes to it reach the filter only through writeSelectedAdjustment().
Adjustment HueSaturationViewController::selectedAdjustment(const HueSaturationFilter& f) const {
    return m_selectedColorRange == Selected::all ? f.hueAdjustment()
                                                 : f.colorAdjustment(hueColor(m_selectedColorRange));
}

void HueSaturationViewController::writeSelectedAdjustment(HueSaturationFilter& f, const Adjustment& a) const {
    if (m_selectedColorRange == Selected::all) {
        f.setHueAdjustment(a);
    } else {
        f.setColorAdjustment(hueColor(m_selectedColorRange), a);
    }
}

void HueSaturationViewController::update() {
    const auto f = hueSaturationFilter();
    if (!f || !isViewLoaded()) {
        return;
    }
    // Must be set before the first control is touched and cleared on every way out. The fields
    // show whole numbers, so without it a refresh would write the rounded value back: 12.4 would
    // become 12 in the filter.
    m_isRefreshing = true;
    const auto setIcon = [this](Selected range, bool edited) {
        QToolButton* button = m_ui.rangeControl->button(segmentIndex(range));
        const QString name = iconName(range, edited);
        button->setIcon(colorRangeIcon(name));
        button->setProperty("iconName", name);
    };
    double hue = 0, saturation = 0, lightness = 0;
    if (f->isColorizing()) {
        // Colorizing shows All Colors but leaves m_selectedColorRange alone, so the earlier range
        // is selected again when colorizing ends.
        m_ui.rangeControl->selectSegment(0);
        for (std::size_t i = 1; i < kHueRanges.size(); ++i) {
            m_ui.rangeControl->button(segmentIndex(kHueRanges[i]))->setEnabled(false);
        }
        m_ui.rangeLabel->setText(hueUiText("All Colors"));
        for (const Selected range : kHueRanges) {
            setIcon(range, false);
        }
        m_ui.hueRotation->setColorRange(std::nullopt);
        // Colorize saturation runs from 0 to 1. Raising the minimum can itself move the slider and
        // emit a signal, which m_isRefreshing holds back.
        m_ui.saturationSlider->setMinimum(0);
        const auto& z = f->colorization();
        m_ui.hueRotation->setHueRotationAngle(hueAngle(z.hue));
        hue = z.hue, saturation = z.saturation, lightness = z.lightness;
    } else {
        for (std::size_t i = 1; i < kHueRanges.size(); ++i) {
            m_ui.rangeControl->button(segmentIndex(kHueRanges[i]))->setEnabled(true);
        }
        m_ui.rangeControl->selectSegment(static_cast<int>(m_selectedColorRange));
        m_ui.rangeLabel->setText(hueUiText(rangeInfo()[static_cast<std::size_t>(m_selectedColorRange)].label));
        // The overall adjustment counts as edited when it is not neutral, a colour when it differs
        // from the default for that very colour.
        setIcon(Selected::all, !f->hueAdjustment().isNeutral());
        for (std::size_t i = 1; i < kHueRanges.size(); ++i) {
            const HueColor color = hueColor(kHueRanges[i]);
            setIcon(kHueRanges[i], f->colorAdjustment(color) != Adjustment::defaultFor(color));
        }
        // Has to come before setValue() below: with the colorize minimum of 0 still in force, a
        // saturation of −0.3 would be pinned to 0.
        m_ui.saturationSlider->setMinimum(-kSliderScale);
        const Adjustment a = selectedAdjustment(*f);
        m_ui.hueRotation->setHueRotationAngle(hueAngle(a.hueRotationAngle));
        // The overall adjustment has no bounds to drag, so the ring goes without a range.
        m_ui.hueRotation->setColorRange(m_selectedColorRange == Selected::all ? std::nullopt : a.range);
        hue = a.hueRotationAngle, saturation = a.saturation, lightness = a.lightness;
    }
    m_ui.hueField->setValue(hue);
    // Rounded and not cut off: 0.29 times 100 is slightly under 29 in floating point and would
    // otherwise land on 28.
    m_ui.saturationSlider->setValue(static_cast<int>(std::lround(saturation * kSliderScale)));
    m_ui.saturationField->setValue(saturation * 100);
    m_ui.lightnessSlider->setValue(static_cast<int>(std::lround(lightness * kSliderScale)));
    m_ui.lightnessField->setValue(lightness * 100);
    m_ui.hueRotation->setInColorizingMode(f->isColorizing());
    if (const auto page = f->page()) {
        m_ui.hueRotation->setColorSpace(page->colorSpace());
    }
    m_ui.hueRotation->update();
    m_ui.colorizeBox->setChecked(f->isColorizing());
    m_isRefreshing = false;
}

void HueSaturationViewController::updateSelectedColorRange() {
    const auto tag = m_ui.rangeControl->selectedTag();
    // No selected tag and the gap's tag both end as nullopt and change nothing.
    const auto range = tag ? selectedColorRange(*tag) : std::nullopt;
    if (!range || *range == m_selectedColorRange) {
        return;
    }
    m_selectedColorRange = *range;
    // Selecting a range changes the pane and not the filter, so the pane has to refresh itself.
    update();
}

void HueSaturationViewController::updateHue(double degrees) {
    // One of the two functions runs, depending on the mode. The colorize hue is stored through
    // hueAngle(), so 370 becomes 10, while a rotation is stored through signedHueAngle().
    updateHueSaturation([&](HueSaturationFilter::HueColorization& z) { z.hue = hueAngle(degrees); },
                        [&](Adjustment& a) { a.hueRotationAngle = reducedSigned(degrees); });
}

void HueSaturationViewController::updateSaturation(double value) {
    // The same input can end differently in the two modes: −0.3 becomes 0 when colorizing and
    // stays −0.3 in an adjustment, where it lowers the saturation.
    updateHueSaturation([&](HueSaturationFilter::HueColorization& z) { z.saturation = clampedUnit(value, 0); },
                        [&](Adjustment& a) { a.saturation = clampedUnit(value, -1); });
}

void HueSaturationViewController::updateLightness(double value) {
    updateHueSaturation([&](HueSaturationFilter::HueColorization& z) { z.lightness = clampedUnit(value, -1); },
                        [&](Adjustment& a) { a.lightness = clampedUnit(value, -1); });
}

// Copies the values in force, lets the matching function change the copy and assigns it back in
// one setter call. The functions run before this returns, so callers may capture their arguments
// by reference.
void HueSaturationViewController::updateHueSaturation(
    const std::function<void(HueSaturationFilter::HueColorization&)>& colorize,
    const std::function<void(HueSaturationFilter::HueAdjustment&)>& adjust) {
    const auto f = hueSaturationFilter();
    if (!f) {
        QTK_FATAL("Internal inconsistency: the Hue & Saturation pane edits another kind of filter.");
    }
    if (f->isColorizing()) {
        auto z = f->colorization();
        colorize(z);
        f->setColorization(z);
        return;
    }
    Adjustment a = selectedAdjustment(*f);
    adjust(a);
    writeSelectedAdjustment(*f, a);
}

void HueSaturationViewController::hueRotationDidChange() {
    const auto f = hueSaturationFilter();
    if (!f) {
        QTK_FATAL("Internal inconsistency: the hue ring reports to a pane without its filter.");
    }
    // The notice does not say whether the ring or a range was dragged, so the angle is written in
    // either case.
    const double h = m_ui.hueRotation->hueRotationAngle();
    if (f->isColorizing()) {
        auto z = f->colorization();
        z.hue = hueAngle(h);
        f->setColorization(z);
        return;
    }
    Adjustment a = selectedAdjustment(*f);
    a.hueRotationAngle = reducedSigned(h);
    writeSelectedAdjustment(*f, a);
    if (m_selectedColorRange != Selected::all && m_ui.hueRotation->colorRange()) {
        // Read again, so the range is added to what the filter holds after the first write. The
        // ring's range is read after that write too; an update() in between would put the old
        // bounds back and lose the drag step.
        a = selectedAdjustment(*f);
        a.range = m_ui.hueRotation->colorRange()->normalized();
        writeSelectedAdjustment(*f, a);
    }
}

void HueSaturationViewController::updateIsColorizing() {
    const auto f = hueSaturationFilter();
    if (!f) {
        QTK_FATAL("Internal inconsistency: the Hue & Saturation pane edits another kind of filter.");
    }
    // Passes on the box's state only. The slider limits, icons and ring mode change when update()
    // next runs.
    f->setColorizing(m_ui.colorizeBox->isChecked());
}

// Ties each filter name to a function that builds its pane. No pane is made here; the functions
// receive the filter and the nib name when they are called.
void registerColorAdjustmentPanes() {
    registerFilterPane("HueSaturationFilter", [](const std::shared_ptr<Filter>& f, std::string nib) {
        return std::make_shared<HueSaturationViewController>(f, std::move(nib));
    });
    registerFilterPane("SelectiveColorFilter", [](const std::shared_ptr<Filter>& f, std::string nib) {
        return std::make_shared<SelectiveColorViewController>(f, std::move(nib));
    });
    registerFilterPane("ColorBalanceFilter", [](const std::shared_ptr<Filter>& f, std::string nib) {
        return std::make_shared<ColorBalanceViewController>(f, std::move(nib));
    });
    registerFilterPane("PhotoFilter", [](const std::shared_ptr<Filter>& f, std::string nib) {
        return std::make_shared<PhotoFilterViewController>(f, std::move(nib));
    });
    registerFilterPane("BlackWhiteFilter", [](const std::shared_ptr<Filter>& f, std::string nib) {
        return std::make_shared<BlackWhiteFilterViewController>(f, std::move(nib));
    });
    registerFilterPane("ChannelMixerFilter", [](const std::shared_ptr<Filter>& f, std::string nib) {
        return std::make_shared<ChannelMixerViewController>(f, std::move(nib));
    });
    registerFilterPane("GradientMapFilter", [](const std::shared_ptr<Filter>& f, std::string nib) {
        return std::make_shared<GradientMapViewController>(f, std::move(nib));
    });
}

} // namespace qik::ui
