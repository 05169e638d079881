/*
 * Holds a layer's effects as single slots (bevel, satin, two glows) and lists (strokes, shadows,
 * fill overlays), and wires each one to the shape, the page and the distance maps it needs. Every
 * setter goes through storeSlot or storeList, which announce the old extent, swap the effects,
 * announce the new extent, post a change and register the reverse setter as undo. The commands
 * build a changed copy of a list, pass it to a setter and then name the undo step. Setting changes
 * inside an effect come back through effectDidChange, which recomputes what the effects share: the
 * reach of the distance maps and the stroke width and position the bevel follows. Effects call
 * back through shared_from_this(), so a stack has to come from make().
 */
#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

fnd::NotificationCenter& layerEffectsCenter() { return fnd::NotificationCenter::defaultCenter(); }

// The page's own notification; the page is not known here beyond what its content asks.
constexpr std::string_view kLayerPageExtentDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.Page.extentDidChange";

// These are localization keys as well as formats: the text is looked up first and the placeholder
// filled afterwards, so a translation must keep the %@ for the effect's name to appear.
constexpr std::string_view kAddFormat = "Add \"%@\"";
constexpr std::string_view kDeleteFormat = "Delete \"%@\"";
constexpr std::string_view kBringForwardFormat = "Bring \"%@\" Forward";
constexpr std::string_view kSendBackwardFormat = "Send \"%@\" Backward";

// An empty list gives the null rectangle, which is announced like any other extent when a list is
// filled for the first time or emptied.
template <typename T>
cg::Rect unionOfExtents(const std::vector<std::shared_ptr<T>>& list) {
    cg::Rect extent = cg::Rect::null();
    for (const auto& effect : list) {
        extent = extent.unionWith(effect->outputImageExtent());
    }
    return extent;
}

// Compares addresses, not settings, so two effects with equal settings are told apart. The effect
// is never dereferenced; nullopt means it is not in this list.
template <typename T>
std::optional<std::size_t> position(const std::vector<std::shared_ptr<T>>& list, const LayerEffect& effect) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == &effect) {
            return i;
        }
    }
    return std::nullopt;
}

// The contributions of one effect to the outer and inner search radii.
std::pair<double, double> searchContributions(const LayerEffect& effect) {
    // Each pair is (outer, inner), in pixels. updateSearchLimitRadii takes the largest of each
    // over the stack, so a value too small here cuts an effect off, while one too large only makes
    // the maps search farther.
    const double r = effect.radius();
    if (const auto* bevel = dynamic_cast<const EmbossEffect*>(&effect)) {
        // A smooth bevel's heights come from a blur, not from the maps; but the styles that
        // reach outside the shape paint only within the outside band, which is read from the
        // outer map, whatever the technique.
        const bool smooth = bevel->technique() == EmbossEffect::Technique::smooth;
        // With radius 20, an emboss or pillow emboss gives {10, 10}, or {10, 0} when smooth; an
        // inner bevel gives {0, 20}, or {0, 0} when smooth.
        switch (bevel->embossType()) {
        case EmbossEffect::EmbossType::outerBevel:
            return {r, 0};
        case EmbossEffect::EmbossType::innerBevel:
            return {0, smooth ? 0 : r};
        case EmbossEffect::EmbossType::emboss:
        case EmbossEffect::EmbossType::pillowEmboss:
            return {r * 0.5, smooth ? 0 : r * 0.5};
        // A stroke emboss asks for no reach of its own; the strokes in the stack add theirs below.
        case EmbossEffect::EmbossType::strokeEmboss:
            return {0, 0};
        }
    }
    // A stroke of width 10 gives {11, 0} outside, {6, 6} centered and {0, 11} inside.
    if (const auto* stroke = dynamic_cast<const StrokeEffect*>(&effect)) {
        // The band's anti-aliased rim reaches a pixel farther than its width.
        switch (stroke->strokePosition()) {
        case StrokePosition::outside:
            return {r + 1, 0};
        case StrokePosition::center:
            return {r * 0.5 + 1, r * 0.5 + 1};
        case StrokePosition::inside:
            return {0, r + 1};
        }
    }
    // Glows and shadows share this type. A precise one needs the map on its own side up to its
    // full radius; a soft one that is not cut by the band falls through to {0, 0}.
    if (const auto* glow = dynamic_cast<const GlowEffect*>(&effect)) {
        if (glow->technique() == GlowEffect::Technique::precise) {
            return glow->isInner() ? std::pair{0.0, r} : std::pair{r, 0.0};
        }
        // A soft glow cut by the band needs the map as far as the band's rim reaches; with a
        // map of no reach the band, and so the glow, would be empty.
        if (glow->isCutByDistanceBand()) {
            return {r + 1, 0};
        }
    }
    return {0, 0};
}

