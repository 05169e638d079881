// The raster interface shared by `PixelBuffer` (byte-backed) and `SurfacePixelBuffer`
// (surface-backed), and `AnyPixelBuffer`, the type-erased raster value through which code that
// does not know the pixel type at compile time (canvases, the factory's callers) holds one.
//
// Rasters count pixel coordinates from the bottom-left corner while memory rows run from the
// top: pixel (x, y) of a raster of height h lies in memory row h − 1 − y. A raster never
// changes after it has been made; copies share pixels and caches. A raster and its copies are
// used from one thread at a time (caches fill without locks).
//
// The persisted form (keys below) is written by `encode` and read by `PixelBufferDecoder`.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace fnd {
class Encoder;
} // namespace fnd

namespace qic {

// Keys of the persisted pixel-buffer record.
inline constexpr std::string_view kPixelBufferSizeKey = "Size";
inline constexpr std::string_view kPixelBufferModelKey = "Model";
inline constexpr std::string_view kPixelBufferBitDepthKey = "Bit Depth";
inline constexpr std::string_view kPixelBufferIsPremultipliedKey = "Is Premultiplied";
inline constexpr std::string_view kPixelBufferChannelsKey = "Channels";

// A pixel of any of the six types, for the type-erased operations.
using AnyPixel = std::variant<PixelARGB8, PixelRGBA16, PixelRGBA32, PixelGray8, PixelGray16, PixelGray32>;

class AnyPixelBuffer;

// Whether a seed fill stops at the raster's antialiased edges or smooths them (see
// FloodFill/PixelBufferFloodFill.hpp).
enum class FloodFillAntiAlias { off, on };

// The operations of every raster, in their fixed order. Results that are rasters come back
// type-erased; the concrete rasters offer the same names with typed results.
class PixelBufferType {
public:
    virtual ~PixelBufferType() = default;

    [[nodiscard]] virtual IntegralSize size() const = 0;
    [[nodiscard]] virtual cg::ColorSpaceModel model() const = 0;
    [[nodiscard]] virtual bool isMonochrome() const = 0;
    [[nodiscard]] virtual std::int64_t pixelsPerRow() const = 0;
    [[nodiscard]] virtual int bitDepth() const = 0;
    [[nodiscard]] virtual ci::Image image() const = 0;
    [[nodiscard]] virtual cg::Image cgImage() const = 0;
    [[nodiscard]] virtual cg::Image cgImage(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) const = 0;
    [[nodiscard]] virtual std::vector<AnyChannelData> compressedChannels(bool reduced16BitColorRange,
                                                                         ChannelDataCompressionType compression,
                                                                         PredictionType prediction,
                                                                         IneffectiveCompression ineffective) const = 0;
    // The pixel at (x, y), bottom-left origin; none outside the raster.
    [[nodiscard]] virtual std::optional<AnyPixel> subscript(std::int64_t x, std::int64_t y) const = 0;
    [[nodiscard]] virtual cg::Rect visibleExtent() const = 0;
    [[nodiscard]] virtual cg::Rect trimmedExtent(const AnyPixel& background) const = 0;
    [[nodiscard]] virtual std::optional<AnyPixelBuffer> cropped(const cg::Rect& rect) const = 0;
    [[nodiscard]] virtual AnyPixelBuffer converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                                   cg::RenderingIntent intent) const = 0;
    [[nodiscard]] virtual AnyPixelBuffer converted(int bitDepth) const = 0;
    virtual void encode(fnd::Encoder& encoder) const = 0;
};

namespace detail {
template <typename Buffer>
class PixelBufferBox;
struct RasterCrop;

// Typed read access to a raster's rows (memory row 0 is the top row).
template <Pixel Element>
struct RasterView {
    const Element* base = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t pixelsPerRow = 0;

    [[nodiscard]] const Element* row(std::int64_t memoryRow) const { return base + memoryRow * pixelsPerRow; }
    [[nodiscard]] std::optional<Element> at(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return std::nullopt;
        }
        return row(height - 1 - y)[x];
    }
};
} // namespace detail

