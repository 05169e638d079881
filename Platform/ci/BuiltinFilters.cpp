// The built-in filters by name, with their parameter keys, defaults and extent rules.
// Colour filters that work on colour (matrix, clamp, gamma) unpremultiply, apply, and
// premultiply again; compositing works on premultiplied values.
#include "Platform/ci/BlendRows.hpp"
#include "Platform/ci/BlendRows_p.hpp"
#include "Platform/ci/Convolution_p.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Node_p.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace ci::detail {

namespace {

using Rows = std::span<const float* const>;
// The rows of a blend: four floats a pixel, equally long; out may be bg.
using InRow = std::span<const float>;
using OutRow = std::span<float>;

// Shared extent for results that cover the whole plane: the gradients, the affine tile, and
// filters whose bias or lower limit on alpha makes clear pixels visible.
const cg::Rect kInfinite = cg::Rect::infinite();

// These keys are string_views, so the default tables in registerBuiltinFilters wrap them in
// std::string before storing them.
constexpr std::string_view kInputEVKey = "inputEV";
constexpr std::string_view kInputSaturationKey = "inputSaturation";
constexpr std::string_view kInputBrightnessKey = "inputBrightness";
constexpr std::string_view kInputContrastKey = "inputContrast";

// Premultiplied colour of a filter's colour input.
struct Premultiplied {
    // Computed once when a gradient is built. mixColors then interpolates the four floats alike,
    // with no multiplication by alpha per pixel.
    std::array<float, 4> v;
    explicit Premultiplied(const Color& c) : v(premultipliedFloats(c)) {}
};

// A product in which a zero factor wins, even against an infinity.
inline float term(float m, float v) { return m == 0 ? 0.0f : m * v; }

// Gathers the five vectors into one flat array for colorMatrixRow, which does the
// unpremultiplying, the matrix and the premultiplying in place. No pixel is touched here; the work
// is deferred to the node's row function.
std::optional<Image> colorMatrix(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        // A missing input gives no image rather than an empty one, and the other filters here with
        // an image input keep to the same rule.
        return std::nullopt;
    }
    const Vector r = f.vector(kInputRVectorKey), g = f.vector(kInputGVectorKey), b = f.vector(kInputBVectorKey),
                 a = f.vector(kInputAVectorKey), bias = f.vector(kInputBiasVectorKey);
    // Layout that colorMatrixRow expects: output channel i takes its four coefficients from m[4i]
    // to m[4i + 3] and its bias from m[16 + i]. The alpha-to-alpha coefficient is therefore m[15],
    // and the bias on alpha, tested below for the extent, is m[19].
    std::array<float, 20> m{};
    const Vector* rows[4] = {&r, &g, &b, &a};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[static_cast<std::size_t>(4 * i + j)] = static_cast<float>(rows[i]->at(static_cast<std::size_t>(j)));
        }
        m[static_cast<std::size_t>(16 + i)] = static_cast<float>(bias.at(static_cast<std::size_t>(i)));
    }
    // A bias on alpha makes transparent pixels visible, so the result is everywhere.
    const cg::Rect extent = m[19] != 0 ? kInfinite : input->extent();
    // The row function captures m by value because the node runs it after this function has
    // returned. The buffer p arrives holding the input's pixels and is overwritten; n counts
    // pixels, hence 4 * n floats.
    return Image(makePointwise("CIColorMatrix", extent, {input->node()},
                               [m](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
                                   colorMatrixRow(m, {p, static_cast<std::size_t>(4 * n)});
                               }));
}

// Clamps straight colour to a range given per component. Two routes lead to the result: one node
// made from the input's node where makeClampedBlend returns one, otherwise a pointwise pass over
// the input.
std::optional<Image> colorClamp(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const Vector lo = f.vector(kInputMinComponentsKey), hi = f.vector(kInputMaxComponentsKey);
    ColorClampRange range{};
    for (std::size_t i = 0; i < 4; ++i) {
        // Limits are narrowed to float once here, so that the row kernel compares floats with
        // floats.
        range.min[i] = static_cast<float>(lo.at(i)), range.max[i] = static_cast<float>(hi.at(i));
    }
    // A non-null node already stands for the complete clamp, its extent included, so nothing more
    // is applied to it. Null means that the pointwise form below has to do the work.
    if (NodePtr fused = makeClampedBlend("CIColorClamp", input->node(), range)) {
        return Image(std::move(fused));
    }
    // With a lower alpha limit of 0.25, say, the clear pixels outside the input come out with
    // alpha 0.25, so the result no longer ends at the input's edge. With a limit of 0 they stay
    // clear and the extent can stay finite.
    const cg::Rect extent = range.min[3] > 0 ? kInfinite : input->extent();
    return Image(makePointwise("CIColorClamp", extent, {input->node()},
                               [range](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
                                   colorClampRow(range, {p, static_cast<std::size_t>(4 * n)});
                               }));
}

// Raises straight colour to a power and leaves alpha alone. Clear pixels stay clear whatever the
// power: pow(0, 0) is 1 and a negative power of 0 is infinite, but unpremultipliedPixels writes 0
// where alpha is 0. That is why the input's extent can be kept.
std::optional<Image> gammaAdjust(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const auto power = static_cast<float>(f.number(kInputPowerKey, 1));
    return Image(makePointwise("CIGammaAdjust", input->extent(), {input->node()},
                               [power](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
                                   unpremultipliedPixels({p, static_cast<std::size_t>(4 * n)}, [&](float* c) {
                                       for (int i = 0; i < 3; ++i) {
                                           // The power is taken of the magnitude and the sign put
                                           // back, since pow of a negative base with a fractional
                                           // exponent is NaN. With power 0.5, −0.25 becomes −0.5.
                                           c[i] = std::copysign(std::pow(std::abs(c[i]), power), c[i]);
                                       }
                                   });
                               }));
}

// Colour times 2^EV. Scaling commutes with premultiplication, so premultiplied values are
// scaled directly and alpha stays.
std::optional<Image> exposureAdjust(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    // One EV doubles the light: EV 1 gives factor 2, EV −1 gives 0.5, and the default 0.5 gives
    // about 1.414.
    const auto factor = static_cast<float>(std::exp2(f.number(kInputEVKey, 0.5)));
    return Image(makePointwise("CIExposureAdjust", input->extent(), {input->node()},
                               [factor](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
                                   // Index 3 is left out on purpose. A premultiplied 0.2 at alpha
                                   // 0.5 is straight 0.4; with factor 2 it becomes 0.4, which is
                                   // straight 0.8 at the same alpha.
                                   for (std::int64_t i = 0; i < n; ++i) {
                                       p[4 * i + 0] *= factor;
                                       p[4 * i + 1] *= factor;
                                       p[4 * i + 2] *= factor;
                                   }
                               }));
}

