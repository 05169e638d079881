/*
 * Shows a fill generator's colour, pattern or gradient settings as a form and keeps the two in
 * step. The constructor builds and connects the controls; the first show adds the observers and
 * fills in the values. An edit goes from a control to an action method and on to the generator,
 * whose change notification queues updateControls, and that writes the whole state back into the
 * form. While it writes, m_updating is set and generatorForAction returns null, so the signals of
 * controls being filled do not come back as edits. The generator is held weakly, and each action
 * does nothing once it is gone.
 */
#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/FillPaneControls.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {

namespace {

using Ref = FillGenerator::PositionReference;
using Content = FillGenerator::ContentType;

// The end-point fields' lenient formatter: " px" whole pixels for absolute fills, percent
// of the reference otherwise; either suffix may be left out when typing.
QString formattedEndpoint(double value, bool absolute) {
    // A relative 0.25 shows as 25%, an absolute 12.6 as 13 px. The field shows whole units, so the
    // stored value can be finer than its text.
    return absolute ? QString::number(value, 'f', 0) + " px" : QString::number(value * 100, 'f', 0) + "%";
}

// Reads back what formattedEndpoint writes. In a relative field "50%" and a bare "50" both give
// 0.5; in an absolute field "50 px" and "50" both give 50. The suffix is cut off before the number
// is parsed, and text without a number gives none.
std::optional<double> parsedEndpoint(QString text, bool absolute) {
    text = text.trimmed();
    bool percent = !absolute;
    if (text.endsWith("px")) {
        text.chop(2);
    } else if (text.endsWith('%')) {
        text.chop(1);
        percent = true;
    }
    const auto v = fillFieldNumber(text);
    if (!v) {
        return std::nullopt;
    }
    return percent ? *v / 100 : *v;
}

// The holder becomes the parent of each widget, so labels made without a parent are owned from
// here on.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(holder);
        layout->addWidget(w);
    }
    return holder;
}

} // namespace

FillGeneratorViewController::FillGeneratorViewController(const std::shared_ptr<FillGenerator>& fillGenerator,
                                                         QWidget* parent)
    : QWidget(parent), m_fillGenerator(fillGenerator) {
    // The box is shown without waiting for an answer and deletes itself on closing; as a child of
    // this widget it goes with the panel at the latest. Assigning another function replaces it.
    presentError = [this](const std::exception& error) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, tr("Fill"), QString::fromUtf8(error.what()), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };
    buildView();
}

FillGeneratorViewController::~FillGeneratorViewController() {
    // The base class closes the window, which moves the focus: a text field's editingFinished
    // would then reach this controller after its own members are gone.
    for (auto* child : findChildren<QObject*>()) {
        child->disconnect(this);
    }
    // Tokens collected by observe are handed back here, so the notification center keeps no
    // observer of a destroyed panel.
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
}

