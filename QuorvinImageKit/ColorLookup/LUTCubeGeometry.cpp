/*
 * Generates triangle and line lists for a unit colour cube, bends them by rendering their vertices
 * as pixels through the lookup filter, and composes the matrices that turn and project them.
 * lutCubeVertices joins the first two steps: it picks the cell count, builds surface and grid, and
 * maps each separately. Mapping keeps the number and order of vertices, so triangles and line
 * pairs stay intact. The matrix functions are independent of the table: an orientation from
 * cubeHomeRotation or cubeRotated goes with a projection into cubeModelViewProjection. The edge
 * list and the render context are function-local statics shared by all calls.
 */
#include "QuorvinImageKit/ColorLookup/LUTCubeGeometry.hpp"

#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"

#include "Platform/ci/Context.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace qik {

// In a product the right-hand factor acts on a vertex first. The result starts as the identity,
// but every entry is overwritten.
CubeMatrix operator*(const CubeMatrix& a, const CubeMatrix& b) {
    CubeMatrix product;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.at(row, k) * b.at(k, column);
            }
            product.at(row, column) = sum;
        }
    }
    return product;
}

// No division by w follows: the matrices built here keep 0, 0, 0, 1 as their bottom row, so w
// stays 1.
std::array<float, 4> CubeMatrix::apply(const CubeVertex& v) const {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) {
        out[static_cast<std::size_t>(row)] = at(row, 0) * v.x + at(row, 1) * v.y + at(row, 2) * v.z + at(row, 3);
    }
    return out;
}

const std::vector<CubeVertex>& cubeEdgeVertices() {
    // The first row holds the edges of the face y = 0, the second those of y = 1, the third the
    // four that join them.
    static const std::vector<CubeVertex> edges{
        {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0},
        {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 0},
        {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1},
    };
    return edges;
}

namespace {

// A point of a face from its two free coordinates.
using FacePoint = CubeVertex (*)(float u, float v);

// Opposite faces take (u, v) in the same order, so seen from outside their triangles wind opposite
// ways; culling by winding would drop half the faces.
constexpr std::array<FacePoint, 6> kFaces{
    [](float u, float v) { return CubeVertex{u, v, 0}; }, [](float u, float v) { return CubeVertex{0, u, v}; },
    [](float u, float v) { return CubeVertex{1, u, v}; }, [](float u, float v) { return CubeVertex{u, v, 1}; },
    [](float u, float v) { return CubeVertex{u, 0, v}; }, [](float u, float v) { return CubeVertex{u, 1, v}; },
};

} // namespace

std::vector<CubeVertex> cubeSurfaceVertices(int n) {
    std::vector<CubeVertex> vertices;
    // Stops a division by zero and a negative size in the reserve below.
    if (n < 1) {
        return vertices;
    }
    const float s = 1.0f / static_cast<float>(n);
    // 6 faces × n² cells × 2 triangles × 3 corners; n = 8 gives 2304.
    vertices.reserve(static_cast<std::size_t>(36 * n * n));
    for (const FacePoint face : kFaces) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const float u = static_cast<float>(i) * s;
                const float v = static_cast<float>(j) * s;
                // Both triangles share the diagonal from (u, v) to (u + s, v + s) and wind the
                // same way.
                for (const auto& [a, b] : std::array<std::array<float, 2>, 6>{
                         {{u, v}, {u + s, v + s}, {u + s, v}, {u, v}, {u, v + s}, {u + s, v + s}}}) {
                    vertices.push_back(face(a, b));
                }
            }
        }
    }
    return vertices;
}

std::vector<CubeVertex> cubeWireframeVertices(int n) {
    std::vector<CubeVertex> vertices;
    if (n < 1) {
        return vertices;
    }
    const float s = 1.0f / static_cast<float>(n);
    // 3 axes × (n + 1) levels × n segments × 4 sides × 2 ends; n = 8 gives 1728.
    vertices.reserve(static_cast<std::size_t>(24 * n * (n + 1)));
    // The ring of the plane "axis = c" in the two other coordinates (p, q).
    const auto ring = [&](int axis, float c) {
        const auto point = [&](float p, float q) {
            switch (axis) {
            case 0:
                return CubeVertex{c, p, q};
            case 1:
                return CubeVertex{p, c, q};
            default:
                return CubeVertex{p, q, c};
            }
        };
        // Each pass adds one segment to all four sides, so the ring closes only after the last.
        // Short segments let a side bend once its points are mapped.
        for (int k = 0; k < n; ++k) {
            const float a = static_cast<float>(k) * s;
            const float b = static_cast<float>(k + 1) * s;
            vertices.push_back(point(a, 0));
            vertices.push_back(point(b, 0));
            vertices.push_back(point(1, a));
            vertices.push_back(point(1, b));
            vertices.push_back(point(b, 1));
            vertices.push_back(point(a, 1));
            vertices.push_back(point(0, b));
            vertices.push_back(point(0, a));
        }
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (int k = 0; k <= n; ++k) {
            // Dividing here, instead of multiplying by the rounded step, puts the last level at
            // exactly 1.
            ring(axis, static_cast<float>(k) / static_cast<float>(n));
        }
    }
    return vertices;
}

