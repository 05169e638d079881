/*
 * Edits the nine correction records of a SelectiveColorFilter, one range at a time. The segment
 * chosen in the range control becomes m_selectedColorRange, and the four slider and field pairs
 * read and write that range's record. An edit copies the record, changes one component and stores
 * the whole; update() reads everything back with m_isRefreshing set, so that its own writes are
 * not taken for edits. A range is numbered by tag, by segment position and by the filter's enum,
 * and the static functions convert between them.
 */
#include "QuorvinImageKit/UI/Adjustments/SelectiveColorViewController.hpp"

#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {

namespace {

QString selectiveUiText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

using SelectiveSelected = SelectiveColorViewController::SelectedColorRange;
using Correction = SelectiveColorFilter::CorrectionData;

// The word starts the icon's name and the label is the localization key of the range's name. They
// can differ: the neutral range has "Gray" icons but is called "Neutrals".
struct SelectiveRangeInfo {
    const char* word;
    const char* label;
};
// Indexed by the raw value of SelectedColorRange, so the rows must stay in the enum's order.
constexpr std::array<SelectiveRangeInfo, 9> kInfo{{{"Red", "Reds"},
                                                   {"Yellow", "Yellows"},
                                                   {"Green", "Greens"},
                                                   {"Cyan", "Cyans"},
                                                   {"Blue", "Blues"},
                                                   {"Magenta", "Magentas"},
                                                   {"Black", "Blacks"},
                                                   {"Gray", "Neutrals"},
                                                   {"White", "Whites"}}};
// Lets a component number pick a member of the record: 2 is yellow. The order must match the row
// names in loadView() and the numbers slider() and textField() take.
constexpr std::array<double Correction::*, 4> kComponents{&Correction::cyan, &Correction::magenta, &Correction::yellow,
                                                          &Correction::black};
constexpr int kSelectiveSliderScale = 100;

} // namespace

// Checks the number before the cast, so a tag that stands for no range, such as the gap's -1,
// gives none.
std::optional<SelectiveSelected> SelectiveColorViewController::selectedColorRange(int rawValue) {
    if (rawValue < 0 || rawValue > 8) {
        return std::nullopt;
    }
    return static_cast<SelectiveSelected>(rawValue);
}

// The six colours keep their number as position, and the tones move up by one to skip the gap:
// magenta stays 5, black goes from 6 to 7 and white from 8 to 9.
int SelectiveColorViewController::segmentIndex(SelectedColorRange range) {
    const int raw = static_cast<int>(range);
    return raw < 6 ? raw : raw + 1;
}

// For example, the neutral range with a correction gives "GrayChannelIconEdited".
QString SelectiveColorViewController::iconName(SelectedColorRange range, bool edited) {
    return QString(kInfo[static_cast<std::size_t>(range)].word) + "ChannelIcon" + (edited ? "Edited" : "");
}

// The tones are matched by name, while the colours are cast by number. Renumbering the colours in
// either enum would therefore send corrections to the wrong range.
SelectiveColorRange SelectiveColorViewController::filterRange(SelectedColorRange range) {
    switch (range) {
    case SelectiveSelected::black:
        return SelectiveColorRange::black;
    case SelectiveSelected::neutral:
        return SelectiveColorRange::neutral;
    case SelectiveSelected::white:
        return SelectiveColorRange::white;
    default:
        // The six colours share their raw values.
        return static_cast<SelectiveColorRange>(static_cast<int>(range));
    }
}

SelectiveColorViewController::SelectiveColorViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

std::shared_ptr<SelectiveColorFilter> SelectiveColorViewController::selectiveColorFilter() const {
    auto f = std::dynamic_pointer_cast<SelectiveColorFilter>(filter());
    if (!f && filter()) {
        QTK_FATAL("Internal inconsistency: the Selective Color pane edits another kind of filter.");
    }
    return f;
}