// Creates and connects the controls but fills in no values; that is left to updateControls. All
// three settings panels sit in the same column, and updateControls shows the one that matches the
// content type.
void FillGeneratorViewController::buildView() {
    auto* layout = new QVBoxLayout(this);
    m_ui.firstLabel = new QLabel(tr("Fill"), this);
    QFont bold = m_ui.firstLabel->font();
    bold.setBold(true);
    m_ui.firstLabel->setFont(bold);
    layout->addWidget(m_ui.firstLabel);

    m_ui.selectedContentTypeLabel = new QLabel(tr("Content:"), this);
    // Tags 0 to 2 are the numeric values of FillGenerator::ContentType. updateControls and
    // updateSelectedContentType cast between the two, so the segments must keep the order of the
    // enum.
    m_ui.selectedContentTypeControl = new SegmentedControl({{tr("Color"), 0}, {tr("Pattern"), 1}, {tr("Gradient"), 2}},
                                                           SegmentedControl::Mode::selectOne, this);
    m_ui.selectedContentTypeDescriptionLabel = new QLabel(this);
    layout->addWidget(row(this, {m_ui.selectedContentTypeLabel, m_ui.selectedContentTypeControl}));
    layout->addWidget(m_ui.selectedContentTypeDescriptionLabel);

    // Colour
    const FillColorWells wells = fillColorWells(this);
    m_ui.colorSettingsPanel = wells.panel;
    m_ui.colorButton = wells.button;
    m_ui.colorControl = wells.control;
    layout->addWidget(m_ui.colorSettingsPanel);

    // Pattern
    m_ui.patternSettingsPanel = new QWidget(this);
    {
        auto* l = new QGridLayout(m_ui.patternSettingsPanel);
        l->setContentsMargins(0, 0, 0, 0);
        m_ui.patternButton = new PatternButton(m_ui.patternSettingsPanel);
        m_ui.patternLabel = new QLabel(m_ui.patternSettingsPanel);
        m_ui.patternsCollectionView = new QListView(m_ui.patternSettingsPanel);
        m_ui.patternsCollectionView->setMinimumHeight(110);
        m_ui.patternScaleSlider = new QSlider(Qt::Horizontal, m_ui.patternSettingsPanel);
        // The slider is logarithmic: its position is log10(scale) times scaleSliderSteps, so equal
        // distances multiply the scale by equal factors. Scale 1 lies at position 0 and scale 10
        // at scaleSliderSteps.
        m_ui.patternScaleSlider->setRange(static_cast<int>(std::log10(FillGenerator::scaleMin) * scaleSliderSteps),
                                          static_cast<int>(std::log10(FillGenerator::scaleMax) * scaleSliderSteps));
        m_ui.patternScaleTextField = fillNumberField(m_ui.patternSettingsPanel);
        // The width and height fields are connected to no slot; they show what updateControls
        // computes from the pattern and its transform.
        m_ui.patternWidthTextField = fillNumberField(m_ui.patternSettingsPanel, true);
        m_ui.patternHeightTextField = fillNumberField(m_ui.patternSettingsPanel, true);
        m_ui.patternOriginXTextField = fillNumberField(m_ui.patternSettingsPanel);
        m_ui.patternOriginYTextField = fillNumberField(m_ui.patternSettingsPanel);
        m_ui.patternRotationSlider = new QSlider(Qt::Horizontal, m_ui.patternSettingsPanel);
        // The last position is one step short of a full turn, because 360 degrees is the same
        // angle as 0.
        m_ui.patternRotationSlider->setRange(0, static_cast<int>(360 * rotationSliderSteps) - 1);
        m_ui.patternRotationTextField = fillNumberField(m_ui.patternSettingsPanel);
        l->addWidget(m_ui.patternButton, 0, 0);
        l->addWidget(m_ui.patternLabel, 0, 1, 1, 3);
        l->addWidget(m_ui.patternsCollectionView, 1, 0, 1, 4);
        l->addWidget(new QLabel(tr("Scale:"), m_ui.patternSettingsPanel), 2, 0);
        l->addWidget(m_ui.patternScaleSlider, 2, 1, 1, 2);
        l->addWidget(m_ui.patternScaleTextField, 2, 3);
        l->addWidget(new QLabel(tr("Size:"), m_ui.patternSettingsPanel), 3, 0);
        l->addWidget(m_ui.patternWidthTextField, 3, 1);
        l->addWidget(new QLabel(QStringLiteral("×"), m_ui.patternSettingsPanel), 3, 2, Qt::AlignCenter);
        l->addWidget(m_ui.patternHeightTextField, 3, 3);
        l->addWidget(new QLabel(tr("Rotation:"), m_ui.patternSettingsPanel), 4, 0);
        l->addWidget(m_ui.patternRotationSlider, 4, 1, 1, 2);
        l->addWidget(m_ui.patternRotationTextField, 4, 3);
        l->addWidget(new QLabel(tr("Origin:"), m_ui.patternSettingsPanel), 5, 0);
        l->addWidget(m_ui.patternOriginXTextField, 5, 1);
        l->addWidget(m_ui.patternOriginYTextField, 5, 3);
    }
    layout->addWidget(m_ui.patternSettingsPanel);

    // Gradient
    m_ui.gradientSettingsPanel = new QWidget(this);
    {
        auto* l = new QVBoxLayout(m_ui.gradientSettingsPanel);
        l->setContentsMargins(0, 0, 0, 0);
        // Six segments, each labelled with the first three letters of the type's raw name; the
        // label below them gives the full localized one. Tags run from 0 in segment order, which
        // lets updateControls use a tag as the segment's index.
        std::vector<SegmentedControl::Segment> types;
        for (int tag = 0; tag <= 5; ++tag) {
            const auto type = qic::gradientTypeWithTag(tag);
            types.push_back({QString::fromStdString(std::string(qic::rawValue(type))).left(3), tag});
        }
        m_ui.gradientTypeControl =
            new SegmentedControl(types, SegmentedControl::Mode::selectOne, m_ui.gradientSettingsPanel);
        m_ui.gradientLabel = new QLabel(m_ui.gradientSettingsPanel);
        m_ui.gradientEditor = new ColorGradientEditor(m_ui.gradientSettingsPanel);
        m_ui.gradientDitherButton =
            new SegmentedControl({{tr("Dither"), 0}}, SegmentedControl::Mode::selectAny, m_ui.gradientSettingsPanel);
        l->addWidget(m_ui.gradientTypeControl);
        l->addWidget(m_ui.gradientLabel);
        l->addWidget(m_ui.gradientEditor);
        l->addWidget(m_ui.gradientDitherButton, 0, Qt::AlignLeft);
        m_ui.gradientStartXTextField = fillNumberField(m_ui.gradientSettingsPanel);
        m_ui.gradientStartYTextField = fillNumberField(m_ui.gradientSettingsPanel);
        m_ui.gradientEndXTextField = fillNumberField(m_ui.gradientSettingsPanel);
        m_ui.gradientEndYTextField = fillNumberField(m_ui.gradientSettingsPanel);
        m_ui.gradientStartPanel =
            row(m_ui.gradientSettingsPanel,
                {new QLabel(tr("Start:")), m_ui.gradientStartXTextField, m_ui.gradientStartYTextField});
        m_ui.gradientEndPanel = row(m_ui.gradientSettingsPanel,
                                    {new QLabel(tr("End:")), m_ui.gradientEndXTextField, m_ui.gradientEndYTextField});
        l->addWidget(m_ui.gradientStartPanel);
        l->addWidget(m_ui.gradientEndPanel);
    }
    layout->addWidget(m_ui.gradientSettingsPanel);

    m_ui.alignWithLayerButton = new QCheckBox(tr("Align with layer"), this);
    m_ui.alignWithLayerPanel = row(this, {m_ui.alignWithLayerButton});
    layout->addWidget(m_ui.alignWithLayerPanel);
    layout->addStretch(1);

    // One slot for each control. The segmented controls report user clicks only, through a
    // callback of their own.
    using Self = FillGeneratorViewController;
    // Signals are connected last, so setting ranges and building rows above cannot call a slot
    // while the form is half made.
    m_ui.selectedContentTypeControl->onAction = [this] { updateSelectedContentType(); };
    m_ui.gradientTypeControl->onAction = [this] { updateSelectedGradientType(); };
    m_ui.gradientDitherButton->onAction = [this] { toggleGradientDither(); };
    // valueChanged also fires when updateControls moves the slider; the slot then finds m_updating
    // set and changes nothing.
    connect(m_ui.patternScaleSlider, &QSlider::valueChanged, this, &Self::updateScaleFromSlider);
    // editingFinished comes on Return or when the field loses the focus, not with each key, so a
    // half-typed number is not applied.
    connect(m_ui.patternScaleTextField, &QLineEdit::editingFinished, this, &Self::updateScaleFromTextField);
    connect(m_ui.patternRotationSlider, &QSlider::valueChanged, this, &Self::updateRotationAngleFromSlider);
    connect(m_ui.patternRotationTextField, &QLineEdit::editingFinished, this, &Self::updateRotationAngleFromTextField);
    connect(m_ui.patternOriginXTextField, &QLineEdit::editingFinished, this, &Self::updateOriginX);
    connect(m_ui.patternOriginYTextField, &QLineEdit::editingFinished, this, &Self::updateOriginY);
    connect(m_ui.gradientStartXTextField, &QLineEdit::editingFinished, this, &Self::updateGradientStartX);
    connect(m_ui.gradientStartYTextField, &QLineEdit::editingFinished, this, &Self::updateGradientStartY);
    connect(m_ui.gradientEndXTextField, &QLineEdit::editingFinished, this, &Self::updateGradientEndX);
    connect(m_ui.gradientEndYTextField, &QLineEdit::editingFinished, this, &Self::updateGradientEndY);
    // clicked reports the user's clicks only, so the setChecked call in updateControls does not
    // reach this slot, as toggled would.
    connect(m_ui.alignWithLayerButton, &QCheckBox::clicked, this, &Self::updateAlignWithLayer);
}

