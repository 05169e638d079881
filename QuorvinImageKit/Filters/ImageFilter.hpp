// ImageFilter: the base of the filters that live inside the image graph. Its output is its
// input node's output run through the kind's own step (`applyFilter`) and, with a mask node,
// limited by that mask; changes of the input (and of the mask, where the filter is its
// consumer) are passed on to the filter's own consumers over the area they can reach.
//
// This is the part of the image-graph filter the canvas preview uses: the settings (title,
// opacity, blend mode with undo), presets and panes come with the filter tool.
//
// Held by shared_ptr; input and mask nodes are weak. Wiring happens on the main thread;
// outputImage() and outputImageExtent() only read the node references and ask the nodes,
// so a cache node may call them while it renders.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <memory>
#include <string_view>

namespace qik {

class ImageFilter : public qic::ImageNode, public std::enable_shared_from_this<ImageFilter> {
public:
    ~ImageFilter() override;
    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;

    // The kind's name: its keyed "Type" and the key of its localized name.
    [[nodiscard]] virtual std::string_view name() const = 0;

    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputImageProvider() const { return m_input.lock(); }
    // Another node: the old one's extent is announced and the filter leaves its consumers,
    // then it joins the new one's and announces that extent. The same node does nothing.
    void setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider);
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
    // The kind's own step, from the input image to the filtered image.
    [[nodiscard]] virtual qic::Image applyFilter(const qic::Image& input) const = 0;

private:
    std::weak_ptr<qic::ImageProvider> m_input;
    std::weak_ptr<qic::ImageProvider> m_mask;
};

} // namespace qik
