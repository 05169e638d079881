/*
 * Builds a bar of controls for a canvas and converts between the canvas's numbers and localized
 * text. User actions run handlers that change the canvas; the canvas's state comes back through
 * the show methods, which set the controls without starting those handlers, so the two directions
 * do not feed each other. An event filter on the view starts and stops the watch on the user
 * defaults as the bar is shown and hidden, and hides less important controls when the bar gets too
 * narrow. The canvas pointer may be null, and the handlers that use it check for that first.
 */
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"

#include "CorvaloApp/WindowPanels/ColorSpaceIndicator.hpp"

#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>
#include <QSlider>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

// The slider's integer steps per unit of its logarithmic scale.
constexpr int sliderSteps = 10000;
// Equals 6 · ln 2, so log(zoom) / ln64 is the inverse of the 2^(6 · value) used for the slider: a
// zoom of 8 gives 0.5, and 0.5 gives 8 again.
constexpr double ln64 = 4.1588830833596715;

QString viewLocalized(std::string_view key, std::string_view comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

QToolButton* viewMakeButton(const QString& text, const QString& toolTip, QWidget* parent, bool checkable = false) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// Fractions are cut off, not rounded: 1920.7 is shown as 1920. Both sizes must be finite and fit a
// qint64.
QString pageSizeText(double width, double height) {
    const QLocale locale;
    QString format = viewLocalized("%d × %d px", "View options bar page size");
    // The format's two integers, width first, in the locale's digits.
    const auto w = static_cast<qint64>(width);
    const auto h = static_cast<qint64>(height);
    for (const qint64 value : {w, h}) {
        // Each replacement removes the first %d, so the next search finds the second one.
        const auto at = format.indexOf(QStringLiteral("%d"));
        // A translation with fewer places than two just shows fewer numbers.
        if (at < 0) {
            break;
        }
        format.replace(at, 2, locale.toString(value));
    }
    return format;
}

// A value that is not finite, or whose magnitude is 1e15 or more, is shown as an en dash in place
// of the number.
QString resolutionText(double dotsPerInch) {
    QString number = QString(QChar(0x2013));
    if (std::isfinite(dotsPerInch) && std::abs(dotsPerInch) < 1e15) {
        // Halves go up (300.125 → 300.13), from the decimal value the user typed rather
        // than the binary one just below it.
        const double rounded = std::round(dotsPerInch * 100.0) / 100.0;
        const QLocale locale;
        number = locale.toString(rounded, 'f', 2);
        const QString point = locale.decimalPoint();
        // Zeros are cut only behind a decimal point: 72.50 becomes 72.5, and 300.00 becomes 300.
        // and then 300. The point stops the loop before it reaches the zeros of the whole part.
        if (number.contains(point)) {
            while (number.endsWith(locale.zeroDigit())) {
                number.chop(1);
            }
            if (number.endsWith(point)) {
                number.chop(point.size());
            }
        }
    }
    return viewLocalized("%@ dpi", "View options bar resolution").replace(QStringLiteral("%@"), number);
}

QString zoomPercentText(double zoomFactor) {
    const double percent = zoomFactor * 100.0;
    // The limit is 9.95 because one decimal would round from there up to 10.0. A zoom of 1/64 is
    // 1.5625 percent and reads 1.6, while 9.96 percent reads 10.
    const int decimals = percent < 9.95 ? 1 : 0;
    return viewLocalized("%@ %", "View options bar zoom percentage")
        .replace(QStringLiteral("%@"), QLocale().toString(percent, 'f', decimals));
}

// Accepts what zoomPercentText writes as well as a bare number: in an English locale "1,250 %"
// loses its sign, its group separator and the space, and gives 12.5. Empty text, other text, zero
// and negative numbers give no value.
std::optional<double> zoomFactorOfPercentText(QString text) {
    const QLocale locale;
    text.remove(locale.percent()).remove(u'%');
    text.remove(locale.groupSeparator());
    bool ok = false;
    const double percent = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(percent) || percent <= 0) {
        return std::nullopt;
    }
    return percent / 100.0;
}

QString bitDepthText(int bitsPerChannel) {
    return viewLocalized("%i Bits", "View options bar bit depth")
        .replace(QStringLiteral("%i"), QString::number(bitsPerChannel));
}

// Null defaults mean the standard ones. The bar is built at once, but the defaults are not watched
// until the view is shown.
ViewOptionsBarController::ViewOptionsBarController(CanvasView* imageView, fnd::UserDefaults* defaults)
    : m_imageView(imageView), m_defaults(defaults ? *defaults : fnd::UserDefaults::standard()) {
    buildView();
}

