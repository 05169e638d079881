#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qic {
namespace {

// A grey raster from rows given top first; each character c is the level (c − '0') × 10.
struct Grid {
    std::int64_t width = 0, height = 0;
    std::vector<PixelGray8> pixels;
    std::vector<std::uint8_t> mask;

    explicit Grid(const std::vector<std::string>& rows) {
        height = static_cast<std::int64_t>(rows.size());
        width = static_cast<std::int64_t>(rows[0].size());
        for (const auto& r : rows) {
            for (char ch : r) {
                PixelGray8 p;
                p.grayComponent = static_cast<std::uint8_t>((ch - '0') * 10);
                pixels.push_back(p);
            }
        }
        mask.assign(pixels.size(), 0);
    }
    PixelGray8 fill(std::int64_t x, std::int64_t y, float tolerance, std::optional<PixelGray8> colour = std::nullopt) {
        return scanlineFill(pixels.data(), width, mask.data(), width, width, height, x, y, colour, tolerance);
    }
    // The mask as rows top first: '#' marked, '.' not.
    [[nodiscard]] std::vector<std::string> marks() const {
        std::vector<std::string> rows;
        for (std::int64_t r = 0; r < height; ++r) {
            std::string s;
            for (std::int64_t x = 0; x < width; ++x) {
                s += mask[static_cast<std::size_t>(r * width + x)] ? '#' : '.';
            }
            rows.push_back(s);
        }
        return rows;
    }
};

TEST(ScanlineFill, ThresholdsPerComponentType) {
    EXPECT_EQ(scanlineThreshold<std::uint8_t>(0.05f), 13);
    EXPECT_EQ(scanlineThreshold<std::uint8_t>(3 * 0.05f), 38);
    EXPECT_EQ(scanlineThreshold<std::uint8_t>(0.5f), 128); // 127.5 rounds away from zero
    EXPECT_EQ(scanlineThreshold<std::uint8_t>(-0.3f), 0);
    EXPECT_EQ(scanlineThreshold<std::uint8_t>(4.0f), 255);
    EXPECT_EQ(scanlineThreshold<std::uint16_t>(0.5f), 32768);
    EXPECT_EQ(scanlineThreshold<std::uint16_t>(1.0f), 65535);
    EXPECT_EQ(scanlineThreshold<float>(-0.25f), -0.25f);
    EXPECT_EQ(scanlineThreshold<float>(3.0f), 3.0f);
}

TEST(ScanlineFill, CornerTouchingRegionsStayApart) {
    Grid g({"0011", "0011", "1100", "1100"});
    g.fill(0, 3, 0);
    EXPECT_EQ(g.marks(), (std::vector<std::string>{"##..", "##..", "....", "...."}));
}

TEST(ScanlineFill, AUShapeReachedOnlyByComingBackUpFillsCompletely) {
    // Seeded at the top of the left arm; the right arm is reached only through the bottom.
    Grid g({"0909000", "0909090", "0909090", "0000090", "9999990"});
    g.fill(0, 4, 0);
    EXPECT_EQ(g.marks(), (std::vector<std::string>{"#.#.###", "#.#.#.#", "#.#.#.#", "#####.#", "......#"}));
}

TEST(ScanlineFill, RingStopsTheFillAndMarkedPixelsAreWalls) {
    Grid g({"00000", "09990", "09090", "09990", "00000"});
    g.fill(0, 0, 0.05f);
    EXPECT_EQ(g.marks(), (std::vector<std::string>{"#####", "#...#", "#...#", "#...#", "#####"}));
    // A second fill from a marked seed returns at once with the seed pixel's colour.
    const auto before = g.mask;
    EXPECT_EQ(g.fill(4, 4, 1).grayComponent, 0);
    EXPECT_EQ(g.mask, before);
    // Tolerance 1 from inside the ring reaches every unmarked pixel.
    g.fill(2, 2, 1);
    for (auto m : g.mask) {
        EXPECT_EQ(m, 255);
    }
}

TEST(ScanlineFill, SeedColourToleranceAndNaN) {
    Grid g({"123", "123"});
    PixelGray8 far;
    far.grayComponent = 200;
    EXPECT_EQ(g.fill(0, 0, 0.1f, far), far);
    EXPECT_EQ(g.marks(), (std::vector<std::string>{"...", "..."}));
    // Levels 10, 20, 30: tolerance 10/255 joins the neighbour level only.
    EXPECT_EQ(g.fill(0, 0, 10.0f / 255).grayComponent, 10);
    EXPECT_EQ(g.marks(), (std::vector<std::string>{"##.", "##."}));
    Grid n({"00", "00"});
    EXPECT_EQ(n.fill(1, 1, std::numeric_limits<float>::quiet_NaN()).grayComponent, 0);
    EXPECT_EQ(n.marks(), (std::vector<std::string>{"..", ".."}));
    // Negative: as 0 for integer sources.
    EXPECT_EQ((n.fill(1, 1, -1), n.marks()), (std::vector<std::string>{"##", "##"}));
}

// A float component that is not a number has no distance to anything: such a pixel never
// joins, whatever the tolerance, and a seed colour with one joins nothing.
TEST(ScanlineFill, NaNFloatPixelsNeverJoin) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const PixelRGBA32 grey(0.5f, 0.5f, 0.5f, 1);
    struct Case {
        const char* name;
        std::vector<PixelRGBA32> row;
        std::optional<PixelRGBA32> seed;
        float tolerance;
        std::vector<float> marked;
    };
    const Case cases[] = {
        {"NaN red in the middle", {grey, PixelRGBA32(nan, 0.5f, 0.5f, 1), grey}, std::nullopt, 1, {1, 0, 0}},
        {"NaN alpha", {grey, PixelRGBA32(0.5f, 0.5f, 0.5f, nan), grey}, std::nullopt, inf, {1, 0, 0}},
        {"NaN blue, infinite tolerance", {grey, PixelRGBA32(0.5f, 0.5f, nan, 1), grey}, std::nullopt, inf, {1, 0, 0}},
        {"NaN seed pixel", {PixelRGBA32(0.5f, nan, 0.5f, 1), grey, grey}, std::nullopt, inf, {0, 0, 0}},
        {"NaN seed colour", {grey, grey, grey}, PixelRGBA32(nan, nan, nan, nan), inf, {0, 0, 0}},
        {"no NaN", {grey, PixelRGBA32(0.6f, 0.5f, 0.5f, 1), grey}, std::nullopt, 0.2f, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> mask(3, 0);
        scanlineFill(c.row.data(), 3, mask.data(), 3, 3, 1, 0, 0, c.seed, c.tolerance);
        EXPECT_EQ(mask, c.marked);
    }
    // A grey float raster likewise.
    const std::vector<PixelGray32> grey32{PixelGray32{0.5f}, PixelGray32{nan}, PixelGray32{0.5f}};
    std::vector<float> mask(3, 0);
    scanlineFill(grey32.data(), 3, mask.data(), 3, 3, 1, 2, 0, std::optional<PixelGray32>{}, inf);
    EXPECT_EQ(mask, (std::vector<float>{0, 0, 1}));
}

TEST(ScanlineFill, SeedYCountsFromTheBottomRow) {
    Grid g({"05", "50"});
    g.fill(1, 0, 0);
    EXPECT_EQ(g.marks(), (std::vector<std::string>{"..", ".#"}));
    Grid top({"05", "50"});
    top.fill(0, 1, 0);
    EXPECT_EQ(top.marks(), (std::vector<std::string>{"#.", ".."}));
}

TEST(ScanlineFill, AlphaCountsOnFourChannelPixels) {
    const PixelARGB8 opaque = PixelARGB8::fromComponents(0, 0, 0, 255), clear = PixelARGB8::fromComponents(0, 0, 0, 0);
    const std::vector<PixelARGB8> px{opaque, clear, opaque};
    std::vector<std::uint8_t> mask(3, 0);
    scanlineFill(px.data(), 3, mask.data(), 3, 3, 1, 0, 0, std::optional<PixelARGB8>{}, 0.5f);
    EXPECT_EQ(mask, (std::vector<std::uint8_t>{255, 0, 0}));
    // Float sources: the tolerance is a plain distance; negative marks nothing.
    const std::vector<PixelRGBA32> fl{PixelRGBA32(0.5f, 0, 0, 1), PixelRGBA32(0.75f, 0, 0, 1)};
    std::vector<float> fm(2, 0);
    scanlineFill(fl.data(), 2, fm.data(), 2, 2, 1, 0, 0, std::optional<PixelRGBA32>{}, 0.25f);
    EXPECT_EQ(fm, (std::vector<float>{1, 1}));
    std::vector<float> none(2, 0);
    scanlineFill(fl.data(), 2, none.data(), 2, 2, 1, 0, 0, std::optional<PixelRGBA32>{}, -0.1f);
    EXPECT_EQ(none, (std::vector<float>{0, 0}));
}

TEST(ScanlineFill, BoundsAreNeverCrossedAndTheOpaqueRadiusWidensTheTest) {
    Grid g({"00000", "00000", "00000", "00000"});
    scanlineFill(g.pixels.data(), 5, g.mask.data(), 5, 5, 4, 2, 2, std::optional<PixelGray8>{}, 1,
                 ScanlineBounds{1, 1, 3, 2}, std::nullopt);
    EXPECT_EQ(g.marks(), (std::vector<std::string>{".....", ".###.", ".###.", "....."}));

    // Levels 0, 20, 20, 20, 20 along a row; tolerance 10/255 gives T = 10 and T_in = 30.
    Grid r({"02222"});
    scanlineFill(r.pixels.data(), 5, r.mask.data(), 5, 5, 1, 0, 0, std::optional<PixelGray8>{}, 10.0f / 255,
                 ScanlineBounds{0, 0, 5, 1}, 2.0f);
    EXPECT_EQ(r.marks(), (std::vector<std::string>{"###.."}));
}

// Reference: breadth-first search over 4-neighbours.
std::vector<std::uint8_t> reference(const Grid& g, std::int64_t x0, std::int64_t y0, int threshold) {
    std::vector<std::uint8_t> out(g.pixels.size(), 0);
    const auto at = [&](std::int64_t x, std::int64_t r) { return static_cast<std::size_t>(r * g.width + x); };
    const int seed = g.pixels[at(x0, g.height - 1 - y0)].grayComponent;
    std::queue<std::pair<std::int64_t, std::int64_t>> q;
    q.push({x0, g.height - 1 - y0});
    while (!q.empty()) {
        auto [x, r] = q.front();
        q.pop();
        if (x < 0 || r < 0 || x >= g.width || r >= g.height || out[at(x, r)] ||
            std::abs(g.pixels[at(x, r)].grayComponent - seed) > threshold) {
            continue;
        }
        out[at(x, r)] = 255;
        q.push({x + 1, r}), q.push({x - 1, r}), q.push({x, r + 1}), q.push({x, r - 1});
    }
    return out;
}

TEST(ScanlineFill, AgreesWithABreadthFirstSearchOnRandomRasters) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + static_cast<int>(random() % 24), h = 1 + static_cast<int>(random() % 24);
        std::vector<std::string> rows(static_cast<std::size_t>(h));
        for (auto& row : rows) {
            for (int x = 0; x < w; ++x) {
                row += random() % 3 == 0 ? '5' : '0';
            }
        }
        Grid g(rows);
        const std::int64_t x0 = random() % w, y0 = random() % h;
        g.fill(x0, y0, 0.05f);
        ASSERT_EQ(g.mask, reference(g, x0, y0, 13)) << "trial " << trial;
    }
}

