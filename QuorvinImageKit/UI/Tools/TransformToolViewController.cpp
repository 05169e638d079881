/*
 * Builds the transform panel's controls and carries values both ways between them and the tool's
 * target canvas. loadView creates the widgets and connects their signals, and viewDidLoad then
 * fills them through updateControlsFromTool, which reads the canvas's pixel buffer transform and
 * locks. User input comes back through the take…, rotate and flip methods, which fetch the tool
 * afresh and do nothing once it is gone. Angles are shown in degrees but handed to the tool's
 * setRotation in radians, and scales are shown as percentages but kept as factors. Programmatic
 * updates must not look like user input, so the connections use signals or flags that react to the
 * user alone.
 */
#include "QuorvinImageKit/UI/Tools/TransformToolViewController.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qik::ui {
namespace {

QString transformText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// The placement's rotationAngle is read in degrees while the tool's setRotation is given radians,
// so each rotation sent from here is multiplied by this: 90 becomes about 1.5708.
constexpr double radiansPerDegree = std::numbers::pi / 180;

QLineEdit* transformNumberField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // The pattern filters characters, not numbers: an empty field, "--" or "50%" in a width field
    // all pass, so editingFinished still fires and valueOf turns them into NaN for
    // takeTextFieldInput to handle.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9.,eE]*\\s*%?")), field));
    return field;
}

// A value of the field, NaN for text that is no number; a scale field's percentage (its '%'
// may be left out) as the factor.
double valueOf(const QLineEdit& field, bool percentage) {
    QString text = field.text().trimmed();
    // The sign is removed for scale fields only; elsewhere it stays, the conversion fails and the
    // result is NaN. "50 %" needs the second trim to become "50", which is returned as 0.5.
    if (percentage && text.endsWith('%')) {
        text.chop(1);
        text = text.trimmed();
    }
    bool ok = false;
    // The user's locale is tried first, so a decimal comma works where it is customary. Text the
    // locale rejects gets a second try in the C format with a decimal point, which is also how
    // transformNumber writes.
    double v = QLocale().toDouble(text, &ok);
    if (!ok) {
        v = text.toDouble(&ok);
    }
    if (!ok) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return percentage ? v / 100 : v;
}

// Ten significant digits hide the rounding noise of converting between degrees and radians:
// 45.00000000001 is shown as "45".
QString transformNumber(double v) { return QString::number(v, 'g', 10); }

// A scale factor as the user reads it: a percentage with at most two fraction digits.
QString transformPercentage(double factor) {
    // A factor of 0.33333 is shown as "33.33%". If no text can be formed, the field is left empty
    // rather than showing a lone percent sign.
    const auto text = formatDecimal(factor * 100, 0, 2);
    return text ? QString::fromStdString(*text) + QStringLiteral("%") : QString();
}

} // namespace

TransformToolViewController::TransformToolViewController(const std::shared_ptr<TransformTool>& tool)
    : ToolViewController(tool) {}

// The base holds the tool weakly, so this is null once the tool has been destroyed, and also if
// the tool is of another type. Callers keep the returned pointer for the length of their work,
// which keeps the tool alive meanwhile.
std::shared_ptr<TransformTool> TransformToolViewController::transformTool() const {
    return std::dynamic_pointer_cast<TransformTool>(tool());
}