ViewOptionsBarController::~ViewOptionsBarController() {
    if (m_observesUserPreferences) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_snapObservation);
    }
    if (m_view) {
        // The filter goes before the view is deleted, or the Hide event of a visible view would
        // run viewDidDisappear and remove the observer a second time.
        m_view->removeEventFilter(this);
        // A view that has been placed in a parent belongs to that parent and is left alone.
        if (!m_view->parent()) {
            delete m_view;
        }
    }
}

void ViewOptionsBarController::buildView() {
    auto* view = new QWidget;
    m_view = view;
    view->setObjectName(QStringLiteral("ViewOptionsBar"));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(6);

    m_zoomButtons = new QButtonGroup(view);
    m_zoomButtons->setExclusive(false);
    m_zoomButtons->addButton(
        viewMakeButton(QStringLiteral("+"), viewLocalized("Zoom In", "View options bar button"), view), zoomInTag);
    m_zoomButtons->addButton(
        viewMakeButton(QStringLiteral("\u2212"), viewLocalized("Zoom Out", "View options bar button"), view),
        zoomOutTag);
    m_zoomButtons->addButton(viewMakeButton(viewLocalized("Fit", "View options bar button title"),
                                            viewLocalized("Zoom to Fit or Actual Size", "View options bar button"),
                                            view),
                             zoomToFitTag);
    for (QAbstractButton* button : m_zoomButtons->buttons()) {
        layout->addWidget(button);
    }
    QObject::connect(m_zoomButtons, &QButtonGroup::idClicked, this, [this](int tag) { zoomWithTag(tag); });

    m_ui.zoomSlider = new QSlider(Qt::Horizontal, view);
    // 1/64 … 64; the canvas keeps the zoom within its own range.
    m_ui.zoomSlider->setRange(-sliderSteps, sliderSteps);
    m_ui.zoomSlider->setFixedWidth(120);
    m_ui.zoomSlider->setToolTip(viewLocalized("Zoom", "View options bar zoom slider"));
    // Reports from the canvas move it with its signals blocked.
    QObject::connect(m_ui.zoomSlider, &QSlider::valueChanged, this, [this] { updateZoomFactorFromSlider(); });
    layout->addWidget(m_ui.zoomSlider);

    m_ui.zoomTextField = new QLineEdit(view);
    m_ui.zoomTextField->setObjectName(QStringLiteral("zoomTextField"));
    m_ui.zoomTextField->setAlignment(Qt::AlignRight);
    // Wide enough for 6400 percent, the top of the slider's range, plus 16 pixels for the frame
    // and some air.
    m_ui.zoomTextField->setFixedWidth(m_ui.zoomTextField->fontMetrics().horizontalAdvance(zoomPercentText(64.0)) + 16);
    // Comes on Return and when the field loses the focus; setText from showZoomFactor does not
    // cause it.
    QObject::connect(m_ui.zoomTextField, &QLineEdit::editingFinished, this, [this] { updateZoomFactorFromField(); });
    layout->addWidget(m_ui.zoomTextField);

    layout->addWidget(new QLabel(QStringLiteral("X:"), view));
    m_ui.xInspector = new QLabel(view);
    m_ui.xInspector->setMinimumWidth(40);
    layout->addWidget(m_ui.xInspector);
    layout->addWidget(new QLabel(QStringLiteral("Y:"), view));
    m_ui.yInspector = new QLabel(view);
    m_ui.yInspector->setMinimumWidth(40);
    layout->addWidget(m_ui.yInspector);
    m_ui.colorInspector = new qik::ui::ColorInspector(m_defaults, view);
    layout->addWidget(m_ui.colorInspector);

    m_ui.showPixelGridControl =
        viewMakeButton(viewLocalized("Grid", "View options bar pixel grid button title"),
                       viewLocalized("Show Pixel Grid", "View options bar pixel grid button"), view, true);
    QObject::connect(m_ui.showPixelGridControl, &QToolButton::clicked, this, [this] { togglePixelGrid(); });
    layout->addWidget(m_ui.showPixelGridControl);

    m_ui.selectionDisplayTypeControl = new QButtonGroup(view);
    m_ui.selectionDisplayTypeControl->setExclusive(true);
    // The position in this list becomes the button's id, and showSelectionDisplayType looks
    // buttons up by the enum's integer value. The order here must therefore match the values of
    // SelectionDisplayType.
    const std::pair<const char*, const char*> segments[] = {
        {"Ants", "Show Selection as Marching Ants"},
        {"Overlay", "Show Selection as Color Overlay"},
        {"Hidden", "Hide Selection"},
    };
    for (int i = 0; i < 3; ++i) {
        auto* button =
            viewMakeButton(viewLocalized(segments[i].first, "View options bar selection display segment"),
                           viewLocalized(segments[i].second, "View options bar selection display segment"), view, true);
        m_ui.selectionDisplayTypeControl->addButton(button, i);
        layout->addWidget(button);
    }
    QObject::connect(m_ui.selectionDisplayTypeControl, &QButtonGroup::idClicked, this,
                     [this](int segment) { setSelectionDisplayType(segment); });

    m_ui.snapButton = viewMakeButton(viewLocalized("Snap", "View options bar snap button title"),
                                     viewLocalized("Snap to Guides", "View options bar snap button"), view, true);
    // The click has already flipped the button. snapDidChange then sets it to the stored setting,
    // so without an action, or with one that leaves the setting alone, it flips back.
    QObject::connect(m_ui.snapButton, &QToolButton::clicked, this, [this] {
        if (m_snapAction) {
            m_snapAction();
        }
        snapDidChange();
    });
    layout->addWidget(m_ui.snapButton);

    layout->addStretch(1);
    m_ui.pageSizeLabel = new QLabel(view);
    layout->addWidget(m_ui.pageSizeLabel);
    m_ui.pageResolutionLabel = new QLabel(view);
    layout->addWidget(m_ui.pageResolutionLabel);
    m_ui.colorSpaceIndicator = new ColorSpaceIndicator(view);
    layout->addWidget(m_ui.colorSpaceIndicator);
    m_ui.colorSpaceLabel = new QLabel(view);
    layout->addWidget(m_ui.colorSpaceLabel);
    m_ui.bitDepthLabel = new QLabel(view);
    layout->addWidget(m_ui.bitDepthLabel);

    m_ui.toggleHistogramButton =
        viewMakeButton(viewLocalized("Histogram", "View options bar histogram button title"),
                       viewLocalized("Show Histogram", "View options bar histogram button"), view, true);
    layout->addWidget(m_ui.toggleHistogramButton);

    // The order in which controls are hidden as the bar narrows, the first one going first. The
    // zoom controls and the X and Y read-outs are not in the list, so they stay at any width.
    m_controlsToGiveUp = {m_ui.bitDepthLabel,       m_ui.colorSpaceLabel, m_ui.colorSpaceIndicator,
                          m_ui.pageResolutionLabel, m_ui.pageSizeLabel,   m_ui.toggleHistogramButton,
                          m_ui.snapButton};
    for (QAbstractButton* segment : m_ui.selectionDisplayTypeControl->buttons()) {
        m_controlsToGiveUp.push_back(segment);
    }
    m_controlsToGiveUp.push_back(m_ui.showPixelGridControl);
    m_controlsToGiveUp.push_back(m_ui.colorInspector);
    // Installed last, once the controls and the list that the filter's handlers use are in place.
    view->installEventFilter(this);
}

