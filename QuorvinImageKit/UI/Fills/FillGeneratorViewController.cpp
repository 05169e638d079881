#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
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

QString number(double value) { return QString::number(value, 'g', 10); }

// The text field's number; none for text that is not one.
std::optional<double> parsed(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// The end-point fields' lenient formatter: " px" whole pixels for absolute fills, percent
// of the reference otherwise; either suffix may be left out when typing.
QString formattedEndpoint(double value, bool absolute) {
    return absolute ? QString::number(value, 'f', 0) + " px" : QString::number(value * 100, 'f', 0) + "%";
}

std::optional<double> parsedEndpoint(QString text, bool absolute) {
    text = text.trimmed();
    bool percent = !absolute;
    if (text.endsWith("px")) {
        text.chop(2);
    } else if (text.endsWith('%')) {
        text.chop(1);
        percent = true;
    }
    const auto v = parsed(text);
    if (!v) {
        return std::nullopt;
    }
    return percent ? *v / 100 : *v;
}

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

QLineEdit* numberField(QWidget* parent, bool readOnly = false) {
    auto* field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    field->setReadOnly(readOnly);
    return field;
}

} // namespace

FillGeneratorViewController::FillGeneratorViewController(const std::shared_ptr<FillGenerator>& fillGenerator,
                                                         QWidget* parent)
    : QWidget(parent), m_fillGenerator(fillGenerator) {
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
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
}

