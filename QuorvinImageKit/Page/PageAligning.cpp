// Aligning layers and alpha channels by one edge or centre line of their content.
#include "QuorvinImageKit/Page/PageAligning.hpp"

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <cmath>

namespace qik {

namespace {

// Filters out extents that have no usable edge, since an empty or infinite rectangle would give a
// meaningless target.
bool isMeasurable(const cg::Rect& extent) { return !extent.isEmpty() && !extent.isInfinite(); }

// Relies on the order of AlignLine: values 0 to 2 are the x lines, 3 to 5 the y lines.
bool isHorizontal(int line) { return line <= 2; }

// Edges as they are; centres floored so that items agree on whole pixels.
double lineValue(const cg::Rect& rect, int line) {
    // The case numbers are AlignLine's values cast to int, so reordering that enum means changing
    // this switch too. A rectangle from x = 10 with width 5 has its centre at 12.5, which counts
    // as 12.
    switch (line) {
    case 0:
        return rect.minX();
    case 1:
        return std::floor(rect.midX());
    case 2:
        return rect.maxX();
    case 3:
        return rect.minY();
    case 4:
        return std::floor(rect.midY());
    default:
        return rect.maxY();
    }
}

// Drops null items as well and keeps the order of the rest. canAlign and align both start from
// this list, so they judge and move the same items.
Page::MovableItems measurable(const Page::MovableItems& items) {
    Page::MovableItems result;
    for (const auto& item : items) {
        if (item && isMeasurable(item->contentExtent())) {
            result.push_back(item);
        }
    }
    return result;
}

enum class AlignLine { minX, midX, maxX, minY, midY, maxY };

// True when a move would change something: either two items disagree on the line, or they agree
// but the page's own line lies elsewhere. A single item always takes the second route.
bool canAlign(const Page& page, const Page::MovableItems& items, AlignLine alignLine) {
    const int line = static_cast<int>(alignLine);
    const auto parts = measurable(items);
    if (parts.empty()) {
        return false;
    }
    for (const auto& item : parts) {
        // One immovable item refuses the whole command, so a selection is never aligned in part.
        if (!item->canBeMoved()) {
            return false;
        }
    }
    const double first = lineValue(parts.front()->contentExtent(), line);
    for (const auto& item : parts) {
        if (lineValue(item->contentExtent(), line) != first) {
            return true;
        }
    }
    return first != lineValue(page.extent(), line);
}

void align(Page& page, const Page::MovableItems& items, AlignLine alignLine, std::string_view actionKey) {
    // Past this check the list holds at least one item, which front() and the division by the
    // count below depend on.
    if (!canAlign(page, items, alignLine)) {
        return;
    }
    const int line = static_cast<int>(alignLine);
    const auto parts = measurable(items);
    std::vector<double> values;
    for (const auto& item : parts) {
        values.push_back(lineValue(item->contentExtent(), line));
    }
    double target = values.front();
    bool differ = false;
    for (double value : values) {
        differ = differ || value != values.front();
    }
    // Items that already agree go to the page's line: on a page 1024 wide, centres all at 300 move
    // to 512.
    if (!differ) {
        target = lineValue(page.extent(), line);
    } else if (alignLine == AlignLine::midX || alignLine == AlignLine::midY) {
        double sum = 0;
        for (double value : values) {
            sum += value;
        }
        // Disagreeing centres meet at their floored mean: 12, 20 and 25 add up to 57 and give 19.
        target = std::floor(sum / static_cast<double>(values.size()));
    } else {
        // Edges go to the outermost one: left edges at 10, 40 and 25 all go to 10, right edges at
        // the same places to 40.
        const bool smallest = alignLine == AlignLine::minX || alignLine == AlignLine::minY;
        for (double value : values) {
            target = smallest ? std::min(target, value) : std::max(target, value);
        }
    }

    // Channels keep their own undo history; while they move with layers their moves go into
    // the page's step so that one undo takes everything back.
    std::vector<std::pair<std::shared_ptr<AlphaChannel>, bool>> channels;
    // Each channel's setting is saved before it is switched, and this has to happen before the
    // first move, or that move would be recorded in the channel's own history.
    for (const auto& item : parts) {
        if (auto channel = std::dynamic_pointer_cast<AlphaChannel>(item)) {
            channels.emplace_back(channel, channel->usesGlobalUndoManager());
            channel->setUsesGlobalUndoManager(true);
        }
    }
    {
        const fnd::UndoGroup group(page.undoManager());
        for (const auto& item : parts) {
            // The offset is cut toward zero to whole pixels: from 12.6 to a target of 10 it is -2.
            // The line is read again just before each item moves.
            const auto offset = static_cast<std::int64_t>(std::trunc(target - lineValue(item->contentExtent(), line)));
            if (isHorizontal(line)) {
                item->move(offset, 0);
            } else {
                item->move(0, offset);
            }
        }
        // Named inside the scope of the group, while the step is still open.
        page.setActionName(actionKey, false);
    }
    // Runs after the block above has closed the undo group, so every move is recorded before the
    // channels get their former setting back.
    for (const auto& [channel, uses] : channels) {
        channel->setUsesGlobalUndoManager(uses);
    }
}

} // namespace

// Each predicate passes the same line as its command, so the two can't disagree about what would
// move.
bool canAlignLeft(const Page& page, const Page::MovableItems& items) { return canAlign(page, items, AlignLine::minX); }
void alignLeft(Page& page, const Page::MovableItems& items) { align(page, items, AlignLine::minX, "Align Left Edges"); }
bool canAlignHorizontalCenter(const Page& page, const Page::MovableItems& items) {
    return canAlign(page, items, AlignLine::midX);
}
void alignHorizontalCenter(Page& page, const Page::MovableItems& items) {
    align(page, items, AlignLine::midX, "Align Horizontal Centers");
}
bool canAlignRight(const Page& page, const Page::MovableItems& items) { return canAlign(page, items, AlignLine::maxX); }
void alignRight(Page& page, const Page::MovableItems& items) {
    align(page, items, AlignLine::maxX, "Align Right Edges");
}
// The page is flipped, with y growing downwards, so the top edge is minY and the bottom edge maxY.
bool canAlignTop(const Page& page, const Page::MovableItems& items) { return canAlign(page, items, AlignLine::minY); }
void alignTop(Page& page, const Page::MovableItems& items) { align(page, items, AlignLine::minY, "Align Top Edges"); }
bool canAlignVerticalCenter(const Page& page, const Page::MovableItems& items) {
    return canAlign(page, items, AlignLine::midY);
}
void alignVerticalCenter(Page& page, const Page::MovableItems& items) {
    align(page, items, AlignLine::midY, "Align Vertical Centers");
}
bool canAlignBottom(const Page& page, const Page::MovableItems& items) {
    return canAlign(page, items, AlignLine::maxY);
}
void alignBottom(Page& page, const Page::MovableItems& items) {
    align(page, items, AlignLine::maxY, "Align Bottom Edges");
}

} // namespace qik
