/*
 * Runs the colour well and the popup that holds its chooser. Colours come from the popup, the
 * shared dialog, the screen sampler, the clipboard, a drop or a notification, and they meet in
 * setColor, which stores, redraws, passes the colour to a linked dialog and posts it. While a
 * popup is open, two observers tie well and chooser together; popoverClosed saves the chooser's
 * state and removes them. s_useSystemColorPanel, shared by the wells, makes toggleColorControl
 * choose between popup and dialog, and m_active marks a well that is linked to the dialog.
 */
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"
#include "QuorvinImageKit/UI/Colors/ColorSampler.hpp"

#include <QColorDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {

// Deletes itself once closed, so well and popup hold one another by QPointer and either may go
// first. Its hiding, not the call that caused it, is what runs onClose.
class ColorButtonPopover final : public QFrame {
public:
    ColorButtonPopover(ColorButton* owner, bool withSampler)
        : QFrame(owner, Qt::Popup), m_owner(owner), m_control(new ColorControl(this)) {
        setObjectName("colorButtonPopover");
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 8);
        m_control->setHasColorSamplerButton(withSampler);
        layout->addWidget(m_control);
    }
    [[nodiscard]] ColorControl* colorControl() const { return m_control; }
    std::function<void()> onClose;

protected:
    // A Qt::Popup also receives presses that fall outside it, so the position is mapped from the
    // screen to the well to see which segment lies under it. A press on the sampler segment leaves
    // the attribute unset.
    void mousePressEvent(QMouseEvent* event) override {
        // A press on the well's own chooser segments closes the popup and stays there, so the
        // well's click does not open it again.
        if (m_owner) {
            const QPointF at = m_owner->mapFromGlobal(event->globalPosition());
            const auto hit = m_owner->segmentAt(at);
            if (hit && (*hit == ColorButton::colorSegment || *hit == ColorButton::chooserSegment)) {
                setAttribute(Qt::WA_NoMouseReplay);
            }
        }
        QFrame::mousePressEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (onClose) {
            // Once: the popup goes with its closing.
            auto closed = std::move(onClose);
            // A moved-from std::function is in an unspecified state, so it is emptied by hand; a
            // further hide set off by the callback then finds nothing to run.
            onClose = nullptr;
            closed();
        }
    }

private:
    QPointer<ColorButton> m_owner;
    ColorControl* m_control;
};

namespace {

// The object is a bare address that observers name to hear one well. A ColorButton has two bases,
// so its address must be taken as a ColorButton*, as setColor and showColorControlPopover do; a
// ColorPanelTargetable* to the same well can differ.
void postButtonColor(const void* object, const qic::PixelRGBA32& color) {
    fnd::UserInfo info;
    info.emplace(std::string(colorUserInfoKey), color);
    fnd::NotificationCenter::defaultCenter().post(ColorButton::colorDidChangeNotification, object, std::move(info));
}

} // namespace