QWidget* TransformToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    // The unchecked cast relies on the base's loadView giving its panel a QVBoxLayout; a change of
    // layout there must be matched here.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    auto* form = new QFormLayout;
    m_ui.originalSizeLabel = new QLabel(panel);
    form->addRow(transformText("Original Size"), m_ui.originalSizeLabel);
    m_ui.horizontalSizeTextField = transformNumberField(panel);
    m_ui.verticalSizeTextField = transformNumberField(panel);
    m_ui.horizontalScaleTextField = transformNumberField(panel);
    m_ui.verticalScaleTextField = transformNumberField(panel);
    m_ui.rotationTextField = transformNumberField(panel);
    m_ui.horizontalSkewTextField = transformNumberField(panel);
    m_ui.verticalSkewTextField = transformNumberField(panel);
    form->addRow(transformText("Width"), m_ui.horizontalSizeTextField);
    form->addRow(transformText("Height"), m_ui.verticalSizeTextField);
    form->addRow(transformText("Horizontal Scale"), m_ui.horizontalScaleTextField);
    form->addRow(transformText("Vertical Scale"), m_ui.verticalScaleTextField);
    m_ui.rotationSlider = new QSlider(Qt::Horizontal, panel);
    m_ui.rotationSlider->setRange(0, 359);
    form->addRow(transformText("Rotation"), m_ui.rotationSlider);
    form->addRow(QString(), m_ui.rotationTextField);
    auto* turns = new QHBoxLayout;
    m_ui.rotateCounterclockwiseButton = new QPushButton(transformText("Rotate Left"), panel);
    m_ui.rotateClockwiseButton = new QPushButton(transformText("Rotate Right"), panel);
    m_ui.rotate180Button = new QPushButton(transformText("Rotate 180°"), panel);
    turns->addWidget(m_ui.rotateCounterclockwiseButton);
    turns->addWidget(m_ui.rotateClockwiseButton);
    turns->addWidget(m_ui.rotate180Button);
    form->addRow(turns);
    form->addRow(transformText("Horizontal Skew"), m_ui.horizontalSkewTextField);
    form->addRow(transformText("Vertical Skew"), m_ui.verticalSkewTextField);
    auto* flips = new QHBoxLayout;
    m_ui.flipHorizontallyButton = new QPushButton(transformText("Flip Horizontally"), panel);
    m_ui.flipVerticallyButton = new QPushButton(transformText("Flip Vertically"), panel);
    flips->addWidget(m_ui.flipHorizontallyButton);
    flips->addWidget(m_ui.flipVerticallyButton);
    form->addRow(flips);
    m_ui.qualityPopupButton = new QComboBox(panel);
    // "Default" must stay first: it takes index 0, so the qualities tagged 1 to 6 sit at the index
    // equal to their tag, and loadToolContextMenu looks up its titles by that index.
    m_ui.qualityPopupButton->addItem(transformText("Default"), -1);
    for (const auto& [title, tag] : std::initializer_list<std::pair<std::string_view, int>>{{"Nearest Neighbor", 1},
                                                                                            {"Bilinear", 2},
                                                                                            {"Bicubic Smooth", 3},
                                                                                            {"Bicubic", 4},
                                                                                            {"Bicubic Sharp", 5},
                                                                                            {"Lanczos", 6}}) {
        m_ui.qualityPopupButton->addItem(transformText(title), tag);
    }
    form->addRow(transformText("Quality"), m_ui.qualityPopupButton);
    m_ui.rasterizeButton = new QPushButton(transformText("Rasterize"), panel);
    form->addRow(m_ui.rasterizeButton);
    // The form goes in just before the column's last item, so whatever the base placed at the end
    // stays below it.
    column->insertLayout(column->count() - 1, form);

    for (QLineEdit* field : {m_ui.horizontalSizeTextField, m_ui.verticalSizeTextField, m_ui.horizontalScaleTextField,
                             m_ui.verticalScaleTextField, m_ui.rotationTextField, m_ui.horizontalSkewTextField,
                             m_ui.verticalSkewTextField}) {
        // editingFinished fires on Return and again when focus leaves, even if nothing was typed.
        // The modified flag, which setText also resets, lets through typed text only. It is
        // cleared before the input is taken, so one entry is not applied, or refused with a beep,
        // twice.
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            if (field->isModified()) {
                field->setModified(false);
                takeTextFieldInput(field);
            }
        });
    }
    // Only what the user does to the slider: setting it from the placement sends nothing.
    connect(m_ui.rotationSlider, &QSlider::actionTriggered, this, [this] { takeRotationAngle(); });
    connect(m_ui.rotateClockwiseButton, &QPushButton::clicked, this, [this] { rotateRight(); });
    connect(m_ui.rotateCounterclockwiseButton, &QPushButton::clicked, this, [this] { rotateLeft(); });
    connect(m_ui.rotate180Button, &QPushButton::clicked, this, [this] { rotate180(); });
    connect(m_ui.flipHorizontallyButton, &QPushButton::clicked, this, [this] { flipHorizontally(); });
    connect(m_ui.flipVerticallyButton, &QPushButton::clicked, this, [this] { flipVertically(); });
    // activated reports the user's choice only, so setCurrentIndex in updateControlsFromTool does
    // not write the quality back to the canvas.
    connect(m_ui.qualityPopupButton, &QComboBox::activated, this,
            [this] { takeQuality(m_ui.qualityPopupButton->currentData().toInt()); });
    connect(m_ui.rasterizeButton, &QPushButton::clicked, this, [this] { rasterize(); });
    return panel;
}