void FillGeneratorViewController::buildView() {
    auto* layout = new QVBoxLayout(this);
    firstLabel = new QLabel(tr("Fill"), this);
    QFont bold = firstLabel->font();
    bold.setBold(true);
    firstLabel->setFont(bold);
    layout->addWidget(firstLabel);

    selectedContentTypeLabel = new QLabel(tr("Content:"), this);
    selectedContentTypeControl = new SegmentedControl({{tr("Color"), 0}, {tr("Pattern"), 1}, {tr("Gradient"), 2}},
                                                      SegmentedControl::Mode::selectOne, this);
    selectedContentTypeDescriptionLabel = new QLabel(this);
    layout->addWidget(row(this, {selectedContentTypeLabel, selectedContentTypeControl}));
    layout->addWidget(selectedContentTypeDescriptionLabel);

    // Colour
    colorSettingsPanel = new QWidget(this);
    {
        auto* l = new QHBoxLayout(colorSettingsPanel);
        l->setContentsMargins(0, 0, 0, 0);
        colorButton = new ColorButton(colorSettingsPanel);
        colorControl = new ColorControl(colorSettingsPanel);
        l->addWidget(colorButton, 0, Qt::AlignTop);
        l->addWidget(colorControl, 1);
    }
    layout->addWidget(colorSettingsPanel);

    // Pattern
    patternSettingsPanel = new QWidget(this);
    {
        auto* l = new QGridLayout(patternSettingsPanel);
        l->setContentsMargins(0, 0, 0, 0);
        patternButton = new PatternButton(patternSettingsPanel);
        patternLabel = new QLabel(patternSettingsPanel);
        patternsCollectionView = new QListView(patternSettingsPanel);
        patternsCollectionView->setMinimumHeight(110);
        patternScaleSlider = new QSlider(Qt::Horizontal, patternSettingsPanel);
        patternScaleSlider->setRange(static_cast<int>(std::log10(FillGenerator::scaleMin) * scaleSliderSteps),
                                     static_cast<int>(std::log10(FillGenerator::scaleMax) * scaleSliderSteps));
        patternScaleTextField = numberField(patternSettingsPanel);
        patternWidthTextField = numberField(patternSettingsPanel, true);
        patternHeightTextField = numberField(patternSettingsPanel, true);
        patternOriginXTextField = numberField(patternSettingsPanel);
        patternOriginYTextField = numberField(patternSettingsPanel);
        patternRotationSlider = new QSlider(Qt::Horizontal, patternSettingsPanel);
        patternRotationSlider->setRange(0, static_cast<int>(360 * rotationSliderSteps) - 1);
        patternRotationTextField = numberField(patternSettingsPanel);
        l->addWidget(patternButton, 0, 0);
        l->addWidget(patternLabel, 0, 1, 1, 3);
        l->addWidget(patternsCollectionView, 1, 0, 1, 4);
        l->addWidget(new QLabel(tr("Scale:"), patternSettingsPanel), 2, 0);
        l->addWidget(patternScaleSlider, 2, 1, 1, 2);
        l->addWidget(patternScaleTextField, 2, 3);
        l->addWidget(new QLabel(tr("Size:"), patternSettingsPanel), 3, 0);
        l->addWidget(patternWidthTextField, 3, 1);
        l->addWidget(new QLabel(QStringLiteral("×"), patternSettingsPanel), 3, 2, Qt::AlignCenter);
        l->addWidget(patternHeightTextField, 3, 3);
        l->addWidget(new QLabel(tr("Rotation:"), patternSettingsPanel), 4, 0);
        l->addWidget(patternRotationSlider, 4, 1, 1, 2);
        l->addWidget(patternRotationTextField, 4, 3);
        l->addWidget(new QLabel(tr("Origin:"), patternSettingsPanel), 5, 0);
        l->addWidget(patternOriginXTextField, 5, 1);
        l->addWidget(patternOriginYTextField, 5, 3);
    }
    layout->addWidget(patternSettingsPanel);

    // Gradient
    gradientSettingsPanel = new QWidget(this);
    {
        auto* l = new QVBoxLayout(gradientSettingsPanel);
        l->setContentsMargins(0, 0, 0, 0);
        std::vector<SegmentedControl::Segment> types;
        for (int tag = 0; tag <= 5; ++tag) {
            const auto type = qic::gradientTypeWithTag(tag);
            types.push_back({QString::fromStdString(std::string(qic::rawValue(type))).left(3), tag});
        }
        gradientTypeControl = new SegmentedControl(types, SegmentedControl::Mode::selectOne, gradientSettingsPanel);
        gradientLabel = new QLabel(gradientSettingsPanel);
        gradientEditor = new ColorGradientEditor(gradientSettingsPanel);
        gradientDitherButton =
            new SegmentedControl({{tr("Dither"), 0}}, SegmentedControl::Mode::selectAny, gradientSettingsPanel);
        l->addWidget(gradientTypeControl);
        l->addWidget(gradientLabel);
        l->addWidget(gradientEditor);
        l->addWidget(gradientDitherButton, 0, Qt::AlignLeft);
        gradientStartXTextField = numberField(gradientSettingsPanel);
        gradientStartYTextField = numberField(gradientSettingsPanel);
        gradientEndXTextField = numberField(gradientSettingsPanel);
        gradientEndYTextField = numberField(gradientSettingsPanel);
        gradientStartPanel =
            row(gradientSettingsPanel, {new QLabel(tr("Start:")), gradientStartXTextField, gradientStartYTextField});
        gradientEndPanel =
            row(gradientSettingsPanel, {new QLabel(tr("End:")), gradientEndXTextField, gradientEndYTextField});
        l->addWidget(gradientStartPanel);
        l->addWidget(gradientEndPanel);
    }
    layout->addWidget(gradientSettingsPanel);

    alignWithLayerButton = new QCheckBox(tr("Align with layer"), this);
    alignWithLayerPanel = row(this, {alignWithLayerButton});
    layout->addWidget(alignWithLayerPanel);
    layout->addStretch(1);

    // Control actions; signals raised while redrawing from the model are ignored.
    const auto guarded = [this](void (FillGeneratorViewController::*action)(QObject*), QObject* sender) {
        return [this, action, sender] {
            if (!m_updating) {
                (this->*action)(sender);
            }
        };
    };
    selectedContentTypeControl->onAction =
        guarded(&FillGeneratorViewController::updateSelectedContentType, selectedContentTypeControl);
    gradientTypeControl->onAction =
        guarded(&FillGeneratorViewController::updateSelectedGradientType, gradientTypeControl);
    gradientDitherButton->onAction = guarded(&FillGeneratorViewController::toggleGradientDither, gradientDitherButton);
    connect(patternScaleSlider, &QSlider::valueChanged, this,
            guarded(&FillGeneratorViewController::updateScale, patternScaleSlider));
    connect(patternScaleTextField, &QLineEdit::editingFinished, this,
            guarded(&FillGeneratorViewController::updateScale, patternScaleTextField));
    connect(patternRotationSlider, &QSlider::valueChanged, this,
            guarded(&FillGeneratorViewController::updateRotationAngle, patternRotationSlider));
    connect(patternRotationTextField, &QLineEdit::editingFinished, this,
            guarded(&FillGeneratorViewController::updateRotationAngle, patternRotationTextField));
    for (QLineEdit* field : {patternOriginXTextField, patternOriginYTextField}) {
        connect(field, &QLineEdit::editingFinished, this, guarded(&FillGeneratorViewController::updateOrigin, field));
    }
    for (QLineEdit* field :
         {gradientStartXTextField, gradientStartYTextField, gradientEndXTextField, gradientEndYTextField}) {
        connect(field, &QLineEdit::editingFinished, this,
                guarded(&FillGeneratorViewController::updateGradientEndpoints, field));
    }
    connect(alignWithLayerButton, &QCheckBox::clicked, this,
            guarded(&FillGeneratorViewController::updateAlignWithLayer, alignWithLayerButton));
}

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
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void FillGeneratorViewController::loadViewIfNeeded() {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    const auto generator = m_fillGenerator.lock();
    observe(propertiesDidChangeNotification, generator.get(),
            &FillGeneratorViewController::fillGeneratorPropertiesDidChange);
    m_picker.setCollectionView(patternsCollectionView);
    m_picker.setTarget(generator);
    observe(PatternButton::patternDidChangeNotification, patternButton,
            &FillGeneratorViewController::patternButtonPatternDidChange);
    observe(PatternPickerController::selectionDidChangeNotification, &m_picker,
            &FillGeneratorViewController::patternCollectionViewSelectionDidChange);
    gradientEditor->setDelegate(this);
    if (m_hideShapeGradientButton) {
        gradientTypeControl->setSegmentCount(gradientTypeControl->segmentCount() - 1);
    }
    updateControls();
    observe(ColorButton::colorDidChangeNotification, colorButton,
            &FillGeneratorViewController::takeColorFromNotification);
    observe(ColorControl::colorDidChangeNotification, colorControl,
            &FillGeneratorViewController::takeColorFromNotification);
}