QWidget* SelectiveColorViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    std::vector<SegmentedControl::Segment> segments;
    for (int raw = 0; raw < 9; ++raw) {
        // The gap goes in just before tag 6, which makes ten segments for nine ranges. From there
        // on a segment's position is its tag plus one.
        if (raw == 6) {
            segments.push_back({QString(), -1});
        }
        segments.push_back({QString(), raw});
    }
    m_ui.rangeControl = new SegmentedControl(segments, SegmentedControl::Mode::selectOne);
    // The argument is a position, so this is the gap and not the blacks, whose button is 7.
    m_ui.rangeControl->button(6)->setEnabled(false);
    m_ui.rangeControl->onAction = [this] { updateSelectedColor(); };
    layout->addWidget(m_ui.rangeControl);
    m_ui.rangeLabel = new QLabel;
    layout->addWidget(m_ui.rangeLabel);
    auto* grid = new QGridLayout;
    const std::array<const char*, 4> names{"Cyan:", "Magenta:", "Yellow:", "Black:"};
    for (int k = 0; k < 4; ++k) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(-kSelectiveSliderScale, kSelectiveSliderScale);
        auto* field = new QDoubleSpinBox;
        // Much wider than the valid -100...100 %, so an excessive entry is accepted here and
        // limited in updateComponent(): 250 becomes 2.5 and is stored as 1.
        field->setRange(-1e6, 1e6);
        field->setDecimals(0);
        field->setSuffix(QStringLiteral(" %"));
        field->setKeyboardTracking(false);
        m_sliders[static_cast<std::size_t>(k)] = slider;
        m_fields[static_cast<std::size_t>(k)] = field;
        grid->addWidget(new QLabel(selectiveUiText(names[static_cast<std::size_t>(k)])), k, 0);
        grid->addWidget(slider, k, 1);
        grid->addWidget(field, k, 2);
        // The row number is captured by value, so each handler keeps its own component after the
        // loop has moved on. Position -40 gives -0.4.
        QObject::connect(slider, &QSlider::valueChanged, slider, [this, k](int position) {
            if (!m_isRefreshing) {
                updateComponent(k, static_cast<double>(position) / kSelectiveSliderScale);
            }
        });
        QObject::connect(field, &QDoubleSpinBox::valueChanged, field, [this, k](double v) {
            if (!m_isRefreshing) {
                updateComponent(k, v / 100);
            }
        });
    }
    layout->addLayout(grid);
    m_ui.relativeBox = new QCheckBox(selectiveUiText("Relative"));
    QObject::connect(m_ui.relativeBox, &QCheckBox::toggled, m_ui.relativeBox, [this](bool) {
        if (!m_isRefreshing) {
            updateRelative();
        }
    });
    layout->addWidget(m_ui.relativeBox);
    return view;
}

void SelectiveColorViewController::update() {
    const auto f = selectiveColorFilter();
    if (!f || !isViewLoaded()) {
        return;
    }
    // The slider and the field show whole percents. Without the flag, merely choosing a range
    // whose cyan is 0.337 would write 0.34 into it.
    m_isRefreshing = true;
    m_ui.rangeControl->selectSegment(static_cast<int>(m_selectedColorRange));
    m_ui.rangeLabel->setText(selectiveUiText(kInfo[static_cast<std::size_t>(m_selectedColorRange)].label));
    // All nine icons are renewed, not just the selected one, since any range may have gained or
    // lost its correction since the last refresh.
    for (int raw = 0; raw < 9; ++raw) {
        const auto range = static_cast<SelectiveSelected>(raw);
        const QString name = iconName(range, !f->correction(filterRange(range)).isZero());
        // Buttons are found by position, so the tag has to be converted first; the raw value would
        // hit the gap for black.
        QToolButton* button = m_ui.rangeControl->button(segmentIndex(range));
        button->setIcon(colorRangeIcon(name));
        button->setProperty("iconName", name);
    }
    const Correction& c = f->correction(filterRange(m_selectedColorRange));
    for (std::size_t k = 0; k < 4; ++k) {
        const double v = c.*kComponents[k];
        m_sliders[k]->setValue(static_cast<int>(std::lround(v * kSelectiveSliderScale)));
        m_fields[k]->setValue(v * 100);
    }
    m_ui.relativeBox->setChecked(f->isRelative());
    m_isRefreshing = false;
}

// Does nothing when no segment is selected, when the tag is not a range or when the range is
// already shown. The choice is kept in the pane and changes nothing in the filter, so the refresh
// has to be called here.
void SelectiveColorViewController::updateSelectedColor() {
    const auto tag = m_ui.rangeControl->selectedTag();
    const auto range = tag ? selectedColorRange(*tag) : std::nullopt;
    if (!range || *range == m_selectedColorRange) {
        return;
    }
    m_selectedColorRange = *range;
    update();
}

// The component must be 0...3, as it is used as an index unchecked. The value is a fraction, not a
// percentage.
void SelectiveColorViewController::updateComponent(int component, double value) {
    const auto f = selectiveColorFilter();
    // NaN would pass the limits below: it is not less than -1, and std::min returns its first
    // argument when the comparison fails.
    if (!f || std::isnan(value)) {
        return;
    }
    const SelectiveColorRange range = filterRange(m_selectedColorRange);
    // Starting from a copy of the stored record keeps the other three components as they are when
    // one is changed.
    Correction c = f->correction(range);
    // -1.5 is stored as -1, 2.5 as 1, and 0.4 stays 0.4.
    c.*kComponents[static_cast<std::size_t>(component)] = value < -1 ? -1 : std::min(value, 1.0);
    f->setCorrection(range, c);
}

// The switch belongs to the filter as a whole; it does not depend on the selected range.
void SelectiveColorViewController::updateRelative() {
    if (const auto f = selectiveColorFilter()) {
        f->setRelative(m_ui.relativeBox->isChecked());
    }
}

} // namespace qik::ui
