#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <type_traits>

namespace qic {

namespace {

bool isSupportedModel(cg::ColorSpaceModel model) {
    return model == cg::ColorSpaceModel::rgb || model == cg::ColorSpaceModel::monochrome;
}

bool isSupportedDepth(int bitDepth) { return bitDepth == 8 || bitDepth == 16 || bitDepth == 32; }

// The rule of the image overloads: the model is tested first.
void checkImageRequest(cg::ColorSpaceModel model, int bitDepth) {
    if (!isSupportedModel(model)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedColorModelError);
    }
    if (!isSupportedDepth(bitDepth)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedBitDepthError);
    }
}

// The rule of stored data: the depth is tested first.
void checkStoredRequest(cg::ColorSpaceModel model, int bitDepth) {
    if (!isSupportedDepth(bitDepth)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedBitDepthError);
    }
    if (!isSupportedModel(model)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedColorModelError);
    }
}

template <typename F>
AnyPixelBuffer makeFor(cg::ColorSpaceModel model, int bitDepth, F&& make) {
    std::optional<AnyPixelBuffer> result;
    visitPixelType(model, bitDepth, [&]<typename P>(std::type_identity<P> type) { result.emplace(make(type)); });
    return std::move(*result);
}

} // namespace

AnyPixelBuffer PixelBufferFactory::make(cg::ColorSpaceModel model, int bitDepth, const cg::Image& image,
                                        const std::optional<cg::ColorSpace>& targetColorSpace, std::string title) {
    checkImageRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        return AnyPixelBuffer(SurfacePixelBuffer<P>(image, targetColorSpace, std::move(title)));
    });
}

AnyPixelBuffer PixelBufferFactory::make(cg::ColorSpaceModel model, int bitDepth, const ci::Image& image,
                                        const cg::Rect& extent, std::string title) {
    checkImageRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        return AnyPixelBuffer(SurfacePixelBuffer<P>(image, extent, std::move(title)));
    });
}

AnyPixelBuffer PixelBufferFactory::adopting(std::shared_ptr<ci::Surface> surface, std::string title) {
    std::optional<AnyPixelBuffer> result;
    const std::uint32_t code = surface ? surface->pixelFormat() : 0;
    forEachPixelType([&]<typename P>(std::type_identity<P>) {
        if (surfacePixelFormat<P>() != code) {
            return false;
        }
        result.emplace(SurfacePixelBuffer<P>(std::move(surface), std::move(title)));
        return true;
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

AnyPixelBuffer PixelBufferFactory::make(std::vector<std::any>& channelData, bool expand16BitColorRange,
                                        const IntegralSize& size, cg::ColorSpaceModel model, int bitDepth) {
    checkStoredRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        using Channel = ChannelData<typename P::ComponentType>;
        std::vector<Channel> channels;
        channels.reserve(channelData.size());
        for (auto& element : channelData) {
            auto* channel = std::any_cast<Channel>(&element);
            if (channel == nullptr) {
                throw ImageCoreError(ImageCoreErrorCode::parameterError);
            }
            channels.push_back(std::move(*channel));
        }
        return AnyPixelBuffer(SurfacePixelBuffer<P>(size, channels, expand16BitColorRange, std::string()));
    });
}

namespace {

AnyPixelBuffer decodedPixelBuffer(const fnd::Decoder& decoder, bool mirrored) {
    const auto container = decoder.container();
    const auto size = container.decode<IntegralSize>(kPixelBufferSizeKey);
    const auto model = container.decode<cg::ColorSpaceModel>(kPixelBufferModelKey);
    const auto bitDepth = container.decode<int>(kPixelBufferBitDepthKey);
    const auto premultiplied = container.decodeIfPresent<bool>(kPixelBufferIsPremultipliedKey);
    if (premultiplied == false && model != cg::ColorSpaceModel::monochrome) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnpremultipliedImageDataUnsupported);
    }
    checkStoredRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        using Raster = SurfacePixelBuffer<P>;
        auto channels = container.decode<std::vector<ChannelData<typename P::ComponentType>>>(kPixelBufferChannelsKey);
        return AnyPixelBuffer(Raster(size, channels, false, std::string(),
                                     mirrored ? Raster::StoredRows::bottomFirst : Raster::StoredRows::topFirst));
    });
}

} // namespace

PixelBufferDecoder::PixelBufferDecoder(const fnd::Decoder& decoder)
    : m_pixelBuffer(decodedPixelBuffer(decoder, false)) {}

MirroredPixelBufferDecoder::MirroredPixelBufferDecoder(const fnd::Decoder& decoder)
    : m_pixelBuffer(decodedPixelBuffer(decoder, true)) {}

namespace {

template <template <typename> class Buffer>
std::optional<bool> equalAs(const AnyPixelBuffer& a, const AnyPixelBuffer& b) {
    std::optional<bool> result;
    forEachPixelType([&]<typename P>(std::type_identity<P>) {
        const auto* x = a.as<Buffer<P>>();
        const auto* y = b.as<Buffer<P>>();
        if (x != nullptr && y != nullptr) {
            result = *x == *y;
            return true;
        }
        return false;
    });
    return result;
}

} // namespace

bool equal(const std::optional<AnyPixelBuffer>& a, const std::optional<AnyPixelBuffer>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    if (const auto byteBacked = equalAs<PixelBuffer>(*a, *b)) {
        return *byteBacked;
    }
    if (const auto surfaceBacked = equalAs<SurfacePixelBuffer>(*a, *b)) {
        return *surfaceBacked;
    }
    return false;
}

} // namespace qic