void FillGeneratorViewController::updateControls() {
    const auto g = m_fillGenerator.lock();
    const auto page = g ? g->page() : nullptr;
    if (!g || !page) {
        return;
    }
    m_updating = true;
    const bool e = m_isEnabled;

    const Content content = g->contentType();
    selectedContentTypeControl->selectSegment(static_cast<int>(content));
    selectedContentTypeControl->setEnabled(e);
    colorSettingsPanel->setVisible(content == Content::color);
    patternSettingsPanel->setVisible(content == Content::pattern);
    gradientSettingsPanel->setVisible(content == Content::gradient);
    if (content == Content::pattern && !m_picker.hasData()) {
        m_picker.reloadData();
    }
    selectedContentTypeDescriptionLabel->setText(QString::fromStdString(FillGenerator::localizedName(content)));

    for (auto* well : {static_cast<QWidget*>(colorButton), static_cast<QWidget*>(colorControl)}) {
        well->setEnabled(e);
    }
    colorButton->setBitDepth(page->bitDepth());
    colorButton->setColorSpace(page->colorSpace());
    colorButton->setColor(g->color());
    colorControl->setBitDepth(page->bitDepth());
    colorControl->setColorSpace(page->colorSpace());
    colorControl->setColor(g->color());

    patternButton->setPattern(g->pattern());
    patternButton->setEnabled(e);
    m_picker.setEnabled(e);
    patternLabel->setText(QString::fromStdString(g->pattern()->localizedName()));

    const auto& t = g->patternTransform();
    patternScaleSlider->setValue(static_cast<int>(std::lround(std::log10(t.scale().width) * scaleSliderSteps)));
    patternScaleTextField->setText(number(t.scale().width));
    const auto size = g->pattern()->size();
    const auto& m = t.transform();
    const double w = static_cast<double>(size.width);
    const double h = static_cast<double>(size.height);
    patternWidthTextField->setText(number(std::ceil(m.a * w + m.c * h)));
    patternHeightTextField->setText(number(std::ceil(m.b * w + m.d * h)));
    patternRotationSlider->setValue(static_cast<int>(std::lround(t.rotationAngle() * rotationSliderSteps)));
    patternRotationTextField->setText(number(t.rotationAngle()));
    patternOriginXTextField->setText(number(t.offset().dx));
    patternOriginYTextField->setText(number(t.offset().dy));
    for (QWidget* w : std::initializer_list<QWidget*>{
             patternScaleSlider, patternScaleTextField, patternWidthTextField, patternHeightTextField,
             patternRotationSlider, patternRotationTextField, patternOriginXTextField, patternOriginYTextField}) {
        w->setEnabled(e);
    }

    const auto type = g->gradientType();
    gradientTypeControl->selectSegment(static_cast<int>(qic::tag(type)));
    gradientTypeControl->setEnabled(e);
    gradientLabel->setText(QString::fromStdString(qic::localizedName(type)));
    gradientEditor->setGradient(g->gradient());
    gradientEditor->setEnabled(e);
    gradientDitherButton->setSelected(0, g->isDitheringGradient());
    gradientDitherButton->setEnabled(e);

    const bool absolute = g->positionReference() == Ref::absolute;
    gradientStartXTextField->setText(formattedEndpoint(g->gradientFromPoint().x, absolute));
    gradientStartYTextField->setText(formattedEndpoint(g->gradientFromPoint().y, absolute));
    gradientEndXTextField->setText(formattedEndpoint(g->gradientToPoint().x, absolute));
    gradientEndYTextField->setText(formattedEndpoint(g->gradientToPoint().y, absolute));
    for (QLineEdit* field :
         {gradientStartXTextField, gradientStartYTextField, gradientEndXTextField, gradientEndYTextField}) {
        field->setEnabled(e);
    }
    const bool shaped = type == qic::GradientType::shaped;
    gradientStartPanel->setVisible(!shaped);
    gradientEndPanel->setVisible(!shaped);
    alignWithLayerPanel->setVisible(!shaped);
    alignWithLayerButton->setChecked(g->positionReference() == Ref::layer);
    alignWithLayerButton->setEnabled(e);
    m_updating = false;
}

