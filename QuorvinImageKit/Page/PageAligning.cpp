// Aligning layers and alpha channels by one edge or centre line of their content.
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <cmath>

namespace qik {

namespace {

bool isMeasurable(const cg::Rect& extent) { return !extent.isEmpty() && !extent.isInfinite(); }

bool isHorizontal(int line) { return line <= 2; }

// Edges as they are; centres floored so that items agree on whole pixels.
double lineValue(const cg::Rect& rect, int line) {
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

Page::MovableItems measurable(const Page::MovableItems& items) {
    Page::MovableItems result;
    for (const auto& item : items) {
        if (item && isMeasurable(item->contentExtent())) {
            result.push_back(item);
        }
    }
    return result;
}

} // namespace

bool Page::canAlign(const MovableItems& items, AlignLine alignLine) const {
    const int line = static_cast<int>(alignLine);
    const auto parts = measurable(items);
    if (parts.empty()) {
        return false;
    }
    for (const auto& item : parts) {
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
    return first != lineValue(extent(), line);
}

void Page::align(const MovableItems& items, AlignLine alignLine, std::string_view actionKey) {
    if (!canAlign(items, alignLine)) {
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
    if (!differ) {
        target = lineValue(extent(), line);
    } else if (alignLine == AlignLine::midX || alignLine == AlignLine::midY) {
        double sum = 0;
        for (double value : values) {
            sum += value;
        }
        target = std::floor(sum / static_cast<double>(values.size()));
    } else {
        const bool smallest = alignLine == AlignLine::minX || alignLine == AlignLine::minY;
        for (double value : values) {
            target = smallest ? std::min(target, value) : std::max(target, value);
        }
    }

    // Channels keep their own undo history; while they move with layers their moves go into
    // the page's step so that one undo takes everything back.
    std::vector<std::pair<std::shared_ptr<AlphaChannel>, bool>> channels;
    for (const auto& item : parts) {
        if (auto channel = std::dynamic_pointer_cast<AlphaChannel>(item)) {
            channels.emplace_back(channel, channel->usesGlobalUndoManager());
            channel->setUsesGlobalUndoManager(true);
        }
    }
    m_undoManager->beginUndoGrouping();
    for (const auto& item : parts) {
        const auto offset = static_cast<std::int64_t>(std::trunc(target - lineValue(item->contentExtent(), line)));
        if (isHorizontal(line)) {
            item->move(offset, 0);
        } else {
            item->move(0, offset);
        }
    }
    setActionName(actionKey, false);
    m_undoManager->endUndoGrouping();
    for (const auto& [channel, uses] : channels) {
        channel->setUsesGlobalUndoManager(uses);
    }
}

bool Page::canAlignLeft(const MovableItems& items) const { return canAlign(items, AlignLine::minX); }
void Page::alignLeft(const MovableItems& items) { align(items, AlignLine::minX, "Align Left Edges"); }
bool Page::canAlignHorizontalCenter(const MovableItems& items) const { return canAlign(items, AlignLine::midX); }
void Page::alignHorizontalCenter(const MovableItems& items) {
    align(items, AlignLine::midX, "Align Horizontal Centers");
}
bool Page::canAlignRight(const MovableItems& items) const { return canAlign(items, AlignLine::maxX); }
void Page::alignRight(const MovableItems& items) { align(items, AlignLine::maxX, "Align Right Edges"); }
bool Page::canAlignTop(const MovableItems& items) const { return canAlign(items, AlignLine::minY); }
void Page::alignTop(const MovableItems& items) { align(items, AlignLine::minY, "Align Top Edges"); }
bool Page::canAlignVerticalCenter(const MovableItems& items) const { return canAlign(items, AlignLine::midY); }
void Page::alignVerticalCenter(const MovableItems& items) { align(items, AlignLine::midY, "Align Vertical Centers"); }
bool Page::canAlignBottom(const MovableItems& items) const { return canAlign(items, AlignLine::maxY); }
void Page::alignBottom(const MovableItems& items) { align(items, AlignLine::maxY, "Align Bottom Edges"); }

} // namespace qik
