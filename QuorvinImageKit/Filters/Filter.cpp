/*
 * Holds the shared behaviour of filters: parameter values, the common settings, masks, undo,
 * presets, coding and rendering. A setting change runs through a setter that checks the value,
 * registers undo through itself and then tells the observer, the image graph, the notification
 * listeners or the panes, as the setting requires. Rendering has two separate paths: apply() for a
 * canvas on a page, with blending and masks, and outputImage() for the image graph, where the
 * input and mask are providers. Many methods call shared_from_this(), so the filter must be owned
 * by a shared pointer and finishCreation() must follow construction.
 */
#include "QuorvinImageKit/Filters/Filter.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"

#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/PremultiplyWithBackgroundFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageOperations/BorderAwareExtents.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

constexpr fnd::LogCategory filterLog{kQuorvinImageKitBundleIdentifier, "Filter"};

constexpr std::string_view kFilterLocalTypeKey = "Type";
constexpr std::string_view kFilterIsTurnedOnKey = "Is Turned On";
constexpr std::string_view kFilterOpacityKey = "Opacity";
constexpr std::string_view kFilterBlendModeKey = "Blend Mode";
constexpr std::string_view kMaskIsTurnedOnKey = "Mask Is Turned On";
// These three are the names settingValue and setSettingValue answer to. The capitalised keys above
// are written into presets and archives, so changing one would leave values already stored under
// it unread.
constexpr std::string_view kOpacitySetting = "opacity";
constexpr std::string_view kIsTurnedOnSetting = "isTurnedOn";
constexpr std::string_view kIsMaskTurnedOnSetting = "isMaskTurnedOn";
constexpr std::string_view kParametersVersionKey = "Version";

} // namespace

ci::Image multipliedWithBackgroundAlpha(const ci::Image& image, const ci::Image& background) {
    return qik_premultiplied(image, background);
}

namespace {

cg::Rect filterPageRect(const CanvasPage& page) { return page.extent(); }

// Null both for a missing key and for an entry of another type, so a mistyped preset entry is
// treated as absent.
template <typename T>
const T* value(const fnd::plist::Dictionary& d, std::string_view key) {
    const auto* v = d.find(key);
    return v ? v->getIf<T>() : nullptr;
}

} // namespace