constexpr LayerEffects::Glow::GlowType innerShadowType = LayerEffects::Glow::GlowType::innerShadow;

} // namespace

// The first two maps measure from the shape, the other two from the outline that strokes may
// follow instead. They start with a reach of 0, which grows once effects are stored, and have no
// input until a provider is set.
LayerEffects::LayerEffects()
    : m_innerDistanceMap(qic::DistanceMapNode::make(qic::DistanceMapNode::DistanceMapType::inner, 0)),
      m_outerDistanceMap(qic::DistanceMapNode::make(qic::DistanceMapNode::DistanceMapType::outer, 0)),
      m_outlineInnerDistanceMap(qic::DistanceMapNode::make(qic::DistanceMapNode::DistanceMapType::inner, 0)),
      m_outlineOuterDistanceMap(qic::DistanceMapNode::make(qic::DistanceMapNode::DistanceMapType::outer, 0)) {}

// The notification center holds the observers independently of the stack, so each token kept in
// attach and setPage has to be given back here.
LayerEffects::~LayerEffects() {
    layerEffectsCenter().removeObserver(m_pageExtentObservation);
    for (const auto& [effect, token] : m_observations) {
        layerEffectsCenter().removeObserver(token);
    }
}

std::shared_ptr<LayerEffects> LayerEffects::make() { return std::shared_ptr<LayerEffects>(new LayerEffects); }

// Builds the copy through the public setters, so its effects are attached and its search radii
// computed as in any other stack. The new stack has no page, so no undo steps are registered. The
// page and the shape providers are not carried over; whoever takes the copy has to set them.
std::shared_ptr<LayerEffects> LayerEffects::copy() const {
    auto effects = make();
    effects->setTurnedOn(m_isTurnedOn);
    // LayerEffect::copy() returns the base type. The cast back is valid because a copy is of the
    // same kind as its source.
    const auto copied = [](const auto& effect) {
        using T = typename std::decay_t<decltype(effect)>::element_type;
        return std::static_pointer_cast<T>(effect->copy());
    };
    // The bevel goes in before the strokes: setStrokes passes the first stroke's radius and
    // position to the bevel only if one is already in place.
    if (m_emboss) {
        effects->setEmboss(copied(m_emboss));
    }
    const auto copiedList = [&](const auto& list) {
        std::decay_t<decltype(list)> result;
        for (const auto& effect : list) {
            result.push_back(copied(effect));
        }
        return result;
    };
    effects->setStrokes(copiedList(m_strokes));
    effects->setInnerShadows(copiedList(m_innerShadows));
    if (m_innerGlow) {
        effects->setInnerGlow(copied(m_innerGlow));
    }
    if (m_satin) {
        effects->setSatin(copied(m_satin));
    }
    effects->setFillOverlays(copiedList(m_fillOverlays));
    if (m_outerGlow) {
        effects->setOuterGlow(copied(m_outerGlow));
    }
    effects->setDropShadows(copiedList(m_dropShadows));
    effects->m_psdBlockAsRead = m_psdBlockAsRead;
    return effects;
}

fnd::UndoManager* LayerEffects::undoManager() const {
    const auto page = m_page.lock();
    return page ? page->undoManager() : nullptr;
}

// Names the undo step that the preceding setter registered, so it is called after the setter.
// Without a page or undo manager it does nothing. The first %@ is replaced: Add "%@" with Stroke
// becomes Add "Stroke".
void LayerEffects::setActionName(std::string_view format, const std::string& effectName) const {
    auto* um = undoManager();
    if (!um) {
        return;
    }
    std::string text = localizedString(format);
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, effectName);
    }
    um->setActionName(text);
}

