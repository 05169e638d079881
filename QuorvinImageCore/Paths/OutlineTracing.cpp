/*
 * Scans the mask from the bottom row up and walks round a region or hole when the scan first
 * touches it. A shared label map links the two: the walk writes region numbers on the pixels it
 * follows and a mark on the background it looks at, and the scan reads both to tell a new boundary
 * from one already walked. Sizes are checked before the tracer is built, because it indexes the
 * mask unchecked.
 */
#include "QuorvinImageCore/Paths/OutlineTracing.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <array>
#include <cstdint>
#include <limits>

namespace qic {

namespace {

// Counter-clockwise from east, y up.
constexpr std::array<int, 8> directionDx{1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> directionDy{0, 1, 1, 1, 0, -1, -1, -1};

constexpr std::int32_t lookedAtBackground = -1;

class Tracer {
public:
    Tracer(std::span<const std::uint8_t> mask, std::int64_t width, std::int64_t height, std::size_t bytesPerRow)
        : m_mask(mask), m_width(width), m_height(height), m_bytesPerRow(bytesPerRow),
          m_labels(static_cast<std::size_t>((width + 2) * (height + 2)), 0) {}

    std::vector<Path> run() {
        std::vector<Path> outer;
        std::vector<Path> holes;
        std::int32_t regions = 0;
        for (std::int64_t y = 0; y < m_height; ++y) {
            const std::uint8_t* row = m_mask.data() + static_cast<std::size_t>(m_height - 1 - y) * m_bytesPerRow;
            std::int32_t current = 0;
            for (std::int64_t x = 0; x < m_width; ++x) {
                if (row[x] != 0) {
                    if (current != 0) {
                        label(x, y) = current;
                    } else {
                        // A label found here comes from an earlier trace; the rest of the run then
                        // takes it over.
                        current = label(x, y);
                        if (current == 0) {
                            current = ++regions;
                            outer.push_back(trace(x, y, 0, current));
                            // trace() labels nothing when the region is a single pixel, so the
                            // label is set here.
                            label(x, y) = current;
                        }
                    }
                } else if (current != 0) {
                    // Label 0 means no trace has looked at this background pixel, so it opens a
                    // hole not yet walked.
                    if (label(x, y) == 0) {
                        holes.push_back(trace(x - 1, y, 1, current));
                    }
                    current = 0;
                }
            }
        }
        outer.reserve(outer.size() + holes.size());
        for (Path& hole : holes) {
            outer.push_back(std::move(hole));
        }
        return outer;
    }

private:
    struct Found {
        std::int64_t x;
        std::int64_t y;
        int direction;
    };

    // Takes coordinates from -1 up to the width and height, thanks to a ring of extra cells. With
    // width 4, (-1, -1) is cell 0 and (0, 0) is cell 6 + 1 = 7.
    std::int32_t& label(std::int64_t x, std::int64_t y) {
        return m_labels[static_cast<std::size_t>((y + 1) * (m_width + 2) + (x + 1))];
    }

    bool isForeground(std::int64_t x, std::int64_t y) const {
        return m_mask[static_cast<std::size_t>(m_height - 1 - y) * m_bytesPerRow + static_cast<std::size_t>(x)] != 0;
    }

    // Seven directions at most from `start`; every background or outside neighbour looked
    // at is marked so that the scan does not start a hole trace there again.
    Found search(std::int64_t x, std::int64_t y, int start) {
        for (int i = 0; i < 7; ++i) {
            const int d = (start + i) % 8;
            const std::int64_t nx = x + directionDx[d];
            const std::int64_t ny = y + directionDy[d];
            if (nx >= 0 && nx < m_width && ny >= 0 && ny < m_height && isForeground(nx, ny)) {
                return {nx, ny, d};
            }
            if (nx >= -1 && nx <= m_width && ny >= -1 && ny <= m_height) {
                label(nx, ny) = lookedAtBackground;
            }
        }
        return {x, y, start};
    }

    Path trace(std::int64_t sx, std::int64_t sy, int initialDirection, std::int32_t regionLabel) {
        const Found t = search(sx, sy, initialDirection);
        Path path(1.0, cg::LineCap::round, cg::LineJoin::round, 10.0,
                  {Path::Subpath{{Path::Point(cg::Point{double(t.x), double(t.y)})}, false}});
        Path::Subpath& subpath = path.subpaths.back();
        if (t.x != sx || t.y != sy) {
            Found p = t;
            for (;;) {
                label(p.x, p.y) = regionLabel;
                // Starts two steps clockwise of the heading: arriving eastward (0) it looks south
                // (6) first and back west (4) last, so a line one pixel wide is walked back.
                const Found n = search(p.x, p.y, (p.direction + 6) % 8);
                // A boundary can pass through its start more than once, so the walk ends only when
                // the first step would repeat. Pixels (0, 0) and (1, 0) give the points (1, 0),
                // (0, 0).
                if (p.x == sx && p.y == sy && n.x == t.x && n.y == t.y) {
                    break;
                }
                // Never fails: the subpath holds T.
                subpath.points.emplace_back(cg::Point{double(n.x), double(n.y)});
                p = n;
            }
        }
        path.removeCollinearPoints();
        // This appends to path.subpaths, so the reference `subpath` must not be used afterwards.
        path.closeSubPath();
        return path;
    }

    std::span<const std::uint8_t> m_mask;
    std::int64_t m_width;
    std::int64_t m_height;
    std::size_t m_bytesPerRow;
    std::vector<std::int32_t> m_labels;
};

} // namespace

std::vector<Path> traceOutlinePaths(std::span<const std::uint8_t> mask, std::size_t width, std::size_t height,
                                    std::size_t bytesPerRow) {
    if (width == 0 || height == 0) {
        return {};
    }
    // Sizes that fit a label map in memory; larger ones are no mask this process can hold.
    constexpr std::size_t limit = std::size_t{1} << 30;
    // The order matters: bytesPerRow is known to be non-zero before it divides, and the
    // subtraction cannot wrap once the quotient reaches height - 1. The last row needs no padding:
    // width 3, height 2 and 4 bytes per row pass with 7 bytes.
    if (width > limit || height > limit || bytesPerRow < width || bytesPerRow > limit * 16 ||
        (width + 2) > std::numeric_limits<std::size_t>::max() / (height + 2) ||
        mask.size() / bytesPerRow < height - 1 || mask.size() - (height - 1) * bytesPerRow < width) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return Tracer(mask, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), bytesPerRow).run();
}

} // namespace qic