// On straight colour: saturation mixes the Rec. 709 luma grey (0) with the colour (1),
// extrapolating beyond; brightness is then added; contrast scales about 0.5. No clamping.
std::optional<Image> colorControls(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    // The fallbacks 1, 0 and 1 repeat the registered defaults and together leave the colour as it
    // was, apart from rounding.
    const auto saturation = static_cast<float>(f.number(kInputSaturationKey, 1));
    const auto brightness = static_cast<float>(f.number(kInputBrightnessKey, 0));
    const auto contrast = static_cast<float>(f.number(kInputContrastKey, 1));
    return Image(makePointwise("CIColorControls", input->extent(), {input->node()},
                               [=](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
                                   unpremultipliedPixels({p, static_cast<std::size_t>(4 * n)}, [&](float* c) {
                                       // The three weights add up to 1, so a grey pixel has its
                                       // own level as luma and no saturation setting shifts it.
                                       // The luma is taken before the loop because the loop
                                       // overwrites the channels it is computed from.
                                       const float luma = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
                                       for (int i = 0; i < 3; ++i) {
                                           // At luma 0.5 and saturation 2, a channel of 0.8
                                           // becomes 1.1: values above 1 are carried on to the
                                           // next step.
                                           const float saturated = luma + (c[i] - luma) * saturation;
                                           // Brightness goes in before the scaling, so contrast
                                           // multiplies it too. A saturated value of 0.6 with
                                           // brightness 0.1 and contrast 2 gives (0.7 − 0.5)·2 +
                                           // 0.5 = 0.9.
                                           c[i] = (saturated + brightness - 0.5f) * contrast + 0.5f;
                                       }
                                   });
                               }));
}

// The radius parameter is used directly as the standard deviation of the Gaussian, not as the
// distance at which the blur ends.
std::optional<Image> gaussianBlur(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const double sigma = f.number(kInputRadiusKey, 10);
    // Written as a negated comparison so that a NaN sigma also returns the input unchanged, along
    // with zero and negative ones.
    if (!(sigma > 0) || input->node()->isEmpty()) {
        return *input;
    }
    // Sigma is capped at 1000, which bounds the work however large the parameter is; an infinite
    // value ends at the cap too.
    return Image(makeGaussianBlur("CIGaussianBlur", input->node(), std::min(sigma, 1000.0)));
}

// Builds one row of weights from the radius and has it applied along both axes by the separable
// convolution. The radius is capped at 1000, which bounds the number of weights.
std::optional<Image> boxBlur(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const auto weights = boxWeights(std::min(f.number(kInputRadiusKey, 10), 1000.0));
    // A single weight means a window of one pixel, whose mean is the pixel itself, so no node is
    // needed.
    if (weights.size() == 1 || input->node()->isEmpty()) {
        return *input;
    }
    return Image(makeSeparableConvolution("CIBoxBlur", input->node(), weights));
}

// Two-image filters: the inputs are (image, background) unless said otherwise.
struct Pair {
    Image image, background;
};
// Fetches both layers or nothing: a two-image filter lacking either one gives no image, instead of
// treating the absent layer as clear.
std::optional<Pair> pair(const Filter& f) {
    auto image = f.image(kInputImageKey), background = f.image(kInputBackgroundImageKey);
    if (!image || !background) {
        return std::nullopt;
    }
    return Pair{*image, *background};
}

// Common path of the two-layer filters: fetch the pair, let `extent` choose where the result
// exists, and hand fn to the blend node. The extent must cover each place where fn can give a
// pixel that is not clear, since the result ends there.
std::optional<Image> blend(const Filter& f, const char* name, cg::Rect (*extent)(const Pair&), BlendFunction fn) {
    auto p = pair(f);
    if (!p) {
        return std::nullopt;
    }
    return Image(makeBlend(name, extent(*p), p->image.node(), p->background.node(), std::move(fn)));
}

// For operators where either layer shows by itself. With Sa = 0 the separable formula gives the
// backdrop, and with Da = 0 the source.
cg::Rect unionExtent(const Pair& p) { return p.image.extent().unionWith(p.background.extent()); }
// For the plain product, which is 0 wherever either layer is clear.
cg::Rect intersectionExtent(const Pair& p) { return p.image.extent().intersection(p.background.extent()); }
// For source atop, whose alpha is the backdrop's: beyond the backdrop the result is clear.
cg::Rect backgroundExtent(const Pair& p) { return p.background.extent(); }
// For source out, which is the source times a factor: beyond the image it is clear, while beyond
// the background the factor is 1 and the image shows in full.
cg::Rect imageExtent(const Pair& p) { return p.image.extent(); }

// Dca' = Sca + Dca·(1 − Sa); Da' = Sa + Da·(1 − Sa).
void sourceOver(InRow fg, InRow bg, OutRow out) { sourceOverRow(fg, bg, out); }
// The same blend with an answer: true when the whole row came out plain, which lets a following
// clamp that keeps plain pixels skip the row.
bool sourceOverTellingPlain(InRow fg, InRow bg, OutRow out) { return sourceOverRowIsPlain(fg, bg, out); }

// Dca' = Sca·Da + Dca·(1 − Sa); Da' = Da.
void sourceAtop(InRow fg, InRow bg, OutRow out) { sourceAtopRow(fg, bg, out); }

// Dca' = Sca·(1 − Da); Da' = Sa·(1 − Da).
void sourceOut(InRow fg, InRow bg, OutRow out) {
    // Steps a whole pixel at a time, since the factor comes from the backdrop's alpha and is
    // shared by the pixel's four components.
    for (std::size_t i = 0; i < out.size(); i += 4) {
        // Read into a local before the pixel is written: out may be bg, and writing component 3
        // would then replace this alpha. With backdrop alpha 0.25 the factor is 0.75, and a source
        // of 0.4 at alpha 0.8 becomes 0.3 at 0.6.
        const float k = 1 - bg[i + 3];
        for (int c = 0; c < 4; ++c) {
            // Behind an opaque backdrop the factor is 0, and term then gives 0 even for an
            // infinite source, where a bare product would be NaN.
            out[i + c] = term(k, fg[i + c]);
        }
    }
}

// Every component multiplied: D' = S·D (alpha too), so a white-alpha mask scales the image.
void multiplyCompositing(InRow fg, InRow bg, OutRow out) { multiplyCompositingRow(fg, bg, out); }