QImage hueDiscImage(int side, double devicePixelRatio, bool grey) {
    // Works in device pixels: side 14 at ratio 2 gives 28. The minimum of 1 keeps c at 0.5 or
    // more, so the division by it below holds even for side 0.
    const int px = std::max(1, static_cast<int>(std::lround(side * devicePixelRatio)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double c = px / 2.0;
    for (int y = 0; y < px; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < px; ++x) {
            // Sampled at the pixel's centre, with y turned to point up. Divided by the radius, d
            // is 1.0 at the rim, and the corners beyond it stay transparent.
            const double dx = x + 0.5 - c;
            const double dy = c - (y + 0.5);
            const double d = std::hypot(dx, dy) / c;
            if (d > 1.0) {
                continue;
            }
            // atan2 counts anticlockwise from the right; taking it from 450 counts clockwise from
            // the top. Straight up is 90, so 450 - 90 = 360, which fmod makes 0; right is 0,
            // giving 450 and then 90; left is 180, giving 270.
            double hue = std::fmod(450.0 - std::atan2(dy, dx) * 180.0 / 3.141592653589793, 360.0);
            if (hue < 0) {
                hue += 360.0;
            }
            const auto p = qic::PixelRGBA32::fromHSV(static_cast<float>(hue), static_cast<float>(d), 1.0f, 1.0f);
            QColor color = QColor::fromRgbF(std::clamp(p.red(), 0.0f, 1.0f), std::clamp(p.green(), 0.0f, 1.0f),
                                            std::clamp(p.blue(), 0.0f, 1.0f));
            if (grey) {
                const int g = qGray(color.rgb());
                color = QColor(g, g, g);
            }
            // The colour is opaque, so its premultiplied and plain values are equal and it can be
            // written as it is.
            row[x] = color.rgba();
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon colorSamplerIcon() {
    QPixmap pixmap(32, 32);
    // 32 pixels at ratio 2 leave a drawing area of 16 by 16 units, which the coordinates below
    // use. The ratio is set before the painter opens, as the painter takes its scale from it.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(2.5, 13.5);
    body.lineTo(3.5, 10.5);
    body.lineTo(9.5, 4.5);
    body.lineTo(11.5, 6.5);
    body.lineTo(5.5, 12.5);
    body.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 70), 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    p.setBrush(QColor(70, 70, 70));
    p.drawEllipse(QRectF(9.5, 1.8, 4.5, 4.5));
    return QIcon(pixmap);
}

ColorButton::ColorButton(QWidget* parent) : CustomSegmentedButton(parent) {
    // Made before the segments because the colour segment keeps its pointer.
    m_contextMenu = new QMenu(this);
    m_contextMenu->addAction(tr("Copy"), this, [this] { copyColor(); });
    m_contextMenu->addAction(tr("Paste"), this, [this] { pasteColor(); });
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(tr("Invert"), this, [this] { invertColor(); });
    // The clipboard may change between two openings, so the items are checked at each one.
    connect(m_contextMenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });

    std::vector<Segment> segments(3);
    segments[colorSegment].width = 45;
    segments[colorSegment].usesFullHeightSeparator = true;
    segments[colorSegment].isDraggable = true;
    segments[colorSegment].action = [this] { toggleColorControl(); };
    segments[colorSegment].menu = m_contextMenu;
    segments[chooserSegment].action = [this] { toggleColorControl(); };
    segments[samplerSegment].image = colorSamplerIcon();
    segments[samplerSegment].action = [this] { sampleScreenColor(false); };
    installSegments(std::move(segments));
    registerColorPanelTarget(this, this);
}

// Done in the body, while the segments, tokens and popup pointer still exist. The popup is a child
// and would otherwise go with the base class, after those members.
ColorButton::~ColorButton() {
    resignColorPanelTarget();
    closePopover();
}

// Drops are switched on here rather than in the constructor, so a derived class that installs its
// own segments goes through the same step.
void ColorButton::installSegments(std::vector<Segment> segments) {
    setSegments(std::move(segments));
    setAcceptDrops(true);
}

QSize ColorButton::sizeHint() const { return CustomSegmentedButton::sizeHint(); }

void ColorButton::setUseSystemColorPanel(bool use) {
    if (use == s_useSystemColorPanel) {
        return;
    }
    // Turning it on links nothing yet: a well attaches when toggleColorControl next runs.
    s_useSystemColorPanel = use;
    if (!use) {
        resignAllColorPanelTargets();
        closeSharedColorDialog();
    }
}

void ColorButton::setColor(const qic::PixelRGBA32& color) {
    if (color == m_color) {
        return;
    }
    // Stored before anyone is told, so a dialog or observer that answers with the same colour
    // meets the equality test above and the echo stops.
    m_color = color;
    updateSegment(colorSegment);
    if (m_active) {
        setSharedColorDialogColor(displayColor(m_color, m_colorSpace));
    }
    postButtonColor(this, m_color);
}

void ColorButton::setColorSpace(cg::ColorSpace space) {
    // The components are kept and from now on read in the new space; the look may change, but
    // m_color does not, and nothing is posted.
    m_colorSpace = std::move(space);
    update();
}

void ColorButton::takeColorFromNotification(const fnd::Notification& notification) {
    if (const auto color = colorFromNotification(notification)) {
        setColor(*color);
    }
}

void ColorButton::takeColorSpaceFromNotification(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find("Color Space");
    // The pointer form of any_cast gives null for another type instead of throwing, so a missing
    // entry and a wrong one end the same way.
    if (const auto* space = it == notification.userInfo.end() ? nullptr : std::any_cast<cg::ColorSpace>(&it->second)) {
        setColorSpace(*space);
    }
}

void ColorButton::takeBitDepthFromNotification(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find("Bit Depth");
    // The type must match exactly: a long or a double under this key is ignored.
    if (const auto* depth = it == notification.userInfo.end() ? nullptr : std::any_cast<int>(&it->second)) {
        setBitDepth(*depth);
    }
}

// The owner's handler is consulted only while the shared dialog is off. With it on, a click links
// or unlinks the well, and unlinking leaves the dialog open.
void ColorButton::toggleColorControl() {
    if (!s_useSystemColorPanel) {
        if (onToggleColorControl) {
            onToggleColorControl();
        } else if (m_popover) {
            closePopover();
        } else {
            showColorControlPopover();
        }
        return;
    }
    if (m_active) {
        resignColorPanelTarget();
    } else {
        attachToSystemColorPanel();
    }
}

QWidget* ColorButton::popover() const { return m_popover; }

ColorControl* ColorButton::popoverColorControl() const { return m_popover ? m_popover->colorControl() : nullptr; }

void ColorButton::showColorControlPopover() {
    auto* popover = new ColorButtonPopover(this, chooserHasSampler());
    ColorControl* control = popover->colorControl();
    // The chooser is filled before the observers exist. It makes its colour opaque and posts it,
    // so a well at (1, 0, 0, 0.5) would otherwise hear (1, 0, 0, 1) back and lose its alpha just
    // by opening the popup.
    control->setColor(m_color);
    control->setColorSpace(m_colorSpace);
    control->setBitDepth(m_bitDepth);
    // Empty until a chooser has closed or a state was restored; the new chooser then stays on the
    // page it took from the defaults.
    if (!m_colorControlState.isEmpty()) {
        control->restoreState(m_colorControlState);
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The callbacks hold guarded pointers, so a notice or a close that arrives after one side is
    // gone does nothing.
    QPointer<ColorButton> self(this);
    QPointer<ColorControl> chooser(control);
    m_popoverToButton =
        center.addObserver(ColorControl::colorDidChangeNotification, control, [self](const fnd::Notification& n) {
            if (self) {
                self->takeColorFromNotification(n);
            }
        });
    m_buttonToPopover = center.addObserver(colorDidChangeNotification, this, [chooser](const fnd::Notification& n) {
        if (chooser) {
            chooser->takeColorFromNotification(n);
        }
    });
    popover->onClose = [self] {
        if (self) {
            self->popoverClosed();
        }
    };
    m_popover = popover;
    popover->adjustSize();
    const QRect anchor = segmentRect(chooserSegment).toAlignedRect();
    // Centred under the wheel segment, with the popup's top at the well's lower edge.
    QPoint at = mapToGlobal(QPoint(anchor.center().x() - popover->width() / 2, height()));
    // Kept on the well's screen, whole.
    if (const QScreen* shown = screen()) {
        const QRect room = shown->availableGeometry();
        // With room from 0 to 1919 and a popup 300 wide, x stops at 1619. For a popup wider than
        // the screen the inner max keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow; the popup then starts at the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popover->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - popover->height())));
    }
    popover->move(at);
    popover->show();
}

// Closing normally runs popoverClosed through onClose already. The second call finds no popup and
// no valid tokens and changes nothing, but it still clears the tokens if the popup vanished some
// other way.
void ColorButton::closePopover() {
    if (m_popover) {
        m_popover->close();
    }
    popoverClosed();
}

QVariantMap ColorButton::colorControlState() const {
    if (const ColorControl* control = popoverColorControl()) {
        return control->restorableState();
    }
    return m_colorControlState;
}

void ColorButton::restoreColorControlState(const QVariantMap& state) {
    m_colorControlState = state;
    if (ColorControl* control = popoverColorControl()) {
        control->restoreState(state);
    }
}

// May run twice for one popup. The state is read first, because the chooser is reached through
// m_popover, which is cleared at the end; without a popup the saved state stays. Tokens are reset
// so that none is removed twice.
void ColorButton::popoverClosed() {
    if (const ColorControl* control = popoverColorControl()) {
        m_colorControlState = control->restorableState();
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (m_popoverToButton.isValid()) {
        center.removeObserver(m_popoverToButton);
        m_popoverToButton = {};
    }
    if (m_buttonToPopover.isValid()) {
        center.removeObserver(m_buttonToPopover);
        m_buttonToPopover = {};
    }
    m_popover = nullptr;
}

// Other wells are unlinked first, so that this well's colour, set in the dialog next, does not
// reach them. On a first link the dialog gets its colour before the connection is made and the
// well does not hear it back. Dropping earlier connections keeps a repeated call from delivering
// each change twice.
void ColorButton::attachToSystemColorPanel() {
    resignOtherColorPanelTargets(this);
    QColorDialog& dialog = sharedColorDialog();
    setSharedColorDialogColor(displayColor(m_color, m_colorSpace));
    disconnect(m_dialogColorConnection);
    disconnect(m_dialogFinishedConnection);
    m_dialogColorConnection =
        connect(&dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& c) { dialogColorChanged(c); });
    m_dialogFinishedConnection = connect(&dialog, &QColorDialog::finished, this, [this] { resignColorPanelTarget(); });
    dialog.show();
    dialog.raise();
    const bool was = m_active;
    m_active = true;
    segment(chooserSegment).isActive = true;
    if (!was) {
        updateSegment(chooserSegment);
    }
}

// Runs when the dialog finishes, on hiding and on destruction, so it has to work for an unlinked
// well too: disconnecting an empty connection does nothing, and the redraw is left out when the
// state did not change.
void ColorButton::resignColorPanelTarget() {
    disconnect(m_dialogColorConnection);
    disconnect(m_dialogFinishedConnection);
    const bool was = m_active;
    m_active = false;
    segment(chooserSegment).isActive = false;
    if (was) {
        updateSegment(chooserSegment);
    }
}

// A colour that cannot be expressed in the well's space leaves the well as it was.
void ColorButton::dialogColorChanged(const QColor& color) {
    if (const auto converted = colorFromDisplay(color, m_colorSpace)) {
        setColor(*converted);
    }
}

void ColorButton::sampleScreenColor(bool endsWhenOptionKeyIsReleased) {
    const bool was = m_samplerActive;
    m_samplerActive = true;
    // The size is checked because installSegments may have been given fewer segments, without a
    // sampler.
    if (!was && segments().size() > samplerSegment) {
        segment(samplerSegment).isActive = true;
        updateSegment(samplerSegment);
    }
    // The well may be destroyed while the sampler runs; after that no member may be touched, hence
    // the return below.
    QPointer<ColorButton> self(this);
    const auto sampled = ColorSampler::sampleScreenColor(m_colorSpace, endsWhenOptionKeyIsReleased);
    if (!self) {
        return;
    }
    // Set while m_samplerActive is still true, so observers of the change can tell from
    // isSamplerActive that it came during sampling. No result leaves the colour alone.
    if (sampled) {
        setColor(*sampled);
    }
    m_samplerActive = false;
    if (segments().size() > samplerSegment) {
        segment(samplerSegment).isActive = false;
        updateSegment(samplerSegment);
    }
}

void ColorButton::validateMenuItems() {
    const bool canPaste = qic::canReadColorFromPasteboard();
    for (QAction* action : m_contextMenu->actions()) {
        // The item is found by its translated title, so this string must stay the same as the one
        // in the constructor. The other items do not depend on the clipboard.
        if (action->text() == tr("Paste")) {
            action->setEnabled(canPaste);
        }
    }
}

void ColorButton::copyColor() {
    // Called from a menu action: an exception must not travel through Qt's event loop, so it is
    // caught and shown here.
    try {
        qic::writeToPasteboard(m_color, m_colorSpace);
    } catch (...) {
        presentError(std::current_exception());
    }
}

void ColorButton::pasteColor() {
    try {
        // A failed read throws before setColor is reached, and the old colour stays.
        setColor(qic::readColorFromPasteboard(m_colorSpace));
    } catch (...) {
        presentError(std::current_exception());
    }
}

// Alpha is kept: the initial (0, 0, 1, 1) becomes (1, 1, 0, 1). Mid grey at 0.5 inverts to itself,
// so setColor posts nothing.
void ColorButton::invertColor() {
    setColor(qic::PixelRGBA32(1.0f - m_color.red(), 1.0f - m_color.green(), 1.0f - m_color.blue(), m_color.alpha()));
}

void ColorButton::drawSegment(QPainter& painter, int index) {
    const QRectF r = segmentRect(index);
    if (index == colorSegment) {
        painter.fillRect(r, displayColor(m_color, m_colorSpace));
        return;
    }
    if (index == chooserSegment) {
        // Rounded out to whole units, so that the integer side given to hueDiscImage matches the
        // width it is drawn at.
        const QRectF disc = r.adjusted(4, 4, -4, -4).toAlignedRect();
        const bool grey = !isEnabled();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath oval;
        oval.addEllipse(disc);
        painter.setClipPath(oval);
        painter.drawImage(disc, hueDiscImage(static_cast<int>(disc.width()), devicePixelRatioF(), grey));
        painter.setClipping(false);
        QColor outline = palette().color(QPalette::Mid);
        outline.setAlphaF(isEnabled() ? 0.5 : 0.25);
        // The pen is 1.5 device pixels wide from ratio 1 up: 0.75 units at ratio 2. The sampler
        // segment reaches neither branch, since its picture is its segment's image.
        painter.setPen(QPen(outline, 1.5 / std::max(1.0, devicePixelRatioF())));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void ColorButton::dragSegment(int index, QMouseEvent*) {
    if (index != colorSegment) {
        return;
    }
    auto* drag = new QDrag(this);
    const QColor shown = displayColor(m_color, m_colorSpace);
    drag->setMimeData(makeColorDragData());
    QPixmap picture(16, 16);
    picture.fill(shown);
    drag->setPixmap(picture);
    // Blocks until the drag ends. Copy is the sole action offered, so the well keeps its colour.
    drag->exec(Qt::CopyAction);
}

// The caller owns the result; dragSegment hands it on to the QDrag.
QMimeData* ColorButton::makeColorDragData() const {
    auto* mime = new QMimeData;
    mime->setColorData(displayColor(m_color, m_colorSpace));
    return mime;
}

QString ColorButton::toolTipForSegment(int index) const {
    switch (index) {
    case chooserSegment:
        return tr("Color Controls");
    case colorSegment:
        return nearestColorName(m_color, m_colorSpace);
    case samplerSegment:
        return tr("Sample Color");
    default:
        return CustomSegmentedButton::toolTipForSegment(index);
    }
}

void ColorButton::dragEnterEvent(QDragEnterEvent* event) {
    if (!isEnabled() || !event->mimeData()->hasColor()) {
        event->ignore();
        return;
    }
    // The highlight lasts until endDropTargetHighlight, which both a leave and a drop must call.
    const bool was = m_isDropTarget;
    m_isDropTarget = true;
    segment(colorSegment).isHighlighted = true;
    if (!was) {
        updateSegment(colorSegment);
    }
    event->acceptProposedAction();
}

void ColorButton::dragLeaveEvent(QDragLeaveEvent*) { endDropTargetHighlight(); }

void ColorButton::dropEvent(QDropEvent* event) {
    const QColor dropped = qvariant_cast<QColor>(event->mimeData()->colorData());
    if (const auto converted = colorFromDisplay(dropped, m_colorSpace)) {
        setColor(*converted);
    }
    // A drop is not followed by a leave event, so the highlight ends here, whether or not the
    // colour could be converted.
    endDropTargetHighlight();
    event->acceptProposedAction();
}

void ColorButton::endDropTargetHighlight() {
    const bool was = m_isDropTarget;
    m_isDropTarget = false;
    segment(colorSegment).isHighlighted = false;
    if (was) {
        updateSegment(colorSegment);
    }
}

// A well hidden by itself in a window that stays visible keeps its link to the dialog.
void ColorButton::hideEvent(QHideEvent* event) {
    CustomSegmentedButton::hideEvent(event);
    // Leaving the window ends the link: a hidden well cannot show what the dialog does.
    if (!window()->isVisible()) {
        resignColorPanelTarget();
    }
}

} // namespace qik::ui