// Registers a member function as an observer. The closure holds a QPointer, so a notification
// delivered after the widget is gone does nothing, and the token is kept for the destructor to
// hand back.
void FillGeneratorViewController::observe(std::string_view name, const void* object,
                                          void (FillGeneratorViewController::*action)(const fnd::Notification&)) {
    QPointer<FillGeneratorViewController> self(this);
    m_observations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        name, object,
        [self, action](const fnd::Notification& n) {
            if (self) {
                (self->*action)(n);
            }
        },
        this));
}

void FillGeneratorViewController::showEvent(QShowEvent* event) {
    // Values and observers are set up before the base class handles the show, so the form does not
    // appear with empty controls.
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void FillGeneratorViewController::loadViewIfNeeded() {
    if (m_loaded) {
        return;
    }
    // The flag is set before the work starts, so a nested call during loading returns at once and
    // no observer is added twice.
    m_loaded = true;
    const auto generator = m_fillGenerator.lock();
    observe(propertiesDidChangeNotification, generator.get(),
            &FillGeneratorViewController::fillGeneratorPropertiesDidChange);
    m_picker.setCollectionView(m_ui.patternsCollectionView);
    m_picker.setTarget(generator);
    observe(PatternButton::patternDidChangeNotification, m_ui.patternButton,
            &FillGeneratorViewController::patternButtonPatternDidChange);
    observe(PatternPickerController::selectionDidChangeNotification, &m_picker,
            &FillGeneratorViewController::patternCollectionViewSelectionDidChange);
    // The delegate is in place before the first fill, so the editor may report the gradient that
    // fill gives it; colorGradientEditorDidChange recognises it as equal and drops it.
    m_ui.gradientEditor->setDelegate(this);
    if (m_hideShapeGradientButton) {
        // Cuts off the last segment, tag 5, leaving tags 0 to 4. It must happen once only, since
        // each run would remove one more type; m_loaded sees to that.
        m_ui.gradientTypeControl->setSegmentCount(m_ui.gradientTypeControl->segmentCount() - 1);
    }
    updateControls();
    // The colour wells are observed after the first fill, so whatever they post while it sets them
    // is not heard as an edit.
    observe(ColorButton::colorDidChangeNotification, m_ui.colorButton,
            &FillGeneratorViewController::takeColorFromNotification);
    observe(ColorControl::colorDidChangeNotification, m_ui.colorControl,
            &FillGeneratorViewController::takeColorFromNotification);
}

// Writes the generator's whole state into the form. Without a generator, or while it belongs to no
// page, the controls keep what they show, because bit depth and colour space come from the page.
void FillGeneratorViewController::updateControls() {
    const auto g = m_fillGenerator.lock();
    const auto page = g ? g->page() : nullptr;
    if (!g || !page) {
        return;
    }
    // From here to the end of the method generatorForAction returns null. A return added in
    // between would leave the flag set and the form's actions dead.
    m_updating = true;
    const bool e = m_isEditable;

    const Content content = g->contentType();
    m_ui.selectedContentTypeControl->selectSegment(static_cast<int>(content));
    m_ui.selectedContentTypeControl->setEnabled(e);
    m_ui.colorSettingsPanel->setVisible(content == Content::color);
    m_ui.patternSettingsPanel->setVisible(content == Content::pattern);
    m_ui.gradientSettingsPanel->setVisible(content == Content::gradient);
    // The pattern list is loaded the first time a pattern fill is shown, so a colour or gradient
    // fill does not pay for it.
    if (content == Content::pattern && !m_picker.hasData()) {
        m_picker.reloadData();
    }
    m_ui.selectedContentTypeDescriptionLabel->setText(QString::fromStdString(FillGenerator::localizedName(content)));

    for (auto* well : {static_cast<QWidget*>(m_ui.colorButton), static_cast<QWidget*>(m_ui.colorControl)}) {
        well->setEnabled(e);
    }
    m_ui.colorButton->setBitDepth(page->bitDepth());
    m_ui.colorButton->setColorSpace(page->colorSpace());
    m_ui.colorButton->setColor(g->color());
    m_ui.colorControl->setBitDepth(page->bitDepth());
    m_ui.colorControl->setColorSpace(page->colorSpace());
    m_ui.colorControl->setColor(g->color());

    m_ui.patternButton->setPattern(g->pattern());
    m_ui.patternButton->setEnabled(e);
    m_picker.setEnabled(e);
    m_ui.patternLabel->setText(QString::fromStdString(g->pattern()->localizedName()));

    const auto& t = g->patternTransform();
    // The inverse of updateScaleFromSlider: scale 10 puts the thumb at scaleSliderSteps. Only the
    // thumb is rounded to a whole step; the text field gets the scale itself, and m_updating keeps
    // the rounded position from being written back.
    m_ui.patternScaleSlider->setValue(static_cast<int>(std::lround(std::log10(t.scale().width) * scaleSliderSteps)));
    m_ui.patternScaleTextField->setText(fillFieldText(t.scale().width));
    const auto size = g->pattern()->size();
    const auto& m = t.transform();
    const double w = static_cast<double>(size.width);
    const double h = static_cast<double>(size.height);
    m_ui.patternWidthTextField->setText(fillFieldText(std::ceil(m.a * w + m.c * h)));
    m_ui.patternHeightTextField->setText(fillFieldText(std::ceil(m.b * w + m.d * h)));
    m_ui.patternRotationSlider->setValue(static_cast<int>(std::lround(t.rotationAngle() * rotationSliderSteps)));
    m_ui.patternRotationTextField->setText(fillFieldText(t.rotationAngle()));
    m_ui.patternOriginXTextField->setText(fillFieldText(t.offset().dx));
    m_ui.patternOriginYTextField->setText(fillFieldText(t.offset().dy));
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.patternScaleSlider, m_ui.patternScaleTextField,
                                                      m_ui.patternWidthTextField, m_ui.patternHeightTextField,
                                                      m_ui.patternRotationSlider, m_ui.patternRotationTextField,
                                                      m_ui.patternOriginXTextField, m_ui.patternOriginYTextField}) {
        w->setEnabled(e);
    }

    const auto type = g->gradientType();
    m_ui.gradientTypeControl->selectSegment(static_cast<int>(qic::tag(type)));
    m_ui.gradientTypeControl->setEnabled(e);
    m_ui.gradientLabel->setText(QString::fromStdString(qic::localizedName(type)));
    m_ui.gradientEditor->setBitDepth(page->bitDepth());
    m_ui.gradientEditor->setColorSpace(page->colorSpace());
    m_ui.gradientEditor->setGradient(g->gradient());
    m_ui.gradientEditor->setEnabled(e);
    m_ui.gradientDitherButton->setSelected(0, g->isDitheringGradient());
    m_ui.gradientDitherButton->setEnabled(e);

    // The reference decides the unit of all four end-point fields: pixels when absolute, percent
    // otherwise. updateGradientEndpoint must read them by the same rule.
    const bool absolute = g->positionReference() == Ref::absolute;
    m_ui.gradientStartXTextField->setText(formattedEndpoint(g->gradientFromPoint().x, absolute));
    m_ui.gradientStartYTextField->setText(formattedEndpoint(g->gradientFromPoint().y, absolute));
    m_ui.gradientEndXTextField->setText(formattedEndpoint(g->gradientToPoint().x, absolute));
    m_ui.gradientEndYTextField->setText(formattedEndpoint(g->gradientToPoint().y, absolute));
    for (QLineEdit* field : {m_ui.gradientStartXTextField, m_ui.gradientStartYTextField, m_ui.gradientEndXTextField,
                             m_ui.gradientEndYTextField}) {
        field->setEnabled(e);
    }
    // A shaped gradient hides the rows for start, end and alignment. Their values are filled in
    // all the same, so they are current when another type brings the rows back.
    const bool shaped = type == qic::GradientType::shaped;
    m_ui.gradientStartPanel->setVisible(!shaped);
    m_ui.gradientEndPanel->setVisible(!shaped);
    m_ui.alignWithLayerPanel->setVisible(!shaped);
    m_ui.alignWithLayerButton->setChecked(g->positionReference() == Ref::layer);
    m_ui.alignWithLayerButton->setEnabled(e);
    m_updating = false;
}

