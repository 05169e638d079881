/*
 * Implements the pattern well: the constructor wires the two segments and the context menu, and
 * copy, paste, dragging out and dropping in all work on the one pattern it holds. A new pattern
 * reaches the well through setPattern alone, which repaints the swatch and posts the notification;
 * paste and drop turn their data into a BitmapPattern and end there. A drop runs from
 * dragEnterEvent, which checks and highlights, through dropEvent and performDrop to
 * importPatterns, and endDropTarget takes the highlight off again. Copying and dragging out need a
 * BitmapPattern, so they cast the held Pattern first.
 */
#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"

#include "QuorvinImageKit/UI/Patterns/PatternDrops.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"
#include "QuorvinImageKit/UI/Controls/PresetFileDrag.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qik::ui {

namespace {

// A small grid of tiles: the picker the button opens.
QIcon patternPickerIcon() {
    // At a device ratio of 2 the 32 pixels make 16 points. Tiles 4.5 wide at 3 and 9 cover 3 to
    // 7.5 and 9 to 13.5, which leaves a gap of 1.5 between them.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    for (const double x : {3.0, 9.0}) {
        for (const double y : {3.0, 9.0}) {
            p.drawRoundedRect(QRectF(x, y, 4.5, 4.5), 1, 1);
        }
    }
    return QIcon(pixmap);
}

// The tile as its pixels, top row first, for the clipboard's picture.
std::optional<std::vector<std::uint8_t>> patternTIFF(const BitmapPattern& pattern) {
    const auto size = pattern.size();
    const cg::Rect extent{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    const ci::Image upright = qic::flippedVerticallyWithin(pattern.bitmap()->image().cropped(extent), extent);
    return qic::tiffRepresentation(thumbnailImage(upright, extent.size));
}

} // namespace

PatternButton::PatternButton(QWidget* parent) : CustomSegmentedButton(parent) {
    m_menu = new QMenu(this);
    m_menu->addAction(tr("Copy"), this, [this] { copyPattern(); });
    m_pasteAction = m_menu->addAction(tr("Paste"), this, [this] { pastePattern(); });
    // Checked whenever the menu opens, because the clipboard can change between two openings.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_pasteAction->setEnabled(canPastePattern()); });

    std::vector<Segment> segments(2);
    segments[swatchSegment].width = 45.0;
    segments[swatchSegment].usesFullHeightSeparator = true;
    segments[swatchSegment].isDraggable = true;
    // m_action is looked up at the click, not copied here, so setAction also works after
    // construction and for the picker segment, which gets a copy of this function. With no action
    // set a click does nothing.
    segments[swatchSegment].action = [this] {
        if (m_action) {
            m_action();
        }
    };
    segments[swatchSegment].menu = m_menu;
    segments[pickerSegment].width = kSegmentHeight;
    segments[pickerSegment].image = patternPickerIcon();
    segments[pickerSegment].action = segments[swatchSegment].action;
    setSegments(std::move(segments));
    setAcceptDrops(true);
    m_menuPresenter = [](QMenu& menu, QPoint at) { return menu.exec(at); };
}

void PatternButton::setPattern(const std::shared_ptr<Pattern>& pattern) {
    if (pattern == m_pattern) {
        return;
    }
    // Stored before the post, so an observer that calls pattern() reads the new one, and setting
    // the same object again from there returns at once.
    m_pattern = pattern;
    update(widenedSegmentRect(swatchSegment).toAlignedRect());
    fnd::UserInfo info;
    if (m_pattern) {
        info.emplace(std::string(patternKey), m_pattern);
    }
    fnd::NotificationCenter::defaultCenter().post(patternDidChangeNotification, this, std::move(info));
}

void PatternButton::drawSegment(QPainter& painter, int index) {
    if (index != swatchSegment || !m_pattern) {
        return;
    }
    drawTiledPattern(painter, *m_pattern, segmentRect(swatchSegment));
}

void PatternButton::dragSegment(int index, QMouseEvent*) {
    const auto bitmap = std::dynamic_pointer_cast<const BitmapPattern>(m_pattern);
    if (index != swatchSegment || !bitmap) {
        return;
    }
    auto* drag = new QDrag(this);
    // The promise shares ownership of the pattern, which has to stay alive even if the well gets
    // another one before the file is written.
    drag->setMimeData(new qtk::ui::ExtendedFilePromisingPasteboardWriter(std::make_shared<PatternFilePromise>(bitmap)));
    const QPixmap icon = presetfiles::fileIcon(*this);
    drag->setPixmap(icon);
    drag->setHotSpot(QPoint(icon.width() / 2, icon.height() / 2));
    drag->exec(Qt::CopyAction);
}