void FillGeneratorViewController::fillGeneratorPropertiesDidChange(const fnd::Notification&) {
    QPointer<FillGeneratorViewController> self(this);
    dispatch::mainQueue()->async([self] {
        if (self) {
            self->updateControls();
        }
    });
}

void FillGeneratorViewController::takeColorFromNotification(const fnd::Notification& notification) {
    const auto g = m_fillGenerator.lock();
    const auto it = notification.userInfo.find(colorUserInfoKey);
    if (!g || it == notification.userInfo.end()) {
        return;
    }
    const auto take = [&]<typename P>(const P* p) {
        if (p) {
            g->setColor(qic::PixelRGBA32(p->red(), p->green(), p->blue(), p->alpha()));
        }
        return p != nullptr;
    };
    if (!take(std::any_cast<qic::PixelRGBA32>(&it->second)) && !take(std::any_cast<qic::PixelRGBA16>(&it->second))) {
        take(std::any_cast<qic::PixelARGB8>(&it->second));
    }
}

void FillGeneratorViewController::patternButtonPatternDidChange(const fnd::Notification&) {
    const auto g = m_fillGenerator.lock();
    if (g && patternButton->pattern()) {
        g->setPattern(patternButton->pattern());
    }
}

void FillGeneratorViewController::patternCollectionViewSelectionDidChange(const fnd::Notification&) {
    const auto g = m_fillGenerator.lock();
    const auto path = m_picker.selectedIndexPath();
    if (!g || !path) {
        return;
    }
    const auto& groups = PatternManager::shared().groups();
    if (path->section < 0 || static_cast<std::size_t>(path->section) >= groups.size()) {
        return;
    }
    const auto& patterns = groups[static_cast<std::size_t>(path->section)].patterns;
    if (path->item < 0 || static_cast<std::size_t>(path->item) >= patterns.size()) {
        return;
    }
    g->setPattern(patterns[static_cast<std::size_t>(path->item)]);
}