// A property list holds 3 and 3.0 as different types; both come back as 3.0 here. A value of
// another type gives nothing rather than zero, so the caller can tell it from a real 0.
std::optional<double> presetNumber(const fnd::plist::Value* value) {
    if (!value) {
        return std::nullopt;
    }
    if (const auto* real = value->getIf<double>()) {
        return *real;
    }
    if (const auto* integer = value->getIf<std::int64_t>()) {
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

// Entry i of the values and of the bounds belongs to parameter i, and the other methods index all
// three with the same number. The mask gets its owner later, in attachFilterMask, because
// shared_from_this() cannot be used while the constructor runs.
Filter::Filter(std::span<const FilterParameter> parameters)
    : m_parameters(parameters), m_identifier(newIdentifier()), m_filterMask(PaintableMaskCanvas::make()) {
    for (const FilterParameter& p : m_parameters) {
        m_parameterValues.push_back(p.defaultValue);
        m_parameterBounds.emplace_back(p.minimum, p.maximum);
    }
}

const FilterParameter* Filter::parameterNamed(std::string_view key) const {
    const auto index = parameterIndex(key);
    return index ? &m_parameters[*index] : nullptr;
}

std::optional<std::size_t> Filter::parameterIndex(std::string_view key) const {
    for (std::size_t i = 0; i < m_parameters.size(); ++i) {
        if (m_parameters[i].key == key) {
            return i;
        }
    }
    return std::nullopt;
}

bool Filter::hasCodedParameters() const {
    return std::ranges::any_of(m_parameters, [](const FilterParameter& p) { return !p.codingKey.empty(); });
}

// Indices of the numeric parameters, toggles first and table order kept within each group. For a
// table of number, toggle, number the result is 1, 0, 2. Presets, decoding and copying all use it,
// so a setter or a bound that consults a toggle finds the toggle's new value already in place.
std::vector<std::size_t> Filter::readingOrder() const {
    std::vector<std::size_t> order;
    for (const bool toggles : {true, false}) {
        for (std::size_t i = 0; i < m_parameters.size(); ++i) {
            // A point or a colour is the kind's own to store, copy and code.
            if (m_parameters[i].holdsNumber() && (m_parameters[i].type == FilterParameter::Type::toggle) == toggles) {
                order.push_back(i);
            }
        }
    }
    return order;
}

// Stores a number after settingValueToStore has checked it against the parameter's current bounds;
// no result means the value is refused and nothing happens. An unchanged value also ends the call,
// without an undo step or a notification.
void Filter::setParameterValue(std::size_t index, double value) {
    const FilterParameter& p = m_parameters[index];
    if (!p.holdsNumber()) {
        return;
    }
    const auto stored = settingValueToStore(p, parameterBounds(index), value);
    if (!stored) {
        return;
    }
    const double next = *stored;
    // NaN is never equal, not even to itself: each NaN is a change.
    if (next == m_parameterValues[index]) {
        return;
    }
    const auto observer = changeObserver();
    // The observer is told beforehand only for a parameter that moves the filter's reach, and it
    // must hear while the old value is still in place. The call after the change is made for every
    // parameter.
    if (p.movesReach && observer) {
        observer->filterWillChange(*this);
    }
    const double previous = std::exchange(m_parameterValues[index], next);
    // Undo comes back through this same setter, which registers the opposite action in turn; that
    // is what makes redo work.
    registerUndo([index, previous](Filter& f) { f.setParameterValue(index, previous); });
    if (observer) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

// Presets, copying and setSettingValue all go through here, so a parameter with a setter of its
// own keeps that setter's effects on each of these ways in. Without one the general setter does
// the work.
void Filter::assignParameter(std::size_t index, double value) {
    if (!m_parameters[index].holdsNumber()) {
        return;
    }
    if (const auto set = m_parameters[index].set) {
        set(*this, value);
    } else {
        setParameterValue(index, value);
    }
}

std::vector<FilterSetting> Filter::settings() const {
    std::vector<FilterSetting> settings;
    for (const SettingDeclaration& d : settingDeclarations()) {
        if (!d.holdsNumber()) {
            continue;
        }
        if (d.type == FilterParameter::Type::toggle) {
            // A toggle is offered as the range 0 to 1, matching the 1.0 and 0.0 that settingValue
            // returns for the switches.
            settings.push_back({std::string(d.key), FilterSetting::Kind::toggle, 0, 1});
            continue;
        }
        const auto [low, high] = settingSliderEnds(d.key);
        settings.push_back({std::string(d.key), FilterSetting::Kind::number, low, high});
    }
    return settings;
}

// The ends follow the parameter's current bounds, not just its table entry. A key outside the
// parameter table is left to the base class's answer.
std::pair<double, double> Filter::settingSliderEnds(std::string_view key) const {
    const auto index = parameterIndex(key);
    if (!index) {
        return EditableSettings::settingSliderEnds(key);
    }
    return m_parameters[*index].sliderEnds(parameterBounds(*index));
}

Filter::~Filter() {
    if (auto input = m_input.lock()) {
        input->removeImageConsumer(*this);
    }
    // Undo actions aimed at a filter that is gone would do nothing but keep their names.
    if (m_undoManager) {
        m_undoManager->removeAllActions(this);
    }
    // While previewing, undoManager() does not hand out the page's manager, so the page's undo
    // stack is left alone here.
    if (m_isPreviewing) {
        return;
    }
    if (const auto page = m_page.lock()) {
        // The filter's own manager was emptied above; the comparison spares a second pass where
        // the page uses the same one.
        if (auto* um = page->undoManager(); um && um != m_undoManager) {
            um->removeAllActions(this);
        }
    }
}

// Completes what the constructor cannot do, so it must run once a shared pointer owns the filter;
// before that shared_from_this() throws. The blend mode is set before the snapshot is taken,
// otherwise reset() would bring back the wrong mode. The snapshot includes defaults because
// applying a preset leaves settings without a key untouched.
void Filter::finishCreation() {
    m_blendMode = defaultBlendMode();
    attachFilterMask();
    m_resetProperties = presetProperties(true);
}

std::string Filter::localizedName() const { return localizedString(name()); }

std::string Filter::presetIdentifier() const { return std::string(presetIdentifierPrefix) + std::string(name()); }

// Actions left with the old manager are removed, since the filter no longer registers or looks
// anything up there. Null is allowed and makes undoManager() fall back to the page.
void Filter::setUndoManager(fnd::UndoManager* undoManager) {
    if (undoManager == m_undoManager) {
        return;
    }
    if (m_undoManager) {
        m_undoManager->removeAllActions(this);
    }
    m_undoManager = undoManager;
}

// A manager set on the filter itself comes first, even during a preview. Without one a previewing
// filter has no undo at all, which keeps trial values off the page's stack; otherwise the page's
// manager serves, if there is a page.
fnd::UndoManager* Filter::undoManager() const {
    if (m_undoManager) {
        return m_undoManager;
    }
    if (m_isPreviewing) {
        return nullptr;
    }
    const auto page = m_page.lock();
    return page ? page->undoManager() : nullptr;
}

// Does nothing without an undo manager. The handler is given the filter as its argument, so it
// should not capture the filter itself. The const cast lets const methods register actions that
// will change the filter later.
void Filter::registerUndo(std::function<void(Filter&)> handler) const {
    if (auto* um = undoManager()) {
        um->registerUndo<Filter>(std::const_pointer_cast<Filter>(shared_from_this()), std::move(handler));
    }
}

// With the flag set, the name is left alone while an undo or redo runs, so the manager's current
// action name survives the setter's second pass.
void Filter::setActionName(std::string_view key, bool onlyWhenNotUndoing) const {
    if (auto* um = undoManager()) {
        if (!onlyWhenNotUndoing || (!um->isUndoing() && !um->isRedoing())) {
            um->setActionName(localizedString(key));
        }
    }
}

void Filter::postSettingsDidChange() const {
    fnd::NotificationCenter::defaultCenter().post(settingsDidChangeNotification, this);
}

void Filter::ownSettingDidChange() {
    announceOutput();
    postSettingsDidChange();
    updateViewControllers();
}

// The mask keeps a page of its own and has to follow the filter's, here as in attachFilterMask.
void Filter::setPage(const std::shared_ptr<CanvasPage>& page) {
    m_page = page;
    m_filterMask->setPage(page);
}

// There is no test for an equal title: each call registers an undo action and posts. Passing
// nothing clears the title, and undo can bring back that state as well, because the whole optional
// is kept.
void Filter::setTitle(std::optional<std::string> title) {
    std::optional<std::string> previous = std::move(m_title);
    m_title = std::move(title);
    registerUndo([previous](Filter& f) { f.setTitle(previous); });
    setActionName("Change Filter Name", false);
    postSettingsDidChange();
}

void Filter::setTurnedOn(bool on) {
    changeSwitch(&Filter::m_isTurnedOn, on, "Enable Filter", "Disable Filter", &Filter::setTurnedOn);
}

void Filter::setMaskTurnedOn(bool on) {
    changeSwitch(&Filter::m_isMaskTurnedOn, on, "Enable Filter Mask", "Disable Filter Mask", &Filter::setMaskTurnedOn);
}

// The two switches change alike: observer told before and after, undo through the same
// setter, named only outside undo and redo, always discardable.
void Filter::changeSwitch(bool Filter::*field, bool on, std::string_view onName, std::string_view offName,
                          void (Filter::*setter)(bool)) {
    if (on == this->*field) {
        return;
    }
    const auto observer = changeObserver();
    if (observer) {
        observer->filterWillChange(*this);
    }
    this->*field = on;
    // The equality test above has passed, so the value before the change can only have been the
    // opposite of the new one.
    registerUndo([previous = !on, setter](Filter& f) { (f.*setter)(previous); });
    setActionName(on ? onName : offName, true);
    if (auto* um = undoManager()) {
        um->setActionIsDiscardable(true);
    }
    if (observer) {
        observer->filterDidChange(*this);
    }
    postSettingsDidChange();
}

// Opacity and blend mode change alike: the observer, the image graph, the blending and the
// settings notifications hear of it.
void Filter::blendingDidChange() {
    // Neither opacity nor blend mode enters outputExtent, so the area the filter covers stays the
    // same and the observer is told only after the change.
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    announceOutput();
    fnd::NotificationCenter::defaultCenter().post(blendingDidChangeNotification, this);
    postSettingsDidChange();
}

void Filter::setOpacity(double opacity) {
    // A NaN would poison every pixel of the blend; it leaves the value as it was.
    const double clamped = std::isnan(opacity) ? m_opacity : std::clamp(opacity, opacityMin, opacityMax);
    const ActionName name{"Change Filter Density", localizedString, ActionNaming::outsideUndoAndRedo};
    // setProperty receives this setter to undo through and reports whether to go on. On false,
    // neither the observer nor the notifications hear of the call.
    if (!setProperty(*this, m_opacity, clamped, &Filter::setOpacity, {undoManager(), name})) {
        return;
    }
    blendingDidChange();
}

void Filter::setBlendMode(qic::BlendMode mode) {
    const ActionName name{"Change Filter Blend Mode", localizedString};
    if (!setProperty(*this, m_blendMode, mode, &Filter::setBlendMode, {undoManager(), name})) {
        return;
    }
    blendingDidChange();
}

// Registers no undo and posts no settings notification. The observer is told even when the value
// is the same as before.
void Filter::setHasFilterMask(bool value) {
    m_hasFilterMask = value;
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
}

// Refusing null keeps m_filterMask set from construction on, and setPage, apply and copying
// dereference it without a test. The new mask is not attached here: the caller follows up with
// attachFilterMask, as copyBaseSettings does, to give it this filter as owner.
void Filter::setFilterMask(std::shared_ptr<PaintableMaskCanvas> mask) {
    if (!mask || mask == m_filterMask) {
        return;
    }
    // Unique among the document's identifiables where the page tells them, else the filter's.
    Identifiable* reference = this;
    if (const auto page = m_page.lock()) {
        if (auto* identifiable = dynamic_cast<Identifiable*>(page.get())) {
            reference = identifiable;
        }
    }
    reference->enforceUniqueIDsForIdentifiables(mask->allIdentifiables());
    m_filterMask = std::move(mask);
}

void Filter::attachFilterMask() {
    m_filterMask->setOwner(shared_from_this());
    m_filterMask->setPage(m_page.lock());
}

// Parameters are looked up before the common settings, so a parameter with one of those names
// would hide the common one. A point or colour parameter gives nothing, as does an unknown key.
std::optional<double> Filter::settingValue(std::string_view key) const {
    if (const auto index = parameterIndex(key)) {
        return m_parameters[*index].holdsNumber() ? std::optional(m_parameterValues[*index]) : std::nullopt;
    }
    if (key == kOpacitySetting) {
        return m_opacity;
    }
    if (key == kIsTurnedOnSetting) {
        return m_isTurnedOn ? 1.0 : 0.0;
    }
    if (key == kIsMaskTurnedOnSetting) {
        return m_isMaskTurnedOn ? 1.0 : 0.0;
    }
    return std::nullopt;
}

void Filter::setSettingValue(std::string_view key, std::optional<double> value) {
    // A cleared field sends no value: the setting stays as it was.
    if (!value) {
        return;
    }
    if (const auto index = parameterIndex(key)) {
        assignParameter(*index, *value);
        return;
    }
    if (key == kOpacitySetting) {
        setOpacity(*value);
    } else if (key == kIsTurnedOnSetting) {
        // Any value other than 0 counts as on: 1 and 0.5 both turn the filter on. The mask switch
        // below follows the same rule.
        setTurnedOn(*value != 0);
    } else if (key == kIsMaskTurnedOnSetting) {
        setMaskTurnedOn(*value != 0);
    }
}

fnd::plist::Dictionary Filter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary d = basePresetProperties(includingDefaults);
    addParameterPresets(d);
    return d;
}

// Without defaults only what differs is written: an untitled canvas filter with both switches on,
// opacity 1 and its default blend mode yields just its type. The flag stops here; presetProperties
// adds the parameters without passing it on.
fnd::plist::Dictionary Filter::basePresetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary d;
    d.set(std::string(kFilterLocalTypeKey), name());
    if (m_title) {
        d.set(std::string(kTitleKey), *m_title);
    }
    // A filter of the image graph is limited by the graph's mask node: it has no switches.
    const bool hasSwitches = application() == FilterApplication::canvas;
    if (hasSwitches && (!m_isTurnedOn || includingDefaults)) {
        d.set(std::string(kFilterIsTurnedOnKey), m_isTurnedOn);
    }
    if (hasSwitches && (!m_isMaskTurnedOn || includingDefaults)) {
        d.set(std::string(kMaskIsTurnedOnKey), m_isMaskTurnedOn);
    }
    if (m_opacity < 1 || includingDefaults) {
        d.set(std::string(kFilterOpacityKey), m_opacity);
    }
    if (m_blendMode != defaultBlendMode() || includingDefaults) {
        d.set(std::string(kFilterBlendModeKey), qic::name(m_blendMode));
    }
    return d;
}

void Filter::addParameterPresets(fnd::plist::Dictionary& d) const {
    for (std::size_t i = 0; i < m_parameters.size(); ++i) {
        addSettingPreset(d, m_parameters[i], m_parameterValues[i]);
    }
}

void Filter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    applyParameterPresets(properties);
}