void LayerEffects::setTurnedOn(bool on) {
    if (on == m_isTurnedOn) {
        return;
    }
    broadcastOutputImageChange(outputImageExtent());
    m_isTurnedOn = on;
    broadcastOutputImageChange(outputImageExtent());
    layerEffectsCenter().post(propertiesDidChangeNotification, this);
    if (auto* um = undoManager()) {
        // The early return above guarantees that the old value was the opposite of the new one, so
        // !on is enough to restore it.
        um->registerUndo<LayerEffects>(shared_from_this(),
                                       [previous = !on](LayerEffects& e) { e.setTurnedOn(previous); });
        // Undoing an enable calls this setter with false; naming the step then would turn "Enable
        // Layer Effects" into "Disable Layer Effects" in the redo menu.
        if (!um->isUndoing() && !um->isRedoing()) {
            um->setActionName(localizedString(on ? "Enable Layer Effects" : "Disable Layer Effects"));
        }
        um->setActionIsDiscardable(true);
    }
}

// ---- wiring

void LayerEffects::attach(LayerEffect& effect, Wiring wiring) {
    const auto shape = m_shapeProvider.lock();
    // Strokes follow the outline, every other kind the shape. The two are the same provider unless
    // the layer has set them apart.
    effect.setInputEffectShapeProvider(effect.kind() == LayerEffect::Kind::stroke ? m_outlineProvider.lock() : shape);
    effect.setInputEffectShapeExtent(m_shapeExtent);
    wireDistanceMaps(effect, wiring.inner, wiring.outer);
    // Makes the stack hear of the effect's redraws, which arrive in invalidateInputImage.
    effect.addImageConsumer(shared_from_this());
    effect.setPage(m_page.lock());
    // An effect is observed once however often it is attached; a second observer would handle each
    // change twice, and its token would replace the first, which could then no longer be removed.
    if (!m_observations.contains(&effect)) {
        // The center keeps the closure, so a strong reference here would keep the stack alive and
        // its destructor, which removes the observers, would never run.
        std::weak_ptr<LayerEffects> weak = weak_from_this();
        m_observations[&effect] = layerEffectsCenter().addObserver(
            propertiesDidChangeNotification, &effect,
            [weak](const fnd::Notification&) {
                if (auto self = weak.lock()) {
                    self->effectDidChange();
                }
            },
            this);
    }
}

// Undoes the consumer link and the observation made by attach. The effect's page and inputs stay
// as they are until another attach sets them.
void LayerEffects::detach(LayerEffect& effect) {
    effect.removeImageConsumer(*this);
    if (const auto found = m_observations.find(&effect); found != m_observations.end()) {
        layerEffectsCenter().removeObserver(found->second);
        m_observations.erase(found);
    }
}

// The notification does not say which setting changed, so everything derived from the effects is
// recomputed before the stack reports the change as its own. Observers of the stack therefore need
// not observe each effect.
void LayerEffects::effectDidChange() {
    updateSearchLimitRadii();
    updateEmbossStrokeSettings();
    layerEffectsCenter().post(propertiesDidChangeNotification, this);
}

// The body of every single-effect setter. The old extent is announced while the old effect is
// still in the slot, and the new one only after the new effect is wired and the maps reach far
// enough for it. Storing the same pointer does nothing, and null empties the slot.
template <typename T>
void LayerEffects::storeSlot(std::shared_ptr<T>& slot, std::shared_ptr<T> value, Wiring wiring,
                             void (LayerEffects::*setter)(std::shared_ptr<T>)) {
    if (value == slot) {
        return;
    }
    broadcastOutputImageChange(slot ? slot->outputImageExtent() : cg::Rect::null());
    if (slot) {
        detach(*slot);
    }
    // The undo closure holds this pointer, so a removed effect stays alive and undo brings back
    // the same object rather than a copy.
    std::shared_ptr<T> previous = std::move(slot);
    slot = std::move(value);
    if (slot) {
        attach(*slot, wiring);
    }
    if (wiring.radii) {
        updateSearchLimitRadii();
    }
    broadcastOutputImageChange(slot ? slot->outputImageExtent() : cg::Rect::null());
    layerEffectsCenter().post(propertiesDidChangeNotification, this);
    // Undo runs the same setter, which registers its own reverse step in turn; that is how redo
    // comes about.
    if (auto* um = undoManager()) {
        um->registerUndo<LayerEffects>(shared_from_this(),
                                       [previous, setter](LayerEffects& e) { (e.*setter)(previous); });
    }
}