// A convolution with weights given row by row from the top, the bias added to each result.
// The RGB form convolves the colour channels and passes alpha through, so zero-sum kernels
// keep the image opaque; the other form convolves all four premultiplied components alike.
// Outside the input reads as transparent; the extent grows by the radius (a bias on alpha
// makes the whole plane visible).
std::optional<Image> convolution(const Filter& f, const char* name, int radius, bool alphaToo) {
    // The filter's work splits into two loops that must agree bit for bit: one pixel at a time
    // through the sampler near its edges, and whole rows of floats inside. A change to the tap
    // order, the bias or the skipping of zero weights has to be made in both.
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    // Radius 1 gives 3 by 3 with 9 weights, radius 2 gives 5 by 5 with 25.
    const int side = 2 * radius + 1;
    const Vector given = f.vector("inputWeights");
    std::vector<float> weights(static_cast<std::size_t>(side * side), 0.0F);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Weight i belongs to row i / side, counted from the top, and column i % side, counted
        // from the left. For side 5, index 12 is row 2, column 2, the centre.
        weights[i] = static_cast<float>(given.at(i));
    }
    const auto bias = static_cast<float>(f.number("inputBias", 0));
    // An infinite input is passed on as it is. Insetting by a negative radius grows a finite one,
    // because a pixel that far outside still has a tap on the edge.
    const cg::Rect extent =
        input->extent().isInfinite() || (alphaToo && bias != 0) ? kInfinite : input->extent().insetBy(-radius, -radius);
    // With 3, the alpha sum is left out of the per-pixel loop and alpha is copied from the centre
    // pixel instead.
    const int channels = alphaToo ? 4 : 3;
    // Weights and settings are captured by value: the kernel may run long after this function and
    // its locals are gone.
    GeneralKernel kernel(name, [weights, bias, radius, side, channels](const GeneralKernelTile& k) {
        const Sampler& s = k.samplers[0];
        // One pixel, reading through the sampler (transparent beyond it).
        const auto onePixel = [&](std::int64_t x, std::int64_t y) {
            // Starting from the bias instead of adding it last fixes the order of the float
            // additions; the row loop below begins in the same way with its fill.
            float sum[4] = {bias, bias, bias, bias};
            for (int row = 0; row < side; ++row) {
                // The first row of weights is the top one: y grows upwards.
                const std::int64_t sy = y + radius - row;
                // With radius 1 and y = 10, row 0 reads input row 11 and row 2 reads input row 9.
                for (int column = 0; column < side; ++column) {
                    const float w = weights[static_cast<std::size_t>(row * side + column)];
                    // Skipping a zero weight saves the read and also keeps an infinite or NaN
                    // input pixel under it from turning the sum into NaN.
                    if (w == 0) {
                        continue;
                    }
                    const auto p = s.pixel(x - radius + column, sy);
                    for (int c = 0; c < channels; ++c) {
                        sum[c] += w * p[static_cast<std::size_t>(c)];
                    }
                }
            }
            float* o = k.pixel(x, y);
            o[0] = sum[0], o[1] = sum[1], o[2] = sum[2];
            // In the RGB form the centre's alpha is read through the sampler, so an output pixel
            // beyond the input gets alpha 0, whatever its colour sums are.
            o[3] = channels == 4 ? sum[3] : s.pixel(x, y)[3];
        };
        for (std::int64_t y = k.y; y < k.y + k.height; ++y) {
            // The span of the row whose taps all lie inside the sampler goes whole rows at a
            // time, the taps added in the same order as for one pixel (so the same bits),
            // alpha taken back from the centre for RGB; the pixels beside it one by one.
            std::int64_t x0 = k.x, x1 = k.x;
            // Needs the whole band of rows, y − radius to y + radius, inside the sampler.
            // Otherwise x0 and x1 both stay at the tile's left edge, the first loop has nothing to
            // do and the last one takes the entire row.
            if (s.y <= y - radius && y + radius < s.y + s.height) {
                // Both ends are held within the tile and x1 is never below x0. For a sampler over
                // 0 to 99, radius 2 and a tile over 0 to 63, x0 is 2 and x1 is 64: pixels 0 and 1
                // go one by one. A sampler too narrow for the window leaves x1 equal to x0.
                x0 = std::min(std::max(k.x, s.x + radius), k.x + k.width);
                x1 = std::max(x0, std::min(k.x + k.width, s.x + s.width - radius));
            }
            for (std::int64_t x = k.x; x < x0; ++x) {
                onePixel(x, y);
            }
            if (x1 > x0) {
                const auto n = static_cast<std::size_t>(4 * (x1 - x0));
                float* o = k.pixel(x0, y);
                // Fills the alpha floats with the bias too. The four-channel form needs that, and
                // the RGB form overwrites them afterwards.
                std::fill(o, o + n, bias);
                for (int row = 0; row < side; ++row) {
                    // Points at the leftmost tap of the first output pixel. The row reaches radius
                    // pixels past x1 as well, which the bounds on x0 and x1 keep inside the
                    // sampler.
                    const float* line = s.row(x0 - radius, y + radius - row).data();
                    for (int column = 0; column < side; ++column) {
                        const float w = weights[static_cast<std::size_t>(row * side + column)];
                        if (w == 0) {
                            continue;
                        }
                        // Moving on by whole pixels keeps the channels aligned: o[i] and p[i] are
                        // the same component, `column` pixels apart from the line's start.
                        const float* p = line + 4 * column;
                        for (std::size_t i = 0; i < n; ++i) {
                            o[i] += w * p[i];
                        }
                    }
                }
                // The loop above also summed the alpha floats, so they are replaced here, after
                // the last tap has been added.
                if (channels == 3) {
                    const float* centre = s.row(x0, y).data();
                    for (std::size_t i = 3; i < n; i += 4) {
                        o[i] = centre[i];
                    }
                }
            }
            // Carries on where the row span ended. If there was no span, x0 equals x1 and this
            // covers everything the first loop did not.
            for (std::int64_t x = std::max(x0, x1); x < k.x + k.width; ++x) {
                onePixel(x, y);
            }
        }
    });
    // The region function tells the graph what a destination needs: its own rectangle grown by the
    // radius on each side, matching the furthest tap.
    return kernel.apply(extent, [radius](int, const cg::Rect& r) { return r.insetBy(-radius, -radius); }, {*input});
}

