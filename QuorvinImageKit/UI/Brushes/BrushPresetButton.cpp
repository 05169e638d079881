/*
 * Shows a brush as a tip, a stroke and a name, and opens a preset picker or a settings popover to
 * change it. Changes from the picker, the settings, a library rename or a host all go through
 * setBrush(), which ignores an equal brush, renews the display and then calls
 * brushDidChangeCallback. Both popovers are made on first use and kept. The picker's rows are
 * painted by one BrushPickerTableCellView per table, which caches its pictures by brush identifier
 * and selection.
 */
#include "QuorvinImageKit/UI/Brushes/BrushPresetButton.hpp"

#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {

namespace {

// Shows `popup` under the anchor, kept on the anchor's screen.
void showPopupBelow(QWidget& popup, const QWidget& anchor) {
    // The size has to be settled first, because the placement below depends on the popup's width
    // and height.
    popup.adjustSize();
    QPoint at = anchor.mapToGlobal(QPoint(0, anchor.height()));
    if (const QScreen* screen = anchor.screen()) {
        const QRect available = screen->availableGeometry();
        // With a screen spanning 0...1919 and a popup 300 wide, an anchor at 1800 moves the popup
        // to 1619. The inner max keeps the upper limit from falling below the lower one when the
        // popup is wider than the screen, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - popup.width())));
        // Where there is no room below, the popup goes above the anchor. With the screen's bottom
        // at 1079, an anchor from 1000 to 1040 and a popup 200 high, 1240 is too low, so it is
        // placed at 800. The max keeps its top edge on the screen.
        if (at.y() + popup.height() > available.bottom()) {
            at.setY(std::max(available.top(), anchor.mapToGlobal(QPoint(0, 0)).y() - popup.height()));
        }
    }
    popup.move(at);
    popup.show();
}

} // namespace

BrushPresetButton::BrushPresetButton(QWidget* parent)
    : QFrame(parent), m_ui{.brushTipPreview = new BrushTipPreviewView(this),
                           .brushStrokePreview = new BrushStrokePreviewView(this),
                           .label = new QLabel(this),
                           .brushSettingsButton = new QToolButton(this)} {
    setObjectName("brushPresetButton");
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromStdString(localizedString("Choose a brush")));
    m_ui.brushTipPreview->setObjectName("brushTipPreview");
    m_ui.brushTipPreview->setFixedSize(36, 36);
    m_ui.brushStrokePreview->setObjectName("brushStrokePreview");
    m_ui.brushStrokePreview->setMinimumSize(96, 36);
    m_ui.label->setObjectName("label");
    m_ui.brushSettingsButton->setObjectName("brushSettingsButton");
    m_ui.brushSettingsButton->setText(QStringLiteral("…"));
    m_ui.brushSettingsButton->setToolTip(QString::fromStdString(localizedString("Brush Settings…")));
    m_ui.brushSettingsButton->setAutoRaise(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(m_ui.brushTipPreview);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(m_ui.brushStrokePreview, 1);
    column->addWidget(m_ui.label);
    row->addLayout(column, 1);
    row->addWidget(m_ui.brushSettingsButton, 0, Qt::AlignTop);

    connect(m_ui.brushSettingsButton, &QToolButton::clicked, this, [this] { showAdvancesBrushSettings(); });
    m_token = fnd::NotificationCenter::defaultCenter().addObserver(
        kRessourcesManagerDidChangeNotification, BrushManager::shared().notificationObject(),
        [this](const fnd::Notification&) { libraryDidChange(); });
    // The previews are filled directly, since setBrush(m_brush) would find an equal brush and
    // return without showing anything.
    m_ui.brushTipPreview->setBrush(m_brush);
    m_ui.brushStrokePreview->setBrush(m_brush);
    updateLabel();
}

BrushPresetButton::~BrushPresetButton() {
    // The observer holds a plain pointer to this button, so it must be removed before the button
    // is gone, or the next library change would call into a destroyed object.
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
}

// The new brush is stored before the callback runs, so a callback that sets the same brush again
// returns at the comparison instead of calling itself without end.
void BrushPresetButton::setBrush(Brush brush) {
    if (brush == m_brush) {
        return;
    }
    m_brush = std::move(brush);
    m_ui.brushTipPreview->setBrush(m_brush);
    m_ui.brushStrokePreview->setBrush(m_brush);
    updateLabel();
    update();
    if (brushDidChangeCallback) {
        // A copy: the callback may set this button's brush again.
        const Brush told = m_brush;
        brushDidChangeCallback(told);
    }
}

// The mark is put before the name only when the library has a preset with the brush's identifier
// and the brush differs from it. A brush without such a preset shows its plain name.
QString BrushPresetButton::displayName() const {
    const QString name = QString::fromStdString(m_brush.localizedName());
    const auto stored = brushLibraryPreset(m_brush.identifier());
    if (!stored || m_brush.matchesPreset(*stored)) {
        return name;
    }
    return QString::fromUtf8(BrushSettingsViewController::modifiedMark.data(),
                             static_cast<qsizetype>(BrushSettingsViewController::modifiedMark.size())) +
           name;
}

void BrushPresetButton::updateLabel() { m_ui.label->setText(displayName()); }

void BrushPresetButton::libraryDidChange() {
    // A preset renamed in the library: the shown brush is that preset under its new name, not
    // a modified one under the old.
    if (auto renamed = BrushSettingsViewController::renamedAsItsPreset(m_brush)) {
        // Going through setBrush() lets the callback hear of the new name as well.
        setBrush(std::move(*renamed));
        return;
    }
    // The brush is unchanged, but its preset may have been edited, added or removed, which decides
    // whether the name carries the mark.
    updateLabel();
}