void FillGeneratorViewController::updateSelectedContentType(QObject*) {
    const auto g = m_fillGenerator.lock();
    const auto tag = selectedContentTypeControl->selectedTag();
    if (!g || !tag) {
        return;
    }
    if (*tag < 0 || *tag > 2) {
        QTK_FATAL("Unknown content type tag " + std::to_string(*tag));
    }
    g->setContentType(static_cast<Content>(*tag));
}

void FillGeneratorViewController::updateSelectedGradientType(QObject*) {
    const auto g = m_fillGenerator.lock();
    const auto tag = gradientTypeControl->selectedTag();
    if (g && tag) {
        g->setGradientType(qic::gradientTypeWithTag(*tag));
    }
}

void FillGeneratorViewController::toggleGradientDither(QObject*) {
    if (const auto g = m_fillGenerator.lock()) {
        g->setDitheringGradient(!g->isDitheringGradient());
    }
}

void FillGeneratorViewController::updateScale(QObject* sender) {
    const auto g = m_fillGenerator.lock();
    if (!g || g->contentType() != Content::pattern) {
        return;
    }
    std::optional<double> v;
    if (sender == patternScaleSlider) {
        v = std::pow(10.0, patternScaleSlider->value() / scaleSliderSteps);
    } else {
        v = parsed(patternScaleTextField->text());
    }
    if (!v) {
        updateControls();
        return;
    }
    auto t = g->patternTransform();
    t.setScale({t.scale().width, *v});
    g->setPatternTransform(t);
    t = g->patternTransform();
    t.setScale({*v, t.scale().height});
    g->setPatternTransform(t);
}

void FillGeneratorViewController::updateRotationAngle(QObject* sender) {
    const auto g = m_fillGenerator.lock();
    if (!g || g->contentType() != Content::pattern) {
        return;
    }
    const std::optional<double> v = sender == patternRotationSlider
                                        ? std::optional(patternRotationSlider->value() / rotationSliderSteps)
                                        : parsed(patternRotationTextField->text());
    if (!v) {
        updateControls();
        return;
    }
    double a = std::fmod(std::round(*v * 10) / 10, 360.0);
    if (a < 0) {
        a += 360;
    }
    auto t = g->patternTransform();
    t.setRotationAngle(a);
    g->setPatternTransform(t);
}

void FillGeneratorViewController::updateOrigin(QObject* sender) {
    const auto g = m_fillGenerator.lock();
    auto* field = qobject_cast<QLineEdit*>(sender);
    const auto v = field ? parsed(field->text()) : std::nullopt;
    if (!g || !v) {
        updateControls();
        return;
    }
    auto t = g->patternTransform();
    cg::Vector offset = t.offset();
    (field == patternOriginXTextField ? offset.dx : offset.dy) = *v;
    t.setOffset(offset);
    g->setPatternTransform(t);
}

void FillGeneratorViewController::updateGradientEndpoints(QObject* sender) {
    const auto g = m_fillGenerator.lock();
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!g || !field) {
        return;
    }
    const auto v = parsedEndpoint(field->text(), g->positionReference() == Ref::absolute);
    if (!v) {
        updateControls();
        return;
    }
    cg::Point from = g->gradientFromPoint();
    cg::Point to = g->gradientToPoint();
    if (field == gradientStartXTextField) {
        from.x = *v;
    } else if (field == gradientStartYTextField) {
        from.y = *v;
    } else if (field == gradientEndXTextField) {
        to.x = *v;
    } else if (field == gradientEndYTextField) {
        to.y = *v;
    } else {
        return;
    }
    g->setGradientFromPoint(from);
    g->setGradientToPoint(to);
}

void FillGeneratorViewController::updateAlignWithLayer(QObject*) {
    const auto g = m_fillGenerator.lock();
    if (!g) {
        return;
    }
    try {
        g->changePositionReference(alignWithLayerButton->isChecked() ? Ref::layer : Ref::absolute);
    } catch (const std::exception& error) {
        updateControls();
        if (presentError) {
            presentError(error);
        }
    }
}

void FillGeneratorViewController::gradientEditorDidChangeGradient(ColorGradientEditor& editor) {
    if (const auto g = m_fillGenerator.lock()) {
        g->setGradient(editor.gradient());
    }
}

} // namespace qik::ui