// The controls exist only after loadView and are created empty, so they get their first values
// here.
void TransformToolViewController::viewDidLoad() {
    ToolViewController::viewDidLoad();
    updateControlsFromTool();
}

// Items are created once, but their enabled and checked states are worked out each time the menu
// opens, since the target, its locks and its quality may have changed in between.
void TransformToolViewController::loadToolContextMenu() {
    auto menu = std::make_unique<QMenu>();
    const auto add = [&](std::string_view title, auto action) {
        auto* item = menu->addAction(transformText(title));
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    std::vector<QAction*> editing{
        add("Rotate 180°", [this] { rotate180(); }), add("Rotate Left", [this] { rotateLeft(); }),
        add("Rotate Right", [this] { rotateRight(); }), add("Flip Horizontally", [this] { flipHorizontally(); }),
        add("Flip Vertically", [this] { flipVertically(); })};
    menu->addSeparator();
    std::vector<QAction*> qualities;
    for (int tag = 1; tag <= 6; ++tag) {
        // The titles come from the quality popup, so the view should be loaded first; without it
        // the six items are all titled from "Quality".
        auto* item = add(m_ui.qualityPopupButton ? m_ui.qualityPopupButton->itemText(tag).toStdString() : "Quality",
                         [this, tag] { takeQuality(tag); });
        item->setCheckable(true);
        item->setData(tag);
        qualities.push_back(item);
    }
    menu->addSeparator();
    QAction* rasterizeItem = add("Rasterize", [this] { rasterize(); });
    // The item pointers are captured raw. The menu owns the items and is also the sender of this
    // signal, so they are alive whenever the handler runs.
    connect(menu.get(), &QMenu::aboutToShow, this, [this, editing, qualities, rasterizeItem] {
        const auto t = transformTool();
        const bool editable = t && t->isTargetEditable();
        const auto canvas = t ? std::dynamic_pointer_cast<PaintableCanvas>(t->targetCanvas()) : nullptr;
        const auto quality = canvas ? canvas->pixelBufferTransform().quality() : std::nullopt;
        for (QAction* item : editing) {
            item->setEnabled(editable);
        }
        for (QAction* item : qualities) {
            item->setEnabled(editable);
            // With no quality set on the canvas none of the six items is checked; the popup's
            // "Default" has no counterpart in this menu.
            item->setChecked(quality && item->data().toInt() == PixelBufferTransformAffine::tag(*quality));
        }
        rasterizeItem->setEnabled(editable && canvas && canvas->canRasterizeTransform());
    });
    setToolContextMenu(std::move(menu));
}

void TransformToolViewController::updateControlsFromTool() {
    ToolViewController::updateControlsFromTool();
    // The widget pointers are null until loadView has run. The label stands for them all, so a
    // call before that ends after the base's part.
    if (!m_ui.originalSizeLabel) {
        return;
    }
    const auto t = transformTool();
    const auto canvas = t ? std::dynamic_pointer_cast<PaintableCanvas>(t->targetCanvas()) : nullptr;
    if (canvas && canvas->pixelBuffer()) {
        const auto size = (*canvas->pixelBuffer())->size();
        const auto& p = canvas->pixelBufferTransform();
        const auto w = static_cast<double>(size.width);
        const auto h = static_cast<double>(size.height);
        // The format's two integers in order.
        QString format = QString::fromStdString(localizedString("%i × %i px"));
        // The first "%i" becomes "%1" and a later one "%2", because arg fills the lowest-numbered
        // marker first. A buffer of 800 by 600 thus gives "800 × 600 px".
        const auto first = format.indexOf(QStringLiteral("%i"));
        if (first >= 0) {
            format.replace(first, 2, QStringLiteral("%1"));
        }
        format.replace(QStringLiteral("%i"), QStringLiteral("%2"));
        m_ui.originalSizeLabel->setText(format.arg(size.width).arg(size.height));
        // A mirrored canvas has a negative scale, which the size fields drop and the scale fields
        // show. Fractions are cut off, not rounded: 101 pixels at 50% show as 50.
        m_ui.horizontalSizeTextField->setText(QString::number(static_cast<qlonglong>(std::abs(w * p.scale().width))));
        m_ui.verticalSizeTextField->setText(QString::number(static_cast<qlonglong>(std::abs(h * p.scale().height))));
        m_ui.horizontalScaleTextField->setText(transformPercentage(p.scale().width));
        m_ui.verticalScaleTextField->setText(transformPercentage(p.scale().height));
        // The slider holds whole degrees and limits them to its range, so 359.6 rounds to 360 and
        // lands on 359, while the text field shows the unrounded angle.
        m_ui.rotationSlider->setValue(static_cast<int>(std::lround(p.rotationAngle())));
        m_ui.rotationTextField->setText(transformNumber(p.rotationAngle()));
        m_ui.horizontalSkewTextField->setText(transformNumber(p.skew().x));
        m_ui.verticalSkewTextField->setText(transformNumber(p.skew().y));
        // An unset quality maps to -1, the data of the "Default" item, so findData finds an entry
        // in that case too.
        const int tag = p.quality() ? PixelBufferTransformAffine::tag(*p.quality()) : -1;
        m_ui.qualityPopupButton->setCurrentIndex(m_ui.qualityPopupButton->findData(tag));
    } else {
        m_ui.originalSizeLabel->setText(QStringLiteral("–"));
        m_ui.horizontalSizeTextField->clear();
        m_ui.verticalSizeTextField->clear();
    }
    // Having no paintable target counts as not editable, just like a position or editing lock.
    const bool editable =
        canvas && !canvas->locks().containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked);
    // The badge should be the opposite of editable, so equal values mean it is out of date. Only
    // then is it changed and repainted.
    if (auto* indicator = panelUi().toolTargetIndicator.data();
        indicator && indicator->isDrawingLockedBadge() == editable) {
        indicator->setDrawingLockedBadge(!editable);
        indicator->update();
    }
    for (QLineEdit* field : {m_ui.horizontalSizeTextField, m_ui.verticalSizeTextField, m_ui.horizontalScaleTextField,
                             m_ui.verticalScaleTextField, m_ui.rotationTextField, m_ui.horizontalSkewTextField,
                             m_ui.verticalSkewTextField}) {
        // Read-only rather than disabled, so the text of a locked target can still be selected and
        // copied.
        field->setReadOnly(!editable);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{m_ui.rotationSlider, m_ui.rotateClockwiseButton,
                                                            m_ui.rotateCounterclockwiseButton, m_ui.rotate180Button,
                                                            m_ui.flipHorizontallyButton, m_ui.flipVerticallyButton}) {
        control->setEnabled(editable);
    }
    m_ui.rasterizeButton->setEnabled(canvas && canvas->canRasterizeTransform());
}