// Works out afresh which controls must go, counting those hidden by an earlier pass as if they
// were still shown. The result thus depends on the widths and not on the previous state, and a
// second pass at the same width changes nothing.
void ViewOptionsBarController::fitControlsToWidth() {
    auto* layout = qobject_cast<QBoxLayout*>(m_view ? m_view->layout() : nullptr);
    if (!layout || m_isFittingControls) {
        return;
    }
    // Changing a control's visibility can send layout events back to the filter; the flag turns
    // away a pass that starts inside this one.
    const QScopedValueRollback fitting(m_isFittingControls, true);
    // Shown or hidden here for want of room; others hid theirs for their own reasons.
    const auto counts = [&](QWidget* control) {
        return control->isVisibleTo(m_view) || std::ranges::find(m_controlsGivenUp, control) != m_controlsGivenUp.end();
    };
    // A control's least width as the layout gives it.
    const auto leastWidth = [](const QWidget& control) {
        // An explicit minimum wins, as with the fixed widths of the slider and the zoom field.
        // Otherwise a control whose policy lets it shrink counts with its minimum hint, and one
        // that may not shrink with its full size hint.
        if (control.minimumWidth() > 0) {
            return control.minimumWidth();
        }
        const bool shrinks = control.sizePolicy().horizontalPolicy() & QSizePolicy::ShrinkFlag;
        return shrinks ? control.minimumSizeHint().width() : control.sizeHint().width();
    };
    std::vector<QWidget*> givenUp;
    const auto widthNeeded = [&] {
        const auto margins = layout->contentsMargins();
        int width = margins.left() + margins.right();
        int shown = 0;
        for (int i = 0; i < layout->count(); ++i) {
            // The stretch has no widget and is skipped.
            QWidget* control = layout->itemAt(i)->widget();
            if (!control || !counts(control) || std::ranges::find(givenUp, control) != givenUp.end()) {
                continue;
            }
            // The first control brings no spacing and each later one brings one gap, so three
            // controls count two gaps.
            width += leastWidth(*control) + (shown++ > 0 ? layout->spacing() : 0);
        }
        return width;
    };
    // Gives up one control at a time until the rest fit. If 900 pixels are needed and 850 are
    // there, dropping a 40 pixel label and its 6 pixel gap leaves 854, so the next one goes too.
    // If the list runs out first, the bar stays too narrow for what is left.
    for (QWidget* control : m_controlsToGiveUp) {
        if (widthNeeded() <= m_view->width()) {
            break;
        }
        // A control that its owner has hidden takes no room, and recording it here would make a
        // later pass show it against the owner's wish.
        if (counts(control)) {
            givenUp.push_back(control);
        }
    }
    // Only controls hidden by an earlier pass are shown again, and only if this pass does not need
    // their room.
    for (QWidget* control : m_controlsGivenUp) {
        if (std::ranges::find(givenUp, control) == givenUp.end()) {
            control->setVisible(true);
        }
    }
    for (QWidget* control : givenUp) {
        // Controls that are already hidden are not touched, which avoids needless layout requests
        // and further passes.
        if (control->isVisibleTo(m_view)) {
            control->setVisible(false);
        }
    }
    m_controlsGivenUp = std::move(givenUp);
}