RessourcePickerPopover& BrushPresetButton::brushPickerPopover() {
    if (!m_brushPickerPopover) {
        // The picker's function checks this pointer, so a pick that arrives after the button is
        // destroyed does nothing.
        QPointer<BrushPresetButton> weak(this);
        m_brushPickerPopover = new RessourcePickerPopover(
            BrushManager::shared(),
            [weak](const std::string& identifier) {
                // Only an identifier comes from the picker; the brush is looked up at the time of
                // the pick, and one no longer in the library leaves the button as it was.
                const auto picked = brushLibraryPreset(identifier);
                if (weak && picked) {
                    weak->setBrush(*picked);
                }
            },
            this);
        m_brushPickerPopover->setObjectName("brushPickerPopover");
        BrushPickerTableCellView::install(m_brushPickerPopover->picker().ressourcePickerController());
    }
    return *m_brushPickerPopover;
}

QFrame& BrushPresetButton::brushSettingsPopover() {
    if (!m_brushSettingsPopover) {
        m_brushSettingsPopover = new QFrame(this, Qt::Popup);
        m_brushSettingsPopover->setObjectName("brushSettingsPopover");
        m_brushSettingsPopover->setFrameShape(QFrame::StyledPanel);
        QPointer<BrushPresetButton> weak(this);
        // Each edit is applied to the button at once, without waiting for the popover to close.
        // The brush passed here is just the starting one; showAdvancesBrushSettings() supplies the
        // current one at each opening.
        m_brushSettings = new BrushSettingsViewController(m_brush, [weak](const Brush& edited) {
            if (weak) {
                weak->setBrush(edited);
            }
        });
        m_brushSettings->setParent(m_brushSettingsPopover);
        (new QVBoxLayout(m_brushSettingsPopover))->addWidget(m_brushSettings);
    }
    return *m_brushSettingsPopover;
}

// Asking for the popover first makes the settings if they do not exist yet, so the pointer can be
// dereferenced even before anything was shown.
BrushSettingsViewController& BrushPresetButton::brushSettings() {
    (void)brushSettingsPopover();
    return *m_brushSettings;
}

void BrushPresetButton::showBrushPicker() {
    RessourcePickerPopover& popover = brushPickerPopover();
    popover.showRelativeTo(this, rect());
}

void BrushPresetButton::showAdvancesBrushSettings() {
    QFrame& popover = brushSettingsPopover();
    // The popover is kept between openings, and setBrush() does not pass changes on to it. Without
    // this line it would open with the brush it last held, not one picked since.
    m_brushSettings->setBrush(m_brush);
    showPopupBelow(popover, *this);
}

// A left press is accepted and goes no further; the other buttons get the frame's usual handling.
void BrushPresetButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        showBrushPicker();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

// ---- picker rows

BrushPickerTableCellView::BrushPickerTableCellView()
    : m_holder(std::make_unique<QWidget>()), m_brushTipPreview(new BrushTipPreviewView(m_holder.get())),
      m_brushStrokePreview(new BrushStrokePreviewView(m_holder.get())) {
    // The holder has no layout to size its children, so the sizes are set by hand. They equal the
    // rectangles draw() paints into, which keeps the pictures from being scaled to another shape.
    m_brushTipPreview->resize(tipPreviewWidth, previewHeight);
    m_brushStrokePreview->resize(strokePreviewWidth, previewHeight);
}

BrushPickerTableCellView::~BrushPickerTableCellView() = default;

void BrushPickerTableCellView::install(RessourcePickerTableController& table) {
    // Shared with the drawing function, so the preview views and the cache live as long as the
    // table keeps that function or a copy of it.
    auto cells = std::make_shared<BrushPickerTableCellView>();
    table.drawRowPreview = [cells](QPainter& painter, const QRect& row, const RessourceItem& item, bool selected) {
        return cells->draw(painter, row, item, selected);
    };
}

// Returns the right edge of what was painted, or none for an item that is not a brush, in which
// case nothing is painted.
std::optional<int> BrushPickerTableCellView::draw(QPainter& painter, const QRect& row, const RessourceItem& item,
                                                  bool selected) {
    const auto* brush = dynamic_cast<const Brush*>(&item);
    if (!brush) {
        return std::nullopt;
    }
    // The lookup adds an empty entry for a new key, and its null tip then causes the painting.
    // Selection is part of the key because the background differs. The stored brush is compared
    // too, so a preset edited under the same identifier is painted afresh.
    Pictures& pictures = m_pictures[{brush->identifier(), selected}];
    if (pictures.tip.isNull() || !(pictures.brush == *brush)) {
        // One pair of preview views paints every row, on the row's background.
        const BackgroundStyle style = selected ? BackgroundStyle::emphasized : BackgroundStyle::normal;
        m_brushTipPreview->setBackgroundStyle(style);
        m_brushStrokePreview->setBackgroundStyle(style);
        m_brushTipPreview->setBrush(*brush);
        m_brushStrokePreview->setBrush(*brush);
        pictures = {*brush, m_brushTipPreview->picture(), m_brushStrokePreview->picture()};
    }
    // Centres the pictures in the row: with a row from 0 to 39 and a preview height of 30, the
    // centre is 19 and the top 4.
    const int top = row.center().y() - previewHeight / 2;
    const QRect tip(row.left() + 6, top, tipPreviewWidth, previewHeight);
    // QRect::right() is the last column inside the tip, so adding 5 leaves four empty columns: a
    // tip 36 wide starting at 6 ends at 41, and the stroke begins at 46.
    const QRect stroke(tip.right() + 5, top, strokePreviewWidth, previewHeight);
    painter.drawImage(tip, pictures.tip);
    painter.drawImage(stroke, pictures.stroke);
    return stroke.right();
}

} // namespace qik::ui