// A missing key leaves its setting as it is and does not restore the default. Each value goes
// through its public setter, so applying a preset is undoable and reported like a change made by
// hand.
void Filter::setBasePresetProperties(const fnd::plist::Dictionary& properties) {
    if (const auto* title = value<std::string>(properties, kTitleKey)) {
        setTitle(*title);
    }
    if (const auto* on = value<bool>(properties, kFilterIsTurnedOnKey)) {
        setTurnedOn(*on);
    }
    if (const auto* on = value<bool>(properties, kMaskIsTurnedOnKey)) {
        setMaskTurnedOn(*on);
    }
    if (const auto* opacity = value<double>(properties, kFilterOpacityKey)) {
        setOpacity(*opacity);
    }
    if (const auto* modeName = value<std::string>(properties, kFilterBlendModeKey)) {
        const auto mode = qic::blendModeNamed(*modeName);
        if (!mode) {
            // Leaving here also skips applyParameterPresets, so title, switches and opacity may
            // already have changed while no parameter has.
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
        }
        setBlendMode(*mode);
    }
}

void Filter::applyParameterPresets(const fnd::plist::Dictionary& properties) {
    // Entries of another type are skipped.
    for (const std::size_t i : readingOrder()) {
        if (const auto v = presetSettingValue(properties, m_parameters[i])) {
            assignParameter(i, *v);
        }
    }
}

