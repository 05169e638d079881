/*
 * Two kinds of cell share a base that ties a channel to a thumbnail, a title and hover buttons.
 * Setting a channel starts two levels of observation: the channel's notice swaps the canvas, and
 * the canvas's own notices refresh the display. Both are queued through the event loop, and the
 * refresh ends in the virtual updateFromChannel, which the selection cell extends to match its
 * buttons to the mask's emptiness. The canvas is held weakly, so code that locks it must accept
 * null. Button clicks run page commands, whose exceptions go to the host to be presented.
 */
#include "CorvaloApp/LayerPanel/SelectionMaskCellView.hpp"

#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/LayerPanel/LayerMaskOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerThumbnailMenu.hpp"
#include "CorvaloApp/LayerPanel/PointerTracking.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace corvalo {

namespace {

QString selectionText(std::string_view key, std::string_view comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// A button that runs its action on a click and opens its menu when held, drawing no menu
// arrow.
class HeldMenuButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        // Only the drawing changes: the menu stays attached to the button and still opens when it
        // is held.
        option->features &= ~QStyleOptionToolButton::HasMenu;
    }
};

template <typename Button = QToolButton>
Button* hoverButton(QWidget* parent, const char* name, const QString& tip, QStyle::StandardPixmap icon) {
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    // An explicit hide outlasts the showing of the parent, so a cell that appears does not bring
    // its buttons along; they wait for a call that shows them.
    button->hide();
    return button;
}

} // namespace

// ---- What both cells share

MaskCellView::MaskCellView(LayerPanelHost& host, const char* name, QWidget* parent)
    : QWidget(parent), m_host(host), m_layout(new QHBoxLayout(this)),
      m_thumbnailView(new LayerTableThumbnailView(std::string_view(name) == "SelectionMaskCell", this)),
      m_textField(new QLineEdit(this)) {
    // The name also decides the thumbnail's first constructor argument, which is true just for
    // "SelectionMaskCell", so a change of that name has to be made in the comparison above as
    // well.
    setObjectName(name);
    m_layout->setContentsMargins(2, 0, 4, 0);
    m_layout->setSpacing(4);
    m_layout->addWidget(m_thumbnailView);
    m_thumbnailView->setAction([this](LayerTableThumbnailView&) { thumbnailClicked(); });
    // The canvas menu of every thumbnail; a channel's canvas has no layer, so it offers nothing.
    installThumbnailMenu(*m_thumbnailView, host);
    m_textField->setObjectName("textField");
    m_textField->setFrame(false);
    m_textField->setReadOnly(true);
    // Mouse events over the title go to the cell beneath it, as if the field were not there.
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_textField->setFocusPolicy(Qt::NoFocus);
    m_textField->setStyleSheet("QLineEdit { background: transparent; }");
    m_layout->addWidget(m_textField, 1);
}

// The observer callbacks capture this, so both the channel's token and the canvas's tokens are
// given back before the members go.
MaskCellView::~MaskCellView() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.removeObserver(m_channelObservation);
    for (const auto& token : m_canvasObservations) {
        center.removeObserver(token);
    }
}

// Posts the work to this object's event loop, so it runs after the notice has returned and reads
// the state as it is by then. Notices are not merged: three changes in a row queue three runs.
// Calling through the member pointer still dispatches virtually, so passing
// MaskCellView::updateFromChannel reaches the override in SelectionMaskCellView.
void MaskCellView::queueOnMain(void (MaskCellView::*work)()) {
    QPointer<MaskCellView> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard, work] {
            if (guard) {
                ((*guard).*work)();
            }
        },
        Qt::QueuedConnection);
}

// Rebinds the cell to another channel, or to none when null. The old observation ends first, and
// m_channel is set before setCanvas because that may call updateFromChannel, which reads it.
void MaskCellView::setObjectValue(const std::shared_ptr<qik::AlphaChannel>& channel) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.removeObserver(m_channelObservation);
    m_channelObservation = {};
    m_channel = channel;
    setCanvas(channel ? channel->canvas() : nullptr);
    if (channel) {
        // The dynamic_cast to void gives the address of the complete object, which can differ from
        // the AlphaChannel pointer if the class has several bases. The observation is keyed on
        // that address.
        m_channelObservation = center.addObserver(
            qik::AlphaChannel::canvasDidChangeNotification, dynamic_cast<const void*>(channel.get()),
            [this](const fnd::Notification&) { queueOnMain(&MaskCellView::refreshCanvas); }, this);
    }
    // setCanvas refreshes only when the canvas differs. Two channels without a canvas would count
    // as no change there, yet the title still has to follow the new channel.
    updateFromChannel();
}

