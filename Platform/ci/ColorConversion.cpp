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
        std::vector<float> level(n);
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

void OutputConversion::convert(const Buffer& tile) const {
    const auto w = static_cast<std::size_t>(tile.rect.w);
    std::vector<float> level(m_data->grey ? w : 0);
    for (std::int64_t y = tile.rect.y; y < tile.rect.maxY(); ++y) {
        const std::span<float> row = tile.row(y);
        const cg::PixelRows rows{bytesOf(row.data(), row.size()), w, 1, 16 * w};
        if (!m_data->grey) {
            (void)m_data->transform.convert(rows, rows, cg::Concurrency::serial);
            continue;
        }
        (void)m_data->transform.convert(rows, cg::PixelRows{bytesOf(level.data(), w), w, 1, 4 * w},
                                        cg::Concurrency::serial);
        for (std::size_t i = 0; i < w; ++i) {
            row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = level[i] * row[4 * i + 3];
        }
    }
}

} // namespace ci::detail
