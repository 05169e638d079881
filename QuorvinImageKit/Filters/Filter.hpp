// Filter: the one settings base of the effect filters, of the adjustments an adjustment layer
// holds and of the filters that live inside the image graph. It owns what they share:
// identity, title, the on/off switch, a filter mask of its own with its switch, opacity and
// blend mode with their undo and change reports, the answers that tell the rest of the system
// how a kind is treated, the keyed form and the preset dictionary of these settings, copying
// and resetting, and the two ways the kind's own operation (`filteredImage`) is applied:
// beside a canvas (`apply`: combined with the input through a mask, the opacity and the blend
// mode) or as a node of the image graph (its input node's output through the operation,
// limited by a mask node). Which of the two a kind is made for is its `application()`; a
// kind of the image graph has neither switches nor filter mask in its presets.
//
// Panes and the tools that edit a filter on the canvas are held weakly through the narrow
// interfaces below (the panes live in the UI target). Settings are offered by key so that a
// pane can build and follow its controls without knowing the kind; every change of a
// setting, by its setter, by undo or by redo, posts `settingsDidChangeNotification`.
//
// Held by shared_ptr; each kind's factory sets the kind's defaults, then calls
// `finishCreation()` (which attaches the mask and captures what `reset()` restores). The
// page and the change observer are weak. Setters run on the main thread and register undo on
// the page's undo manager (none without a page, none while previewing). `apply` only builds
// a recipe (it renders the mask images, which their canvases produce).
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Canvases/PreviewedFilters.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/EditingMask.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Filters/FilterCanvasEditing.hpp"
#include "QuorvinImageKit/Settings/EditableSettings.hpp"
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {
class UndoManager;
}