void Filter::reset() {
    // A filter read from an archive has no snapshot, as decodeBaseKeys drops it, and so stays as
    // it is.
    if (!m_resetProperties) {
        return;
    }
    // A copy: applying may replace what it is read from.
    const fnd::plist::Dictionary properties = *m_resetProperties;
    // Reset reports no failure to its caller. If a CocoaError ends it early, the settings applied
    // up to then stay.
    try {
        setPresetProperties(properties);
    } catch (const fnd::CocoaError&) {
    }
}

// Panes are held weakly, so the list does not keep a closed pane alive. Dead entries are cleared
// on the way, and adding the same pane twice has no effect; otherwise it would update twice for
// each change.
void Filter::addViewController(const std::shared_ptr<FilterPane>& pane) {
    std::erase_if(m_viewControllers, [](const auto& p) { return p.expired(); });
    for (const auto& p : m_viewControllers) {
        if (p.lock() == pane) {
            return;
        }
    }
    m_viewControllers.push_back(pane);
}

// The update runs later on the main queue, so panes read the values of that moment, not those of
// the call. The weak reference keeps a waiting update from prolonging the filter's life; if the
// filter has gone by then, nothing happens.
void Filter::updateViewControllers() {
    std::weak_ptr<Filter> weak = weak_from_this();
    dispatch::mainQueue()->async([weak] {
        const auto filter = weak.lock();
        if (!filter) {
            return;
        }
        // A pane may go away (or add another) while the others update.
        const auto panes = filter->m_viewControllers;
        for (const auto& p : panes) {
            if (const auto pane = p.lock()) {
                pane->update();
            }
        }
    });
}