// The largest (or smallest) of each pixel's colour channels as grey, alpha kept.
template <bool kLargest>
std::optional<Image> extremeComponent(const Filter& f, const char* name) {
    // The choice between largest and smallest is a template argument, so it is settled at compile
    // time and not tested for each pixel.
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    return Image(makePointwise(
        name, input->extent(), {input->node()}, [](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
            for (std::int64_t i = 0; i < n; ++i) {
                // Premultiplied: the extreme scales with alpha as each channel does.
                float* q = p + 4 * i;
                // The braced list copies the three channels before any of them is assigned, so
                // writing the result cannot disturb its own input. Premultiplied (0.1, 0.3, 0.2)
                // at alpha 0.5 gives 0.3 as the maximum, the straight 0.6.
                q[0] = q[1] = q[2] = kLargest ? std::max({q[0], q[1], q[2]}) : std::min({q[0], q[1], q[2]});
            }
        }));
}

// The channel-wise maximum over the given extent of the input, as one pixel at (0, 0).
std::optional<Image> areaMaximum(const Filter& f) {
    // Reduces an area to one pixel: the area is cut to whole pixels within the input, the kernel
    // scans it, and the output has the fixed extent of one pixel.
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const Vector v = f.vector("inputExtent");
    // The vector holds x, y, width and height. integral() widens it to whole pixels before the
    // cut, so pixels that the area touches partly take part in full.
    const cg::Rect area = cg::Rect{{v.x(), v.y()}, {v.z(), v.w()}}.integral().intersection(input->extent());
    // With no pixels there is no maximum to give, and an infinite area cannot be scanned, so in
    // both cases the filter yields no image.
    if (area.isNull() || area.isEmpty() || area.isInfinite()) {
        return std::nullopt;
    }
    GeneralKernel kernel("CIAreaMaximum", [](const GeneralKernelTile& k) {
        const Sampler& s = k.samplers[0];
        // Starting at −∞ rather than 0 lets an area of negative values report its true maximum.
        float m[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
        // Loops over the sampler's rectangle and not over a captured area, which relies on the
        // region function below asking for the area whatever the destination.
        for (std::int64_t y = s.y; y < s.y + s.height; ++y) {
            for (std::int64_t x = s.x; x < s.x + s.width; ++x) {
                const auto p = s.pixel(x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    // The running maximum is the first argument, so a NaN pixel compares false and
                    // is passed over instead of replacing it.
                    m[c] = std::max(m[c], p[c]);
                }
            }
        }
        for (std::int64_t y = k.y; y < k.y + k.height; ++y) {
            for (std::int64_t x = k.x; x < k.x + k.width; ++x) {
                std::copy(m, m + 4, k.pixel(x, y));
            }
        }
    });
    // Every destination needs the entire area, so the region function ignores the rectangle it is
    // given.
    return kernel.apply(cg::Rect{{0, 0}, {1, 1}}, [area](int, const cg::Rect&) { return area; }, {*input});
}

// Registers one separable mode. Wrapping the rows in BackdropKeepingBlend promises that a clear
// foreground leaves plain background pixels with their bits, which holds for these modes because
// with Sa = 0 the formula reduces to Dca.
void registerBlendMode(const char* name, SeparableBlend mode) {
    const BlendFunction fn =
        BackdropKeepingBlend([mode](InRow s, InRow d, OutRow o) { separableBlendRow(mode, s, d, o); },
                             [mode](InRow s, InRow d, OutRow o) { return separableBlendRowIsPlain(mode, s, d, o); });
    // The name is captured as a pointer, so it has to outlive the registry's use of it; the
    // callers pass string literals. fn is copied into the closure and copied again for each blend.
    Filter::registerFilter(name, {}, [name, fn](const Filter& f) { return blend(f, name, unionExtent, fn); });
}

// What a destination of the affine tile reads of its tile: the points its pixels map back to
// and their bilinear neighbours, wrapped into the tile, along each axis one span of it, or the
// whole of it where those reach across its seam or round it. A destination tile so reads about
// its own size rather than the whole input.
cg::Rect affineTileReads(const cg::Rect& d, const cg::AffineTransform& inverse, const IRect& tile) {
    // These rectangles have no usable bounds to map back, so the whole tile is asked for.
    if (d.isInfinite() || d.isEmpty() || d.isNull()) {
        return tile.toRect();
    }
    // The bounding box of the mapped destination. Under a rotation it is larger than what is
    // sampled, which costs some reading but misses nothing.
    const cg::Rect back = d.applying(inverse);
    // Gives the start and count along one axis, inside the tile. With origin 0 and size 100,
    // points −20 to −10 give first −22 and last −9, 14 pixels, which wrap to start at 78. Points
    // 90 to 105 give 88 to 106, which crosses the seam, so the whole axis is returned.
    const auto span = [](double lo, double hi, std::int64_t origin, std::int64_t size) {
        // The pixels floor(q − ½) and the one after for q within lo … hi, a pixel more each side.
        const double first = std::floor(lo - 0.5) - 1, last = std::floor(hi - 0.5) + 2;
        // The limit of 1e15 keeps the conversions to integers exact, and the negated test sends
        // NaN down the same way. The last condition keeps the count no larger than the tile, so a
        // span cannot meet itself after wrapping.
        if (!(std::abs(first) < 1e15 && std::abs(last) < 1e15 && last - first < static_cast<double>(size))) {
            return std::pair{origin, size};
        }
        const auto start = static_cast<std::int64_t>(first), count = static_cast<std::int64_t>(last - first) + 1;
        std::int64_t wrapped = (start - origin) % size;
        // The remainder takes the sign of the dividend in C++, so a start left of the origin needs
        // one tile size added: −22 becomes 78 for size 100.
        wrapped = (wrapped < 0 ? wrapped + size : wrapped) + origin;
        return wrapped + count <= origin + size ? std::pair{wrapped, count} : std::pair{origin, size};
    };
    // The axes are settled separately: a destination across the vertical seam may need the full
    // width and still only a few rows.
    const auto [x, w] = span(back.minX(), back.maxX(), tile.x, tile.w);
    const auto [y, h] = span(back.minY(), back.maxY(), tile.y, tile.h);
    return IRect{x, y, w, h}.toRect();
}

// The affine tile by whole pixels: every pixel centre maps onto one of the tile's, so each
// output pixel is that pixel, copied in runs up to the tile's seam. (Sampling would weight its
// neighbours by 0, and an infinite neighbour would then give NaN.) copyRun(x, y, sx, sy, n)
// copies n pixels from (sx, sy) on to (x, y) on.
template <typename CopyRun>
void eachShiftedRun(std::int64_t x0, std::int64_t y0, std::int64_t width, std::int64_t height, const IRect& tile,
                    std::int64_t dx, std::int64_t dy, const CopyRun& copyRun) {
    // Brings v into the range from o up to but not including o + n, negative offsets included. n
    // must not be 0; the caller returns early for an empty tile.
    const auto wrap = [](std::int64_t v, std::int64_t o, std::int64_t n) {
        std::int64_t m = (v - o) % n;
        return (m < 0 ? m + n : m) + o;
    };
    for (std::int64_t y = y0; y < y0 + height; ++y) {
        // Fixed for the whole output row, so the vertical seam needs no splitting within a run.
        const std::int64_t sy = wrap(y + dy, tile.y, tile.h);
        std::int64_t x = x0;
        std::int64_t sx = wrap(x + dx, tile.x, tile.w);
        while (x < x0 + width) {
            // Ends at the output's edge or at the tile's right edge, whichever is nearer. For a
            // tile 10 wide at 0, an offset of 7 and an output of 25 pixels, the runs are 3, 10, 10
            // and 2. Each run is at least 1 because sx lies inside the tile, so the loop ends.
            const std::int64_t run = std::min(x0 + width - x, tile.maxX() - sx);
            copyRun(x, y, sx, sy, run);
            x += run;
            // Every run after the first starts at the tile's left edge, because the one before it
            // stopped at the seam.
            sx = tile.x;
        }
    }
}

void copyShiftedTile(const GeneralKernelTile& k, const IRect& tile, std::int64_t dx, std::int64_t dy) {
    const Sampler& s = k.samplers[0];
    eachShiftedRun(k.x, k.y, k.width, k.height, tile, dx, dy,
                   [&](std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy, std::int64_t run) {
                       float* out = k.pixel(x, y);
                       // The block copy needs the complete run inside the sampler. A run that
                       // reaches beyond it goes through pixel() one at a time, which gives
                       // transparent pixels there.
                       if (sy >= s.y && sy < s.y + s.height && sx >= s.x && sx + run <= s.x + s.width) {
                           std::memcpy(out, s.row(sx, sy).data(), static_cast<std::size_t>(run) * 4 * sizeof(float));
                           return;
                       }
                       for (std::int64_t i = 0; i < run; ++i) {
                           const auto p = s.pixel(sx + i, sy);
                           std::copy(p.begin(), p.end(), out + 4 * i);
                       }
                   });
}

// The same over 8-bit levels: a copy gives the float form's levels exactly.
void copyShiftedLevels(const GeneralKernelByteTile& k, const IRect& tile, std::int64_t dx, std::int64_t dy) {
    // Bounds are tested by hand for each pixel in the slow path below, where the float form leaves
    // that to the sampler's pixel().
    const ByteSampler& s = k.sampler;
    eachShiftedRun(k.x, k.y, k.width, k.height, tile, dx, dy,
                   [&](std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy, std::int64_t run) {
                       std::uint8_t* out = k.pixel(x, y);
                       if (sy >= s.y && sy < s.y + s.height && sx >= s.x && sx + run <= s.x + s.width) {
                           // Four bytes a pixel, one for each component, where the float form
                           // copies four floats.
                           std::memcpy(out, s.row(sx, sy), static_cast<std::size_t>(run) * 4);
                           return;
                       }
                       for (std::int64_t i = 0; i < run; ++i) {
                           const bool inside =
                               sy >= s.y && sy < s.y + s.height && sx + i >= s.x && sx + i < s.x + s.width;
                           if (inside) {
                               std::memcpy(out + 4 * i, s.row(sx + i, sy), 4);
                           } else {
                               // Four zero bytes are a clear pixel, the same as the float form
                               // gives outside the sampler.
                               std::memset(out + 4 * i, 0, 4);
                           }
                       }
                   });
}

// t along the gradient, clamped to 0 … 1, mixes the premultiplied end colours.
inline void mixColors(float* o, const Premultiplied& c0, const Premultiplied& c1, float t) {
    // Clamping extends the end colours beyond the ends of the gradient.
    t = std::clamp(t, 0.0f, 1.0f);
    for (std::size_t c = 0; c < 4; ++c) {
        // Mixing premultiplied values weights colour by its coverage: halfway from opaque white to
        // clear is 0.5 in all four components, which is still white, at half alpha.
        o[c] = c0.v[c] + (c1.v[c] - c0.v[c]) * t;
    }
}

BackdropKeepingBlend sourceOverBlend() {
    // The final argument allows fg and out to be the same buffer, which sourceOverRow permits, so
    // a layer can be blended in place.
    BackdropKeepingBlend over(sourceOver, sourceOverTellingPlain, true);
    // Over +0 the formula is Sca + 0·(1 − Sa) = Sca, so the layer comes through unchanged. The
    // constructor has no parameter for this, hence the assignment afterwards.
    over.overClearKeepsForeground = true;
    return over;
}

} // namespace