// The refresh is queued, not run at once, so the controls are not rewritten in the middle of an
// action that is still changing the generator; updateScale, for one, sets the transform twice. The
// widget may be gone when the block runs, hence the QPointer.
void FillGeneratorViewController::fillGeneratorPropertiesDidChange(const fnd::Notification&) {
    QPointer<FillGeneratorViewController> self(this);
    dispatch::mainQueue()->async([self] {
        if (self) {
            self->updateControls();
        }
    });
}

// Serves both colour wells. The colour is read from the notification, so it does not matter which
// well sent it; the refresh after setColor brings the other into line. A notification without a
// colour changes nothing.
void FillGeneratorViewController::takeColorFromNotification(const fnd::Notification& notification) {
    const auto g = m_fillGenerator.lock();
    if (const auto color = g ? fillNotifiedColor(notification) : std::nullopt) {
        g->setColor(*color);
    }
}

void FillGeneratorViewController::patternButtonPatternDidChange(const fnd::Notification&) {
    const auto g = m_fillGenerator.lock();
    if (g && m_ui.patternButton->pattern()) {
        g->setPattern(m_ui.patternButton->pattern());
    }
}

void FillGeneratorViewController::patternCollectionViewSelectionDidChange(const fnd::Notification&) {
    const auto g = m_fillGenerator.lock();
    // A cleared selection yields no pattern, so deselecting in the list leaves the fill's pattern
    // as it is.
    if (auto pattern = m_picker.selectedPattern(); g && pattern) {
        g->setPattern(pattern);
    }
}