void Filter::addEditingTool(const std::shared_ptr<FilterEditingTool>& tool) {
    std::erase_if(m_editingTools, [](const auto& t) { return t.expired(); });
    for (const auto& t : m_editingTools) {
        if (t.lock() == tool) {
            return;
        }
    }
    m_editingTools.push_back(tool);
}

// Expired entries go too. This also covers a tool that calls from its own destructor: its weak
// pointer can no longer be locked then, so comparing addresses alone would miss it.
void Filter::removeEditingTool(const FilterEditingTool& tool) {
    std::erase_if(m_editingTools, [&](const auto& t) {
        const auto strong = t.lock();
        return !strong || strong.get() == &tool;
    });
}

void Filter::refreshEditingTools() {
    // The loop runs over a copy because a tool may add or remove editing tools while it refreshes,
    // which would invalidate iterators into the member.
    const auto tools = m_editingTools;
    for (const auto& t : tools) {
        if (const auto tool = t.lock()) {
            tool->refreshToolOverlay();
        }
    }
}

std::optional<cg::Point> Filter::pointValue(std::string_view) const { return std::nullopt; }

void Filter::setPointValue(std::string_view, cg::Point) {}

// The order of the key paths decides a tie: where two handles overlap under the pointer, the
// earlier one is taken. Points without a value are passed over.
std::optional<std::string> Filter::draggablePoint(const FilterCanvasEvent& event) const {
    for (const std::string_view keyPath : draggablePointKeyPaths()) {
        if (const auto point = pointValue(keyPath); point && event.isNearPointer(*point)) {
            return std::string(keyPath);
        }
    }
    return std::nullopt;
}

FilterCursor Filter::cursor(const FilterCanvasEvent& event) const {
    return draggablePoint(event) ? FilterCursor::move : FilterCursor::arrow;
}

// Records the pointer and the point as they were at the press. Both stay fixed for the whole drag,
// and mouseDragged works out each position from them. No result means that no point was hit, and
// mouseDragged then does nothing.
std::optional<Filter::DraggingInfo> Filter::mouseDown(const FilterCanvasEvent& event) {
    const auto keyPath = draggablePoint(event);
    if (!keyPath) {
        return std::nullopt;
    }
    const auto point = pointValue(*keyPath);
    if (!point) {
        return std::nullopt;
    }
    return DraggingInfo{event.locationInPage(), keyPath, *point};
}

// Each position is computed from the start of the drag, not from the last event, so rounding
// errors do not add up. With the point at x 50.5, the press at 100.4 and the pointer now at 103.1,
// the distance 2.7 rounds to 3 and the candidate is 53.5. The snap offset is added after that, so
// a snapped point may lie off the whole-pixel steps.
void Filter::mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) {
    const auto page = m_page.lock();
    if (!page || !info || !info->clickedPointKeyPath) {
        return;
    }
    const cg::Point now = event.locationInPage();
    // Whole pixels, halves away from zero, wherever on the handle the drag began.
    const cg::Point candidate{info->originalPositionOfPoint.x + std::round(now.x - info->mouseDownLocationInPage.x),
                              info->originalPositionOfPoint.y + std::round(now.y - info->mouseDownLocationInPage.y)};
    const FilterCanvasEvent::Snap snap = event.snapToPageGuides(candidate, filterPageRect(*page));
    setPointValue(*info->clickedPointKeyPath, {candidate.x + snap.offset.dx, candidate.y + snap.offset.dy});
    // Compared before the members are overwritten, so the overlay is refreshed for the guides only
    // when one appears, moves or vanishes.
    const bool horizontalChanged = snap.horizontalGuide != m_horizontalGuide;
    const bool verticalChanged = snap.verticalGuide != m_verticalGuide;
    m_horizontalGuide = snap.horizontalGuide;
    m_verticalGuide = snap.verticalGuide;
    if (horizontalChanged) {
        refreshEditingTools();
    }
    if (verticalChanged) {
        refreshEditingTools();
    }
}

