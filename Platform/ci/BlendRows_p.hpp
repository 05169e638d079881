// The row kernels of the built-in compositing filters over premultiplied float RGBA: the
// separable blend modes, source over, the colour clamp and the colour matrix. Each runs at a
// lane width (Platform/ci/Lanes.hpp); the reference width is the plain per-pixel loop the
// others are held to, bit for bit. Rows hold four floats a pixel; out may be bg.
#pragma once

#include "Platform/ci/Lanes.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace ci::detail {

// Runs f on the unpremultiplied colour of every pixel and premultiplies the result.
template <typename F>
void unpremultipliedPixels(std::span<float> pixels, F f) {
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        float* q = &pixels[i];
        const float a = q[3];
        float c[4] = {q[0], q[1], q[2], a};
        if (a != 1) {
            for (int k = 0; k < 3; ++k) {
                c[k] = a > 0 ? c[k] / a : 0;
            }
        }
        f(c);
        const float na = c[3];
        for (int k = 0; k < 3; ++k) {
            q[k] = na == 1 ? c[k] : (na == 0 ? 0 : c[k] * na);
        }
        q[3] = na;
    }
}

// The separable modes: Dca' = Sca·(1 − Da) + Dca·(1 − Sa) + Sa·Da·B(Cb, Cs),
// Da' = Sa + Da − Sa·Da, with Cs = Sca/Sa and Cb = Dca/Da (0 where alpha is 0).
enum class SeparableBlend { darken, multiply, lighten, screen, overlay, softLight, hardLight, difference, exclusion };

inline constexpr std::array<SeparableBlend, 9> kSeparableBlends{
    SeparableBlend::darken,    SeparableBlend::multiply,   SeparableBlend::lighten,
    SeparableBlend::screen,    SeparableBlend::overlay,    SeparableBlend::softLight,
    SeparableBlend::hardLight, SeparableBlend::difference, SeparableBlend::exclusion};

void separableBlendRow(SeparableBlend mode, std::span<const float> fg, std::span<const float> bg, std::span<float> out,
                       lanes::Width width = lanes::widest());
// The same row, telling whether every pixel of out is plain (Platform/ci/BlendRows.hpp).
[[nodiscard]] bool separableBlendRowIsPlain(SeparableBlend mode, std::span<const float> fg, std::span<const float> bg,
                                            std::span<float> out, lanes::Width width = lanes::widest());

// Dca' = Sca + Dca·(1 − Sa), alpha alike; an opaque source hides even +∞ below it. out may
// be fg too.
void sourceOverRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out,
                   lanes::Width width = lanes::widest());
// The same row, telling whether every pixel of out is plain.
[[nodiscard]] bool sourceOverRowIsPlain(std::span<const float> fg, std::span<const float> bg, std::span<float> out,
                                        lanes::Width width = lanes::widest());

// Dca' = Sca·Da + Dca·(1 − Sa), Da' = Da: the source inside the backdrop's coverage. out may
// be fg or bg.
void sourceAtopRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out,
                   lanes::Width width = lanes::widest());

// The colour of every pixel divided by its alpha (c' = a = 1 ? c : a > 0 ? c / a : 0) or
// multiplied by it (c' = a = 1 ? c : a = 0 ? 0 : c·a), alpha kept, in place.
void unpremultiplyRow(std::span<float> pixels, lanes::Width width = lanes::widest());
void premultiplyRow(std::span<float> pixels, lanes::Width width = lanes::widest());

// Every component multiplied, D' = S·D, a zero factor of the source winning against an
// infinity. out may be fg or bg.
void multiplyCompositingRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out,
                            lanes::Width width = lanes::widest());

// Straight colour clamped to [min, max] per component, NaN to min. A pixel already inside
// (premultiplied c in [min·a, max·a], a in range and above 0) is left as it is; a clear pixel
// stays clear when alpha 0 is in range.
struct ColorClampRange {
    std::array<float, 4> min, max;
};
void colorClampRow(const ColorClampRange& range, std::span<float> pixels, lanes::Width width = lanes::widest());
// The same clamp, telling whether every pixel is plain (Platform/ci/BlendRows.hpp) afterwards.
[[nodiscard]] bool colorClampRowIsPlain(const ColorClampRange& range, std::span<float> pixels,
                                        lanes::Width width = lanes::widest());
// Whether the clamp leaves every plain pixel (Platform/ci/BlendRows.hpp) as it is: the range
// holds [0, 1] in every component.
[[nodiscard]] bool keepsPlainPixels(const ColorClampRange& range);

// The number of plain pixels the row starts with, and of pixels that are not plain.
[[nodiscard]] std::size_t plainPixels(std::span<const float> pixels, lanes::Width width = lanes::widest());
[[nodiscard]] std::size_t unplainPixels(std::span<const float> pixels);

// On straight colour: c'ᵢ = Σⱼ m[4i + j]·cⱼ + m[16 + i] (a zero coefficient wins against an
// infinity), then premultiplied by the new alpha.
void colorMatrixRow(const std::array<float, 20>& m, std::span<float> pixels, lanes::Width width = lanes::widest());

} // namespace ci::detail
