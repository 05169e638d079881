/*
 * Keeps a group's children in two lists of the same order, one in the group and one in its
 * compositor, and folds them bottom to top into one image. Adding a child first links it to the
 * group (page, owner, change observer, extent notification) and then puts it in both lists;
 * removal reports the change, cuts the links and rebuilds the compositor's list. Image changes of
 * a child pass through the compositor, tree changes through the change observer, and extent
 * changes through notifications that climb group by group. Most other operations act on the
 * group's mask and then recurse into the children.
 */
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

#include <algorithm>

namespace qik {

namespace {

fnd::NotificationCenter& groupCenter() { return fnd::NotificationCenter::defaultCenter(); }

// Compares identity, not content. The four-iterator form of std::equal also compares lengths, so a
// list that is only a prefix of the other counts as different.
bool sameLayers(const std::vector<std::shared_ptr<ImageLayer>>& a, const std::vector<std::shared_ptr<ImageLayer>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.get() == y.get(); });
}

// The border layer is reached when it is this layer or lies inside this group.
bool reachesBorder(const ImageLayer& layer, const ImageLayer* border) {
    // Without a border nothing is reached, so the fold runs to the top of the group.
    if (!border) {
        return false;
    }
    if (&layer == border) {
        return true;
    }
    const auto* group = dynamic_cast<const GroupLayer*>(&layer);
    return group && group->containsInSubtree(*border);
}

} // namespace

// ---- compositor

std::shared_ptr<GroupLayer::LayerCompositor>
GroupLayer::LayerCompositor::make(qic::BlendMode mode, std::vector<std::shared_ptr<ImageLayer>> layers) {
    // The layers are set after construction because setLayers calls shared_from_this(), which
    // works only once a shared_ptr owns the compositor.
    auto compositor = std::shared_ptr<LayerCompositor>(new LayerCompositor);
    compositor->m_groupBlendMode = mode;
    compositor->setLayers(std::move(layers));
    return compositor;
}

// An unchanged list keeps its registrations. Otherwise all old layers are unregistered before the
// new ones are registered: a layer in both lists would risk losing its registration if the order
// were reversed.
void GroupLayer::LayerCompositor::setLayers(std::vector<std::shared_ptr<ImageLayer>> layers) {
    if (sameLayers(layers, m_layers)) {
        m_layers = std::move(layers);
        return;
    }
    for (const auto& layer : m_layers) {
        layer->removeImageConsumer(*this);
    }
    m_layers = std::move(layers);
    for (const auto& layer : m_layers) {
        layer->addImageConsumer(shared_from_this());
    }
}