// Only watches: the base class returns false, so the view still handles each event itself.
bool ViewOptionsBarController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::Show) {
            viewWillAppear();
        } else if (event->type() == QEvent::Hide) {
            viewDidDisappear();
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            // A resize or a longer text of a page fact.
            fitControlsToWidth();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ViewOptionsBarController::viewWillAppear() {
    // The flag keeps one registration however often Show arrives, and tells viewDidDisappear and
    // the destructor whether there is one to remove.
    if (!m_observesUserPreferences) {
        m_snapObservation = fnd::NotificationCenter::defaultCenter().addObserver(
            fnd::UserDefaults::didChangeNotification, &m_defaults,
            [this](const fnd::Notification&) { snapDidChange(); }, this);
        m_observesUserPreferences = true;
    }
    // The first look brings the button up to date with changes made while hidden.
    snapDidChange();
}

void ViewOptionsBarController::viewDidDisappear() {
    if (m_observesUserPreferences) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_snapObservation);
        m_observesUserPreferences = false;
    }
}

void ViewOptionsBarController::snapDidChange() {
    const bool snap = m_defaults.boolean(defaults::snap);
    // The defaults may change on another thread; the button is touched on the main one.
    if (thread() == QThread::currentThread()) {
        // setChecked does not emit clicked, so this does not run the snap action again.
        m_ui.snapButton->setChecked(snap);
    } else {
        // The queued call reads the setting again on the controller's thread, so the button gets
        // the value in force by then. Qt drops the call if the controller is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { snapDidChange(); }, Qt::QueuedConnection);
    }
}

// Zoom

void ViewOptionsBarController::updateZoomFactorFromSlider() {
    if (m_imageView) {
        // The value runs from -1 to 1, which gives 1/64 to 64, with actual size in the middle.
        // Each sixth of the way from there doubles or halves the zoom.
        m_imageView->setZoomFactor(std::pow(2.0, 6.0 * zoomSliderValue()));
    }
}

void ViewOptionsBarController::updateZoomFactorFromField() {
    if (!m_imageView) {
        return;
    }
    if (const auto zoom = zoomFactorOfPercentText(m_ui.zoomTextField->text())) {
        m_imageView->setZoomFactor(*zoom);
    } else {
        // Text that is no zoom gives way to the zoom in force.
        showZoomFactor(m_imageView->zoomFactor());
    }
    // Return gives the keys back to the canvas; a click into another field keeps them there,
    // or what is typed next would choose tools.
    if (m_ui.zoomTextField->hasFocus()) {
        m_imageView->setFocus(Qt::OtherFocusReason);
    }
}

void ViewOptionsBarController::zoomWithTag(int tag) {
    if (!m_imageView) {
        return;
    }
    switch (tag) {
    case zoomInTag:
        m_imageView->zoomIn();
        break;
    case zoomOutTag:
        m_imageView->zoomOut();
        break;
    case zoomToFitTag:
        // Alternates between fitting the page and its actual pixels.
        if (!m_imageView->isAutoFittingZoom()) {
            m_imageView->zoomToFit();
        } else {
            m_imageView->zoom1To1();
        }
        break;
    default:
        break;
    }
}