// The list counterpart of storeSlot. It does not compare the lists, so storing an equal one still
// posts and registers an undo step; callers check first that there is something to change.
template <typename T>
void LayerEffects::storeList(std::vector<std::shared_ptr<T>>& list, std::vector<std::shared_ptr<T>> value,
                             Wiring wiring, void (LayerEffects::*setter)(std::vector<std::shared_ptr<T>>),
                             bool followsStrokes) {
    for (const auto& effect : list) {
        detach(*effect);
    }
    broadcastOutputImageChange(unionOfExtents(list));
    std::vector<std::shared_ptr<T>> previous = std::move(list);
    list = std::move(value);
    // Effects that are in both the old and the new list were detached above too, so all are
    // attached again; otherwise a reordered effect would stop reporting its changes.
    for (const auto& effect : list) {
        attach(*effect, wiring);
    }
    if (wiring.radii) {
        updateSearchLimitRadii();
    }
    // The bevel follows the first stroke, and adding, removing or reordering strokes can change
    // which one that is.
    if (followsStrokes) {
        updateEmbossStrokeSettings();
    }
    broadcastOutputImageChange(unionOfExtents(list));
    layerEffectsCenter().post(propertiesDidChangeNotification, this);
    if (auto* um = undoManager()) {
        um->registerUndo<LayerEffects>(shared_from_this(),
                                       [previous, setter](LayerEffects& e) { (e.*setter)(previous); });
    }
}

// The braces tell whether the effect receives the inner map, whether it receives the outer map,
// and whether the search radii are recomputed.
void LayerEffects::setEmboss(std::shared_ptr<Emboss> emboss) {
    storeSlot(m_emboss, std::move(emboss), {true, true, true}, &LayerEffects::setEmboss);
}

// Satin reads the inner map but adds nothing in searchContributions, so the radii need no update.
void LayerEffects::setSatin(std::shared_ptr<Satin> satin) {
    storeSlot(m_satin, std::move(satin), {true, false, false}, &LayerEffects::setSatin);
}

void LayerEffects::setInnerGlow(std::shared_ptr<Glow> glow) {
    storeSlot(m_innerGlow, std::move(glow), {true, false, true}, &LayerEffects::setInnerGlow);
}

void LayerEffects::setOuterGlow(std::shared_ptr<Glow> glow) {
    storeSlot(m_outerGlow, std::move(glow), {false, true, true}, &LayerEffects::setOuterGlow);
}

void LayerEffects::setStrokes(std::vector<std::shared_ptr<Stroke>> strokes) {
    storeList(m_strokes, std::move(strokes), {true, true, true}, &LayerEffects::setStrokes, true);
}

void LayerEffects::setInnerShadows(std::vector<std::shared_ptr<Glow>> shadows) {
    storeList(m_innerShadows, std::move(shadows), {true, true, true}, &LayerEffects::setInnerShadows);
}

// Fill overlays use neither map and add no reach, so nothing shared has to be recomputed.
void LayerEffects::setFillOverlays(std::vector<std::shared_ptr<FillOverlay>> overlays) {
    storeList(m_fillOverlays, std::move(overlays), {false, false, false}, &LayerEffects::setFillOverlays);
}

void LayerEffects::setDropShadows(std::vector<std::shared_ptr<Glow>> shadows) {
    storeList(m_dropShadows, std::move(shadows), {true, true, true}, &LayerEffects::setDropShadows);
}

// Returns a snapshot in a fixed order, drop shadows first and the bevel last. It owns its effects,
// so a caller may change the stack while walking it, as deleteAll does.
std::vector<std::shared_ptr<LayerEffect>> LayerEffects::allEffects() const {
    std::vector<std::shared_ptr<LayerEffect>> all;
    all.insert(all.end(), m_dropShadows.begin(), m_dropShadows.end());
    if (m_outerGlow) {
        all.push_back(m_outerGlow);
    }
    all.insert(all.end(), m_fillOverlays.begin(), m_fillOverlays.end());
    if (m_satin) {
        all.push_back(m_satin);
    }
    if (m_innerGlow) {
        all.push_back(m_innerGlow);
    }
    all.insert(all.end(), m_innerShadows.begin(), m_innerShadows.end());
    all.insert(all.end(), m_strokes.begin(), m_strokes.end());
    if (m_emboss) {
        all.push_back(m_emboss);
    }
    return all;
}

