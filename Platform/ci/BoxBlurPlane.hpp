// Box blurs of one channel of floats (a coverage plane) by the running sums "CIBoxBlur"
// keeps for wide boxes: sums in double, a window holding only zeros gives exactly 0, and
// each output is the sum times 1/(2k + 1) taken as a float. For kernels that blur one plane
// of their own tile, where the graph would blur four channels.
//
// Infinities and NaN count apart from the sums: a window with a NaN, or with +∞ beside −∞,
// gives NaN, one with infinities of one sign that infinity, as adding its taps would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ci {

// For every row r: out[r][x] = w·Σ in[r][x + j] for j in −k … k and x in 0 … count − 1,
// reading in[r][−k] … in[r][count − 1 + k]. Rows are independent of one another; an output
// row overlaps no input row.
void boxBlurPlaneRows(std::span<const float* const> in, std::span<float* const> out, int k, std::int64_t count);

// Down columns of n floats: outputs[y][i] = w·Σ rows[y + j][i] for j in 0 … 2k, so rows holds
// 2k more rows than outputs. An output row overlaps no input row.
void boxBlurPlaneColumns(std::span<const float* const> rows, std::span<float* const> outputs, int k, std::size_t n);

} // namespace ci