// The gate for the form's own actions: null when the generator is gone and also while
// updateControls is writing, which callers treat alike. The handlers for colours, patterns and the
// gradient editor do not pass through here and lock the generator themselves.
std::shared_ptr<FillGenerator> FillGeneratorViewController::generatorForAction() const {
    return m_updating ? nullptr : m_fillGenerator.lock();
}

void FillGeneratorViewController::updateSelectedContentType() {
    const auto g = generatorForAction();
    const auto tag = m_ui.selectedContentTypeControl->selectedTag();
    if (!g || !tag) {
        return;
    }
    // Checked before the cast, because an enum value made from any other number would match none
    // of the three panels in updateControls.
    if (*tag < 0 || *tag > 2) {
        QTK_FATAL("Unknown content type tag " + std::to_string(*tag));
    }
    g->setContentType(static_cast<Content>(*tag));
}

void FillGeneratorViewController::updateSelectedGradientType() {
    const auto g = generatorForAction();
    const auto tag = m_ui.gradientTypeControl->selectedTag();
    if (g && tag) {
        g->setGradientType(qic::gradientTypeWithTag(*tag));
    }
}

void FillGeneratorViewController::toggleGradientDither() {
    if (const auto g = generatorForAction()) {
        // Flips the generator's state and not the button's; the refresh that follows sets the
        // button to match.
        g->setDitheringGradient(!g->isDitheringGradient());
    }
}