// Four-component pixels take their runs four at a time: the marks of a breadth-first search
// over rasters wide enough for many blocks and a rest, with pixels of the seed colour, near
// it and past the threshold in one component each, and pixels marked beforehand (walls).
TEST(ScanlineFill, FourComponentRunsAgreeWithABreadthFirstSearch) {
    std::mt19937 random(3);
    const PixelARGB8 seed = PixelARGB8::fromComponents(120, 60, 200, 255);
    const float tolerance = 0.05f; // 13 levels
    for (int trial = 0; trial < 300; ++trial) {
        const std::int64_t w = 1 + static_cast<std::int64_t>(random() % 70),
                           h = 1 + static_cast<std::int64_t>(random() % 12);
        std::vector<PixelARGB8> pixels(static_cast<std::size_t>(w * h), seed);
        std::vector<std::uint8_t> mask(pixels.size(), 0), walls(pixels.size(), 0);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            switch (random() % 12) {
            case 0: // one component just past the threshold, or just inside it
            case 1: {
                std::uint8_t c[4] = {120, 60, 200, 255};
                const int k = static_cast<int>(random() % 4);
                const int step = random() % 2 == 0 ? 14 : 13;
                c[k] = static_cast<std::uint8_t>(k == 3 || random() % 2 == 0 ? c[k] - step : c[k] + step);
                pixels[i] = PixelARGB8::fromComponents(c[0], c[1], c[2], c[3]);
                break;
            }
            case 2: { // just past or inside the threshold within the opaque radius
                std::uint8_t c[4] = {120, 60, 200, 255};
                const int k = static_cast<int>(random() % 3);
                c[k] = static_cast<std::uint8_t>(c[k] - (random() % 2 == 0 ? 39 : 38));
                pixels[i] = PixelARGB8::fromComponents(c[0], c[1], c[2], c[3]);
                break;
            }
            case 3:
                walls[i] = 255;
                break;
            default:
                break;
            }
        }
        const std::int64_t x0 = static_cast<std::int64_t>(random()) % w, r0 = static_cast<std::int64_t>(random()) % h;
        const std::size_t at0 = static_cast<std::size_t>(r0 * w + x0);
        walls[at0] = 0;
        mask = walls;
        // Every third trial without the opaque radius, the rest with one (blocks outside it are
        // taken four at a time too).
        const std::optional<float> radius =
            trial % 3 == 0 ? std::nullopt : std::optional<float>(float(random() % 40) / 4);
        scanlineFill(pixels.data(), w, mask.data(), w, w, h, x0, h - 1 - r0, std::optional<PixelARGB8>{seed}, tolerance,
                     ScanlineBounds{0, 0, w, h}, radius);
        std::vector<std::uint8_t> expected = walls;
        std::queue<std::pair<std::int64_t, std::int64_t>> q;
        q.push({x0, r0});
        while (!q.empty()) {
            auto [x, r] = q.front();
            q.pop();
            const std::size_t at = static_cast<std::size_t>(r * w + x);
            if (x < 0 || r < 0 || x >= w || r >= h || expected[at]) {
                continue;
            }
            const auto dx = static_cast<float>(x - x0), dy = static_cast<float>(r - r0);
            const int limit = radius && std::sqrt(dx * dx + dy * dy) <= *radius ? 38 : 13;
            if (pixels[at].distance(seed) > limit) {
                continue;
            }
            expected[at] = 255;
            q.push({x + 1, r}), q.push({x - 1, r}), q.push({x, r + 1}), q.push({x, r - 1});
        }
        ASSERT_EQ(mask, expected) << "trial " << trial << ", " << w << " x " << h << ", radius " << radius.value_or(-1);
    }
}

