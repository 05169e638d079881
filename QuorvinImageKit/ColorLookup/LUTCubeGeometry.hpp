// The geometry of the lookup-table cube preview: the RGB unit cube whose surface is moved to
// the colours a table maps it to, a grid on that surface, the fixed outline of the
// undeformed cube, and the matrices that turn and project it. Vertices are colours: (x, y, z)
// is red x, green y, blue z in 0 … 1. Matrices are 4 × 4, column-major, for column vectors.
// Pure functions and values; the preview widget draws what they give. Any thread.
#pragma once

#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"

#include <array>
#include <optional>
#include <vector>

namespace qik {

struct CubeVertex {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const CubeVertex&, const CubeVertex&) = default;
};

struct CubeMatrix {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // identity
    [[nodiscard]] float at(int row, int column) const { return m[static_cast<std::size_t>(column * 4 + row)]; }
    float& at(int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }
    friend CubeMatrix operator*(const CubeMatrix& a, const CubeMatrix& b);
    // (x, y, z, 1) transformed; w is returned too.
    [[nodiscard]] std::array<float, 4> apply(const CubeVertex& v) const;
};

// The 24 end points of the unit cube's 12 edges, as line pairs.
[[nodiscard]] const std::vector<CubeVertex>& cubeEdgeVertices();
// The six faces (z = 0, x = 0, x = 1, z = 1, y = 0, y = 1), each n × n cells of two
// triangles: 36 n² vertices.
[[nodiscard]] std::vector<CubeVertex> cubeSurfaceVertices(int subdivisions);
// For each axis and each level k / n, k = 0 … n, the ring where that plane cuts the
// surface, each side in n segments: 24 n (n + 1) vertices as line pairs.
[[nodiscard]] std::vector<CubeVertex> cubeWireframeVertices(int subdivisions);
// The vertices through the Color Lookup adjustment with this table, in one render of a
// small square image; unchanged when the table has no points or the render fails.
[[nodiscard]] std::vector<CubeVertex> mappedThroughLookupTable(std::vector<CubeVertex> vertices,
                                                               const ColorLookupTable& table);

// Surface and grid of a table, at most 8 cells per face side; both empty without a table
// with points or for one of fewer than two points per axis (a single point maps nothing).
struct LUTCubeVertices {
    std::vector<CubeVertex> surface;
    std::vector<CubeVertex> wireframe;
};
[[nodiscard]] LUTCubeVertices lutCubeVertices(const std::optional<ColorLookupTable>& table);

// Looking down the grey axis from white to black: red at the top, green lower right, blue
// lower left.
[[nodiscard]] CubeMatrix cubeHomeRotation();
// A drag of (d0, d1) points turns by d1 / 50 rad about the view's x axis and d0 / 50 rad
// about its y axis, after the current orientation.
[[nodiscard]] CubeMatrix cubeRotated(const CubeMatrix& rotation, float d0, float d1);
// Orthographic, x in −a … a (a = width / height), y in −1 … 1, depth 0.001 … 100.
[[nodiscard]] CubeMatrix cubeProjection(float width, float height);
// projection × translation (0, 0, 3) × rotation × scale s × translation (−½, −½, −½).
[[nodiscard]] CubeMatrix cubeModelViewProjection(const CubeMatrix& projection, const CubeMatrix& rotation, float scale);

} // namespace qik