// Converts the text of one field, checks it by the rules of that field and passes it to the tool.
// Refused sizes and scales beep and return early, leaving the typed text in place; the other paths
// end by reading the controls back from the canvas.
void TransformToolViewController::takeTextFieldInput(QLineEdit* sender) {
    const auto t = transformTool();
    const auto canvas = t ? std::dynamic_pointer_cast<PaintableCanvas>(t->targetCanvas()) : nullptr;
    if (!canvas) {
        return;
    }
    const double v = valueOf(*sender, sender == m_ui.horizontalScaleTextField || sender == m_ui.verticalScaleTextField);
    const auto& p = canvas->pixelBufferTransform();
    const auto size = canvas->pixelBuffer() ? (*canvas->pixelBuffer())->size() : qic::IntegralSize{};
    const auto width = static_cast<double>(size.width);
    const auto height = static_cast<double>(size.height);
    const auto refuse = [] { systemBeep(); };
    if (sender == m_ui.horizontalSizeTextField || sender == m_ui.verticalSizeTextField) {
        const bool horizontal = sender == m_ui.horizontalSizeTextField;
        const double side = horizontal ? width : height;
        // The test is phrased as a negated acceptance because comparisons with NaN are false, so
        // unreadable text is refused along with zero, negative and oversized values.
        const double limit = static_cast<double>(horizontal ? Page::maxSize.width : Page::maxSize.height);
        // A buffer of no width or height leaves no finite factor.
        if (!(v > 0 && v <= limit) || !canvas->pixelBuffer() || side <= 0) {
            refuse();
            return;
        }
        const double current = horizontal ? p.scale().width : p.scale().height;
        // The sign of the current scale is kept so that a new size does not undo a flip. For a
        // buffer 200 wide at scale -0.5, entering 300 gives -1.5, and the width then reads 300.
        const double factor = current < 0 ? -v / side : v / side;
        horizontal ? t->setHorizontalScale(factor) : t->setVerticalScale(factor);
    } else if (sender == m_ui.horizontalScaleTextField || sender == m_ui.verticalScaleTextField) {
        const bool horizontal = sender == m_ui.horizontalScaleTextField;
        const double limit = static_cast<double>(horizontal ? Page::maxSize.width : Page::maxSize.height);
        // The limit applies to the factor after the division by 100, so "250" is tested as 2.5.
        // Negative factors are accepted and mirror the image.
        if (!std::isfinite(v) || std::abs(v) > limit) {
            refuse();
            return;
        }
        horizontal ? t->setHorizontalScale(v) : t->setVerticalScale(v);
    } else if (sender == m_ui.rotationTextField) {
        // Unreadable text sends nothing and does not beep; the refresh at the end puts the current
        // angle back. Numbers are clamped, not wrapped: 400 becomes 359 and -10 becomes 0. The
        // slider passes true as the second argument, this field and the turn buttons false.
        if (std::isfinite(v)) {
            t->setRotation(std::clamp(v, 0.0, 359.0) * radiansPerDegree, false);
        }
    } else if (sender == m_ui.horizontalSkewTextField || sender == m_ui.verticalSkewTextField) {
        if (std::isfinite(v)) {
            // Skews go to the tool without conversion to radians. The bound stops short of 90,
            // where the tangent of an angle has no finite value.
            const double clamped = std::clamp(v, -89.0, 89.0);
            sender == m_ui.horizontalSkewTextField ? t->setHorizontalSkew(clamped) : t->setVerticalSkew(clamped);
        }
    } else {
        QTK_FATAL("Internal inconsistency: Unexpected sender of takeTextFieldInput.");
    }
    // Reading back shows what the tool actually took, such as a clamped angle, and brings related
    // fields into line: a new width also changes the horizontal scale.
    updateControlsFromTool();
}