void Filter::mouseUp(const FilterCanvasEvent&, const std::optional<DraggingInfo>&) {
    const bool hadHorizontal = m_horizontalGuide.has_value();
    // The guide is cleared before the refresh, so that tools redrawing from drawOverlay no longer
    // find it.
    m_horizontalGuide.reset();
    if (hadHorizontal) {
        refreshEditingTools();
    }
    const bool hadVertical = m_verticalGuide.has_value();
    m_verticalGuide.reset();
    if (hadVertical) {
        refreshEditingTools();
    }
}

// Without draggable points nothing is drawn, guides included.
void Filter::drawOverlay(FilterOverlayDrawing& drawing) const {
    const auto keyPaths = draggablePointKeyPaths();
    if (keyPaths.empty()) {
        return;
    }
    drawing.drawAlignmentGuides(m_horizontalGuide, m_verticalGuide);
    // Last to first, so that the first point, which wins a hit, lies on top.
    for (auto it = keyPaths.rbegin(); it != keyPaths.rend(); ++it) {
        if (const auto point = pointValue(*it)) {
            drawing.drawGrabHandle(*point);
        }
    }
}

// Counts as a change when an image appears or vanishes, or when both exist and differ. Since
// apply() calls this on each run, rendering the same input again posts nothing. The comparison
// must come before the move, which replaces the old image.
void Filter::setLastInputImage(std::optional<ci::Image> image) const {
    const bool changed = image.has_value() != m_lastInputImage.has_value() ||
                         (image && m_lastInputImage && !(*image == *m_lastInputImage));
    m_lastInputImage = std::move(image);
    if (changed) {
        fnd::NotificationCenter::defaultCenter().post(lastInputImageDidChangeNotification, this);
    }
}

void Filter::convertColorSpace(const cg::ColorSpace&, const cg::ColorSpace&, cg::RenderingIntent) {}

// The filter's own mask takes the place of the global one; they are not combined. If the filter
// has its own mask and that mask is switched off, the result is no mask at all, without falling
// back to the global one.
const EditingMask* Filter::chosenMask(const EditingMask* globalMask) const {
    const EditingMask* mask = nullptr;
    if (m_hasFilterMask) {
        mask = m_isMaskTurnedOn ? m_filterMask.get() : nullptr;
    } else {
        mask = globalMask;
    }
    // A canvas previewing this filter shows the filter's result: it cannot limit it too.
    if (const auto* canvas = dynamic_cast<const PaintableCanvas*>(mask)) {
        if (canvas->previewFilter().get() == static_cast<const CanvasPreviewFilter*>(this)) {
            return nullptr;
        }
    }
    return mask;
}

// The canvas path: filter the input, then limit the result by the mask and blend it over the input
// with mode and opacity. Without a page the input comes back unchanged, though it has already been
// noted as the last input image.
ci::Image Filter::apply(const ci::Image& input, const EditingMask* globalMask) const {
    setLastInputImage(input);
    const auto page = m_page.lock();
    if (!page) {
        filterLog.log("\"Filter must be attached to a Page.\"");
        return input;
    }
    const cg::Rect inputExtent = input.extent();
    const bool clamp = clampsToPage();
    const bool colorOnly = affectsColorOnly();
    // A clamped working image may reach beyond the input, so both exits below crop to the output
    // extent of the original input, whose extent is taken beforehand.
    ci::Image working = clamp ? qik_conditionallyClamped(input, filterPageRect(*page)) : input;

    const bool blankFilterMask = !m_hasFilterMask || m_filterMask->isEmpty();
    const bool blankGlobalMask = !globalMask || globalMask->isEmpty();
    // In these modes, at full opacity and with no mask content, the filtered image already is the
    // final result, so blending can be skipped. Opacity 0.5 or a non-empty mask takes the long way
    // below.
    const bool fastMode =
        m_blendMode == qic::BlendMode::replace || (colorOnly && m_blendMode == qic::BlendMode::normal);
    if (blankFilterMask && blankGlobalMask && m_opacity == 1 && fastMode) {
        const ci::Image filtered = filteredImage(working);
        return clamp ? filtered.cropped(outputExtent(inputExtent)) : filtered;
    }

    const EditingMask* mask = chosenMask(globalMask);
    std::optional<ci::Image> maskImage;
    if (mask) {
        maskImage = mask->maskImage();
    }
    // The mask can act before the filter, after it, or both, as the kind decides. Masking the
    // input keeps pixels outside the mask from entering the filter's calculation.
    if (maskImage && masksInput()) {
        working = qik_masked(working, *maskImage);
    }
    if (colorOnly) {
        working = qik_transparencyRemoved(working);
    }
    const ci::Image filtered = filteredImage(working);
    // A colour-only result is combined with the input's opaque colours and gets the
    // input's alpha back once; combining it with the translucent input itself would count
    // that alpha twice and thin out every partly transparent pixel.
    const ci::Image base = colorOnly ? qik_transparencyRemoved(input) : input;
    const bool maskOutput = maskImage && masksOutput();
    ci::Image result;
    // Replace needs the area outside the mask filled from the base first: if the result were
    // merely cut out, its transparent pixels would themselves replace the picture. The other modes
    // can blend a cut-out result, because the base shows through where it is transparent.
    if (m_blendMode == qic::BlendMode::replace) {
        const ci::Image mixed = maskOutput ? qic::mixWithMask(filtered, base, *maskImage) : filtered;
        result = qic::mixed(mixed, base, m_opacity);
    } else {
        const ci::Image masked = maskOutput ? qic::masked(filtered, *maskImage) : filtered;
        result = qic::blended(masked, base, m_blendMode, m_opacity);
    }
    if (colorOnly) {
        result = multipliedWithBackgroundAlpha(result, input);
    }
    if (clamp) {
        result = result.cropped(outputExtent(inputExtent));
    }
    return result;
}