// Does no range check: `index` must lie in 0...size, which addLayer has verified by the time it
// calls this.
void GroupLayer::LayerCompositor::insertLayer(std::size_t index, const std::shared_ptr<ImageLayer>& layer) {
    m_layers.insert(m_layers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->addImageConsumer(shared_from_this());
}

// The null rectangle is the neutral start of the union, so a compositor without layers has a null
// extent, not an empty one at the origin.
cg::Rect GroupLayer::LayerCompositor::outputImageExtent() const {
    cg::Rect extent = cg::Rect::null();
    for (const auto& layer : m_layers) {
        extent = extent.unionWith(layer->outputImageExtent());
    }
    return extent;
}

// Each drawn layer receives the result so far as its background and returns the new result.
// Example with A (base), B clipped to A, and C: A is drawn with B handed over in the context, B is
// skipped when the loop gets to it, and C is drawn over both.
qic::Image GroupLayer::LayerCompositor::outputImage(const qic::RenderContext& context) const {
    const ImageLayer* border = nullptr;
    if (auto it = context.userInfo.find(borderLayerKey); it != context.userInfo.end()) {
        // The pointer form of any_cast gives null when the stored type differs, so such an entry
        // is ignored instead of throwing. The type must match exactly: a shared_ptr to a derived
        // layer class would not be found.
        if (const auto* layer = std::any_cast<std::shared_ptr<ImageLayer>>(&it->second)) {
            border = layer->get();
        }
    }
    const KeptBackdrop* kept = nullptr;
    if (auto it = context.userInfo.find(keptBackdropKey); it != context.userInfo.end()) {
        kept = std::any_cast<KeptBackdrop>(&it->second);
    }
    qic::Image accumulated = m_groupBlendMode == qic::BlendMode::passThrough ? context.background : qic::Image::empty();
    qic::RenderContext childContext = context;
    // Only the copy for the children loses the key. `kept` points into the caller's context, which
    // stays untouched, so it remains valid during the fold.
    childContext.userInfo.erase(std::string(keptBackdropKey));
    bool drawnBelow = false;
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        const ImageLayer& layer = *m_layers[i];
        // A border that is hidden or clipped still ends the fold: nothing above it is drawn.
        if (!layer.isTurnedOn() || layer.isClipped()) {
            // Clipped layers are never drawn by this loop itself; their base draws them. When the
            // base is turned off, its clipped layers therefore vanish with it.
            if (reachesBorder(layer, border)) {
                break;
            }
            continue;
        }
        // The cache point needs something drawn below it; a bare background gets none. Clearing
        // `kept` makes this happen once per fold. If the named child is turned off or clipped, the
        // loop has already moved on and no cache point is inserted.
        if (kept && kept->tiles && drawnBelow && &layer == kept->below) {
            accumulated = qic::Image(accumulated.ciImage().insertingIntermediate(kept->tiles), accumulated.intent());
            kept = nullptr;
        }
        std::vector<std::shared_ptr<ImageLayer>> clipped;
        bool borderInClippingGroup = false;
        // Collects the unbroken run of clipped layers directly above the base. A turned-off one is
        // left out but does not end the run. Example: base at 0, clipped layers at 1, 2 (off) and
        // 3, border at 2: only layer 1 is handed over, and the fold ends after the base is drawn.
        if (layer.isBaseLayer()) {
            for (std::size_t j = i + 1; j < m_layers.size() && m_layers[j]->isClipped(); ++j) {
                if (m_layers[j]->isTurnedOn()) {
                    clipped.push_back(m_layers[j]);
                }
                if (reachesBorder(*m_layers[j], border)) {
                    borderInClippingGroup = true;
                    break;
                }
            }
        }
        if (!clipped.empty()) {
            childContext.userInfo[std::string(ImageLayer::clippedLayersKey)] = clipped;
        }
        childContext.background = accumulated;
        accumulated = layer.outputImage(childContext);
        drawnBelow = true;
        // The next layer shares this context and must not take over the clipped layers of the one
        // before.
        childContext.userInfo.erase(std::string(ImageLayer::clippedLayersKey));
        if (borderInClippingGroup || reachesBorder(layer, border)) {
            break;
        }
    }
    return accumulated;
}

void GroupLayer::LayerCompositor::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    // The layers are cast to ImageProvider before comparing, so both sides are addresses of the
    // same base subobject. A sender that is not a child means the registrations and the list
    // disagree, which is fatal.
    const auto child = std::find_if(m_layers.begin(), m_layers.end(), [&](const auto& layer) {
        return static_cast<qic::ImageProvider*>(layer.get()) == &sender;
    });
    if (child == m_layers.end()) {
        QTK_FATAL(qtk::typeName(*this) + " does not listen to sender of " + qtk::typeName(sender) + ".");
    }
    // The previous value is put back afterwards, so a change announced while another is passing
    // through does not erase the outer one.
    const ImageLayer* outer = m_announcing;
    m_announcing = child->get();
    broadcastOutputImageChange(rect);
    m_announcing = outer;
}

// ---- group

GroupLayer::GroupLayer() : m_compositor(LayerCompositor::make(qic::BlendMode::passThrough, {})) {}

// The constructor gives the compositor pass-through mode; here it takes over the group's actual
// blend mode and then becomes the content that the layer base renders.
std::shared_ptr<GroupLayer> GroupLayer::make() {
    auto group = std::shared_ptr<GroupLayer>(new GroupLayer);
    group->setUpRenderGraph();
    group->m_compositor->setGroupBlendMode(group->blendMode());
    group->setContentProvider(group->m_compositor);
    return group;
}

// Children can outlive the group, for example when an undo action holds them. A link that leads to
// another object is left alone, so a child that has since joined another group keeps its new owner
// and observer.
GroupLayer::~GroupLayer() {
    for (const auto& child : m_layers) {
        if (child->owner().get() == nullptr || child->owner().get() == this) {
            child->setOwner(nullptr);
        }
        if (child->changeObserver().get() == nullptr || child->changeObserver().get() == this) {
            child->setChangeObserver(nullptr);
        }
    }
}

// Replaces both lists and nothing else: links, undo and reports are the caller's job.
void GroupLayer::setLayers(std::vector<std::shared_ptr<ImageLayer>> layers) {
    m_layers = std::move(layers);
    m_compositor->setLayers(m_layers);
}

// Gives null outside the range, which lets the neighbour and reverse lookups pass -1 or the count
// without checks of their own.
std::shared_ptr<ImageLayer> GroupLayer::layer(std::int64_t index) const {
    if (index < 0 || index >= layerCount()) {
        return nullptr;
    }
    return m_layers[static_cast<std::size_t>(index)];
}

