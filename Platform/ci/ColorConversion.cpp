/*
 * Converts pixels between a colour space and device RGB on both sides of a render. On the way in,
 * a pointwise node is wrapped round the input and rewrites its rows in place; on the way out, a
 * whole tile of floats is rewritten in place. Each transform is made once, when the node or the
 * output conversion is built, and then runs serially on the calling thread. Grey pixels pass
 * through a per-thread buffer of one float each, as they differ in size from the RGBA floats
 * around them.
 */
#include "Platform/ci/ColorConversion_p.hpp"

#include "Platform/cg/ColorTransform.hpp"

#include <stdexcept>
#include <vector>

namespace ci::detail {

namespace {

std::span<std::byte> bytesOf(float* p, std::size_t floats) {
    return {reinterpret_cast<std::byte*>(p), floats * sizeof(float)};
}

class ColorConvertNode final : public PointwiseNode {
public:
    ColorConvertNode(NodePtr input, cg::ColorTransform transform, bool grey)
        : PointwiseNode("colorConversion", input->extent(), {input}), m_transform(std::move(transform)), m_grey(grey) {
        setPixels(input->pixels());
    }

protected:
    void applyRow(float* out, std::span<const float* const>, std::int64_t count, std::int64_t,
                  std::int64_t) const override {
        const auto n = static_cast<std::size_t>(count);
        if (!m_grey) {
            const cg::PixelRows rows{bytesOf(out, 4 * n), n, 1, 16 * n};
            (void)m_transform.convert(rows, rows, cg::Concurrency::serial);
            return;
        }
        thread_local std::vector<float> level; // kept by the worker: no allocation per row
        // The buffer only grows, so it may be longer than this row; the spans below are therefore
        // cut to n floats.
        if (level.size() < n) {
            level.resize(n);
        }
        // The levels are taken out first because the transform writes four floats for each one it
        // reads, over the same row.
        for (std::size_t i = 0; i < n; ++i) {
            level[i] = out[4 * i];
        }
        (void)m_transform.convert(cg::ConstPixelRows{bytesOf(level.data(), n), n, 1, 4 * n},
                                  cg::PixelRows{bytesOf(out, 4 * n), n, 1, 16 * n}, cg::Concurrency::serial);
    }

private:
    cg::ColorTransform m_transform;
    bool m_grey;
};

} // namespace

NodePtr convertedToWorkingSpace(NodePtr node, const cg::ColorSpace& space, bool grey) {
    if (space.isDevice() || node->isEmpty()) {
        return node;
    }
    auto transform = cg::ColorTransform::make(space, grey ? cg::PixelFormat::grayf() : cg::PixelFormat::rgbaf(),
                                              cg::ColorSpace::deviceRGB(), cg::PixelFormat::rgbaf(),
                                              cg::RenderingIntent::defaultIntent);
    if (!transform) {
        return node;
    }
    return std::make_shared<ColorConvertNode>(std::move(node), std::move(*transform), grey);
}

struct OutputConversion::Data {
    cg::ColorTransform transform;
    bool grey;
};

std::shared_ptr<const OutputConversion> OutputConversion::make(const std::optional<cg::ColorSpace>& space) {
    // Device grey is not let through here: it still needs its transform from RGB to one channel.
    if (!space || (space->isDevice() && space->model() == cg::ColorSpaceModel::rgb)) {
        return nullptr;
    }
    const bool grey = space->model() == cg::ColorSpaceModel::monochrome;
    auto transform = cg::ColorTransform::make(cg::ColorSpace::deviceRGB(), cg::PixelFormat::rgbaf(), *space,
                                              grey ? cg::PixelFormat::grayf() : cg::PixelFormat::rgbaf(),
                                              cg::RenderingIntent::defaultIntent);
    if (!transform) {
        throw std::invalid_argument("output colour space cannot be linked with the working space");
    }
    return std::make_shared<const OutputConversion>(std::make_shared<const Data>(Data{std::move(*transform), grey}));
}

// The whole tile goes through the transform in one call, and the grey levels through scratch
// memory kept by the worker thread: no allocation per tile or row once a thread is warm.
void OutputConversion::convert(const Buffer& tile) const {
    const auto w = static_cast<std::size_t>(tile.rect.w);
    const auto h = static_cast<std::size_t>(tile.rect.h);
    // Past this point h - 1 cannot wrap round.
    if (w == 0 || h == 0) {
        return;
    }
    const auto stride = static_cast<std::size_t>(tile.stride);
    // The last row counts only its pixels, not its full stride: w = 3, h = 2 and a stride of 16
    // floats give 16 + 12 = 28 floats.
    const cg::PixelRows rows{bytesOf(tile.data, (h - 1) * stride + 4 * w), w, h, sizeof(float) * stride};
    if (!m_data->grey) {
        (void)m_data->transform.convert(rows, rows, cg::Concurrency::serial);
        return;
    }
    thread_local std::vector<float> level;
    if (level.size() < w * h) {
        level.resize(w * h);
    }
    (void)m_data->transform.convert(rows, cg::PixelRows{bytesOf(level.data(), w * h), w, h, sizeof(float) * w},
                                    cg::Concurrency::serial);
    for (std::size_t y = 0; y < h; ++y) {
        float* row = tile.data + y * stride;
        const float* levels = level.data() + y * w;
        for (std::size_t i = 0; i < w; ++i) {
            // The one-channel result carries no alpha, so each level is scaled by the alpha still
            // in the tile: level 0.5 at alpha 0.5 is stored as 0.25 three times, and alpha stays
            // 0.5.
            row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = levels[i] * row[4 * i + 3];
        }
    }
}

} // namespace ci::detail
