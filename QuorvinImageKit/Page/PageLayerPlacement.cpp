// Hit testing, moving a layer within the tree, and the list of saved selection masks.
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <algorithm>
#include <map>

namespace qik {

namespace {

// Switches off document reports and undo registration while an item is taken out and put
// back, and switches both on again however the scope ends.
class QuietMove {
public:
    // The undo manager may be absent, in which case only the reports are switched off.
    QuietMove(Page& page) : m_page(page) {
        m_page.setBroadcastsInsertsAndRemovals(false);
        if (auto* um = m_page.undoManager()) {
            um->disableUndoRegistration();
        }
    }
    ~QuietMove() {
        if (auto* um = m_page.undoManager()) {
            um->enableUndoRegistration();
        }
        m_page.setBroadcastsInsertsAndRemovals(true);
    }
    // A copy would switch reports and registration on a second time when it was destroyed.
    QuietMove(const QuietMove&) = delete;
    QuietMove& operator=(const QuietMove&) = delete;

private:
    Page& m_page;
};

} // namespace

// Goes from the last child to the first, so where several layers are hit the later one in the list
// wins.
std::shared_ptr<ImageLayer> hitTest(Page& page, const qic::IntegralPoint& point, bool includeGroups) {
    const auto& children = page.rootLayer()->layers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto hit = (*it)->hitTest(point, includeGroups)) {
            return hit;
        }
    }
    return nullptr;
}

void moveLayer(Page& page, const std::shared_ptr<ImageLayer>& layer, const std::shared_ptr<GroupLayer>& group,
               std::int64_t index) {
    // Needs the page to be owned by a shared_ptr already; otherwise shared_from_this throws.
    const auto self = page.shared_from_this();
    if (!layer || !group || layer->page() != self || group->page() != self) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    // A group cannot hold itself; refusing here keeps the layer from being taken out first.
    if (auto asGroup = std::dynamic_pointer_cast<GroupLayer>(layer);
        asGroup && (asGroup == group || asGroup->containsInSubtree(*group))) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    const auto owner = layer->owner();
    const auto found = owner ? owner->index(*layer) : std::nullopt;
    if (!found) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const auto o = static_cast<std::int64_t>(*found);
    const bool sameGroup = owner == group;
    // Callers count the index before the move; out-of-range requests go to the nearest end
    // so that nothing is ever taken out without being put back.
    const std::int64_t requested = index;
    index = std::clamp<std::int64_t>(index, 0, group->layerCount());
    // Taking the layer out moves its later siblings down by one. In A B C D, moving B (1) to index
    // 3 gives t = 2 and the result A C B D; indices 1 and 2 both give t = 1, which leaves B in
    // place.
    const std::int64_t t = sameGroup && o < index ? index - 1 : index;
    if (sameGroup && o == t) {
        return;
    }

    // Records every layer's clipping before the move, so that undo can restore flags that changed
    // along with the position.
    std::map<std::string, bool> clipping;
    for (const auto& item : page.allImageLayersAndAlphaChannels()) {
        if (auto* each = dynamic_cast<ImageLayer*>(item.get())) {
            clipping[each->identifier()] = each->isClipped();
        }
    }

    const auto doc = page.document();
    if (doc) {
        // The document is told before anything changes, and gets the index as requested, not the
        // clamped one.
        doc->pageWillMoveLayer(page, *layer, *group, requested);
    }
    {
        // The scope ends before the document hears of the finished move and before the undo is
        // registered; with registration still off, that record would be lost.
        QuietMove quiet(page);
        owner->removeLayer(o);
        try {
            group->addLayer(layer, t);
        } catch (...) {
            // The destination was checked above; should insertion still refuse, the layer
            // goes back where it was rather than leave the page.
            owner->addLayer(layer, o);
            throw;
        }
    }
    if (doc) {
        doc->pageDidMoveLayer(page, *layer);
    }

    // Undo calls moveLayer again, so this index too is counted before the move. A layer taken from
    // 3 to 1 needs 4, which moveLayer lowers to 3; one taken from 1 to 2 needs just 1.
    const std::int64_t back = sameGroup && t < o ? o + 1 : o;
    if (page.undoManager()) {
        // The nested moveLayer registers its own inverse, which serves as the redo. The captured
        // pointers keep the layer and its former group alive while the record exists. Flags are
        // matched by identifier, so layers not present at the time of the move are left alone.
        page.registerUndo([layer, owner, back, clipping](Page& page) {
            try {
                moveLayer(page, layer, owner, back);
            } catch (const ImageKitError&) {
            }
            for (const auto& item : page.allImageLayersAndAlphaChannels()) {
                if (auto* each = dynamic_cast<ImageLayer*>(item.get())) {
                    if (auto it = clipping.find(each->identifier()); it != clipping.end()) {
                        each->setClipped(it->second);
                    }
                }
            }
        });
    }
}