namespace qik {

class PaintableMaskCanvas;

// A settings pane showing a filter: told to show the filter's current values.
class FilterPane {
public:
    virtual ~FilterPane() = default;
    virtual void update() = 0;
};

// A tool editing a filter on the canvas: asked to redraw its overlay.
class FilterEditingTool {
public:
    virtual ~FilterEditingTool() = default;
    virtual void refreshToolOverlay() = 0;
};

// One setting a kind offers to panes by key: a number within bounds (a slider's ends), or a
// switch (0 or 1).
struct FilterSetting {
    enum class Kind { number, toggle };
    std::string key;
    Kind kind = Kind::number;
    double minimum = 0;
    double maximum = 1;
};

class Filter;

// A filter's declared setting: the one declaration filters, adjustments and tools share.
using FilterParameter = SettingDeclaration;

// How a kind is previewed and applied: as the canvas's preview filter, or through the
// canvas's image-graph preview.
enum class FilterApplication { canvas, imageGraph };

class Filter : public CanvasPreviewFilter,
               public CanvasPreviewImageFilter,
               public CanvasOwner,
               public Identifiable,
               public EditableSettings,
               public std::enable_shared_from_this<Filter> {
public:
    static constexpr std::string_view blendingDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.Filter.blendingDidChange";
    static constexpr std::string_view lastInputImageDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.Filter.lastInputImage";
    // Posted (object: the filter) after any setting offered by key or any base setting changed.
    static constexpr std::string_view settingsDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.Filter.settingsDidChange";
    static constexpr std::string_view presetIdentifierPrefix = "com.quorvin-it.QuorvinImageKit.Filter.";
    static constexpr double opacityMin = 0;
    static constexpr double opacityMax = 1;

    ~Filter() override;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // ---- What the kind is.
    // The kind's name: its keyed "Type" and the key of its localized name.
    [[nodiscard]] virtual std::string_view name() const = 0;
    [[nodiscard]] virtual std::string localizedName() const;
    [[nodiscard]] virtual FilterApplication application() const { return FilterApplication::canvas; }
    // The kind's identifier, naming its settings pane: none for one-shot filters, which have
    // no settings to adjust and so are never previewed.
    [[nodiscard]] virtual std::optional<std::string_view> settingsNibName() const { return std::nullopt; }
    [[nodiscard]] bool hasOptionsDialog() const override { return settingsNibName().has_value(); }
    // The names of the kind's point settings (page coordinates) that can be dragged on the canvas.
    [[nodiscard]] virtual std::vector<std::string_view> draggablePointKeyPaths() const { return {}; }
    [[nodiscard]] bool drawsOverlay() const { return !draggablePointKeyPaths().empty(); }
    // Where PresetManager keeps this kind's presets.
    [[nodiscard]] virtual std::string presetIdentifier() const;
    [[nodiscard]] virtual qic::BlendMode defaultBlendMode() const { return qic::BlendMode::normal; }
    // Colour-only filters see their input without transparency and get its alpha back.
    [[nodiscard]] virtual bool affectsColorOnly() const { return false; }
    // Neighbourhood filters see the page's edge pixels repeated beyond the page.
    [[nodiscard]] virtual bool clampsToPage() const { return false; }
    [[nodiscard]] virtual bool masksInput() const { return false; }
    [[nodiscard]] virtual bool masksOutput() const { return true; }
    [[nodiscard]] virtual bool hasPresets() const { return false; }
    // Whether Replace may be offered among the blend modes.
    [[nodiscard]] virtual bool supportsReplaceBlendMode() const { return false; }
    [[nodiscard]] virtual bool hasResetButton() const { return application() == FilterApplication::canvas; }

    // ---- Identity, attachment.
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    // The filter itself; its mask is not among them.
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override { return {this}; }
    [[nodiscard]] std::shared_ptr<FilterChangeObserver> changeObserver() const { return m_changeObserver.lock(); }
    void setChangeObserver(const std::shared_ptr<FilterChangeObserver>& observer) override {
        m_changeObserver = observer;
    }
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const { return m_page.lock(); }
    // Also moves the filter mask to the page.
    void setPage(const std::shared_ptr<CanvasPage>& page) override;
    // The one set with setUndoManager, else the page's; none while previewing: a preview's
    // setting changes are not steps of the document.
    [[nodiscard]] fnd::UndoManager* undoManager() const override;
    // For a filter without page (one of the image graph); another manager first loses every
    // action aimed at the filter. Whoever sets it clears it before the manager goes.
    void setUndoManager(fnd::UndoManager* undoManager);
    // Set by the canvas that previews the filter, cleared when the preview ends.
    [[nodiscard]] bool isPreviewing() const { return m_isPreviewing; }
    void setPreviewing(bool previewing) override { m_isPreviewing = previewing; }

    // ---- Shared settings.
    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    [[nodiscard]] bool isTurnedOn() const { return m_isTurnedOn; }
    void setTurnedOn(bool on);
    [[nodiscard]] bool isMaskTurnedOn() const { return m_isMaskTurnedOn; }
    void setMaskTurnedOn(bool on);
    // Clamped into 0...1; NaN keeps the value as it was.
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    [[nodiscard]] qic::BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(qic::BlendMode mode);
    // The filter uses its own mask instead of the caller's global mask.
    [[nodiscard]] bool hasFilterMask() const { return m_hasFilterMask; }
    void setHasFilterMask(bool value);
    [[nodiscard]] const std::shared_ptr<PaintableMaskCanvas>& filterMask() const { return m_filterMask; }
    // Another mask gets an identifier unique among the document's (or the filter's) first;
    // the mask is not attached (see attachFilterMask).
    void setFilterMask(std::shared_ptr<PaintableMaskCanvas> mask);
    // Makes the filter its mask's owner and puts the mask on the filter's page.
    void attachFilterMask();

    // ---- The declared parameters (the table the kind's constructor handed over).
    [[nodiscard]] std::span<const FilterParameter> parameters() const { return m_parameters; }
    // The declared parameter of that key; none for another key.
    [[nodiscard]] const FilterParameter* parameterNamed(std::string_view key) const;
    [[nodiscard]] double parameterValue(std::size_t index) const { return m_parameterValues.at(index); }
    // NaN changes nothing; a number is clamped into the parameter's bounds in force (a whole
    // number rounded), a switch becomes 0 or 1. A different value is undoable (no action
    // name), told to the change observer and refreshes the panes.
    void setParameterValue(std::size_t index, double value);
    // The bounds in force: the declared ones until setParameterBounds.
    [[nodiscard]] virtual std::pair<double, double> parameterBounds(std::size_t index) const {
        return m_parameterBounds.at(index);
    }
    // Plain stored bounds: setting them does not re-clamp the current value.
    void setParameterBounds(std::size_t index, double minimum, double maximum) {
        m_parameterBounds.at(index) = {minimum, maximum};
    }

    // ---- Settings by key, for panes. `settings()` lists the numbers and switches of
    // `settingDeclarations()` (by default the declared parameters; a slider between their
    // slider ends or the bounds in force); the keys "opacity", "isTurnedOn" and
    // "isMaskTurnedOn" are known too. Setting goes through
    // the setters (so it registers undo); no value (a cleared field) writes nothing.
    [[nodiscard]] std::vector<FilterSetting> settings() const;
    [[nodiscard]] std::optional<double> settingValue(std::string_view key) const override;
    void setSettingValue(std::string_view key, std::optional<double> value) override;
    // The pane's view of the table: the declared parameters, their slider ends between the
    // bounds in force.
    [[nodiscard]] std::span<const SettingDeclaration> settingDeclarations() const override { return m_parameters; }
    [[nodiscard]] std::pair<double, double> settingSliderEnds(std::string_view key) const override;

    // ---- Points edited on the canvas (page coordinates), by the names in
    // draggablePointKeyPaths; setting goes through the kind's setters (undo included).
    [[nodiscard]] std::optional<cg::Point> pointValue(std::string_view keyPath) const override;
    void setPointValue(std::string_view keyPath, cg::Point point) override;

    // One drag of a point: where the mouse went down (page coordinates), which point it
    // grabbed and where that point was then. None when nothing was grabbed.
    struct DraggingInfo {
        cg::Point mouseDownLocationInPage;
        std::optional<std::string> clickedPointKeyPath;
        cg::Point originalPositionOfPoint;
    };
    // The first point, in draggablePointKeyPaths' order, within the pointer's reach.
    [[nodiscard]] std::optional<std::string> draggablePoint(const FilterCanvasEvent& event) const;
    // The move cursor over a point, else the arrow.
    [[nodiscard]] virtual FilterCursor cursor(const FilterCanvasEvent& event) const;
    [[nodiscard]] virtual std::optional<DraggingInfo> mouseDown(const FilterCanvasEvent& event);
    // Moves the grabbed point by the pointer's whole-pixel offset, snapped to the page's
    // edges and centre lines; the guides met are kept (and the editing tools asked for an
    // overlay refresh when they change). Nothing without a page or a grabbed point.
    virtual void mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info);
    // Clears the guides.
    virtual void mouseUp(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info);
    // The guides, then a handle at each point (the first point's on top).
    virtual void drawOverlay(FilterOverlayDrawing& drawing) const;
    [[nodiscard]] const std::optional<double>& horizontalAlignmentGuide() const { return m_horizontalGuide; }
    [[nodiscard]] const std::optional<double>& verticalAlignmentGuide() const { return m_verticalGuide; }