// False when no outline is set or when it is the shape itself; strokes then share the shape's maps
// instead of having a second pair computed.
bool LayerEffects::strokesHaveTheirOwnOutline() const {
    const auto outline = m_outlineProvider.lock();
    return outline && outline != m_shapeProvider.lock();
}

// A false flag leaves that input of the effect as it was; it does not clear it.
void LayerEffects::wireDistanceMaps(LayerEffect& effect, bool inner, bool outer) const {
    const bool own = effect.kind() == LayerEffect::Kind::stroke && strokesHaveTheirOwnOutline();
    if (inner) {
        effect.setInputInnerDistanceProvider(own ? m_outlineInnerDistanceMap : m_innerDistanceMap);
    }
    if (outer) {
        effect.setInputOuterDistanceProvider(own ? m_outlineOuterDistanceMap : m_outerDistanceMap);
    }
}

// The maps are shared, so each must reach as far as its most demanding effect: an outside stroke
// of width 10 (11) and a precise drop shadow of radius 30 give an outer reach of 30. Without
// effects both radii fall back to 0. The outline maps get the same values as the shape maps.
void LayerEffects::updateSearchLimitRadii() {
    double outer = 0;
    double inner = 0;
    for (const auto& effect : allEffects()) {
        const auto [o, i] = searchContributions(*effect);
        if (outer <= o) {
            outer = o;
        }
        if (inner <= i) {
            inner = i;
        }
    }
    m_innerDistanceMap->setSearchLimitRadius(inner);
    m_outerDistanceMap->setSearchLimitRadius(outer);
    m_outlineInnerDistanceMap->setSearchLimitRadius(inner);
    m_outlineOuterDistanceMap->setSearchLimitRadius(outer);
}

void LayerEffects::updateEmbossStrokeSettings() {
    if (!m_emboss) {
        return;
    }
    // Without strokes the bevel gets width 0 and the inside position, so nothing of a removed
    // stroke lingers.
    m_emboss->setStrokeRadius(m_strokes.empty() ? 0 : m_strokes.front()->radius());
    m_emboss->setStrokePosition(m_strokes.empty() ? StrokePosition::inside : m_strokes.front()->strokePosition());
}

// ---- commands

std::size_t LayerEffects::overlayCount(FillGenerator::ContentType type) const {
    return static_cast<std::size_t>(std::count_if(m_fillOverlays.begin(), m_fillOverlays.end(), [type](const auto& o) {
        return o->generator()->contentType() == type;
    }));
}

bool LayerEffects::canAddFillOverlayEffect() const {
    using Type = FillGenerator::ContentType;
    // Colors and gradients may each fill up to maximumListCount, but a single pattern overlay is
    // the limit for patterns.
    return !isLocked() && (overlayCount(Type::color) < maximumListCount ||
                           overlayCount(Type::gradient) < maximumListCount || overlayCount(Type::pattern) == 0);
}

std::shared_ptr<LayerEffects::Emboss> LayerEffects::addBevelEffect() {
    if (!canAddBevelEffect()) {
        return nullptr;
    }
    auto bevel = Emboss::make();
    // Stores first and names afterwards, because the setter registers the step that the name
    // belongs to. The other add commands keep the same order and also return null when adding is
    // not allowed.
    setEmboss(bevel);
    setActionName(kAddFormat, localizedString("Bevel & Emboss"));
    return bevel;
}

std::shared_ptr<LayerEffects::Stroke> LayerEffects::addStrokeEffect() {
    if (!canAddStrokeEffect()) {
        return nullptr;
    }
    auto stroke = Stroke::make();
    // The change is made on a copy because the setter needs the untouched old list for its extent
    // and for undo. A new effect goes to the end, which is the front as bringForward counts it.
    auto list = m_strokes;
    list.push_back(stroke);
    setStrokes(std::move(list));
    setActionName(kAddFormat, localizedString("Stroke"));
    return stroke;
}

std::shared_ptr<LayerEffects::Glow> LayerEffects::addInnerShadowEffect() {
    if (!canAddInnerShadowEffect()) {
        return nullptr;
    }
    auto shadow = Glow::make(innerShadowType);
    auto list = m_innerShadows;
    list.push_back(shadow);
    setInnerShadows(std::move(list));
    setActionName(kAddFormat, shadow->name());
    return shadow;
}