// Asks the channel for its canvas when the queued call runs, not when the notice was sent, so
// after two quick replacements both runs settle on the latest one.
void MaskCellView::refreshCanvas() { setCanvas(m_channel ? m_channel->canvas() : nullptr); }

// Moves the canvas observations over to the given canvas. The old one is locked for the whole
// call, so the comparison at the end is between live objects. The tokens are renewed even for the
// same canvas, which leaves one set of three and no duplicates.
void MaskCellView::setCanvas(const std::shared_ptr<qik::PaintableMaskCanvas>& canvas) {
    const auto old = m_canvas.lock();
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_canvasObservations) {
        center.removeObserver(token);
    }
    m_canvasObservations.clear();
    m_canvas = canvas;
    if (canvas) {
        for (const auto name : {qik::PaintableCanvas::contentDidChangeNotification,
                                qik::PaintableMaskCanvas::densityDidChangeNotification,
                                qik::PaintableCanvas::featherDidChangeNotification}) {
            m_canvasObservations.push_back(center.addObserver(
                name, canvas->notificationObject(),
                [this](const fnd::Notification&) { queueOnMain(&MaskCellView::updateFromChannel); }, this));
        }
    }
    if (old != canvas) {
        updateFromChannel();
    }
}

void MaskCellView::updateFromChannel() {
    const auto canvas = m_canvas.lock();
    // Content, density and feather notices arrive here with the same canvas, so the provider is
    // set again only when it has really been replaced.
    if (m_thumbnailView->thumbnailProvider() != canvas) {
        m_thumbnailView->setThumbnailProvider(canvas);
    }
    if (!m_channel) {
        return;
    }
    // A channel without a title gives an empty text, and that is what lets the placeholder set
    // next show through.
    m_textField->setText(m_channel->title() ? QString::fromStdString(*m_channel->title()) : QString());
    m_textField->setPlaceholderText(maskPlaceholder(static_cast<int>(m_channel->contentType())));
}

// Only a click with exactly Alt or exactly Meta focuses the canvas: Alt+Shift does nothing, and
// neither does a plain click. A click that qualifies but finds no document commands is reported as
// an internal inconsistency.
void MaskCellView::thumbnailClicked() {
    if (!isExactlyOption(QApplication::keyboardModifiers()) || !m_channel) {
        return;
    }
    auto* commands = m_host.documentCommands();
    if (!commands) {
        m_host.presentError(m_host.internalInconsistencyError());
        return;
    }
    commands->toggleFocus(m_channel->canvas());
}

void MaskCellView::presentError(std::exception_ptr error) const { m_host.presentError(std::move(error)); }

void MaskCellView::updateHover() {
    if (pointerIsInside(*this)) {
        showHoverButtons();
    } else {
        hideHoverButtons();
    }
}

void MaskCellView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    showHoverButtons();
}

void MaskCellView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hideHoverButtons();
}

void MaskCellView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateHover();
}

// ---- The selection mask

SelectionMaskCellView::SelectionMaskCellView(LayerPanelHost& host, QWidget* parent)
    : MaskCellView(host, "SelectionMaskCell", parent),
      m_invert(hoverButton(this, "invertMaskButton",
                           selectionText("Invert Selection Mask", "Invert Selection Mask button"),
                           QStyle::SP_BrowserReload)),
      m_discard(hoverButton(this, "discardMaskButton",
                            selectionText("Discard Selection Mask", "Discard Selection Mask button"),
                            QStyle::SP_DialogDiscardButton)),
      m_save(hoverButton(this, "saveMaskButton", selectionText("Save Selection Mask", "Save Selection Mask button"),
                         QStyle::SP_DialogSaveButton)) {
    for (auto* button : {m_invert, m_discard, m_save}) {
        rowLayout().addWidget(button);
    }
    // The checks shared by the three commands; each connection below keeps its own copy. The
    // accessor is written this->host() because the constructor's parameter of the same name hides
    // it.
    const auto run = [this](void (*command)(qik::Page&)) {
        const auto& channel = objectValue();
        const auto page = channel ? channel->page() : nullptr;
        if (!page) {
            this->host().presentError(this->host().internalInconsistencyError());
            return;
        }
        // Qt does not support exceptions thrown out of a slot, so a failing command is caught here
        // and presented.
        try {
            command(*page);
        } catch (...) {
            presentError(std::current_exception());
        }
    };
    QObject::connect(m_invert, &QToolButton::clicked, this, [run] { run(&qik::invertSelectionMask); });
    QObject::connect(m_discard, &QToolButton::clicked, this, [run] { run(&qik::discardSelectionMask); });
    QObject::connect(m_save, &QToolButton::clicked, this, [run] { run(&qik::saveSelectionMask); });
}