    // ---- Presets.
    // "Type", "Title" when set, then (canvas kinds only) "Is Turned On" and "Mask Is Turned
    // On" when off, "Opacity" below 1 and "Blend Mode" off its default, each also with defaults.
    [[nodiscard]] virtual fnd::plist::Dictionary presetProperties(bool includingDefaults) const;
    // Unknown blend-mode name: CocoaError 259 after the keys before it took effect.
    virtual void setPresetProperties(const fnd::plist::Dictionary& properties);
    // Applies what was captured at creation, dropping any error; a decoded filter has none.
    virtual void reset();
    [[nodiscard]] const std::optional<fnd::plist::Dictionary>& resetProperties() const { return m_resetProperties; }

    // ---- Panes and editing tools, held weakly.
    void addViewController(const std::shared_ptr<FilterPane>& pane);
    // Calls update() on every pane still alive, later on the main queue.
    void updateViewControllers();
    void addEditingTool(const std::shared_ptr<FilterEditingTool>& tool);
    void removeEditingTool(const FilterEditingTool& tool);
    void refreshEditingTools();

    // ---- Application.
    // Adapts colour-space-dependent settings; the base has none.
    virtual void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent);
    // The filtered input, limited by the filter mask (when it has one) or the global mask,
    // and combined with the input by blend mode and opacity. Without a page the input
    // comes back unchanged.
    [[nodiscard]] ci::Image apply(const ci::Image& input, const EditingMask* globalMask) const override;
    // The kind's own operation.
    [[nodiscard]] virtual ci::Image filteredImage(const ci::Image& input) const = 0;
    // The extent the result covers for an input extent, without rendering; in the image graph
    // also the output area a change of the input within `rect` reaches.
    [[nodiscard]] virtual cg::Rect outputExtent(const cg::Rect& rect) const;
    [[nodiscard]] const std::optional<ci::Image>& lastInputImage() const { return m_lastInputImage; }
    // Posts lastInputImageDidChangeNotification when the image is another one.
    void setLastInputImage(std::optional<ci::Image> image) const;

    // ---- The image graph.
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputImageProvider() const { return m_input.lock(); }
    // Another node: the old one's extent is announced and the filter leaves its consumers,
    // then it joins the new one's and announces that extent. The same node does nothing.
    void setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) override;
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputMaskProvider() const { return m_mask.lock(); }
    // A plain reference: the filter hears the mask's changes only where a client makes it
    // the mask node's consumer.
    void setInputMaskProvider(const std::shared_ptr<qic::ImageProvider>& provider) { m_mask = provider; }
    // The input's extent; null without an input.
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    // Empty without an input. A filtered image of mask intent, or a mask image of another
    // intent, is a fault of whoever wired the graph (fatal).
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // The graph's step on one image, without a mask node: the kind's operation, the image's
    // intent kept.
    [[nodiscard]] qic::Image graphStep(const qic::Image& input) const;
    // From the input: its rectangle as far as the step reaches; from the mask: limited to
    // the input's extent first; anything else is ignored.
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

    // ---- Copy and keyed form.
    // Same class, identifier and base settings with a copy of the mask; no page or observer.
    [[nodiscard]] virtual std::shared_ptr<Filter> copy() const = 0;
    // "Type" and the base keys that differ from their defaults, then for a kind with declared
    // parameters in the keyed form "Version" 1 and those parameters; subclasses add theirs
    // after.
    virtual void encode(fnd::Encoder& encoder) const;

