// ImageFilter: the base of the filters that live inside the image graph. Its output is its
// input node's output run through the kind's own step (`applyFilter`) and, with a mask node,
// limited by that mask; changes of the input (and of the mask, where the filter is its
// consumer) are passed on to the filter's own consumers over the area they can reach.
//
// Title, opacity and blend mode are undoable settings; each change posts
// propertiesDidChangeNotification (the settings views follow it). The kind's factory gives
// its own settings their defaults, then calls finishCreation(), which captures what
// reset() restores.
//
// Held by shared_ptr; input and mask nodes are weak, and so is the undo manager (whoever
// sets it clears it before the manager goes). Wiring happens on the main thread;
// outputImage() and outputImageExtent() only read the node references and ask the nodes,
// so a cache node may call them while it renders.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Canvases/PreviewedFilters.hpp"
#include "QuorvinImageKit/Filters/CommonFilter.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class UndoManager;
}

namespace qik {

class ImageFilter : public CanvasPreviewImageFilter,
                    public CommonFilter,
                    public std::enable_shared_from_this<ImageFilter> {
public:
    static constexpr std::string_view blendingDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.Filter.blendingDidChange";
    static constexpr std::string_view propertiesDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.propertiesDidChangeNotification";

    ~ImageFilter() override;
    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;

    // The kind's name: its keyed "Type" and the key of its localized name.
    [[nodiscard]] virtual std::string_view name() const = 0;
    [[nodiscard]] std::string localizedName() const override;
    [[nodiscard]] std::string presetIdentifier() const override;
    [[nodiscard]] bool hasPresets() const override { return false; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return false; }
    [[nodiscard]] bool hasResetButton() const override { return false; }
    [[nodiscard]] virtual qic::BlendMode defaultBlendMode() const { return qic::BlendMode::normal; }

    // Another manager first loses every action aimed at the filter.
    [[nodiscard]] fnd::UndoManager* undoManager() const { return m_undoManager; }
    void setUndoManager(fnd::UndoManager* undoManager);
    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    // Every assignment, even of an equal title, registers undo and posts.
    void setTitle(std::optional<std::string> title);
    // Clamped into 0...1; NaN keeps the value. An equal value does nothing.
    [[nodiscard]] double opacity() const override { return m_opacity; }
    void setOpacity(double opacity) override;
    [[nodiscard]] qic::BlendMode blendMode() const override { return m_blendMode; }
    void setBlendMode(qic::BlendMode mode) override;

    // "Type", "Title" when set, "Opacity" below 1 and "Blend Mode" off its default (both
    // always with defaults); subclasses add their keys.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    // "Title", "Opacity", "Blend Mode" through the setters; an unknown blend-mode name throws
    // CocoaError 259 after the others took effect.
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;
    void reset() override;

    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputImageProvider() const { return m_input.lock(); }
    // Another node: the old one's extent is announced and the filter leaves its consumers,
    // then it joins the new one's and announces that extent. The same node does nothing.
    void setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) override;
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputMaskProvider() const { return m_mask.lock(); }
    // A plain reference: the filter hears the mask's changes only where a client makes it
    // the mask node's consumer.
    void setInputMaskProvider(const std::shared_ptr<qic::ImageProvider>& provider) { m_mask = provider; }

    // The output area a change of the input within `rect` reaches; the base's step works
    // pixel by pixel.
    [[nodiscard]] virtual cg::Rect outputExtent(const cg::Rect& rect) const { return rect; }

    // The input's extent; null without an input.
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    // Empty without an input. A filtered image of mask intent, or a mask image of another
    // intent, is a fault of whoever wired the graph (fatal).
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // From the input: its rectangle as far as the step reaches; from the mask: limited to
    // the input's extent first; anything else is ignored.
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

protected:
    ImageFilter() = default;
    // The end of a kind's factory: gives the blend mode its kind's default and captures
    // what reset() restores.
    void finishCreation();
    // The kind's own step, from the input image to the filtered image.
    [[nodiscard]] virtual qic::Image applyFilter(const qic::Image& input) const = 0;
    // A setting changed: the output is announced over the input's extent and the
    // settings views hear of it.
    void settingDidChange();
    void postPropertiesDidChange() const;

private:
    fnd::UndoManager* m_undoManager = nullptr;
    std::optional<std::string> m_title;
    double m_opacity = 1;
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    std::optional<fnd::plist::Dictionary> m_resetProperties;
    std::weak_ptr<qic::ImageProvider> m_input;
    std::weak_ptr<qic::ImageProvider> m_mask;
};

} // namespace qik