// The extent is found by trial: the filter runs on a black image of the given rectangle, and just
// the size of the result is read. A filter that adds 10 on each side turns (0, 0, 100, 100) into
// (-10, -10, 120, 120). The method goes through filteredImage, so filteredImage must not call it
// in turn. A colour-only filter leaves the rectangle as it is.
cg::Rect Filter::outputExtent(const cg::Rect& rect) const {
    if (affectsColorOnly()) {
        return rect;
    }
    const cg::Rect reached = filteredImage(ci::Image::black().cropped(rect)).extent();
    const auto page = m_page.lock();
    if (clampsToPage() && page) {
        return qic::conditionallyCroppedBack(reached, filterPageRect(*page), rect);
    }
    return reached;
}

// The change is broadcast twice, with the old input's extent while it is still connected and with
// the new one's afterwards, so consumers redraw the area left behind as well as the area now
// covered. A missing input counts as the null rectangle. Setting the same provider again does
// nothing, which avoids registering the consumer twice.
void Filter::setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    const auto current = m_input.lock();
    if (current == provider) {
        return;
    }
    broadcastOutputImageChange(current ? current->outputImageExtent() : cg::Rect::null());
    if (current) {
        current->removeImageConsumer(*this);
    }
    m_input = provider;
    if (provider) {
        provider->addImageConsumer(std::static_pointer_cast<qic::ImageConsumer>(shared_from_this()));
    }
    broadcastOutputImageChange(provider ? provider->outputImageExtent() : cg::Rect::null());
}

cg::Rect Filter::outputImageExtent() const {
    const auto input = m_input.lock();
    return input ? input->outputImageExtent() : cg::Rect::null();
}

qic::Image Filter::graphStep(const qic::Image& input) const { return {filteredImage(input.ciImage()), input.intent()}; }

// The image graph's path. It uses neither page, opacity nor blend mode; the mask comes from a
// provider instead of a canvas. Without an input the image is empty, and without a mask the
// filtered image is passed on whole.
qic::Image Filter::outputImage(const qic::RenderContext& context) const {
    const auto input = m_input.lock();
    if (!input) {
        return qic::Image::empty();
    }
    qic::Image filtered = graphStep(input->outputImage(context));
    const auto mask = m_mask.lock();
    if (!mask) {
        return filtered;
    }
    const qic::Image maskImage = mask->outputImage(context);
    // The filtered input must be a picture and the mask provider must deliver a mask. Any other
    // wiring is a programming error in the graph, not a state to recover from.
    if (filtered.intent() == qic::Image::Intent::mask || maskImage.intent() != qic::Image::Intent::mask) {
        QTK_FATAL("Image filter wired with images of the wrong intent.");
    }
    return {qic::masked(filtered.ciImage(), maskImage.ciImage()), filtered.intent()};
}

// Maps a changed area of a provider to the area of this filter's output. A mask matters only where
// it lies over the input: a mask change at (50, 0, 100, 10) over an input covering (0, 0, 100,
// 100) is first cut to (50, 0, 50, 10) and then widened by the filter's reach. Senders other than
// the input and the mask are ignored.
void Filter::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    const auto input = m_input.lock();
    if (!input) {
        return;
    }
    if (&sender == input.get()) {
        broadcastOutputImageChange(outputExtent(rect));
        return;
    }
    if (const auto mask = m_mask.lock(); mask && &sender == mask.get()) {
        broadcastOutputImageChange(outputExtent(rect.intersection(input->outputImageExtent())));
    }
}