void FillGeneratorViewController::updateScaleFromSlider() {
    // Position 0 gives scale 1, scaleSliderSteps gives 10 and -scaleSliderSteps gives 0.1.
    updateScale(std::pow(10.0, m_ui.patternScaleSlider->value() / scaleSliderSteps));
}

void FillGeneratorViewController::updateScaleFromTextField() {
    updateScale(fillFieldNumber(m_ui.patternScaleTextField->text()));
}

void FillGeneratorViewController::updateScale(std::optional<double> scale) {
    const auto g = generatorForAction();
    // Scale changes count only while the fill is a pattern. This also drops a late editingFinished
    // from a field that loses the focus when its panel is hidden.
    if (!g || g->contentType() != Content::pattern) {
        return;
    }
    // Text that is no number arrives as none; the refresh puts the value in force back into the
    // field.
    if (!scale) {
        updateControls();
        return;
    }
    // Height and width are written as two changes: going from 1 × 1 to 2 passes through 1 × 2 and
    // ends at 2 × 2. The transform is read anew in between, so the second write carries the height
    // the generator holds by then.
    auto t = g->patternTransform();
    t.setScale({t.scale().width, *scale});
    g->setPatternTransform(t);
    t = g->patternTransform();
    t.setScale({*scale, t.scale().height});
    g->setPatternTransform(t);
}

void FillGeneratorViewController::updateRotationAngleFromSlider() {
    updateRotationAngle(m_ui.patternRotationSlider->value() / rotationSliderSteps);
}

void FillGeneratorViewController::updateRotationAngleFromTextField() {
    updateRotationAngle(fillFieldNumber(m_ui.patternRotationTextField->text()));
}