// An owning, shared handle to a concrete raster. Copies share the raster.
class AnyPixelBuffer {
public:
    template <typename Buffer>
    requires(!std::same_as<std::remove_cvref_t<Buffer>, AnyPixelBuffer>) explicit AnyPixelBuffer(Buffer&& buffer)
        : m_buffer(
              std::make_shared<detail::PixelBufferBox<std::remove_cvref_t<Buffer>>>(std::forward<Buffer>(buffer))) {}

    [[nodiscard]] const PixelBufferType& operator*() const { return *m_buffer; }
    [[nodiscard]] const PixelBufferType* operator->() const { return m_buffer.get(); }

    // The concrete raster when it is of that type, else null.
    template <typename Buffer>
    [[nodiscard]] const Buffer* as() const {
        if (const auto* box = dynamic_cast<const detail::PixelBufferBox<Buffer>*>(m_buffer.get())) {
            return &box->buffer();
        }
        return nullptr;
    }

    void encode(fnd::Encoder& encoder) const { m_buffer->encode(encoder); }

    // Whether no other handle shares this raster (copies of the concrete raster made from
    // it are not handles; see SurfacePixelBuffer::isSoleCopy).
    [[nodiscard]] bool isSoleHandle() const { return m_buffer.use_count() == 1; }

private:
    std::shared_ptr<const PixelBufferType> m_buffer;
};

namespace detail {

template <typename Buffer>
class PixelBufferBox final : public PixelBufferType {
public:
    explicit PixelBufferBox(Buffer buffer) : m_buffer(std::move(buffer)) {}
    [[nodiscard]] const Buffer& buffer() const { return m_buffer; }

    IntegralSize size() const override { return m_buffer.size(); }
    cg::ColorSpaceModel model() const override { return m_buffer.model(); }
    bool isMonochrome() const override { return m_buffer.isMonochrome(); }
    std::int64_t pixelsPerRow() const override { return m_buffer.pixelsPerRow(); }
    int bitDepth() const override { return m_buffer.bitDepth(); }
    ci::Image image() const override { return m_buffer.image(); }
    cg::Image cgImage() const override { return m_buffer.cgImage(); }
    cg::Image cgImage(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) const override {
        return m_buffer.cgImage(colorSpace, intent);
    }
    std::vector<AnyChannelData> compressedChannels(bool reduced, ChannelDataCompressionType compression,
                                                   PredictionType prediction,
                                                   IneffectiveCompression ineffective) const override {
        return m_buffer.compressedChannels(reduced, compression, prediction, ineffective);
    }
    std::optional<AnyPixel> subscript(std::int64_t x, std::int64_t y) const override {
        if (auto p = m_buffer.subscript(x, y)) {
            return AnyPixel(*p);
        }
        return std::nullopt;
    }
    cg::Rect visibleExtent() const override { return m_buffer.visibleExtent(); }
    cg::Rect trimmedExtent(const AnyPixel& background) const override {
        return std::visit([this](const auto& p) { return m_buffer.trimmedExtent(p); }, background);
    }
    std::optional<AnyPixelBuffer> cropped(const cg::Rect& rect) const override {
        if (auto c = m_buffer.cropped(rect)) {
            return AnyPixelBuffer(std::move(*c));
        }
        return std::nullopt;
    }
    AnyPixelBuffer converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                             cg::RenderingIntent intent) const override {
        return AnyPixelBuffer(m_buffer.converted(from, to, intent));
    }
    AnyPixelBuffer converted(int bitDepth) const override { return m_buffer.converted(bitDepth); }
    void encode(fnd::Encoder& encoder) const override { m_buffer.encode(encoder); }

private:
    Buffer m_buffer;
};

} // namespace detail

// Equality of two optional rasters: both none is true, one none false; two byte-backed
// rasters of the same pixel type compare size and pixels; two surface rasters of the same
// pixel type compare their surfaces; anything else is false.
[[nodiscard]] bool equal(const std::optional<AnyPixelBuffer>& a, const std::optional<AnyPixelBuffer>& b);

} // namespace qic
