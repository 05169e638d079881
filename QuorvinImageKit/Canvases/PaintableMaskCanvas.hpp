// PaintableMaskCanvas: the grey canvas of layer masks and alpha channels. Its pixels are
// grey; a background grey fills every place without painted pixels (1 reveals, 0 hides)
// and a density fades the whole mask toward white. Its output is a mask-intent image of
// unbounded extent; as an EditingMask it limits filters and canvas edits. Main thread,
// like every canvas.
#pragma once

#include "Platform/cg/Image.hpp"
#include "QuorvinImageCore/PixelModel/GrayPixel.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Editing/EditingMask.hpp"

namespace qik {

class PaintableMaskCanvas final : public PaintableCanvas, public EditingMask {
public:
    static constexpr std::string_view densityDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.densityDidChange";

    [[nodiscard]] static std::shared_ptr<PaintableMaskCanvas> make();

    // Clamped into 0...1.
    [[nodiscard]] double density() const { return m_density; }
    void setDensity(double density);
    [[nodiscard]] qic::PixelGray32 backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(qic::PixelGray32 gray);

    // No pixels, background exactly 1 and no tool overlay.
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] bool isBlack() const;
    [[nodiscard]] cg::ColorSpaceModel colorSpaceModel() const override { return cg::ColorSpaceModel::monochrome; }
    [[nodiscard]] cg::ColorSpace colorSpace() const override { return cg::ColorSpace::deviceGray(); }

    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // With a page, the whole plane (the output lies over the background, which covers it),
    // told without building the output; else null.
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    // The output in the default context: the mask as the filters it limits see it.
    [[nodiscard]] ci::Image maskImage() const override {
        return outputImage(qic::RenderContext::defaultContext()).ciImage();
    }
    // Transparent parts of the incoming image take the background grey: mask pixels are opaque.
    void setPixels(const ci::Image& image, const cg::Rect& dirtyRect, CoordinateSpace space, int bitDepth) override;
    [[nodiscard]] std::shared_ptr<PaintableCanvas> copy() const override;

    // --- Editing and keyed form (PaintableMaskCanvasEditing.cpp) ---
    // Reads "Density" (0...1) and "Background Color", then the base keys; a buffer that is
    // not grey fails with the file-corrupt read error (259).
    [[nodiscard]] static std::shared_ptr<PaintableMaskCanvas> decode(const fnd::Decoder& decoder);
    void encode(fnd::Encoder& encoder) const override;
    // Cuts the buffer to the pixels that differ from the background grey.
    void trimPixelBuffer() override;
    // One undo step: no pixels, background 1, density 1, feather 0.
    void clearCanvas() override;
    // A mask never keeps the transparency lock.
    void setLocks(EditingLocks locks) override;

protected:
    // The placed pixels over the raw background, cropped to the page, faded by the density,
    // upright and no larger than 192 x 128; no overlay, preview or feather.
    [[nodiscard]] std::function<cg::Image()> thumbnailRenderer() const override;
    [[nodiscard]] std::shared_ptr<PaintableCanvas> makeEmptyCanvas() const override { return make(); }
    [[nodiscard]] bool isMaskCanvas() const override { return true; }
    [[nodiscard]] double outputDensity() const override { return m_density; }

private:
    PaintableMaskCanvas() = default;
    [[nodiscard]] ci::Image backgroundImage(float gray) const;

    double m_density = 1;
    qic::PixelGray32 m_backgroundColor{1.0f};
};

} // namespace qik

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::PaintableMaskCanvas>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::PaintableMaskCanvas>& canvas) {
        canvas->encode(encoder);
    }
    static std::shared_ptr<qik::PaintableMaskCanvas> decode(const Decoder& decoder) {
        return qik::PaintableMaskCanvas::decode(decoder);
    }
};

} // namespace fnd