// Pictures for the tiled walk, rows top first, one level a pixel: which pixels join is what
// shapes the walk across tiles.
std::vector<std::uint8_t> tilingPicture(const std::string& kind, std::int64_t w, std::int64_t h) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w * h), 100);
    const auto at = [&](std::int64_t x, std::int64_t r) -> std::uint8_t& {
        return p[static_cast<std::size_t>(r * w + x)];
    };
    std::mt19937 random(11);
    if (kind == "noisy") { // a quarter far off, the rest within the tolerance in varying amounts
        for (auto& v : p) {
            v = static_cast<std::uint8_t>(random() % 4 == 0 ? 10 : 95 + random() % 11);
        }
    } else if (kind == "bands") { // columns of two colours, 9 wide
        for (std::int64_t r = 0; r < h; ++r) {
            for (std::int64_t x = 0; x < w; ++x) {
                at(x, r) = (x / 9) % 2 == 0 ? 100 : 200;
            }
        }
    } else if (kind == "spiral") { // one corridor winding in from the edge: a single long path
        std::fill(p.begin(), p.end(), std::uint8_t(200));
        std::int64_t left = 0, top = 0, right = w - 1, bottom = h - 1;
        while (left <= right && top <= bottom) {
            for (std::int64_t x = left; x <= right; ++x) {
                at(x, top) = 100;
            }
            for (std::int64_t r = top; r <= bottom; ++r) {
                at(right, r) = 100;
            }
            if (bottom - top >= 2) {
                for (std::int64_t x = left; x <= right; ++x) {
                    at(x, bottom) = 100;
                }
            }
            if (right - left >= 2) {
                for (std::int64_t r = top + 2; r <= bottom; ++r) {
                    at(left, r) = 100;
                }
            }
            left += 2, top += 2, right -= 2, bottom -= 2;
            if (left <= right && top <= bottom) {
                at(left - 1, top) = 100; // the corridor's turn into the next ring
            }
        }
    } else if (kind == "maze") { // a perfect maze on odd cells: every corridor a tree
        std::fill(p.begin(), p.end(), std::uint8_t(200));
        std::vector<std::pair<std::int64_t, std::int64_t>> stack{{1, 1}};
        at(1, 1) = 100;
        while (!stack.empty()) {
            const auto [x, r] = stack.back();
            std::vector<std::pair<std::int64_t, std::int64_t>> open;
            for (const auto& [dx, dr] : {std::pair<std::int64_t, std::int64_t>{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
                if (x + dx > 0 && x + dx < w - 1 && r + dr > 0 && r + dr < h - 1 && at(x + dx, r + dr) == 200) {
                    open.push_back({dx, dr});
                }
            }
            if (open.empty()) {
                stack.pop_back();
                continue;
            }
            const auto [dx, dr] = open[random() % open.size()];
            at(x + dx / 2, r + dr / 2) = 100;
            at(x + dx, r + dr) = 100;
            stack.push_back({x + dx, r + dr});
        }
    }
    return p;
}

// A fill walked in tiles on the workers marks the bytes the walk on one thread marks, with the
// same box, count and colour, whatever the tiles' shape: pictures where the region spans every tile,
// winds through them, crosses their edges in narrow bands or single corridors; colour pixels
// (taken in blocks of four) and grey ones; walls marked beforehand, bounds inside the raster,
// an opaque radius and a seed that joins nothing.
TEST(ScanlineFill, AWalkInTilesMarksWhatTheWalkOnOneThreadMarks) {
    struct Case {
        const char* picture;
        std::int64_t width, height;
        std::int64_t seedX, seedRow;
        ScanlineBounds bounds; // width 0: the whole raster
        std::optional<float> opaqueRadius;
        bool walls;
    };
    const Case cases[] = {
        {"uniform", 131, 97, 60, 40, {}, std::nullopt, false},
        {"uniform", 131, 97, 0, 96, {}, std::nullopt, true},
        {"noisy", 150, 120, 75, 60, {}, std::nullopt, false},
        {"noisy", 150, 120, 10, 8, {7, 4, 130, 101}, 20.0f, true},
        {"bands", 140, 90, 4, 45, {}, std::nullopt, false},
        {"bands", 140, 90, 130, 2, {}, std::nullopt, true},
        {"spiral", 121, 93, 0, 0, {}, std::nullopt, false},
        {"spiral", 64, 64, 5, 0, {}, 9.5f, false},
        {"maze", 121, 101, 1, 1, {}, std::nullopt, false},
        {"maze", 121, 101, 59, 49, {1, 1, 100, 90}, std::nullopt, true},
        {"maze", 121, 101, 0, 0, {}, std::nullopt, false}, // a wall: nothing joins
    };
    // Tiles of every shape; rows classified to bits at once, after a few tests, or never.
    const ScanlineTiling tilings[] = {{16, 16, 0, 0}, {16, 16, 0, 256}, {5, 7, 0, 3},
                                      {1, 1, 0, 0},   {64, 3, 0, 256},  {64, 3, 0, 0},
                                      {3, 64, 0, 1},  {512, 512, 0, 0}, {512, 512, 0, 256}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> levels = tilingPicture(c.picture, c.width, c.height);
        std::vector<PixelARGB8> colour;
        std::vector<PixelGray8> grey;
        for (const std::uint8_t v : levels) {
            colour.push_back(PixelARGB8::fromComponents(v, static_cast<std::uint8_t>(v / 2), 40, 255));
            PixelGray8 g;
            g.grayComponent = v;
            grey.push_back(g);
        }
        std::vector<std::uint8_t> walls(levels.size(), 0);
        if (c.walls) {
            std::mt19937 random(17);
            for (auto& w : walls) {
                w = random() % 9 == 0 ? 255 : 0;
            }
            walls[static_cast<std::size_t>(c.seedRow * c.width + c.seedX)] = 0;
        }
        const ScanlineBounds bounds = c.bounds.width > 0 ? c.bounds : ScanlineBounds{0, 0, c.width, c.height};
        const auto fill = [&](const auto& pixels, const ScanlineTiling& tiling, ScanlineBounds& box,
                              std::int64_t& joined) {
            std::vector<std::uint8_t> mask = walls;
            using Element = std::decay_t<decltype(pixels[0])>;
            const Element used =
                scanlineFill(pixels.data(), c.width, reinterpret_cast<typename Element::ComponentType*>(mask.data()),
                             c.width, c.width, c.height, c.seedX, c.height - 1 - c.seedRow, std::optional<Element>{},
                             0.05f, bounds, c.opaqueRadius, &box, tiling, &joined);
            return std::pair(mask, used);
        };
        const auto compare = [&](const auto& pixels, const char* format) {
            ScanlineBounds serialBox{};
            std::int64_t serialJoined = -1;
            const auto [expected, expectedColour] = fill(pixels, ScanlineTiling::serial(), serialBox, serialJoined);
            std::int64_t changed = 0;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                changed += expected[i] != walls[i] ? 1 : 0;
            }
            EXPECT_EQ(serialJoined, changed) << c.picture << " " << format;
            for (const ScanlineTiling& tiling : tilings) {
                ScanlineBounds box{};
                std::int64_t joined = -1;
                const auto [mask, used] = fill(pixels, tiling, box, joined);
                const std::string where = std::string(c.picture) + " " + format + ", seed " + std::to_string(c.seedX) +
                                          "," + std::to_string(c.seedRow) + ", tiles " + std::to_string(tiling.width) +
                                          " x " + std::to_string(tiling.height) + ", classified after " +
                                          std::to_string(tiling.classifyAfter);
                EXPECT_EQ(mask, expected) << where;
                EXPECT_EQ(used, expectedColour) << where;
                EXPECT_EQ(std::tie(box.x, box.y, box.width, box.height),
                          std::tie(serialBox.x, serialBox.y, serialBox.width, serialBox.height))
                    << where;
                EXPECT_EQ(joined, serialJoined) << where;
            }
        };
        compare(colour, "colour");
        compare(grey, "grey");
    }
}

} // namespace
} // namespace qic