double ViewOptionsBarController::zoomSliderValue() const {
    return static_cast<double>(m_ui.zoomSlider->value()) / sliderSteps;
}

void ViewOptionsBarController::setZoomSliderValue(double value) {
    // Rounds to the nearest step, and QSlider holds the result within its range: 0.5 becomes step
    // 5000, and 1.2 ends at 10000.
    m_ui.zoomSlider->setValue(static_cast<int>(std::lround(value * sliderSteps)));
}

QAbstractButton* ViewOptionsBarController::zoomButton(int tag) const { return m_zoomButtons->button(tag); }

// Display

void ViewOptionsBarController::togglePixelGrid() {
    if (m_imageView) {
        // Asks for the opposite of the canvas's own state instead of reading the button, which the
        // click has already flipped.
        m_imageView->setShowsPixelGrid(!m_imageView->isShowingPixelGrid());
    } else {
        // With no canvas there is no grid to show, so the flip made by the click is undone.
        m_ui.showPixelGridControl->setChecked(false);
    }
}

void ViewOptionsBarController::setSelectionDisplayType(int segment) {
    const auto type = selectionDisplayType(segment);
    // A segment that stands for no display type is ignored.
    if (m_imageView && type) {
        m_imageView->setSelectionDisplayType(*type);
    }
}

// Page facts

void ViewOptionsBarController::setPageSize(std::optional<std::pair<double, double>> size) {
    // No size empties the label. A new text can change the label's width, and the layout request
    // that follows leads through the event filter to fitControlsToWidth.
    m_ui.pageSizeLabel->setText(size ? pageSizeText(size->first, size->second) : QString());
}

void ViewOptionsBarController::setResolution(std::optional<double> dotsPerInch) {
    m_ui.pageResolutionLabel->setText(dotsPerInch ? resolutionText(*dotsPerInch) : QString());
}

void ViewOptionsBarController::setBitDepth(std::optional<int> bitsPerChannel) {
    m_ui.bitDepthLabel->setText(bitsPerChannel ? bitDepthText(*bitsPerChannel) : QString());
}

// ImageViewAuxiliaryInfoHost

void ViewOptionsBarController::setImageView(CanvasView* view) { m_imageView = view; }

// The factor must be above zero, as its logarithm is taken. Beyond 64 the slider rests at its end
// while the field still shows the real percentage.
void ViewOptionsBarController::showZoomFactor(double zoomFactor) {
    {
        // Without the blocker the slider would send its rounded position back as a new zoom: a
        // factor of 2 lands on step 1667, which stands for about 2.0003.
        const QSignalBlocker blocker(m_ui.zoomSlider);
        setZoomSliderValue(std::log(zoomFactor) / ln64);
    }
    m_ui.zoomTextField->setText(zoomPercentText(zoomFactor));
}

void ViewOptionsBarController::showMousePosition(std::optional<PagePosition> position) {
    m_ui.xInspector->setText(position ? QString::number(position->first) : QString());
    m_ui.yInspector->setText(position ? QString::number(position->second) : QString());
}

void ViewOptionsBarController::showColor(std::optional<qic::PixelRGBA32> color) {
    // The canvas reports premultiplied values; people read the colour itself.
    if (color) {
        const float a = color->alpha();
        // Divides the alpha out again: red 0.25 at alpha 0.5 reads as 0.5. Full transparency gives
        // 0 instead of a division by zero, and the clamp holds a channel larger than its alpha at
        // 1.
        const auto straight = [a](float v) { return a > 0 ? std::clamp(v / a, 0.0F, 1.0F) : 0.0F; };
        color = qic::PixelRGBA32(straight(color->red()), straight(color->green()), straight(color->blue()), a);
    }
    m_ui.colorInspector->setColor(color);
}

void ViewOptionsBarController::showPixelGridState(bool showing) { m_ui.showPixelGridControl->setChecked(showing); }

void ViewOptionsBarController::showSelectionDisplayType(SelectionDisplayType type) {
    // The group is exclusive, so checking one segment unchecks the others. setChecked emits no
    // idClicked, so the canvas is not told its own state again, and a type without a button
    // changes nothing.
    if (QAbstractButton* button = m_ui.selectionDisplayTypeControl->button(static_cast<int>(type))) {
        button->setChecked(true);
    }
}

} // namespace corvalo