// With three children, reverse index 0 gives index 2, the top; reverse index 3 gives -1 and so
// null.
std::shared_ptr<ImageLayer> GroupLayer::layerAtReverseIndex(std::int64_t reverseIndex) const {
    return layer(layerCount() - 1 - reverseIndex);
}

// Looks at direct children only and compares by address; a layer inside a nested group is not
// found.
std::optional<std::size_t> GroupLayer::index(const ImageLayer& layer) const {
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        if (m_layers[i].get() == &layer) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> GroupLayer::reverseIndex(const ImageLayer& layer) const {
    const auto i = index(layer);
    if (!i) {
        return std::nullopt;
    }
    return m_layers.size() - 1 - *i;
}

std::shared_ptr<ImageLayer> GroupLayer::layerBelow(const ImageLayer& layer) const {
    const auto i = index(layer);
    // The cast to a signed type comes before the subtraction: for the bottom layer 0 - 1 is then
    // -1 and gives null, where an unsigned value would wrap around.
    return i ? this->layer(static_cast<std::int64_t>(*i) - 1) : nullptr;
}

std::shared_ptr<ImageLayer> GroupLayer::layerAbove(const ImageLayer& layer) const {
    const auto i = index(layer);
    return i ? this->layer(static_cast<std::int64_t>(*i) + 1) : nullptr;
}

std::unordered_set<ImageLayer*> GroupLayer::allLayers() {
    std::unordered_set<ImageLayer*> all{this};
    for (const auto& child : m_layers) {
        if (auto* group = dynamic_cast<GroupLayer*>(child.get())) {
            all.merge(group->allLayers());
        } else {
            all.insert(child.get());
        }
    }
    return all;
}

bool GroupLayer::containsInSubtree(const ImageLayer& layer) const {
    if (&layer == this) {
        return true;
    }
    return std::any_of(m_layers.begin(), m_layers.end(), [&](const auto& child) {
        const auto* group = dynamic_cast<const GroupLayer*>(child.get());
        return child.get() == &layer || (group && group->containsInSubtree(layer));
    });
}

// Counts through nested groups, but a group itself adds nothing.
std::int64_t GroupLayer::contentLayersCount() const {
    std::int64_t count = 0;
    for (const auto& child : m_layers) {
        if (dynamic_cast<const ContentLayer*>(child.get())) {
            ++count;
        } else if (const auto* group = dynamic_cast<const GroupLayer*>(child.get())) {
            count += group->contentLayersCount();
        }
    }
    return count;
}

// The group itself can be the match. Each call builds the set of the whole subtree, so the cost
// grows with the tree and the search order is unspecified.
std::shared_ptr<ImageLayer> GroupLayer::layerWithIdentifier(std::string_view identifier) {
    for (ImageLayer* layer : allLayers()) {
        if (layer->identifier() == identifier) {
            return layer->shared_from_this();
        }
    }
    return nullptr;
}

std::vector<Identifiable*> GroupLayer::allIdentifiables() {
    std::vector<Identifiable*> items = ImageLayer::allIdentifiables();
    for (const auto& child : m_layers) {
        auto sub = child->allIdentifiables();
        items.insert(items.end(), sub.begin(), sub.end());
    }
    return items;
}

// Chooses the object against which the identifiers of an inserted layer are made unique: the
// page's reference when there is a page, otherwise the direct owner, otherwise this group.
Identifiable* GroupLayer::insertionReference() {
    if (auto page = layerPage()) {
        return page->uniquingReference();
    }
    if (auto owner = this->owner()) {
        return owner.get();
    }
    return this;
}

void GroupLayer::addLayer(const std::shared_ptr<ImageLayer>& layer, std::int64_t index) {
    bool isAncestor = false;
    for (auto ancestor = owner(); ancestor && !isAncestor; ancestor = ancestor->owner()) {
        isAncestor = ancestor.get() == layer.get();
    }
    // Every layer of the subtree was added here and names its group as owner: the owners
    // answer in the depth of the tree what a walk of the subtree answers in its size, which
    // made a file of many layers quadratic to open.
    bool inSubtree = layer.get() == this;
    for (auto group = layer ? layer->owner() : nullptr; group && !inSubtree; group = group->owner()) {
        inSubtree = group.get() == this;
    }
    // All refusals come before the first change, so a failed call leaves both trees as they were.
    // An index equal to the count is valid and appends on top.
    if (!layer || inSubtree || isAncestor || index < 0 || index > layerCount()) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    auto* um = undoManager();
    {
        // Changes to the layer that register undo in this block, such as clearing its clipping,
        // are grouped into one step.
        const fnd::UndoGroup group(um);
        insertionReference()->enforceUniqueIDsForIdentifiables(layer->allIdentifiables());
        layer->setPage(layerPage());
        auto self = std::static_pointer_cast<GroupLayer>(shared_from_this());
        layer->setOwner(self);
        layer->setChangeObserver(self);
        // The block holds the group weakly, so the notification center does not keep it alive.
        // `this` serves as the observer key that removeLayer passes to unregister.
        std::weak_ptr<GroupLayer> weak = self;
        groupCenter().addObserver(
            contentExtentDidChangeNotification, layer->notificationObject(),
            [weak](const fnd::Notification&) {
                if (auto group = weak.lock()) {
                    group->contentExtentDidChange();
                }
            },
            this);
        m_layers.insert(m_layers.begin() + index, layer);
        m_compositor->insertLayer(static_cast<std::size_t>(index), layer);
        // The bottom child has no layer below it in the group to clip to.
        if (layer->isClipped() && index == 0) {
            layer->setClipped(false);
        }
    }
    if (um) {
        std::weak_ptr<ImageLayer> weakLayer = layer;
        // The index is looked up when the undo runs, since siblings may have been added or removed
        // in between. The layer is held weakly; if it is gone, the undo does nothing.
        um->registerUndo<ImageLayer>(shared_from_this(), [weakLayer](ImageLayer& target) {
            auto& group = static_cast<GroupLayer&>(target);
            if (auto l = weakLayer.lock()) {
                if (auto i = group.index(*l)) {
                    try {
                        group.removeLayer(static_cast<std::int64_t>(*i));
                    } catch (const ImageKitError&) {
                    }
                }
            }
        });
    }
    if (layer->isVisible()) {
        broadcastOutputImageChange(layer->outputImageExtent());
    }
    if (auto observer = changeObserver()) {
        observer->layerWasInserted(*layer);
    }
}

// The undo is registered and the image change broadcast while the layer is still in place; the
// links are cut next, and the lists change last. The observer hears of the removal both before and
// after.
void GroupLayer::removeLayer(std::int64_t index) {
    const auto layer = this->layer(index);
    if (!layer) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    if (auto* um = undoManager()) {
        // Unlike the undo of an insertion, this one holds the layer strongly, because it may be
        // the last reference to it. Undoing goes through addLayer, which registers the opposite
        // action and so makes redo work.
        um->registerUndo<ImageLayer>(shared_from_this(), [layer, index](ImageLayer& target) {
            try {
                static_cast<GroupLayer&>(target).addLayer(layer, index);
            } catch (const ImageKitError&) {
            }
        });
    }
    // Must come before the owner is cleared: a group without an owner always reports itself as
    // visible, even when it was turned off.
    if (layer->isVisible()) {
        broadcastOutputImageChange(layer->outputImageExtent());
    }
    if (auto observer = changeObserver()) {
        observer->layerWillBeRemoved(*layer);
    }
    layer->setChangeObserver(nullptr);
    layer->setOwner(nullptr);
    groupCenter().removeObserver(this, contentExtentDidChangeNotification, layer->notificationObject());
    auto layers = m_layers;
    layers.erase(layers.begin() + index);
    // The list differs from the compositor's, so all old children are unregistered and the
    // remaining ones registered again.
    setLayers(std::move(layers));
    if (auto observer = changeObserver()) {
        observer->layerWasRemoved(*layer);
    }
}

void GroupLayer::removeLayer(const ImageLayer& layer) {
    const auto i = index(layer);
    if (!i) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    removeLayer(static_cast<std::int64_t>(*i));
}

#define QIK_FORWARD(name)                                                                                              \
    void GroupLayer::name(ImageLayer& layer) {                                                                         \
        if (auto observer = changeObserver()) {                                                                        \
            observer->name(layer);                                                                                     \
        }                                                                                                              \
    }
QIK_FORWARD(layerWasInserted)
QIK_FORWARD(layerWillBeRemoved)
QIK_FORWARD(layerWasRemoved)
QIK_FORWARD(layerDidAddLayerMask)
QIK_FORWARD(layerDidRemoveLayerMask)
QIK_FORWARD(layerDidEnableOrDisableLayerMask)
#undef QIK_FORWARD

void GroupLayer::setPage(const std::shared_ptr<LayerPage>& page) {
    // Read before the base call replaces it. An unchanged page ends the recursion here instead of
    // walking the whole subtree.
    const auto old = layerPage();
    ImageLayer::setPage(page);
    if (old != page) {
        for (const auto& child : m_layers) {
            child->setPage(page);
        }
    }
}

cg::Rect GroupLayer::contentExtent() const {
    cg::Rect extent = cg::Rect::null();
    for (const auto& child : m_layers) {
        extent = extent.unionWith(child->contentExtent());
    }
    return extent;
}

// A group without an owner, such as the root, is visible whatever its own switch says.
bool GroupLayer::isVisible() const { return !owner() || ImageLayer::isVisible(); }

void GroupLayer::setBlendMode(qic::BlendMode mode) {
    ImageLayer::setBlendMode(mode);
    // Reads the mode back instead of passing the argument on, so the compositor follows what the
    // base has stored.
    m_compositor->setGroupBlendMode(blendMode());
}

// One child that cannot be deleted, at any depth, blocks the whole group. The mask is used without
// a null check here and in the operations below, so a group is expected to have one.
bool GroupLayer::canBeDeleted() const {
    if (locks().contains(EditingLocks::editingLocked) || !layerMask()->canBeDeleted()) {
        return false;
    }
    return std::all_of(m_layers.begin(), m_layers.end(), [](const auto& child) { return child->canBeDeleted(); });
}

// Tests from the top down, so the frontmost hit wins. With includeGroups each level replaces the
// hit by itself, and the caller gets the group it asked; without it, the layer found deepest in
// the tree.
std::shared_ptr<ImageLayer> GroupLayer::hitTest(const qic::IntegralPoint& point, bool includeGroups) {
    if (!isTurnedOn()) {
        return nullptr;
    }
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
        if (auto hit = (*it)->hitTest(point, includeGroups)) {
            return includeGroups ? shared_from_this() : hit;
        }
    }
    return nullptr;
}