// Version and parameters are written only by kinds that have coded parameters; decodeParameters
// uses the same test, so the two must stay in step.
void Filter::encode(fnd::Encoder& encoder) const {
    encodeBaseKeys(encoder);
    if (hasCodedParameters()) {
        encodeVersion(encoder);
        encodeParameters(encoder);
    }
}

// checkVersion accepts 1 and an absent version and refuses 2 and above. Whoever raises this number
// has to raise that limit with it, or the filter will refuse its own archives.
void Filter::encodeVersion(fnd::Encoder& encoder) { encoder.container().encode(kParametersVersionKey, 1); }

void Filter::encodeParameters(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    for (std::size_t i = 0; i < m_parameters.size(); ++i) {
        encodeParameter(c, i);
    }
}

// Only deviations from the defaults are written, so the reader has to supply the same defaults.
// Changing a kind's default blend mode would therefore change how archives without that key look.
// Of the mask only the switch is written here, not its content.
void Filter::encodeBaseKeys(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kFilterLocalTypeKey, name());
    c.encodeIfPresent(kTitleKey, m_title);
    if (!m_isTurnedOn) {
        c.encode(kFilterIsTurnedOnKey, false);
    }
    if (m_opacity < 1) {
        c.encode(kFilterOpacityKey, m_opacity);
    }
    if (m_blendMode != defaultBlendMode()) {
        c.encode(kFilterBlendModeKey, m_blendMode);
    }
    if (!m_isMaskTurnedOn) {
        c.encode(kMaskIsTurnedOnKey, false);
    }
}

void Filter::encodeParameter(fnd::KeyedEncodingContainer& c, std::size_t index) const {
    encodeSetting(c, m_parameters[index], m_parameterValues[index]);
}

void Filter::decodeParameters(const fnd::Decoder& decoder) {
    if (hasCodedParameters()) {
        checkVersion(decoder);
        decodeParameterValues(decoder);
    }
}

void Filter::checkVersion(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    if (const auto version = c.decodeIfPresent<std::int64_t>(kParametersVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
}

void Filter::decodeParameterValues(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    for (const std::size_t i : readingOrder()) {
        decodeParameter(c, i);
    }
}

// Stores the value directly: no undo, no observer and no setter of the parameter's own, unlike
// assignParameter. A setting the decoder yields nothing for keeps its present value.
void Filter::decodeParameter(const fnd::KeyedDecodingContainer& c, std::size_t index) {
    if (const auto v = decodedSetting(c, m_parameters[index], parameterBounds(index))) {
        m_parameterValues[index] = *v;
    }
}

void Filter::decodeBaseKeys(const fnd::Decoder& decoder) {
    // Decoded values are stored directly; a decoded filter has nothing to reset to.
    m_resetProperties.reset();
    // An absent key leaves the member as it was, so the filter must hold its defaults before it is
    // decoded; encodeBaseKeys omits what equals them.
    const auto c = decoder.container();
    if (auto title = c.decodeIfPresent<std::string>(kTitleKey)) {
        m_title = std::move(*title);
    }
    if (auto on = c.decodeIfPresent<bool>(kFilterIsTurnedOnKey)) {
        m_isTurnedOn = *on;
    }
    if (auto opacity = qtk::decodeIfPresent<double>(c, kFilterOpacityKey, 0.0, 1.0)) {
        m_opacity = *opacity;
    }
    if (auto mode = c.decodeIfPresent<qic::BlendMode>(kFilterBlendModeKey)) {
        m_blendMode = *mode;
    }
    if (auto on = c.decodeIfPresent<bool>(kMaskIsTurnedOnKey)) {
        m_isMaskTurnedOn = *on;
    }
    attachFilterMask();
}

// The copy keeps the identifier of the original. The other values go through setters, so a copy
// that already has an undo manager or a page would record the copying as undo steps. The mask is
// duplicated, so painting on one does not alter the other, and is attached right after it is set
// to make the copy its owner.
void Filter::copyBaseSettings(Filter& copy) const {
    copy.setIdentifier(m_identifier);
    copy.setTurnedOn(m_isTurnedOn);
    copy.setMaskTurnedOn(m_isMaskTurnedOn);
    copy.setFilterMask(std::static_pointer_cast<PaintableMaskCanvas>(m_filterMask->copy()));
    copy.attachFilterMask();
    copy.setTitle(m_title);
    copy.setOpacity(m_opacity);
    copy.setBlendMode(m_blendMode);
}

void Filter::copySettings(Filter& copy) const {
    copyBaseSettings(copy);
    // Toggles come first here too, and assignParameter runs the copy's own setters, so anything
    // they derive from a value is built up in the copy as well.
    for (const std::size_t i : readingOrder()) {
        copy.assignParameter(i, m_parameterValues[i]);
    }
}

} // namespace qik