protected:
    // The kind's parameter table (static: the filter keeps a view of it); each value starts
    // at its default.
    explicit Filter(std::span<const FilterParameter> parameters = {});
    // Gives a new filter its class's default blend mode; each kind's factory calls it first.
    void setUpDefaults() { m_blendMode = defaultBlendMode(); }
    // The end of a kind's factory, after the kind's own defaults: gives the blend mode its
    // kind's default (also where setUpDefaults was not called), attaches the mask and
    // captures what reset() restores (the complete preset dictionary).
    void finishCreation();
    // Reads the base keys into a fresh filter, directly (no undo, no reports), and leaves it
    // without reset properties. "Opacity" outside 0...1 or not a number fails.
    void decodeBaseKeys(const fnd::Decoder& decoder);
    // "Type" and the base keys that differ from their defaults: the start of a kind's keyed
    // form that orders its own keys among the parameters'.
    void encodeBaseKeys(fnd::Encoder& encoder) const;
    // The keyed form's "Version" 1, and every declared parameter as the keyed form holds it:
    // the pieces of encode() for a kind that writes keys of its own between them.
    static void encodeVersion(fnd::Encoder& encoder);
    void encodeParameters(fnd::Encoder& encoder) const;
    // "Version" 2 or more throws ImageKitError code 107; and the declared parameters read
    // directly: the pieces of decodeParameters().
    static void checkVersion(const fnd::Decoder& decoder);
    void decodeParameterValues(const fnd::Decoder& decoder);
    // The base's preset entries alone, and the declared parameters' added or applied: the
    // pieces of presetProperties() and setPresetProperties() for a kind with entries of its
    // own among them.
    [[nodiscard]] fnd::plist::Dictionary basePresetProperties(bool includingDefaults) const;
    void addParameterPresets(fnd::plist::Dictionary& properties) const;
    void setBasePresetProperties(const fnd::plist::Dictionary& properties);
    void applyParameterPresets(const fnd::plist::Dictionary& properties);
    // One declared parameter as the keyed form holds it (nothing without a keyed-form key, or
    // at its default where it is written only off it).
    void encodeParameter(fnd::KeyedEncodingContainer& container, std::size_t index) const;
    // One declared parameter read from the keyed form, directly.
    void decodeParameter(const fnd::KeyedDecodingContainer& container, std::size_t index);
    // Reads "Version" (2 or more throws ImageKitError code 107) and the declared parameters,
    // switches first (they may move the bounds the numbers are checked against), directly;
    // nothing for a kind without parameters in the keyed form.
    void decodeParameters(const fnd::Decoder& decoder);
    // Stores a parameter's value as it is: no clamping, undo or reports (decoding, a switch's
    // own setter).
    void storeParameterValue(std::size_t index, double value) { m_parameterValues.at(index) = value; }
    // Assigns the base settings to a fresh copy through its setters.
    void copyBaseSettings(Filter& copy) const;
    // The base settings, then the declared parameters (switches first) through the setters.
    void copySettings(Filter& copy) const;
    // A kind's copy: its fresh filter given these settings.
    template <std::derived_from<Filter> F>
    [[nodiscard]] std::shared_ptr<Filter> copiedInto(std::shared_ptr<F> fresh) const {
        copySettings(*fresh);
        return fresh;
    }
    // A kind's reading of the keyed form: a fresh filter of F's factory, the base keys, then
    // the declared parameters.
    template <std::derived_from<Filter> F>
    [[nodiscard]] static std::shared_ptr<F> decoded(const fnd::Decoder& decoder) {
        auto filter = F::make();
        filter->decodeBaseKeys(decoder);
        filter->decodeParameters(decoder);
        return filter;
    }
    // Registers, as the base setters do, an undo action for a setting of the subclass:
    // on the page's undo manager, nothing without one.
    void registerSettingUndo(std::function<void(Filter&)> handler) const { registerUndo(std::move(handler)); }
    // A subclass's own setting changed (also by undo or redo): the image graph hears of the
    // output over the input's extent, the settings notification is posted, the panes refresh.
    void ownSettingDidChange();

