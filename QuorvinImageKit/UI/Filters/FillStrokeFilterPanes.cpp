/*
 * Builds the panes of the fill and stroke filters and keeps their controls and the filter in step.
 * A user's action fetches the filter through filterForAction() and calls one of its setters;
 * update() goes the other way and writes the filter's values to the controls. While update() runs,
 * a flag makes filterForAction() return null, so changes made by the pane are not taken as edits.
 * The stroke pane puts position and size rows above the fill's controls and guards them with a
 * flag of its own. The controls exist only after loadView(), which both update() methods check.
 */
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/FillPaneControls.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {

namespace {

using FillContent = FillFilter::ContentType;

QString fillPaneText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// Takes over the widgets it is given, so labels created without a parent get an owner here. The
// stretch at the end keeps them packed at the left.
QWidget* fillPaneRow(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(holder);
        layout->addWidget(w);
    }
    layout->addStretch(1);
    return holder;
}

// Both directions of the radius slider use these bounds, from position to radius in its handler
// and from radius to position in update(). They have to match, or the knob would jump after a
// drag.
constexpr double kStrokeRadiusSliderMin = 0.1;
constexpr double kStrokeRadiusSliderMax = 250;

} // namespace

// ---- the fill's pane

FillFilterViewController::FillFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

// Cuts the controls' connections to the pane first, then takes its observers out of the shared
// notification center, which outlives the pane.
FillFilterViewController::~FillFilterViewController() {
    // A field losing the focus as the view goes would still report its editing.
    if (m_root) {
        for (auto* child : m_root->findChildren<QObject*>()) {
            child->disconnect(this);
        }
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
}

// Null when there is no filter or it is not a fill, so callers test the result.
std::shared_ptr<FillFilter> FillFilterViewController::fillFilter() const {
    return std::dynamic_pointer_cast<FillFilter>(filter());
}

// The entry point for edits. Setting a slider or a well from update() can trigger the same handler
// as a user's action, and the null result makes that handler stop.
std::shared_ptr<FillFilter> FillFilterViewController::filterForAction() const {
    return m_updating ? nullptr : fillFilter();
}

double FillFilterViewController::scaleSliderValue(double scale) { return std::log10(scale); }

double FillFilterViewController::scaleFromSliderValue(double value) { return std::pow(10.0, value); }

// Brings a typed angle to tenths of a degree from 0 up to 359.9. For -12.35 the tenths round to
// -124, which is -12.4, and adding a full turn gives 347.6; 360 becomes 0.
double FillFilterViewController::rotationFromText(double typed) {
    // Tenths, halves away from zero; the nudge keeps a typed 12.35 (stored a hair below) a half.
    const double tenths = std::round(typed * 10 + std::copysign(1e-9, typed));
    double a = std::fmod(tenths / 10, 360.0);
    // fmod() keeps the sign of its first argument, so a negative angle is still negative here.
    if (a < 0) {
        a += 360;
    }
    // The remainder and the addition can leave a small binary error, which a second rounding to
    // tenths removes.
    return std::round(a * 10) / 10;
}

// Creates the controls first, then connects them, and starts observing last, because the handlers
// and observers refer to controls that must exist by then.
QWidget* FillFilterViewController::loadView() {
    m_root = new QWidget;
    auto* layout = new QVBoxLayout(m_root);
    // The tags 0, 1 and 2 are cast to the filter's content type in the action, and update()
    // selects a segment by the same number. Reordering either side would select the wrong content.
    m_ui.contentTypeControl =
        new SegmentedControl({{fillPaneText("Color"), 0}, {fillPaneText("Pattern"), 1}, {fillPaneText("Gradient"), 2}},
                             SegmentedControl::Mode::selectOne, m_root);
    m_ui.contentTypeLabel = new QLabel(m_root);
    layout->addWidget(fillPaneRow(m_root, {m_ui.contentTypeControl, m_ui.contentTypeLabel}));

    const FillColorWells wells = fillColorWells(m_root);
    m_ui.colorPanel = wells.panel;
    m_ui.colorButton = wells.button;
    m_ui.colorControl = wells.control;
    layout->addWidget(m_ui.colorPanel);

    m_ui.patternPanel = new QWidget(m_root);
    {
        auto* l = new QGridLayout(m_ui.patternPanel);
        l->setContentsMargins(0, 0, 0, 0);
        m_ui.patternButton = new PatternButton(m_ui.patternPanel);
        m_ui.patternLabel = new QLabel(m_ui.patternPanel);
        m_ui.patternPicker = new QListView(m_ui.patternPanel);
        m_ui.patternPicker->setMinimumHeight(110);
        m_ui.scaleSlider = new QSlider(Qt::Horizontal, m_ui.patternPanel);
        // A slider holds whole numbers, so the exponent is multiplied by scaleSliderSteps. The
        // handler below divides by it again.
        m_ui.scaleSlider->setRange(static_cast<int>(std::log10(FillFilter::scaleMin) * scaleSliderSteps),
                                   static_cast<int>(std::log10(FillFilter::scaleMax) * scaleSliderSteps));
        m_ui.scaleField = fillNumberField(m_ui.patternPanel);
        // No handler is connected to width and height. update() works them out from the pattern's
        // size and its transform.
        m_ui.widthField = fillNumberField(m_ui.patternPanel, true);
        m_ui.heightField = fillNumberField(m_ui.patternPanel, true);
        m_ui.originXField = fillNumberField(m_ui.patternPanel);
        m_ui.originYField = fillNumberField(m_ui.patternPanel);
        m_ui.rotationField = fillNumberField(m_ui.patternPanel);
        l->addWidget(m_ui.patternButton, 0, 0);
        l->addWidget(m_ui.patternLabel, 0, 1, 1, 3);
        l->addWidget(m_ui.patternPicker, 1, 0, 1, 4);
        l->addWidget(new QLabel(fillPaneText("Scale:"), m_ui.patternPanel), 2, 0);
        l->addWidget(m_ui.scaleSlider, 2, 1, 1, 2);
        l->addWidget(m_ui.scaleField, 2, 3);
        l->addWidget(new QLabel(fillPaneText("Size:"), m_ui.patternPanel), 3, 0);
        l->addWidget(m_ui.widthField, 3, 1);
        l->addWidget(new QLabel(QStringLiteral("×"), m_ui.patternPanel), 3, 2, Qt::AlignCenter);
        l->addWidget(m_ui.heightField, 3, 3);
        l->addWidget(new QLabel(fillPaneText("Origin:"), m_ui.patternPanel), 4, 0);
        l->addWidget(m_ui.originXField, 4, 1);
        l->addWidget(m_ui.originYField, 4, 3);
        l->addWidget(new QLabel(fillPaneText("Rotation:"), m_ui.patternPanel), 5, 0);
        l->addWidget(m_ui.rotationField, 5, 1);
    }
    layout->addWidget(m_ui.patternPanel);

    m_ui.gradientPanel = new QWidget(m_root);
    {
        auto* l = new QVBoxLayout(m_ui.gradientPanel);
        l->setContentsMargins(0, 0, 0, 0);
        std::vector<SegmentedControl::Segment> types;
        // Tags run from 0 to 5 in order, so a segment's index equals its tag. update() depends on
        // that when it selects a segment by tag.
        for (int tag = 0; tag <= 5; ++tag) {
            types.push_back({QString::fromStdString(qic::localizedName(qic::gradientTypeWithTag(tag))), tag});
        }
        m_ui.gradientTypeControl = new SegmentedControl(types, SegmentedControl::Mode::selectOne, m_ui.gradientPanel);
        // Its six names side by side are wider than the sidebar: each segment may give up its
        // padding, never its text.
        for (int i = 0; i < m_ui.gradientTypeControl->segmentCount(); ++i) {
            QToolButton* segment = m_ui.gradientTypeControl->button(i);
            segment->setMinimumWidth(segment->fontMetrics().horizontalAdvance(segment->text()) + 6);
        }
        m_ui.gradientTypeLabel = new QLabel(m_ui.gradientPanel);
        m_ui.gradientEditor = new ColorGradientEditor(m_ui.gradientPanel);
        m_ui.ditherControl =
            new SegmentedControl({{fillPaneText("Dither"), 0}}, SegmentedControl::Mode::selectAny, m_ui.gradientPanel);
        m_ui.startXField = fillNumberField(m_ui.gradientPanel);
        m_ui.startYField = fillNumberField(m_ui.gradientPanel);
        m_ui.endXField = fillNumberField(m_ui.gradientPanel);
        m_ui.endYField = fillNumberField(m_ui.gradientPanel);
        l->addWidget(m_ui.gradientTypeControl);
        l->addWidget(m_ui.gradientTypeLabel);
        l->addWidget(m_ui.gradientEditor);
        l->addWidget(m_ui.ditherControl, 0, Qt::AlignLeft);
        l->addWidget(
            fillPaneRow(m_ui.gradientPanel, {new QLabel(fillPaneText("Start:")), m_ui.startXField, m_ui.startYField}));
        l->addWidget(
            fillPaneRow(m_ui.gradientPanel, {new QLabel(fillPaneText("End:")), m_ui.endXField, m_ui.endYField}));
    }
    layout->addWidget(m_ui.gradientPanel);
    layout->addStretch(1);
    // Only strokes hold gradients shaped by their content.
    if (!std::dynamic_pointer_cast<StrokeFilter>(filter())) {
        // Drops the last segment, leaving tags 0 to 4. This works only while the type shaped by
        // content stays last in the list.
        m_ui.gradientTypeControl->setSegmentCount(m_ui.gradientTypeControl->segmentCount() - 1);
    }

    m_ui.contentTypeControl->onAction = [this] {
        const auto f = filterForAction();
        const auto tag = m_ui.contentTypeControl->selectedTag();
        // The range check comes before the cast, so a tag outside the three content types never
        // becomes an enum value.
        if (f && tag && *tag >= 0 && *tag <= 2) {
            f->setContentType(static_cast<FillContent>(*tag));
        }
    };
    m_ui.gradientTypeControl->onAction = [this] {
        const auto f = filterForAction();
        const auto tag = m_ui.gradientTypeControl->selectedTag();
        if (f && tag && *tag >= 0 && *tag <= 5) {
            f->setGradientType(qic::gradientTypeWithTag(*tag));
        }
    };
    // Flips the value held by the filter and does not read the segment, so the filter decides the
    // new state.
    m_ui.ditherControl->onAction = [this] {
        if (const auto f = filterForAction()) {
            f->setGradientDither(!f->gradientDither());
        }
    };
    // Connected after setRange(), which may move the slider's value and would otherwise report a
    // scale nobody chose.
    connect(m_ui.scaleSlider, &QSlider::valueChanged, this,
            [this](int v) { setScale(scaleFromSliderValue(v / scaleSliderSteps)); });
    // editingFinished comes on Return or when the field loses the focus, so half-typed numbers are
    // not applied. The other fields below work the same way.
    connect(m_ui.scaleField, &QLineEdit::editingFinished, this,
            [this] { setScale(fillFieldNumber(m_ui.scaleField->text())); });
    connect(m_ui.rotationField, &QLineEdit::editingFinished, this,
            [this] { setRotation(fillFieldNumber(m_ui.rotationField->text())); });
    connect(m_ui.originXField, &QLineEdit::editingFinished, this,
            [this] { setOrigin(fillFieldNumber(m_ui.originXField->text()), true); });
    connect(m_ui.originYField, &QLineEdit::editingFinished, this,
            [this] { setOrigin(fillFieldNumber(m_ui.originYField->text()), false); });
    connect(m_ui.startXField, &QLineEdit::editingFinished, this,
            [this] { setEndpoint(fillFieldNumber(m_ui.startXField->text()), true, true); });
    connect(m_ui.startYField, &QLineEdit::editingFinished, this,
            [this] { setEndpoint(fillFieldNumber(m_ui.startYField->text()), true, false); });
    connect(m_ui.endXField, &QLineEdit::editingFinished, this,
            [this] { setEndpoint(fillFieldNumber(m_ui.endXField->text()), false, true); });
    connect(m_ui.endYField, &QLineEdit::editingFinished, this,
            [this] { setEndpoint(fillFieldNumber(m_ui.endYField->text()), false, false); });
    m_ui.gradientEditor->setDelegate(this);
    m_picker.setCollectionView(m_ui.patternPicker);
    observeColorWells();
    return m_root;
}

// The callbacks hold a guarded pointer that turns null when the pane is destroyed, and they test
// it before use. The tokens are kept for the destructor to remove.
void FillFilterViewController::observeColorWells() {
    QPointer<FillFilterViewController> self(this);
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto colorTaken = [self](const fnd::Notification& n) {
        if (self) {
            self->takeColor(n);
        }
    };
    // Both color wells share one callback, and each registration names this pane's own control as
    // the sender.
    m_observations.push_back(
        center.addObserver(ColorButton::colorDidChangeNotification, m_ui.colorButton, colorTaken, this));
    m_observations.push_back(
        center.addObserver(ColorControl::colorDidChangeNotification, m_ui.colorControl, colorTaken, this));
    m_observations.push_back(center.addObserver(
        PatternButton::patternDidChangeNotification, m_ui.patternButton,
        [self](const fnd::Notification&) {
            const auto f = self ? self->filterForAction() : nullptr;
            // A button without a pattern has nothing to hand over, and the fill keeps the one it
            // has.
            if (f && self->m_ui.patternButton->pattern()) {
                f->setPattern(self->m_ui.patternButton->pattern());
            }
        },
        this));
    m_observations.push_back(center.addObserver(
        PatternPickerController::selectionDidChangeNotification, &m_picker,
        [self](const fnd::Notification&) {
            const auto f = self ? self->filterForAction() : nullptr;
            // The pattern is null without a filter, during update() or with nothing selected. In
            // these cases the fill's pattern stays.
            if (const auto pattern = f ? self->m_picker.selectedPattern() : nullptr) {
                f->setPattern(pattern);
            }
        },
        this));
}

void FillFilterViewController::takeColor(const fnd::Notification& notification) {
    const auto f = filterForAction();
    // A notice without the colour names no colour to take.
    if (const auto color = f ? fillNotifiedColor(notification) : std::nullopt) {
        f->setColor(*color);
    }
}

// filterForAction() drops notices sent while update() runs. The comparison also drops a later one
// that repeats the stored gradient, which would otherwise be set again as an edit.
void FillFilterViewController::colorGradientEditorDidChange(ColorGradientEditor& editor) {
    // The editor also tells of the gradient this pane showed it: that is no edit.
    if (const auto f = filterForAction(); f && !(f->gradient() == editor.gradient())) {
        f->setGradient(editor.gradient());
    }
}

void FillFilterViewController::setScale(std::optional<double> scale) {
    const auto f = filterForAction();
    // The scale is the pattern's alone: other content keeps its placement.
    if (!f || f->contentType() != FillContent::pattern) {
        return;
    }
    // An empty value means the field's text gave no number. update() then replaces that text with
    // the stored scale.
    if (!scale) {
        update();
        return;
    }
    auto t = f->patternTransform();
    // Both axes get the same factor, which is why update() reads the width alone for the slider
    // and the field.
    t.setScale({*scale, *scale});
    f->setPatternTransform(t);
}

void FillFilterViewController::setRotation(std::optional<double> rotation) {
    const auto f = filterForAction();
    if (!f || f->contentType() != FillContent::pattern) {
        return;
    }
    if (!rotation) {
        update();
        return;
    }
    auto t = f->patternTransform();
    // The angle is normalized before it is stored, so a typed -90 is stored as 270.
    t.setRotationAngle(rotationFromText(*rotation));
    f->setPatternTransform(t);
}

void FillFilterViewController::setOrigin(std::optional<double> value, bool horizontal) {
    const auto f = filterForAction();
    if (!f) {
        return;
    }
    if (!value) {
        update();
        return;
    }
    // Changes a copy of the transform and sets it as a whole, so scale, rotation and the other
    // axis of the offset carry over.
    auto t = f->patternTransform();
    cg::Vector offset = t.offset();
    (horizontal ? offset.dx : offset.dy) = *value;
    t.setOffset(offset);
    f->setPatternTransform(t);
}

// The two flags pick the start or end point and its x or y; the other coordinate is kept. The
// fraction is cut toward zero: 12.9 becomes 12 and -3.7 becomes -3.
void FillFilterViewController::setEndpoint(std::optional<double> value, bool start, bool horizontal) {
    const auto f = filterForAction();
    if (!f) {
        return;
    }
    if (!value) {
        update();
        return;
    }
    // End points lie on whole page pixels.
    cg::Point p = start ? f->gradientFromPoint() : f->gradientToPoint();
    (horizontal ? p.x : p.y) = std::trunc(*value);
    if (start) {
        f->setGradientFromPoint(p);
    } else {
        f->setGradientToPoint(p);
    }
}

void FillFilterViewController::update() {
    const auto f = fillFilter();
    if (!f || !m_root) {
        return;
    }
    // From here to the reset at the end, edits are ignored. An early return in between would leave
    // the pane's controls without effect.
    m_updating = true;
    const FillContent content = f->contentType();
    m_ui.contentTypeControl->selectSegment(static_cast<int>(content));
    m_ui.contentTypeLabel->setText(QString::fromStdString(FillFilter::localizedName(content)));
    m_ui.colorPanel->setVisible(content == FillContent::color);
    m_ui.patternPanel->setVisible(content == FillContent::pattern);
    m_ui.gradientPanel->setVisible(content == FillContent::gradient);
    // The picker loads its patterns the first time the pattern panel is shown, so a pane that
    // stays on color or gradient does not load them.
    if (content == FillContent::pattern && !m_picker.hasData()) {
        m_picker.reloadData();
    }
    // Bit depth and color space come before the colors and the gradient, so that the wells already
    // have the page's settings when they receive them. A fill without a page skips this step.
    if (const auto page = f->page()) {
        m_ui.colorButton->setBitDepth(page->bitDepth());
        m_ui.colorButton->setColorSpace(page->colorSpace());
        m_ui.colorControl->setBitDepth(page->bitDepth());
        m_ui.colorControl->setColorSpace(page->colorSpace());
        m_ui.gradientEditor->setBitDepth(page->bitDepth());
        m_ui.gradientEditor->setColorSpace(page->colorSpace());
    }
    m_ui.colorButton->setColor(f->color());
    m_ui.colorControl->setColor(f->color());

    if (const auto& pattern = f->pattern()) {
        m_ui.patternButton->setPattern(pattern);
        m_ui.patternLabel->setText(QString::fromStdString(pattern->localizedName()));
        const auto& t = f->patternTransform();
        const auto& m = t.transform();
        const auto size = pattern->size();
        const double w = static_cast<double>(size.width);
        const double h = static_cast<double>(size.height);
        // Measures the tile's edges after the transform, so rotation does not change the size. A
        // 100 × 50 pattern scaled by 2 and turned by 90° has a = 0 and b = 2, giving a width of
        // 200, and c = -2 and d = 0, giving a height of 100. Fractions are rounded up.
        m_ui.widthField->setText(fillFieldText(std::ceil(std::hypot(m.a * w, m.b * w))));
        m_ui.heightField->setText(fillFieldText(std::ceil(std::hypot(m.c * h, m.d * h))));
    }
    const auto& t = f->patternTransform();
    // The knob goes to the nearest whole step, which may stand for a slightly different scale.
    // setValue() reports that step, and without the flag the handler would overwrite the exact
    // scale with it.
    m_ui.scaleSlider->setValue(static_cast<int>(std::lround(scaleSliderValue(t.scale().width) * scaleSliderSteps)));
    m_ui.scaleField->setText(fillFieldText(t.scale().width));
    m_ui.rotationField->setText(fillFieldText(t.rotationAngle()));
    m_ui.originXField->setText(fillFieldText(t.offset().dx));
    m_ui.originYField->setText(fillFieldText(t.offset().dy));

    const auto type = f->gradientType();
    m_ui.gradientTypeControl->selectSegment(static_cast<int>(qic::tag(type)));
    m_ui.gradientTypeLabel->setText(QString::fromStdString(qic::localizedName(type)));
    m_ui.gradientEditor->setGradient(f->gradient());
    m_ui.ditherControl->setSelected(0, f->gradientDither());
    m_ui.startXField->setText(fillFieldText(f->gradientFromPoint().x));
    m_ui.startYField->setText(fillFieldText(f->gradientFromPoint().y));
    m_ui.endXField->setText(fillFieldText(f->gradientToPoint().x));
    m_ui.endYField->setText(fillFieldText(f->gradientToPoint().y));
    m_updating = false;
}

// ---- the stroke's pane

StrokeFilterViewController::StrokeFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FillFilterViewController(filter, std::move(nibName)) {}

// Null for a missing filter or one that is not a stroke; the handlers and update() test for it.
std::shared_ptr<StrokeFilter> StrokeFilterViewController::strokeFilter() const {
    return std::dynamic_pointer_cast<StrokeFilter>(filter());
}

QWidget* StrokeFilterViewController::loadView() {
    QWidget* view = FillFilterViewController::loadView();
    // The cast relies on the fill's loadView() giving its root a vertical box layout. Changing
    // that layout means changing this line.
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    m_strokeUi.positionMenu = new QComboBox(view);
    for (const auto position :
         {StrokeFilter::Position::outside, StrokeFilter::Position::center, StrokeFilter::Position::inside}) {
        // Each entry carries its enum value as data, so the order of the menu is free to differ
        // from the order of the enum.
        m_strokeUi.positionMenu->addItem(fillPaneText(StrokeFilter::rawValue(position)), static_cast<int>(position));
    }
    m_strokeUi.radiusField = fillNumberField(view);
    m_strokeUi.radiusSlider = new QSlider(Qt::Horizontal, view);
    m_strokeUi.radiusSlider->setRange(0, radiusSliderSteps);
    // Inserting at 0 and then at 1 puts the two rows above the content type, position first.
    layout->insertWidget(0, fillPaneRow(view, {new QLabel(fillPaneText("Position:")), m_strokeUi.positionMenu}));
    layout->insertWidget(
        1, fillPaneRow(view, {new QLabel(fillPaneText("Size:")), m_strokeUi.radiusSlider, m_strokeUi.radiusField}));
    // activated comes from a choice by the user, not from setCurrentIndex(). The index is turned
    // into a position through the entry's data.
    connect(m_strokeUi.positionMenu, &QComboBox::activated, this, [this](int index) {
        const auto f = m_updatingStroke ? nullptr : strokeFilter();
        const int tag = m_strokeUi.positionMenu->itemData(index).toInt();
        if (f && tag >= 0 && tag <= 2) {
            f->setPosition(static_cast<StrokeFilter::Position>(tag));
        }
    });
    connect(m_strokeUi.radiusSlider, &QSlider::valueChanged, this, [this](int v) {
        if (const auto f = m_updatingStroke ? nullptr : strokeFilter()) {
            // The cast to double matters if the step count is an integer: a whole-number division
            // would give 0 at each position below the last.
            f->setRadius(qtk::ui::centeredValue(v / static_cast<double>(radiusSliderSteps), kStrokeRadiusSliderMin,
                                                radiusSliderCenter, kStrokeRadiusSliderMax));
        }
    });
    connect(m_strokeUi.radiusField, &QLineEdit::editingFinished, this, [this] {
        const auto f = m_updatingStroke ? nullptr : strokeFilter();
        if (!f) {
            return;
        }
        // Nothing here holds the typed number to the slider's range, so 300 is passed to
        // setRadius() as typed. Text without a number is replaced by the stored radius.
        if (const auto v = fillFieldNumber(m_strokeUi.radiusField->text())) {
            f->setRadius(*v);
        } else {
            update();
        }
    });
    return view;
}

// The fill's update() has already cleared its own flag when the stroke's controls are written, so
// they need a second one.
void StrokeFilterViewController::update() {
    FillFilterViewController::update();
    const auto f = strokeFilter();
    if (!f || !m_strokeUi.positionMenu) {
        return;
    }
    m_updatingStroke = true;
    // Looks the entry up by its data, matching how the menu was filled.
    m_strokeUi.positionMenu->setCurrentIndex(m_strokeUi.positionMenu->findData(static_cast<int>(f->position())));
    m_strokeUi.radiusField->setText(fillFieldText(f->radius()));
    const double position =
        qtk::ui::centeredPosition(f->radius(), kStrokeRadiusSliderMin, radiusSliderCenter, kStrokeRadiusSliderMax);
    // The knob is rounded to a whole step. With the flag set, that step does not go back to the
    // filter, and a radius typed between two steps stays exact.
    m_strokeUi.radiusSlider->setValue(static_cast<int>(std::lround(position * radiusSliderSteps)));
    m_updatingStroke = false;
}

// Strokes get their own factory because their pane extends the fill's with the position and size
// rows.
void registerFillStrokeFilterPanes() {
    registerFilterPane("FillFilter", [](const std::shared_ptr<Filter>& filter, std::string nibName) {
        return std::make_shared<FillFilterViewController>(filter, std::move(nibName));
    });
    registerFilterPane("StrokeFilter", [](const std::shared_ptr<Filter>& filter, std::string nibName) {
        return std::make_shared<StrokeFilterViewController>(filter, std::move(nibName));
    });
}

} // namespace qik::ui