void TransformToolViewController::takeRotationAngle() {
    if (const auto t = transformTool()) {
        // actionTriggered is emitted after sliderPosition has moved but before value follows, so
        // value() would still give the old angle here.
        const double degrees = std::clamp(static_cast<double>(m_ui.rotationSlider->sliderPosition()), 0.0, 359.0);
        t->setRotation(degrees * radiansPerDegree, true);
    }
}

void TransformToolViewController::rotateBy(double degrees) {
    const auto t = transformTool();
    const auto canvas = t ? std::dynamic_pointer_cast<PaintableCanvas>(t->targetCanvas()) : nullptr;
    if (canvas) {
        // The turn is added to the current angle without clamping or wrapping here: 300 plus 90 is
        // sent as 390 degrees, about 6.81 radians, and a left turn from 0 as -90.
        t->setRotation((canvas->pixelBufferTransform().rotationAngle() + degrees) * radiansPerDegree, false);
    }
}

void TransformToolViewController::takeQuality(int tag) {
    const auto t = transformTool();
    const auto canvas = t ? std::dynamic_pointer_cast<PaintableCanvas>(t->targetCanvas()) : nullptr;
    if (!canvas) {
        return;
    }
    if (tag != -1 && (tag < 1 || tag > 6)) {
        QTK_FATAL("Unsupported tag for quality.");
    }
    // The placement is copied, changed in one property and written back whole, so scale, rotation
    // and skew are kept. This goes straight to the canvas, not through the tool, and does not
    // refresh the controls itself.
    PixelBufferTransformAffine p = canvas->pixelBufferTransform();
    p.setQuality(tag == -1 ? std::nullopt : PixelBufferTransformAffine::qualityWithTag(tag));
    canvas->setPixelBufferTransform(p);
}

void TransformToolViewController::flipHorizontally() {
    if (const auto t = transformTool()) {
        t->flipHorizontally();
    }
}

void TransformToolViewController::flipVertically() {
    if (const auto t = transformTool()) {
        t->flipVertically();
    }
}

void TransformToolViewController::rasterize() {
    const auto t = transformTool();
    if (!t) {
        return;
    }
    // Rasterizing may throw, and Qt does not support exceptions leaving a slot, so failures end
    // here as a message to the user.
    try {
        t->rasterizeTarget();
    } catch (const std::exception& error) {
        // view() would build the panel if it did not exist yet, so isViewLoaded is asked first;
        // without a view the message box has no parent.
        QWidget* parent = isViewLoaded() ? view()->window() : nullptr;
        QMessageBox::warning(parent, transformText("Rasterize"), QString::fromStdString(error.what()));
    }
}

} // namespace qik::ui