void SelectionMaskCellView::updateFromChannel() {
    MaskCellView::updateFromChannel();
    const auto mask = canvas();
    // Without a channel or a canvas there is no emptiness to read, and the buttons stay as they
    // were.
    if (!objectValue() || !mask) {
        return;
    }
    // From the emptiness alone, wherever the pointer is: painting shows them at once.
    m_discard->setHidden(mask->isEmpty());
    m_save->setHidden(mask->isEmpty());
}

// Invert is offered for an empty mask too, while discard and save need something in it: over an
// empty mask just one button appears.
void SelectionMaskCellView::showHoverButtons() {
    const auto mask = canvas();
    if (!objectValue() || !mask) {
        return;
    }
    m_invert->show();
    m_discard->setHidden(mask->isEmpty());
    m_save->setHidden(mask->isEmpty());
}

void SelectionMaskCellView::hideHoverButtons() {
    for (auto* button : {m_invert, m_discard, m_save}) {
        button->hide();
    }
}

void SelectionMaskCellView::disclosureButtonClicked(LayerTableThumbnailView& sender) {
    showMaskOptionsPopover(&sender);
}

// Opens at most one popover per cell. The QPointer turns null when the popover is destroyed, so
// requests made while it exists are ignored and a later one builds a new popover. A null anchor
// means the cell itself.
void SelectionMaskCellView::showMaskOptionsPopover(QWidget* anchor) {
    if (m_popover) {
        return;
    }
    auto* popover = new LayerMaskOptionsViewController();
    popover->setRepresentedObject(objectValue());
    // With this as the context object, the connection ends with the cell, so a popover that
    // outlives it does not call back into it.
    QObject::connect(popover, &QObject::destroyed, this, [this] { updateFromChannel(); });
    m_popover = popover;
    popover->popUp(anchor ? *anchor : static_cast<QWidget&>(*this));
}

// ---- A saved selection mask

SavedSelectionMaskCellView::SavedSelectionMaskCellView(LayerPanelHost& host, QWidget* parent)
    : MaskCellView(host, "SavedSelectionMaskCell", parent),
      m_load(hoverButton<HeldMenuButton>(this, "loadMaskButton",
                                         selectionText("Load Selection Mask", "Load Selection Mask button"),
                                         QStyle::SP_ArrowUp)),
      m_loadMenu(new QMenu(this)) {
    rowLayout().addWidget(m_load);
    // A click loads the mask; holding the button offers the four ways to combine it.
    m_load->setPopupMode(QToolButton::DelayedPopup);
    m_load->setMenu(m_loadMenu);
    const std::array<std::tuple<Operation, const char*, const char*>, 4> items{{
        {Operation::load, "Load Selection Mask", "Load saved selection mask menu item"},
        {Operation::add, "Add To Selection Mask", "Add saved selection mask menu item"},
        {Operation::subtract, "Subtract From Selection Mask", "Subtract saved selection mask menu item"},
        {Operation::intersect, "Intersect With Selection Mask", "Intersect saved selection mask menu item"},
    }};
    for (const auto& [operation, key, comment] : items) {
        auto* item = m_loadMenu->addAction(selectionText(key, comment));
        // The operation is captured by value, since the array it comes from is gone once the
        // constructor returns.
        QObject::connect(item, &QAction::triggered, this, [this, operation] { perform(operation); });
    }
    QObject::connect(m_load, &QToolButton::clicked, this, [this] { perform(Operation::load); });
}

// Serves both the button's click and the four menu items. Without a channel or a page it returns
// without doing or reporting anything; exceptions from the commands are presented through the
// host.
void SavedSelectionMaskCellView::perform(Operation operation) {
    const auto& channel = objectValue();
    const auto page = channel ? channel->page() : nullptr;
    if (!page) {
        return;
    }
    try {
        switch (operation) {
        case Operation::load:
            qik::loadSelectionMask(*page, channel);
            break;
        case Operation::add:
            qik::addSavedMaskToSelectionMask(*page, channel);
            break;
        case Operation::subtract:
            qik::subtractSavedMaskFromSelectionMask(*page, channel);
            break;
        case Operation::intersect:
            qik::intersectSavedMaskWithSelectionMask(*page, channel);
            break;
        }
    } catch (...) {
        presentError(std::current_exception());
    }
}

void SavedSelectionMaskCellView::showHoverButtons() { m_load->show(); }

void SavedSelectionMaskCellView::hideHoverButtons() { m_load->hide(); }

} // namespace corvalo