void FillGeneratorViewController::updateRotationAngle(std::optional<double> angle) {
    const auto g = generatorForAction();
    if (!g || g->contentType() != Content::pattern) {
        return;
    }
    if (!angle) {
        updateControls();
        return;
    }
    // Rounds to tenths and brings the angle into 0 up to, but not including, 360. Rounding comes
    // first, so 359.96 becomes 360.0 and then 0. fmod keeps the sign, hence the addition below:
    // -30.04 becomes -30, then 330; 725.26 becomes 725.3, then 5.3.
    double a = std::fmod(std::round(*angle * 10) / 10, 360.0);
    if (a < 0) {
        a += 360;
    }
    auto t = g->patternTransform();
    t.setRotationAngle(a);
    g->setPatternTransform(t);
}

void FillGeneratorViewController::updateOriginX() { updateOrigin(*m_ui.patternOriginXTextField, &cg::Vector::dx); }

void FillGeneratorViewController::updateOriginY() { updateOrigin(*m_ui.patternOriginYTextField, &cg::Vector::dy); }

// Shared by both origin fields. The member pointer picks the coordinate to replace and the other
// is kept: an offset of (5, 7) with 12 typed for X becomes (12, 7).
void FillGeneratorViewController::updateOrigin(const QLineEdit& field, double cg::Vector::*component) {
    const auto g = generatorForAction();
    if (!g) {
        return;
    }
    const auto v = fillFieldNumber(field.text());
    if (!v) {
        updateControls();
        return;
    }
    auto t = g->patternTransform();
    cg::Vector offset = t.offset();
    offset.*component = *v;
    t.setOffset(offset);
    g->setPatternTransform(t);
}

void FillGeneratorViewController::updateGradientStartX() {
    updateGradientEndpoint(*m_ui.gradientStartXTextField, Endpoint::start, &cg::Point::x);
}

void FillGeneratorViewController::updateGradientStartY() {
    updateGradientEndpoint(*m_ui.gradientStartYTextField, Endpoint::start, &cg::Point::y);
}

void FillGeneratorViewController::updateGradientEndX() {
    updateGradientEndpoint(*m_ui.gradientEndXTextField, Endpoint::end, &cg::Point::x);
}

void FillGeneratorViewController::updateGradientEndY() {
    updateGradientEndpoint(*m_ui.gradientEndYTextField, Endpoint::end, &cg::Point::y);
}

// Shared by the four end-point fields: `endpoint` picks the point and the member pointer its
// coordinate. Text that cannot be read restores the fields and changes nothing.
void FillGeneratorViewController::updateGradientEndpoint(const QLineEdit& field, Endpoint endpoint,
                                                         double cg::Point::*coordinate) {
    const auto g = generatorForAction();
    if (!g) {
        return;
    }
    const auto v = parsedEndpoint(field.text(), g->positionReference() == Ref::absolute);
    if (!v) {
        updateControls();
        return;
    }
    cg::Point from = g->gradientFromPoint();
    cg::Point to = g->gradientToPoint();
    // The reference points at one of the two local copies, so the assignment changes that copy and
    // the setters below carry it to the generator. The other point is written back with the value
    // it already had.
    cg::Point& point = endpoint == Endpoint::start ? from : to;
    point.*coordinate = *v;
    g->setGradientFromPoint(from);
    g->setGradientToPoint(to);
}

void FillGeneratorViewController::updateAlignWithLayer() {
    const auto g = generatorForAction();
    if (!g) {
        return;
    }
    try {
        // The checkbox has already flipped when this runs. If the change throws, the refresh sets
        // the box back to the reference in force before the error is presented; with presentError
        // empty the box just flips back.
        g->changePositionReference(m_ui.alignWithLayerButton->isChecked() ? Ref::layer : Ref::absolute);
    } catch (const std::exception& error) {
        updateControls();
        if (presentError) {
            presentError(error);
        }
    }
}

// Relies on comparing gradients where the form's own actions rely on m_updating. The comparison
// also ends the round trip: an edit sets the generator, its notification refreshes the editor, and
// the editor's report of that gradient finds it equal.
void FillGeneratorViewController::colorGradientEditorDidChange(ColorGradientEditor& editor) {
    // The editor also tells of the gradient this panel showed it: that is no edit.
    if (const auto g = m_fillGenerator.lock(); g && !(g->gradient() == editor.gradient())) {
        g->setGradient(editor.gradient());
    }
}

} // namespace qik::ui