void GroupLayer::move(std::int64_t deltaX, std::int64_t deltaY) {
    layerMask()->move(deltaX, deltaY);
    for (const auto& child : m_layers) {
        child->move(deltaX, deltaY);
    }
}

// Mask and children turn about the same anchor, which keeps their relative positions; separate
// centers would pull the group apart.
void GroupLayer::rotate(double degrees, cg::Point anchorPoint) {
    layerMask()->rotate(degrees, anchorPoint);
    for (const auto& child : m_layers) {
        child->rotate(degrees, anchorPoint);
    }
}

bool GroupLayer::canBeFlipped() const {
    // For a group without children the first test is true, so the layer base alone decides.
    return std::all_of(m_layers.begin(), m_layers.end(), [](const auto& child) { return child->canBeFlipped(); }) &&
           ImageLayer::canBeFlipped();
}

void GroupLayer::flipHorizontally(cg::Point around) {
    layerMask()->flipHorizontally(around);
    for (const auto& child : m_layers) {
        child->flipHorizontally(around);
    }
}

void GroupLayer::flipVertically(cg::Point around) {
    layerMask()->flipVertically(around);
    for (const auto& child : m_layers) {
        child->flipVertically(around);
    }
}

void GroupLayer::changeBitDepth(int bitDepth) {
    layerMask()->changeBitDepth(bitDepth);
    for (const auto& child : m_layers) {
        child->changeBitDepth(bitDepth);
    }
}

