// A blend row function that composites by the separable formula's alpha rule,
//   Dca' = Sca·(1 − Da) + Dca·(1 − Sa) + Sa·Da·B(Cb, Cs),  Da' = Sa + Da − Sa·Da,
// with B finite wherever Cb and Cs are. Wrapped in BackdropKeepingBlend, it tells the render
// graph that a clear foreground (all four components +0) leaves every plain background pixel
// with its bits: no component with its sign bit set, 0 ≤ c ≤ a ≤ 1, and a either 0 or a normal
// float (so that 1/a is finite). Where a layer does not reach, such pixels are then not visited.
// Functions of any other form stay unwrapped.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <utility>

namespace ci {

struct BackdropKeepingBlend {
    using Row = std::function<void(std::span<const float> fg, std::span<const float> bg, std::span<float> out)>;
    // The same row, telling whether every pixel of out is plain: a clamp that keeps plain
    // pixels then has nothing to do, and the row need not be read again.
    using PlainRow = std::function<bool(std::span<const float> fg, std::span<const float> bg, std::span<float> out)>;
    // readsBeforeWriting: every pixel of fg is read before that pixel of out is written, so fg
    // may be out itself (a layer blended in the buffer it was rendered into, with no copy).
    explicit BackdropKeepingBlend(Row r, PlainRow p = {}, bool readsBeforeWriting = false)
        : row(std::move(r)), plainRow(std::move(p)), foregroundMayBeOut(readsBeforeWriting) {}
    void operator()(std::span<const float> fg, std::span<const float> bg, std::span<float> out) const {
        row(fg, bg, out);
    }
    Row row;
    PlainRow plainRow;
    bool foregroundMayBeOut;
    // Set for source over: over a background of +0 in every component, each finite foreground
    // pixel comes out with its own bits, so the blend passes a layer's 8-bit levels on.
    bool overClearKeepsForeground = false;
};

// Rows of premultiplied float RGBA as the image's premultiplied() and unpremultiplied() and the
// source-atop compositing filter turn them, at the widest lanes, for code that runs such a chain
// over one row at a time rather than over tiles of each step: the same bits as those steps. out
// may be fg or bg.
void premultiplyRow(std::span<float> pixels);
void unpremultiplyRow(std::span<float> pixels);
void sourceAtopRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out);
// Source over, as compositedOver takes it; out may be fg.
void sourceOverRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out);
// The colour matrix filter's step (m its four rows of four coefficients, then the bias), in place.
void colorMatrixRow(const std::array<float, 20>& m, std::span<float> pixels);

} // namespace ci