// Compares addresses, so an equal but separate mask is not found.
std::optional<std::int64_t> Page::indexOfSavedSelectionMask(const AlphaChannel& mask) const {
    const auto it = std::find_if(m_savedSelectionMasks.begin(), m_savedSelectionMasks.end(),
                                 [&](const auto& each) { return each.get() == &mask; });
    if (it == m_savedSelectionMasks.end()) {
        return std::nullopt;
    }
    return it - m_savedSelectionMasks.begin();
}

// Refuses a null mask, one already in the list and an index outside 0 to the count; an index equal
// to the count appends.
void Page::addSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask, std::int64_t index) {
    if (!mask || indexOfSavedSelectionMask(*mask) || index < 0 || index > savedSelectionMasksCount()) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    uniquingReference()->enforceUniqueIDsForIdentifiables(mask->allIdentifiables());
    mask->setPage(shared_from_this());
    m_savedSelectionMasks.insert(m_savedSelectionMasks.begin() + index, mask);
    if (m_undoManager) {
        registerUndo([mask](Page& page) { page.removeSavedSelectionMask(mask); });
    }
    if (m_broadcastsInsertsAndRemovals) {
        if (auto doc = document()) {
            doc->pageDidInsertSavedSelectionMask(*this, *mask);
        }
    }
}

void Page::removeSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask) {
    const auto index = mask ? indexOfSavedSelectionMask(*mask) : std::nullopt;
    if (!index) {
        return;
    }
    // Reported while the mask is still in the list, whereas an insertion is reported once the mask
    // is in it.
    if (m_broadcastsInsertsAndRemovals) {
        if (auto doc = document()) {
            doc->pageWillRemoveSavedSelectionMask(*this, *mask);
        }
    }
    mask->setPage(nullptr);
    m_savedSelectionMasks.erase(m_savedSelectionMasks.begin() + *index);
    if (m_undoManager) {
        registerUndo([mask, i = *index](Page& page) {
            try {
                page.addSavedSelectionMask(mask, i);
            } catch (const ImageKitError&) {
            }
        });
        // Inside a move of the list the removal is not a step of its own and names nothing.
        if (m_undoManager->isUndoRegistrationEnabled()) {
            m_undoManager->setActionName(fnd::localizedString("Delete Selection Mask", "Delete Selection Mask undo"));
        }
    }
}

void Page::moveSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask, std::int64_t index) {
    const auto found = mask ? indexOfSavedSelectionMask(*mask) : std::nullopt;
    if (!found) {
        return;
    }
    const std::int64_t i = *found;
    index = std::clamp<std::int64_t>(index, 0, savedSelectionMasksCount());
    // The same adjustment as in moveLayer: with the mask at 0, index 2 becomes 1 once it has been
    // removed.
    const std::int64_t t = i < index ? index - 1 : index;
    if (t == i) {
        return;
    }
    if (auto doc = document()) {
        doc->pageWillMoveSavedSelectionMask(*this, *mask, t);
    }
    {
        // Removing and adding would each register an undo of their own; with registration off, the
        // single record below covers the whole move.
        QuietMove quiet(*this);
        removeSavedSelectionMask(mask);
        addSavedSelectionMask(mask, t);
    }
    // Counted before the reverse move: a mask that went from 2 to 0 needs 3, which the adjustment
    // turns back into 2.
    const std::int64_t back = t < i ? i + 1 : i;
    if (m_undoManager) {
        registerUndo([mask, back](Page& page) { page.moveSavedSelectionMask(mask, back); });
    }
}

} // namespace qik