std::shared_ptr<LayerEffects::Glow> LayerEffects::addInnerGlowEffect() {
    if (!canAddInnerGlowEffect()) {
        return nullptr;
    }
    auto glow = Glow::make(Glow::GlowType::innerGlow);
    setInnerGlow(glow);
    setActionName(kAddFormat, glow->name());
    return glow;
}

std::shared_ptr<LayerEffects::Satin> LayerEffects::addSatinEffect() {
    if (!canAddSatinEffect()) {
        return nullptr;
    }
    auto satin = Satin::make();
    setSatin(satin);
    setActionName(kAddFormat, localizedString("Satin"));
    return satin;
}

std::shared_ptr<LayerEffects::FillOverlay> LayerEffects::addFillOverlay() {
    if (!canAddFillOverlayEffect()) {
        return nullptr;
    }
    using Type = FillGenerator::ContentType;
    auto overlay = FillOverlay::make();
    // Takes the first kind with room: color, then gradient, then pattern. The check above ensures
    // that pattern is reached only while there is none.
    const Type type = overlayCount(Type::color) < maximumListCount      ? Type::color
                      : overlayCount(Type::gradient) < maximumListCount ? Type::gradient
                                                                        : Type::pattern;
    // Set before the overlay joins the stack, so this is not reported as a change of the stack.
    overlay->generator()->setContentType(type);
    auto list = m_fillOverlays;
    list.push_back(overlay);
    setFillOverlays(std::move(list));
    setActionName(kAddFormat, localizedString("Fill Overlay"));
    return overlay;
}

std::shared_ptr<LayerEffects::Glow> LayerEffects::addOuterGlowEffect() {
    if (!canAddOuterGlowEffect()) {
        return nullptr;
    }
    auto glow = Glow::make(Glow::GlowType::outerGlow);
    setOuterGlow(glow);
    setActionName(kAddFormat, glow->name());
    return glow;
}

std::shared_ptr<LayerEffects::Glow> LayerEffects::addDropShadowEffect() {
    if (!canAddDropShadowEffect()) {
        return nullptr;
    }
    auto shadow = Glow::make(Glow::GlowType::dropShadow);
    auto list = m_dropShadows;
    list.push_back(shadow);
    setDropShadows(std::move(list));
    setActionName(kAddFormat, shadow->name());
    return shadow;
}

bool LayerEffects::canDeleteEffect(const Effect& effect) const {
    if (isLocked()) {
        return false;
    }
    const auto all = allEffects();
    return std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.get() == &effect; });
}

// False for an empty stack, which std::all_of alone would call true.
bool LayerEffects::canDeleteAll() const {
    const auto all = allEffects();
    return !isLocked() && !all.empty() &&
           std::all_of(all.begin(), all.end(), [&](const auto& e) { return canDeleteEffect(*e); });
}

void LayerEffects::deleteEffect(const Effect& effect) {
    // Read before the removal: with no undo step to hold the effect, taking it out of the stack
    // may destroy it if the caller has no reference of its own. After that only its address is
    // compared.
    const std::string name = effect.name();
    const auto erase = [&](auto& list, auto setter) {
        if (const auto at = position(list, effect)) {
            auto copy = list;
            copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(*at));
            (this->*setter)(std::move(copy));
            return true;
        }
        return false;
    };
    bool found = false;
    if (m_emboss.get() == &effect) {
        setEmboss(nullptr);
        found = true;
    }
    // An effect is looked for in one place after another, and the search stops at the first hit,
    // so at most one setter runs and one undo step is registered. An effect of another stack
    // changes nothing. Locks are not looked at here; callers ask canDeleteEffect first.
    found =
        found || erase(m_strokes, &LayerEffects::setStrokes) || erase(m_innerShadows, &LayerEffects::setInnerShadows);
    if (!found && m_innerGlow.get() == &effect) {
        setInnerGlow(nullptr);
        found = true;
    }
    if (!found && m_satin.get() == &effect) {
        setSatin(nullptr);
        found = true;
    }
    found = found || erase(m_fillOverlays, &LayerEffects::setFillOverlays);
    if (!found && m_outerGlow.get() == &effect) {
        setOuterGlow(nullptr);
        found = true;
    }
    found = found || erase(m_dropShadows, &LayerEffects::setDropShadows);
    if (found) {
        setActionName(kDeleteFormat, name);
    }
}