std::vector<CubeVertex> mappedThroughLookupTable(std::vector<CubeVertex> vertices, const ColorLookupTable& table) {
    if (vertices.empty() || !table.data()) {
        return vertices;
    }
    // The smallest square with a pixel for each vertex: 1728 vertices give side 42, and the 36
    // pixels left over stay zero and are not read back.
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<float>(vertices.size()))));
    std::vector<float> pixels(static_cast<std::size_t>(side * side) * 4, 0.0f);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        float* p = pixels.data() + 4 * i;
        p[0] = vertices[i].x;
        p[1] = vertices[i].y;
        p[2] = vertices[i].z;
        // At alpha 1 premultiplied and straight colours are equal, so the coordinates go in
        // unscaled.
        p[3] = 1;
    }
    const auto rowBytes = static_cast<std::size_t>(side) * 4 * sizeof(float);
    try {
        const ci::Image image =
            ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), rowBytes, side, side, ci::Format::RGBAf);
        auto filter = ColorLookupFilter::make();
        filter->setLookupTable(table);
        std::vector<float> out(pixels.size());
        // Built on first use and kept for later calls; being inside the try, a failure to build it
        // also leaves the cube undeformed.
        static const ci::Context context;
        // Side, row length and format match the input's, so pixel i of the output belongs to
        // vertex i. Vertices are overwritten only after the render, so an exception leaves them
        // whole.
        context.render(filter->filteredImage(image), {0, 0, static_cast<double>(side), static_cast<double>(side)},
                       ci::RenderDestination::memory(out.data(), side, side, rowBytes, ci::Format::RGBAf));
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            vertices[i] = {out[4 * i], out[4 * i + 1], out[4 * i + 2]};
        }
    } catch (...) {
        // The undeformed cube is shown instead.
    }
    return vertices;
}

LUTCubeVertices lutCubeVertices(const std::optional<ColorLookupTable>& table) {
    if (!table || table->dimension() < 2 || !table->data()) {
        return {};
    }
    // The minimum is taken in 64 bits, before narrowing. A 33-point table gets 8 cells per side, a
    // 2-point table 2.
    const int n = static_cast<int>(std::min<std::int64_t>(table->dimension(), 8));
    return {mappedThroughLookupTable(cubeSurfaceVertices(n), *table),
            mappedThroughLookupTable(cubeWireframeVertices(n), *table)};
}

// The columns sum to (0, 0, −√3), so white ends up nearest the viewer and the grey axis runs
// straight into the view.
CubeMatrix cubeHomeRotation() {
    const float r2 = 1.0f / std::sqrt(2.0f);
    const float r6 = 1.0f / std::sqrt(6.0f);
    const float r3 = 1.0f / std::sqrt(3.0f);
    CubeMatrix m;
    // Columns: the red, green and blue axes.
    m.m = {0, 2 * r6, -r3, 0, r2, -r6, -r3, 0, -r2, -r6, -r3, 0, 0, 0, 0, 1};
    return m;
}

// Multiplying on the left turns about the view's axes however the cube already lies; the y turn
// acts before the x turn. About 157 points of drag make half a turn.
CubeMatrix cubeRotated(const CubeMatrix& rotation, float d0, float d1) {
    const float tx = d1 / 50.0f;
    const float ty = d0 / 50.0f;
    CubeMatrix rx;
    rx.m = {1, 0, 0, 0, 0, std::cos(tx), std::sin(tx), 0, 0, -std::sin(tx), std::cos(tx), 0, 0, 0, 0, 1};
    CubeMatrix ry;
    ry.m = {std::cos(ty), 0, -std::sin(ty), 0, 0, 1, 0, 0, std::sin(ty), 0, std::cos(ty), 0, 0, 0, 0, 1};
    return rx * ry * rotation;
}

// A width or height of zero falls back to an x scale of 1 instead of dividing by zero. A 200 × 100
// view has aspect 2 and scales x by 0.5.
CubeMatrix cubeProjection(float width, float height) {
    const float aspect = height > 0 ? width / height : 1.0f;
    CubeMatrix m;
    m.at(0, 0) = aspect > 0 ? 1.0f / aspect : 1.0f;
    m.at(1, 1) = 1;
    // Depth 0.001 … 100 onto 0 … 1.
    m.at(2, 2) = 1.0f / (100.0f - 0.001f);
    m.at(2, 3) = -0.001f / (100.0f - 0.001f);
    return m;
}

// Read from the right: the cube is centred on the origin first, so that it scales and turns about
// its middle. The push along z does not alter its size, as the projection is orthographic; it
// keeps the corners of the undeformed cube, at most 0.87 · scale from the centre, in front of the
// near plane for scales up to about 3.4.
CubeMatrix cubeModelViewProjection(const CubeMatrix& projection, const CubeMatrix& rotation, float scale) {
    CubeMatrix push;
    push.at(2, 3) = 3;
    CubeMatrix scaled;
    scaled.at(0, 0) = scaled.at(1, 1) = scaled.at(2, 2) = scale;
    CubeMatrix centre;
    centre.at(0, 3) = centre.at(1, 3) = centre.at(2, 3) = -0.5f;
    return projection * push * rotation * scaled * centre;
}

} // namespace qik