private:
    void registerUndo(std::function<void(Filter&)> handler) const;
    void setActionName(std::string_view key, bool onlyWhenNotUndoing) const;
    void changeSwitch(bool Filter::*field, bool on, std::string_view onName, std::string_view offName,
                      void (Filter::*setter)(bool));
    void postSettingsDidChange() const;
    void announceOutput() { broadcastOutputImageChange(outputImageExtent()); }
    void blendingDidChange();
    // The mask in force for one application, none for no mask.
    [[nodiscard]] const EditingMask* chosenMask(const EditingMask* globalMask) const;

    // Through the switch's own setter where it has one.
    void assignParameter(std::size_t index, double value);
    [[nodiscard]] std::optional<std::size_t> parameterIndex(std::string_view key) const;
    // The order of reading: switches, then numbers.
    [[nodiscard]] std::vector<std::size_t> readingOrder() const;
    [[nodiscard]] bool hasCodedParameters() const;

    std::span<const FilterParameter> m_parameters;
    std::vector<double> m_parameterValues;
    std::vector<std::pair<double, double>> m_parameterBounds;
    std::string m_identifier;
    fnd::UndoManager* m_undoManager = nullptr;
    std::weak_ptr<qic::ImageProvider> m_input;
    std::weak_ptr<qic::ImageProvider> m_mask;
    std::weak_ptr<FilterChangeObserver> m_changeObserver;
    std::vector<std::weak_ptr<FilterEditingTool>> m_editingTools;
    std::optional<std::string> m_title;
    std::optional<double> m_horizontalGuide;
    std::optional<double> m_verticalGuide;
    bool m_isTurnedOn = true;
    bool m_isMaskTurnedOn = true;
    std::shared_ptr<PaintableMaskCanvas> m_filterMask;
    bool m_hasFilterMask = false;
    double m_opacity = 1;
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    std::optional<fnd::plist::Dictionary> m_resetProperties;
    bool m_isPreviewing = false;
    std::vector<std::weak_ptr<FilterPane>> m_viewControllers;
    mutable std::optional<ci::Image> m_lastInputImage;
    std::weak_ptr<CanvasPage> m_page;
};

// A property-list number of a preset entry: a real or an integer; none for anything else.
[[nodiscard]] std::optional<double> presetNumber(const fnd::plist::Value* value);

// Every component multiplied by the background's alpha (kernel "multipliedWithBackgroundAlpha"),
// over the intersection of the two extents: gives a colour-only result its input's transparency.
[[nodiscard]] ci::Image multipliedWithBackgroundAlpha(const ci::Image& image, const ci::Image& background);

} // namespace qik