bool PatternButton::acceptsDrop(const QMimeData& data) { return carriesPatterns(data); }

void PatternButton::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this || !isEnabled() || !acceptsDrop(*event->mimeData()) ||
        !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    const bool was = m_isDropTarget;
    m_isDropTarget = true;
    segment(swatchSegment).isHighlighted = true;
    if (!was) {
        update(widenedSegmentRect(swatchSegment).toAlignedRect());
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PatternButton::dragLeaveEvent(QDragLeaveEvent*) { endDropTarget(); }

void PatternButton::dropEvent(QDropEvent* event) {
    if (event->source() == this || !performDrop(*event->mimeData())) {
        // Nothing taken: the source keeps what it offered and learns the drop failed.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        // The well's own drag never reaches performDrop, so the highlight is cleared here; after a
        // failed performDrop this second call finds the flag down and repaints nothing.
        endDropTarget();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool PatternButton::performDrop(const QMimeData& data) {
    DroppedPatterns dropped = droppedPatterns(data);
    // Decided before the patterns are moved out below. Two patterns read ahead of a damaged third
    // give false and the well keeps what it had, while a dismissed menu still counts as taken.
    const bool taken = !dropped.patterns.empty() && !dropped.damaged;
    if (!taken) {
        // A damaged file gives nothing to the well: a pattern cut short is no choice.
        logUnreadablePatternDrop();
    } else {
        importPatterns(std::move(dropped.patterns));
    }
    // Runs after the import, so the swatch stays highlighted while a menu of several patterns is
    // open.
    endDropTarget();
    return taken;
}

void PatternButton::importPatterns(std::vector<std::shared_ptr<BitmapPattern>> patterns) {
    if (patterns.size() == 1) {
        setPattern(patterns.front());
        return;
    }
    QMenu menu(this);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        QAction* item = menu.addAction(QIcon(QPixmap::fromImage(patternThumbnailPicture(*patterns[i]))),
                                       QString::fromStdString(patterns[i]->localizedName()));
        const int tag = static_cast<int>(i);
        connect(item, &QAction::triggered, this, [this, tag] { m_selectedDroppedPatternIndex = tag; });
    }
    // The default presenter's exec has already triggered the action, and doing it again stores the
    // same number; a presenter that just returns an action depends on this call. Choosing the
    // second of three stores 1 and so picks patterns[1]. Null leaves the pattern alone.
    if (QAction* chosen = m_menuPresenter(menu, mapToGlobal(QPoint(0, 0)))) {
        chosen->trigger();
        if (m_selectedDroppedPatternIndex >= 0 &&
            static_cast<std::size_t>(m_selectedDroppedPatternIndex) < patterns.size()) {
            setPattern(patterns[static_cast<std::size_t>(m_selectedDroppedPatternIndex)]);
        }
    }
}

void PatternButton::endDropTarget() {
    const bool was = m_isDropTarget;
    m_isDropTarget = false;
    segment(swatchSegment).isHighlighted = false;
    if (was) {
        update(widenedSegmentRect(swatchSegment).toAlignedRect());
    }
}

bool PatternButton::canPastePattern() const {
    const std::string_view types[] = {pasteboardType::bitmapPattern};
    return fnd::Pasteboard::general().canReadType(types);
}

void PatternButton::copyPattern() {
    const auto* bitmap = dynamic_cast<const BitmapPattern*>(m_pattern.get());
    // Encoded before the clipboard is cleared, so a pattern that cannot be encoded leaves the old
    // contents in place.
    const auto data = bitmap ? patternPropertyListData(*bitmap) : std::nullopt;
    if (!data) {
        presentError(std::make_exception_ptr(ImageKitError(ImageKitErrorKind::internalInconsistency)));
        return;
    }
    auto& pasteboard = fnd::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setData(pasteboardType::bitmapPattern, *data);
    // The picture is an extra beside the pattern's own type; the copy stands without it.
    if (auto tiff = patternTIFF(*bitmap)) {
        pasteboard.setData(imageio::kTypeTIFF, std::move(*tiff));
    }
}

void PatternButton::pastePattern() {
    const auto data = fnd::Pasteboard::general().data(pasteboardType::bitmapPattern);
    // Missing data and data that does not decode both end as null and present the same error.
    auto pattern = data ? patternFromPropertyListData(*data) : nullptr;
    if (!pattern) {
        presentError(std::make_exception_ptr(ImageKitError(ImageKitErrorKind::unknown)));
        return;
    }
    setPattern(pattern);
}

} // namespace qik::ui