void LayerEffects::deleteAll() {
    const auto all = allEffects();
    if (all.empty()) {
        return;
    }
    auto* um = undoManager();
    // Gathers the steps of the single deletions so that one undo brings all effects back.
    const fnd::UndoGroup step(um);
    for (const auto& effect : all) {
        if (canDeleteEffect(*effect)) {
            deleteEffect(*effect);
        }
    }
    // Comes after the loop because each deleteEffect sets its own name, which this one replaces.
    if (um) {
        um->setActionName(localizedString("Delete Effects"));
    }
}

bool LayerEffects::canBringForward(const Effect& effect) const {
    if (isLocked()) {
        return false;
    }
    // Forward means toward the end of the list. Adding 1 to the index instead of subtracting 1
    // from the size keeps the unsigned arithmetic right for any size. The bevel, satin and glows
    // are in no list and so cannot be moved.
    const auto below = [&](const auto& list) {
        const auto at = position(list, effect);
        return at && *at + 1 < list.size();
    };
    return below(m_strokes) || below(m_innerShadows) || below(m_fillOverlays) || below(m_dropShadows);
}

bool LayerEffects::canSendBackward(const Effect& effect) const {
    if (isLocked()) {
        return false;
    }
    const auto above = [&](const auto& list) {
        const auto at = position(list, effect);
        return at && *at > 0;
    };
    return above(m_strokes) || above(m_innerShadows) || above(m_fillOverlays) || above(m_dropShadows);
}

// Swaps the effect with its next neighbour: b in [a, b, c] gives [a, c, b]. An effect that is
// already last, or in no list, leaves everything alone and names no step.
void LayerEffects::bringForward(const Effect& effect) {
    const auto move = [&](auto& list, auto setter) {
        const auto at = position(list, effect);
        if (!at || *at + 1 >= list.size()) {
            return false;
        }
        auto copy = list;
        std::swap(copy[*at], copy[*at + 1]);
        (this->*setter)(std::move(copy));
        return true;
    };
    if (move(m_strokes, &LayerEffects::setStrokes) || move(m_innerShadows, &LayerEffects::setInnerShadows) ||
        move(m_fillOverlays, &LayerEffects::setFillOverlays) || move(m_dropShadows, &LayerEffects::setDropShadows)) {
        setActionName(kBringForwardFormat, effect.name());
    }
}

void LayerEffects::sendBackward(const Effect& effect) {
    const auto move = [&](auto& list, auto setter) {
        const auto at = position(list, effect);
        // The check for 0 must precede the swap, since the unsigned index minus 1 would wrap to a
        // huge value.
        if (!at || *at == 0) {
            return false;
        }
        auto copy = list;
        std::swap(copy[*at], copy[*at - 1]);
        (this->*setter)(std::move(copy));
        return true;
    };
    if (move(m_strokes, &LayerEffects::setStrokes) || move(m_innerShadows, &LayerEffects::setInnerShadows) ||
        move(m_fillOverlays, &LayerEffects::setFillOverlays) || move(m_dropShadows, &LayerEffects::setDropShadows)) {
        setActionName(kSendBackwardFormat, effect.name());
    }
}

// ---- the layer's side

void LayerEffects::setLocks(EditingLocks locks) {
    if (locks == m_locks) {
        return;
    }
    // Locks govern which commands are allowed and not what is drawn, so no extent is announced and
    // no undo step registered.
    m_locks = locks;
    layerEffectsCenter().post(propertiesDidChangeNotification, this);
}

// Runs when the page changes and whenever the page reports a new extent. Without a page the maps
// get the null extent.
void LayerEffects::updateDistanceMapExtents() {
    const auto page = m_page.lock();
    const cg::Rect extent = page ? page->extent() : cg::Rect::null();
    m_innerDistanceMap->setExtent(extent);
    m_outerDistanceMap->setExtent(extent);
    m_outlineInnerDistanceMap->setExtent(extent);
    m_outlineOuterDistanceMap->setExtent(extent);
}

