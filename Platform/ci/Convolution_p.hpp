// Separable symmetric convolution (Gaussian and box blurs): two passes over a tile, each an
// axpy over contiguous floats, so the loops vectorise; a box of radius 4 or more keeps
// running sums instead, at a constant cost a pixel, and so does a wide Gaussian, by
// recursion.
#pragma once

#include "Platform/ci/GaussianTaps.hpp"
#include "Platform/ci/Lanes.hpp"
#include "Platform/ci/Node_p.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ci::detail {

// weights[0] is the centre tap, weights[j] the taps at ±j. Outside the input is transparent;
// the extent grows by the radius (weights.size() − 1).
[[nodiscard]] NodePtr makeSeparableConvolution(std::string name, NodePtr input, std::vector<float> weights);
[[nodiscard]] inline std::vector<float> gaussianWeights(double sigma) { return gaussianTaps(sigma); }
// The Gaussian blur of σ: the taps of gaussianWeights where they are few, else (and for
// inputs without NaN or infinities) the recursion below over the same margin of 3σ, its
// response renormalised to the margin as the taps are.
[[nodiscard]] NodePtr makeGaussianBlur(std::string name, NodePtr input, double sigma);
// From this σ on the recursion is cheaper than the taps.
inline constexpr double kRecursiveGaussianMinimumSigma = 4.0;
// A tile whose blur reads more source pixels than this (16 MB of float pixels) reads them in
// bands of about this many, with the same result.
inline constexpr std::int64_t kBandedSourcePixels = std::int64_t(1) << 20;

// A Gaussian as two recursions of order four along an axis, a sum of damped cosines fitted
// to it: the causal one y⁺[n] = Σ causal[i]·x[n − i] (i 0 … 3) − Σ feedback[i − 1]·y⁺[n − i]
// (i 1 … 4), the anticausal one y⁻[n] = Σ anticausal[i − 1]·x[n + i] − Σ feedback[i − 1]·y⁻[n + i]
// (i 1 … 4), y = y⁺ + y⁻; the whole response sums to 1.
struct RecursiveGaussian {
    std::array<double, 4> causal, anticausal, feedback;
};
[[nodiscard]] RecursiveGaussian recursiveGaussian(double sigma);
// y over a line of `length` samples, zero before and after it, at positions first … first +
// count − 1 (a sample of one float each).
void recursiveGaussianLine(const RecursiveGaussian& g, const float* in, std::int64_t length, std::int64_t first,
                           std::int64_t count, double* out);
// Lines of pixels (four floats each) side by side: line l's sample r at in + l·inLine + r·inStep,
// zero outside 0 … length − 1; its output r − first (first + count ≤ length), the recursion of
// each component times scale[r − first] and held to bounds (four lows, then four highs), at
// out + l·outLine + (r − first)·outStep.
struct RecursiveLineArguments {
    const float* in;
    std::ptrdiff_t inLine, inStep;
    float* out;
    std::ptrdiff_t outLine, outStep;
    std::int64_t lines, length, first, count;
    const double *scale, *bounds;
};
// The ways to run such lines: two at a time with each line's state in registers (every
// processor), or in blocks of many lines whose state is rows of memory, eight doubles a vector
// (AVX-512). Every way gives the same bits.
enum class RecursiveLineWay { pairs, blocksOfEight };
// The ways this processor runs, and the one the blur takes.
[[nodiscard]] std::vector<RecursiveLineWay> recursiveLineWays();
[[nodiscard]] RecursiveLineWay fastestRecursiveLineWay();
void recursiveGaussianLines(RecursiveLineWay way, const RecursiveGaussian& g, const RecursiveLineArguments& lines);
[[nodiscard]] std::vector<float> boxWeights(double radius);

// One pass of n floats: o[i] = w[0]·rows[0][i] + Σj w[j]·(rows[j][i] + rows[−j][i]) for j in
// 1 … k, the taps added in order of j, so every width gives the same bits.
void convolveRows(lanes::Width width, float* o, const float* const* rows, const float* w, int k, std::int64_t n);

// Box passes by running sums (sums in double, a window of zeros gives exactly 0), every
// width the reference's bits. Along a row of pixels: o[4x + ch] = w·Σ c[4(x + j) + ch] for j in
// −k … k. Down columns of n floats: outputs[y][i] = w·Σ rows[y + j][i] for j in 0 … 2k, with
// sum and nonZero n entries of scratch. Samples that may hold infinities or NaN take `finite`
// false along rows and n entries of `tally` scratch down columns (null for finite samples):
// a window then gives what adding its taps gives, NaN for a NaN or for +∞ beside −∞, the
// infinity of one sign, else its finite samples' mean.
void boxRow(lanes::Width width, float* o, const float* c, float w, int k, std::int64_t pixels, bool finite);
// Two rows at once (o[0] from c[0], o[1] from c[1]), each as boxRow gives it.
void boxRowPair(lanes::Width width, float* const* o, const float* const* c, float w, int k, std::int64_t pixels,
                bool finite);
// With `produce`, rows[r] is filled by (*produce)(r) just before it is first read, r rising
// from 0, so the rows may share memory with the rows already past.
using BoxRowProducer = std::function<void(std::int64_t row)>;
void boxColumns(lanes::Width width, float* const* outputs, const float* const* rows, float w, int k,
                std::int64_t height, std::size_t n, double* sum, std::int64_t* nonZero, std::int64_t* tally,
                const BoxRowProducer* produce = nullptr);

} // namespace ci::detail