// Entry point for source over, used by the registered filter as well, so that both take the
// shortcut for a clear background.
Image sourceOverImage(const Image& image, const Image& background) {
    // Tested before any blend node is made: over a clear background the result depends on the
    // image alone, and the background's node drops out of the graph.
    if (isClear(*background.node())) {
        return Image(makeSourceOverClear("CISourceOverCompositing", image.node()));
    }
    return Image(makeBlend("CISourceOverCompositing", image.extent().unionWith(background.extent()), image.node(),
                           background.node(), sourceOverBlend()));
}

// Each registration ties a name to default parameter values and a function that builds the image
// from a Filter. Names are repeated inside the functions to label the node, so renaming a filter
// means changing both places.
void registerBuiltinFilters() {
    const Color white = Color::white(), black = Color::black();
    // The defaults are the identity matrix with no bias. colorMatrix reads its vectors without
    // fallbacks of its own, so the values are given here alone.
    Filter::registerFilter("CIColorMatrix",
                           {{std::string(kInputRVectorKey), Vector{1, 0, 0, 0}},
                            {std::string(kInputGVectorKey), Vector{0, 1, 0, 0}},
                            {std::string(kInputBVectorKey), Vector{0, 0, 1, 0}},
                            {std::string(kInputAVectorKey), Vector{0, 0, 0, 1}},
                            {std::string(kInputBiasVectorKey), Vector{0, 0, 0, 0}}},
                           colorMatrix);
    // The default range is 0 to 1 in each component, alpha included, which leaves plain pixels as
    // they are.
    Filter::registerFilter("CIColorClamp",
                           {{std::string(kInputMinComponentsKey), Vector{0, 0, 0, 0}},
                            {std::string(kInputMaxComponentsKey), Vector{1, 1, 1, 1}}},
                           colorClamp);
    Filter::registerFilter("CIGammaAdjust", {{std::string(kInputPowerKey), 1.0}}, gammaAdjust);
    Filter::registerFilter("CIExposureAdjust", {{std::string(kInputEVKey), 0.5}}, exposureAdjust);
    Filter::registerFilter("CIColorControls",
                           {{std::string(kInputSaturationKey), 1.0},
                            {std::string(kInputBrightnessKey), 0.0},
                            {std::string(kInputContrastKey), 1.0}},
                           colorControls);
    Filter::registerFilter("CIGaussianBlur", {{std::string(kInputRadiusKey), 10.0}}, gaussianBlur);
    // Weight 4 of the nine is the centre, so the default kernel returns the input's colour
    // unchanged.
    Filter::registerFilter("CIConvolutionRGB3X3",
                           {{"inputWeights", Vector{0, 0, 0, 0, 1, 0, 0, 0, 0}}, {"inputBias", 0.0}},
                           [](const Filter& f) { return convolution(f, "CIConvolutionRGB3X3", 1, false); });
    Filter::registerFilter(
        "CIConvolutionRGB5X5",
        {{"inputWeights", Vector{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"inputBias", 0.0}},
        [](const Filter& f) { return convolution(f, "CIConvolutionRGB5X5", 2, false); });
    // Differs from the RGB form in its last argument: alpha is convolved too. Weights that sum to
    // zero therefore clear the inside of a flat opaque area, where the RGB form would leave it
    // opaque.
    Filter::registerFilter(
        "CIConvolution5X5",
        {{"inputWeights", Vector{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"inputBias", 0.0}},
        [](const Filter& f) { return convolution(f, "CIConvolution5X5", 2, true); });
    Filter::registerFilter("CIMaximumComponent", {},
                           [](const Filter& f) { return extremeComponent<true>(f, "CIMaximumComponent"); });
    Filter::registerFilter("CIMinimumComponent", {},
                           [](const Filter& f) { return extremeComponent<false>(f, "CIMinimumComponent"); });
    Filter::registerFilter("CIAreaMaximum", {{"inputExtent", Vector{0, 0, 640, 80}}}, areaMaximum);
    Filter::registerFilter("CIBoxBlur", {{std::string(kInputRadiusKey), 10.0}}, boxBlur);

    // out = image·amount + background·(1 − amount).
    Filter::registerFilter("CIMix", {{std::string(kInputAmountKey), 1.0}}, [](const Filter& f) -> std::optional<Image> {
        auto p = pair(f);
        if (!p) {
            return std::nullopt;
        }
        // The amount is not limited to 0 … 1; 1.5 extrapolates to 1.5 times the image less half
        // the background.
        const auto amount = static_cast<float>(f.number(kInputAmountKey, 1));
        return Image(makeBlend("CIMix", unionExtent(*p), p->image.node(), p->background.node(),
                               [amount](InRow fg, InRow bg, OutRow out) {
                                   // Runs over floats and not pixels, so alpha is mixed by the
                                   // same rule as colour.
                                   for (std::size_t i = 0; i < out.size(); ++i) {
                                       // At amount 0 or 1 the layer with factor 0 contributes
                                       // exactly 0, even if it is infinite. The row is passed
                                       // unwrapped because a clear foreground does change the
                                       // background: at amount 0.25 a background of 0.8 becomes
                                       // 0.6.
                                       out[i] = term(amount, fg[i]) + term(1 - amount, bg[i]);
                                   }
                               }));
    });
    Filter::registerFilter("CISourceOverCompositing", {}, [](const Filter& f) -> std::optional<Image> {
        const auto p = pair(f);
        if (!p) {
            return std::nullopt;
        }
        return sourceOverImage(p->image, p->background);
    });
    Filter::registerFilter("CISourceAtopCompositing", {}, [](const Filter& f) {
        return blend(f, "CISourceAtopCompositing", backgroundExtent, sourceAtop);
    });
    Filter::registerFilter("CISourceOutCompositing", {},
                           [](const Filter& f) { return blend(f, "CISourceOutCompositing", imageExtent, sourceOut); });
    Filter::registerFilter("CIMultiplyCompositing", {}, [](const Filter& f) {
        return blend(f, "CIMultiplyCompositing", intersectionExtent, multiplyCompositing);
    });

    // A white image whose alpha is the mask's level (red): (m, m, m, m).
    Filter::registerFilter("CIMaskToAlpha", {}, [](const Filter& f) -> std::optional<Image> {
        auto input = f.image(kInputImageKey);
        if (!input) {
            return std::nullopt;
        }
        return Image(makePointwise("CIMaskToAlpha", input->extent(), {input->node()},
                                   [](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
                                       for (std::int64_t i = 0; i < 4 * n; i += 4) {
                                           // The assignments run from right to left, starting from
                                           // red, which is itself kept. A level of 0.25 gives 0.25
                                           // four times, that is white at a quarter alpha.
                                           p[i + 1] = p[i + 2] = p[i + 3] = p[i];
                                       }
                                   }));
    });
    // Unpremultiplied c' = 1 − c, that is premultiplied c' = a − c; alpha kept.
    Filter::registerFilter("CIColorInvert", {}, [](const Filter& f) -> std::optional<Image> {
        auto input = f.image(kInputImageKey);
        if (!input) {
            return std::nullopt;
        }
        return Image(makePointwise("CIColorInvert", input->extent(), {input->node()},
                                   [](float* p, Rows, std::int64_t n, std::int64_t, std::int64_t) {
                                       for (std::int64_t i = 0; i < 4 * n; i += 4) {
                                           for (int c = 0; c < 3; ++c) {
                                               // Alpha at p[i + 3] is outside the inner loop's
                                               // range, so it is still the original for each
                                               // channel. Premultiplied 0.1 at alpha 0.5 becomes
                                               // 0.4: straight 0.2 turns into 0.8. A clear pixel
                                               // stays 0, so the extent need not grow.
                                               p[i + c] = p[i + 3] - p[i + c];
                                           }
                                       }
                                   }));
    });

    // out = image·m + background·(1 − m), m the mask's green (or red) level.
    const auto blendWithMask = [](const char* name, int channel) {
        // Captures by value, since the returned closure is kept by the registry after the outer
        // call has ended.
        return [name, channel](const Filter& f) -> std::optional<Image> {
            auto image = f.image(kInputImageKey), background = f.image(kInputBackgroundImageKey),
                 mask = f.image(kInputMaskImageKey);
            if (!image || !background || !mask) {
                return std::nullopt;
            }
            // Outside the mask the level is 0 and the background shows alone, so the image counts
            // only where the mask reaches, while the background counts everywhere.
            const cg::Rect extent = image->extent().intersection(mask->extent()).unionWith(background->extent());
            return Image(makePointwise(name, extent, {image->node(), background->node(), mask->node()},
                                       [channel](float* p, Rows others, std::int64_t n, std::int64_t, std::int64_t) {
                                           // The first node's pixels arrive in p, to be
                                           // overwritten; the others follow in the order of the
                                           // node list, so index 0 is the background and index 1
                                           // the mask.
                                           const float* bg = others[0];
                                           const float* m = others[1];
                                           for (std::int64_t i = 0; i < 4 * n; i += 4) {
                                               const float k = m[i + channel];
                                               for (int c = 0; c < 4; ++c) {
                                                   // With level 0.25, an image of 0.8 over a background
                                                   // of 0.4 gives 0.2 + 0.3 = 0.5. At level 0 or 1 the
                                                   // hidden layer adds exactly 0, even where it is
                                                   // infinite.
                                                   p[i + c] = term(k, p[i + c]) + term(1 - k, bg[i + c]);
                                               }
                                           }
                                       }));
        };
    };
    // Channel 1 is green; the variant below takes channel 0, red.
    Filter::registerFilter("CIBlendWithMask", {}, blendWithMask("CIBlendWithMask", 1));
    Filter::registerFilter("CIBlendWithRedMask", {}, blendWithMask("CIBlendWithRedMask", 0));

    // The default rectangle is infinite, so without a rectangle the crop removes nothing.
    Filter::registerFilter("CICrop", {{std::string(kInputRectangleKey), Vector::fromRect(kInfinite)}},
                           [](const Filter& f) -> std::optional<Image> {
                               auto input = f.image(kInputImageKey);
                               if (!input) {
                                   return std::nullopt;
                               }
                               return input->cropped(f.vector(kInputRectangleKey).rect());
                           });
    Filter::registerFilter("CIAffineTransform", {{std::string(kInputTransformKey), cg::AffineTransform::identity()}},
                           [](const Filter& f) -> std::optional<Image> {
                               auto input = f.image(kInputImageKey);
                               if (!input) {
                                   return std::nullopt;
                               }
                               return input->transformed(f.transform(kInputTransformKey));
                           });
    Filter::registerFilter("CIAffineClamp", {{std::string(kInputTransformKey), cg::AffineTransform::identity()}},
                           [](const Filter& f) -> std::optional<Image> {
                               auto input = f.image(kInputImageKey);
                               if (!input) {
                                   return std::nullopt;
                               }
                               // The edge pixels are extended first, so the transform acts on the
                               // unbounded image and its extended edges are turned and scaled
                               // along with the rest.
                               return input->clampedToExtent().transformed(f.transform(kInputTransformKey));
                           });
    // The extent repeated in both directions, then transformed; infinite.
    Filter::registerFilter(
        "CIAffineTile", {{std::string(kInputTransformKey), cg::AffineTransform::identity()}},
        [](const Filter& f) -> std::optional<Image> {
            auto input = f.image(kInputImageKey);
            if (!input) {
                return std::nullopt;
            }
            const IRect tile = pixelsOf(input->extent());
            // A tile without pixels has nothing to repeat, and one as wide as kFar is treated as
            // unbounded. Stopping here also protects the wrapping below from a remainder by 0.
            if (tile.empty() || tile.w >= kFar) {
                return Image::empty();
            }
            // The kernel goes from output to input, so the inverse is what it needs. The
            // determinant is checked before the inverse is put to use.
            const cg::AffineTransform t = f.transform(kInputTransformKey), inverse = t.inverted();
            if (t.determinant() == 0) {
                return Image::empty();
            }
            const bool nearest = input->node()->sampling() == Sampling::nearest;
            // True for a pure translation by whole pixels, where output pixel x is exactly input
            // pixel x + tx. The limit of 1e15 keeps the conversion to integers exact.
            const bool wholeShift = inverse.a == 1 && inverse.b == 0 && inverse.c == 0 && inverse.d == 1 &&
                                    std::abs(inverse.tx) < 1e15 && std::abs(inverse.ty) < 1e15 &&
                                    inverse.tx == std::floor(inverse.tx) && inverse.ty == std::floor(inverse.ty);
            const auto shiftX = wholeShift ? static_cast<std::int64_t>(inverse.tx) : 0;
            const auto shiftY = wholeShift ? static_cast<std::int64_t>(inverse.ty) : 0;
            // Left empty unless the shift is whole: the other cases blend neighbours or pick
            // pixels by a general transform, and have no form over 8-bit levels here.
            GeneralKernelByteFunction levels;
            if (wholeShift) {
                levels = [tile, shiftX, shiftY](const GeneralKernelByteTile& k) {
                    copyShiftedLevels(k, tile, shiftX, shiftY);
                };
            }
            GeneralKernel kernel(
                "CIAffineTile",
                [tile, inverse, nearest, wholeShift](const GeneralKernelTile& k) {
                    const Sampler& s = k.samplers[0];
                    const auto wrap = [](std::int64_t v, std::int64_t o, std::int64_t n) {
                        std::int64_t m = (v - o) % n;
                        return (m < 0 ? m + n : m) + o;
                    };
                    if (wholeShift) {
                        copyShiftedTile(k, tile, static_cast<std::int64_t>(inverse.tx),
                                        static_cast<std::int64_t>(inverse.ty));
                        return;
                    }
                    for (std::int64_t y = k.y; y < k.y + k.height; ++y) {
                        for (std::int64_t x = k.x; x < k.x + k.width; ++x) {
                            // Pixel centres lie at half coordinates, so the centre is what gets
                            // mapped back, not the pixel's corner.
                            const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
                            const double qx = inverse.a * px + inverse.c * py + inverse.tx;
                            const double qy = inverse.b * px + inverse.d * py + inverse.ty;
                            float* o = k.pixel(x, y);
                            if (nearest) {
                                // The floor of the mapped point is the pixel that contains it;
                                // wrapping then brings it into the tile.
                                const auto p = s.pixel(wrap(static_cast<std::int64_t>(std::floor(qx)), tile.x, tile.w),
                                                       wrap(static_cast<std::int64_t>(std::floor(qy)), tile.y, tile.h));
                                std::copy(p.begin(), p.end(), o);
                                continue;
                            }
                            // Subtracting a half turns the point into units of pixel centres. For
                            // qx = 10.25, u is 9.75: the left neighbour is pixel 9 with weight
                            // 0.25 and the right one pixel 10 with weight 0.75.
                            const double u = qx - 0.5, v = qy - 0.5, fu = std::floor(u), fv = std::floor(v);
                            const auto x0 = static_cast<std::int64_t>(fu), y0 = static_cast<std::int64_t>(fv);
                            const auto wx = static_cast<float>(u - fu), wy = static_cast<float>(v - fv);
                            // Each neighbour is wrapped by itself, so the blend runs across the
                            // seam: in a tile 10 wide at 0, the right neighbour of pixel 9 is
                            // pixel 0.
                            const auto p00 = s.pixel(wrap(x0, tile.x, tile.w), wrap(y0, tile.y, tile.h));
                            const auto p10 = s.pixel(wrap(x0 + 1, tile.x, tile.w), wrap(y0, tile.y, tile.h));
                            const auto p01 = s.pixel(wrap(x0, tile.x, tile.w), wrap(y0 + 1, tile.y, tile.h));
                            const auto p11 = s.pixel(wrap(x0 + 1, tile.x, tile.w), wrap(y0 + 1, tile.y, tile.h));
                            for (int c = 0; c < 4; ++c) {
                                o[c] = (1 - wx) * (1 - wy) * p00[c] + wx * (1 - wy) * p10[c] + (1 - wx) * wy * p01[c] +
                                       wx * wy * p11[c];
                            }
                        }
                    }
                },
                levels);
            // Both forms read through pixel() and row(): a float bitmap is read where it lies, so
            // a destination tile over the seam costs no copy of the rows it spans.
            kernel.readInputsInPlace();
            // The region function has to cover whatever the kernel reads, so it uses the same
            // inverse and tile. Changing how the kernel picks neighbours means checking the
            // margins in affineTileReads.
            return kernel.apply(kInfinite,
                                [tile, inverse](int, const cg::Rect& d) { return affineTileReads(d, inverse, tile); },
                                {*input});
        });

    Filter::registerFilter(
        "CIConstantColorGenerator", {{std::string(kInputColorKey), black}},
        [](const Filter& f) -> std::optional<Image> { return Image::constant(f.color(kInputColorKey)); });
    // t = ((p − p0)·(p1 − p0)) / |p1 − p0|², at pixel centres.
    Filter::registerFilter(
        "CILinearGradient",
        {{std::string(kInputPoint0Key), Vector{0, 0}},
         {std::string(kInputPoint1Key), Vector{200, 200}},
         {std::string(kInputColor0Key), white},
         {std::string(kInputColor1Key), black}},
        [](const Filter& f) -> std::optional<Image> {
            const Vector p0 = f.vector(kInputPoint0Key), p1 = f.vector(kInputPoint1Key);
            const Premultiplied c0(f.color(kInputColor0Key, Color::white())), c1(f.color(kInputColor1Key));
            // The squared length serves as divisor, so no square root is needed. From (0, 0) to
            // (200, 200) it is 80000, and the point (100, 100) gives 40000 / 80000 = 0.5.
            const double dx = p1.x() - p0.x(), dy = p1.y() - p0.y(), len2 = dx * dx + dy * dy;
            const double x0 = p0.x(), y0 = p0.y();
            return Image(makePointwise("CILinearGradient", kInfinite, {},
                                       [=](float* o, Rows, std::int64_t n, std::int64_t x, std::int64_t y) {
                                           // Constant along the row and so taken out of the loop;
                                           // x and y are the plane coordinates of the row's first
                                           // pixel.
                                           const double py = static_cast<double>(y) + 0.5 - y0;
                                           for (std::int64_t i = 0; i < n; ++i) {
                                               const double px = static_cast<double>(x + i) + 0.5 - x0;
                                               // When both points coincide there is no direction,
                                               // and t = 0 fills the plane with the first colour
                                               // instead of dividing by 0.
                                               const double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
                                               mixColors(o + 4 * i, c0, c1, static_cast<float>(t));
                                           }
                                       }));
        });
    // t = (|p − centre| − r0) / (r1 − r0).
    Filter::registerFilter(
        "CIRadialGradient",
        {{std::string(kInputCenterKey), Vector{150, 150}},
         {std::string(kInputRadius0Key), 5.0},
         {std::string(kInputRadius1Key), 100.0},
         {std::string(kInputColor0Key), white},
         {std::string(kInputColor1Key), black}},
        [](const Filter& f) -> std::optional<Image> {
            const Vector centre = f.vector(kInputCenterKey);
            const double r0 = f.number(kInputRadius0Key, 5), r1 = f.number(kInputRadius1Key, 100);
            const Premultiplied c0(f.color(kInputColor0Key, Color::white())), c1(f.color(kInputColor1Key));
            const double cx = centre.x(), cy = centre.y();
            return Image(makePointwise("CIRadialGradient", kInfinite, {},
                                       [=](float* o, Rows, std::int64_t n, std::int64_t x, std::int64_t y) {
                                           const double py = static_cast<double>(y) + 0.5 - cy;
                                           for (std::int64_t i = 0; i < n; ++i) {
                                               const double px = static_cast<double>(x + i) + 0.5 - cx;
                                               const double d = std::sqrt(px * px + py * py);
                                               // With radii 5 and 100, a distance of 52.5 gives
                                               // 0.5. Radii in falling order work too, as both
                                               // differences change sign. Equal radii give a hard
                                               // edge: the first colour inside, the second from the
                                               // radius outwards.
                                               const double t = r1 != r0 ? (d - r0) / (r1 - r0) : (d < r0 ? 0 : 1);
                                               mixColors(o + 4 * i, c0, c1, static_cast<float>(t));
                                           }
                                       }));
        });

    // B(Cb, Cs) of each: min(Cb, Cs); Cb·Cs; max(Cb, Cs); Cb + Cs − Cb·Cs; hard light with the
    // layers swapped; soft light; hard light; |Cb − Cs|; Cb + Cs − 2·Cb·Cs.
    registerBlendMode("CIDarkenBlendMode", SeparableBlend::darken);
    registerBlendMode("CIMultiplyBlendMode", SeparableBlend::multiply);
    registerBlendMode("CILightenBlendMode", SeparableBlend::lighten);
    // For a backdrop of 0.3 and a source of 0.8, screen gives 0.3 + 0.8 − 0.24 = 0.86.
    registerBlendMode("CIScreenBlendMode", SeparableBlend::screen);
    registerBlendMode("CIOverlayBlendMode", SeparableBlend::overlay);
    registerBlendMode("CISoftLightBlendMode", SeparableBlend::softLight);
    registerBlendMode("CIHardLightBlendMode", SeparableBlend::hardLight);
    // Where both layers are opaque the result is B itself: backdrop 0.3 and source 0.8 give 0.5.
    registerBlendMode("CIDifferenceBlendMode", SeparableBlend::difference);
    // Softer than difference for the same inputs: 0.3 + 0.8 − 0.48 = 0.62.
    registerBlendMode("CIExclusionBlendMode", SeparableBlend::exclusion);
}

} // namespace ci::detail
