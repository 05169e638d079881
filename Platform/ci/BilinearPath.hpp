// Sums of bilinear samples along a path of points, for the blurs that average an image along a
// streak or an arc. Point i lies at
//     (ox + ax·p[i] + bx·q[i], oy + ay·p[i] + by·q[i])
// (no q: its terms left out), each coordinate in double from those products and sums in that
// order. A sample weighs the four pixels about the point (pixel centres at half-integers),
// transparent beyond the sampler; a point beyond 1e15 or not a number adds nothing.
//
// The reference works in double throughout. The eight-lane kernel (AVX2) takes the positions,
// their floors and fractions in double as the reference does; the weights, the interpolation
// and the sum of each run of four samples in float, the runs added in double: a few float
// roundings a sample from the reference. It gives a point the same bits whether its pixels lie
// inside the sampler or across its edge, so tiles agree with a render in one piece.
#pragma once

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ci::detail {

struct BilinearPath {
    double ox = 0, oy = 0;
    double ax = 0, ay = 0; // times p[i]
    double bx = 0, by = 0; // times q[i]
    const double* p = nullptr;
    const double* q = nullptr; // may be null
    std::int64_t count = 0;
};

// Adds each component's sum over the path's samples of s to sum[0 … 3].
void addBilinearPath(const Sampler& s, const BilinearPath& path, double* sum, lanes::Width width = lanes::widest());

// A blur's tables of path factors, one a sample count from 0 to the most, each made the first
// time a tile asks for it and then shared by every tile of the image, however many run at once.
template <class Table>
class TablesByCount {
public:
    TablesByCount(std::int64_t mostSamples, std::function<Table(std::int64_t count)> make)
        : m_make(std::move(make)),
          m_made(std::make_unique<std::once_flag[]>(static_cast<std::size_t>(mostSamples) + 1)),
          m_tables(static_cast<std::size_t>(mostSamples) + 1) {}
    [[nodiscard]] const Table& of(std::int64_t count) const {
        const auto i = static_cast<std::size_t>(count);
        std::call_once(m_made[i], [&] { m_tables[i] = m_make(count); });
        return m_tables[i];
    }

private:
    std::function<Table(std::int64_t)> m_make;
    std::unique_ptr<std::once_flag[]> m_made;
    mutable std::vector<Table> m_tables;
};

} // namespace ci::detail