void GroupLayer::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) {
    // Goes to the children only; the group's mask is left unconverted.
    for (const auto& child : m_layers) {
        child->convertColorSpace(from, to, intent);
    }
}

void GroupLayer::resizeCanvases(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) {
    layerMask()->resizeImage(from, to, quality);
    for (const auto& child : m_layers) {
        child->resizeCanvases(from, to, quality);
    }
}

void GroupLayer::eraseOutOfPagePixels() {
    layerMask()->eraseOutOfPagePixels();
    for (const auto& child : m_layers) {
        child->eraseOutOfPagePixels();
    }
}

void GroupLayer::rasterize() {
    // Nested groups open their own undo group inside this one, so the whole subtree is undone
    // together.
    const fnd::UndoGroup group(undoManager());
    layerMask()->rasterize();
    for (const auto& child : m_layers) {
        child->rasterize();
    }
}

void GroupLayer::updateEffectShapeExtent() {
    // Effects follow either the union of the children's content or the mask's content, depending
    // on the provider.
    const cg::Rect extent =
        effectShapeProvider() == EffectShapeProvider::content ? contentExtent() : layerMask()->contentExtent();
    effects()->setInputEffectShapeExtent(extent);
}

// Runs when a child posts its extent change. The group updates its own effect shape first and then
// posts the same notification, which its owner observes in turn, so the change climbs to the root.
void GroupLayer::contentExtentDidChange() {
    updateEffectShapeExtent();
    post(contentExtentDidChangeNotification);
}

} // namespace qik
