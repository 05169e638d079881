// Filter: the base of the adjustments an adjustment layer holds. It owns what they share:
// identity, title, the on/off switch, the mask switch, opacity and blend mode with their
// undo and change reports, the keyed form of these settings, copying, and the pipeline
// that applies the subclass's own operation (`filteredImage`) to an image and combines the
// result with the input through a mask, the opacity and the blend mode.
//
// This is the part of the filter framework the layer tree needs: filters carry no filter
// mask of their own yet, so `apply` always takes the caller's global mask.
//
// Held by shared_ptr; the page and the change observer are weak. Setters run on the main
// thread and register undo on the page's undo manager (none without a page). `apply`
// only builds a recipe.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/EditingMask.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class UndoManager;
}

namespace qik {

class Filter;

class FilterChangeObserver {
public:
    virtual ~FilterChangeObserver() = default;
    virtual void filterWillChange(Filter& filter) = 0;
    virtual void filterDidChange(Filter& filter) = 0;
};

class Filter : public std::enable_shared_from_this<Filter> {
public:
    static constexpr std::string_view blendingDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.Filter.blendingDidChange";

    virtual ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // The kind's name: its keyed "Type" and the key of its localized name.
    [[nodiscard]] virtual std::string_view name() const = 0;
    [[nodiscard]] std::string localizedName() const;
    [[nodiscard]] virtual qic::BlendMode defaultBlendMode() const { return qic::BlendMode::normal; }
    // Colour-only filters see their input without transparency and get its alpha back.
    [[nodiscard]] virtual bool affectsColorOnly() const { return false; }
    // The class identifier (the name of the kind's settings pane): none for one-shot
    // filters, which have no settings to adjust and so are never previewed.
    [[nodiscard]] virtual std::optional<std::string_view> settingsNibName() const { return std::nullopt; }
    [[nodiscard]] bool hasOptionsDialog() const { return settingsNibName().has_value(); }

    [[nodiscard]] const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }
    [[nodiscard]] std::shared_ptr<FilterChangeObserver> changeObserver() const { return m_changeObserver.lock(); }
    void setChangeObserver(const std::shared_ptr<FilterChangeObserver>& observer) { m_changeObserver = observer; }
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const { return m_page.lock(); }
    void setPage(const std::shared_ptr<CanvasPage>& page) { m_page = page; }
    // None while previewing: a preview's setting changes are not steps of the document.
    [[nodiscard]] fnd::UndoManager* undoManager() const;
    // Set by the canvas that previews the filter, cleared when the preview ends.
    [[nodiscard]] bool isPreviewing() const { return m_isPreviewing; }
    void setPreviewing(bool previewing) { m_isPreviewing = previewing; }

    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    [[nodiscard]] bool isTurnedOn() const { return m_isTurnedOn; }
    void setTurnedOn(bool on);
    [[nodiscard]] bool isMaskTurnedOn() const { return m_isMaskTurnedOn; }
    void setMaskTurnedOn(bool on);
    // Clamped into 0...1.
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    [[nodiscard]] qic::BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(qic::BlendMode mode);

    // Adapts colour-space-dependent settings; the base has none.
    virtual void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent);

    // The filtered input, masked by the global mask and combined with the input by blend
    // mode and opacity. Without a page the input comes back unchanged.
    [[nodiscard]] ci::Image apply(const ci::Image& input, const EditingMask* globalMask) const;
    // The kind's own operation.
    [[nodiscard]] virtual ci::Image filteredImage(const ci::Image& input) const = 0;

    // Same class, identifier and base settings; no page or observer.
    [[nodiscard]] virtual std::shared_ptr<Filter> copy() const = 0;
    // "Type" and the base keys that differ from their defaults; subclasses add theirs after.
    virtual void encode(fnd::Encoder& encoder) const;

protected:
    Filter();
    // Gives a new filter its class's default blend mode; each kind's factory calls it.
    void setUpDefaults() { m_blendMode = defaultBlendMode(); }
    // Reads the base keys into a fresh filter, directly (no undo, no reports). "Opacity"
    // outside 0...1 or not a number fails.
    void decodeBaseKeys(const fnd::Decoder& decoder);
    // Assigns the base settings to a fresh copy through its setters.
    void copyBaseSettings(Filter& copy) const;
    // Registers, as the base setters do, an undo action for a setting of the subclass:
    // on the page's undo manager, nothing without one.
    void registerSettingUndo(std::function<void(Filter&)> handler) const { registerUndo(std::move(handler)); }

private:
    void registerUndo(std::function<void(Filter&)> handler) const;
    void setActionName(std::string_view key, bool onlyWhenNotUndoing) const;
    void changeSwitch(bool Filter::*field, bool on, std::string_view onName, std::string_view offName,
                      void (Filter::*setter)(bool));

    std::string m_identifier;
    std::weak_ptr<FilterChangeObserver> m_changeObserver;
    std::optional<std::string> m_title;
    bool m_isTurnedOn = true;
    bool m_isMaskTurnedOn = true;
    double m_opacity = 1;
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    std::weak_ptr<CanvasPage> m_page;
    bool m_isPreviewing = false;
};

} // namespace qik