void LayerEffects::setPage(const std::shared_ptr<CanvasPage>& page) {
    const auto old = m_page.lock();
    if (old == page) {
        m_page = page;
        return;
    }
    // The old page's observation goes first, or its later size changes would still reach this
    // stack.
    layerEffectsCenter().removeObserver(m_pageExtentObservation);
    m_pageExtentObservation = {};
    // Must be stored before the next call, which reads the page's extent through m_page.
    m_page = page;
    updateDistanceMapExtents();
    for (const auto& effect : allEffects()) {
        effect->setPage(page);
    }
    if (page) {
        std::weak_ptr<LayerEffects> weak = weak_from_this();
        // Notifications are matched by the sender's address. The dynamic_cast to void gives the
        // start of the complete object, which can differ from the CanvasPage pointer when a class
        // has several bases.
        m_pageExtentObservation = layerEffectsCenter().addObserver(
            kLayerPageExtentDidChangeNotification, dynamic_cast<const void*>(page.get()),
            [weak](const fnd::Notification&) {
                if (auto self = weak.lock()) {
                    self->updateDistanceMapExtents();
                }
            },
            this);
    }
}

// One provider for both roles, so the strokes use the shape's own distance maps.
void LayerEffects::setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    setInputEffectShapeProviders(provider, provider);
}

void LayerEffects::setInputEffectShapeProviders(const std::shared_ptr<qic::ImageProvider>& shape,
                                                const std::shared_ptr<qic::ImageProvider>& outline) {
    if (shape == m_shapeProvider.lock() && outline == m_outlineProvider.lock()) {
        return;
    }
    // Announced before the providers are replaced, because outputImageExtent() is computed from
    // the current shape.
    broadcastOutputImageChange(outputImageExtent());
    m_shapeProvider = shape;
    m_outlineProvider = outline;
    m_innerDistanceMap->setInputImageProvider(shape);
    m_outerDistanceMap->setInputImageProvider(shape);
    m_outlineInnerDistanceMap->setInputImageProvider(outline);
    m_outlineOuterDistanceMap->setInputImageProvider(outline);
    for (const auto& effect : allEffects()) {
        effect->setInputEffectShapeProvider(effect->kind() == LayerEffect::Kind::stroke ? outline : shape);
    }
    // Strokes may have to move between the shape's maps and the outline's. This works only after
    // both providers are stored, since the choice compares them, and it passes on only the inputs
    // a stroke already had.
    for (const auto& stroke : m_strokes) {
        wireDistanceMaps(*stroke, stroke->inputInnerDistanceProvider() != nullptr,
                         stroke->inputOuterDistanceProvider() != nullptr);
    }
    broadcastOutputImageChange(outputImageExtent());
}

void LayerEffects::setInputEffectShapeExtent(const cg::Rect& rect) {
    // Kept as well as passed on, so that effects attached later receive it too.
    m_shapeExtent = rect;
    for (const auto& effect : allEffects()) {
        effect->setInputEffectShapeExtent(rect);
    }
}

PatternTable LayerEffects::usedPatterns() const {
    PatternTable table;
    if (m_emboss) {
        table.merge(m_emboss->usedPatterns());
    }
    for (const auto& stroke : m_strokes) {
        table.merge(stroke->usedPatterns());
    }
    for (const auto& overlay : m_fillOverlays) {
        table.merge(overlay->usedPatterns());
    }
    return table;
}

// Null without a shape, whatever effects there are; otherwise the shape's extent joined with that
// of each effect.
cg::Rect LayerEffects::outputImageExtent() const {
    const auto shape = m_shapeProvider.lock();
    if (!shape) {
        return cg::Rect::null();
    }
    cg::Rect extent = shape->outputImageExtent();
    for (const auto& effect : allEffects()) {
        extent = extent.unionWith(effect->outputImageExtent());
    }
    return extent;
}

// The stack takes part in the image graph for extents and redraws only; images come from the
// individual effects, so a call here is a programming error.
qic::Image LayerEffects::outputImage(const qic::RenderContext&) const {
    QTK_FATAL("Cannot provide all effects in one output image.");
}

void LayerEffects::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    const auto shape = m_shapeProvider.lock();
    if (!shape) {
        return;
    }
    // A change of the shape is cut to the shape's own extent: columns 0 to 200 reported for a
    // shape covering 50 to 100 become 50 to 100. The shape is tested before the outline, so a
    // provider serving as both is announced once.
    if (&sender == shape.get()) {
        broadcastOutputImageChange(rect.intersection(shape->outputImageExtent()));
        return;
    }
    if (const auto outline = m_outlineProvider.lock(); outline && &sender == outline.get()) {
        broadcastOutputImageChange(rect.intersection(outline->outputImageExtent()));
        return;
    }
    // Only the stack's own effects have it as consumer.
    broadcastOutputImageChange(rect);
}

} // namespace qik
