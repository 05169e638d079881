// Reads a PSD or PSB file from memory and decodes every channel that would become pixels,
// as opening a document does. A PSDError, an error of the image file layer (metadata) or
// of the channel codec is a clean
// refusal; anything else (a crash, a sanitizer report, another exception, a timeout, an
// out-of-memory) is a finding. Run with -close_fd_mask=1: the reader writes one diagnostic
// line per layer block.
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "Platform/compression/CompressionError.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

namespace {

void decode(const qic::AnyChannelData& stored, std::int64_t width, std::int64_t height) {
    qic::AnyChannelData channel = stored;
    try {
        std::visit([&](auto& c) { c.decompress(width, height); }, channel.storage());
    } catch (const qic::ImageCoreError&) {
    } catch (const qck::CompressionError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const qio::PSDWrapper psd(std::vector<std::uint8_t>(data, data + size));
        for (const auto& channel : psd.imageDataChannelData) {
            decode(channel, psd.imageWidth, psd.imageHeight);
        }
        for (const auto& layer : psd.layers) {
            for (const auto& channel : layer->channelInfo) {
                const std::int64_t id = qio::PSDLayerWrapper::channelID(channel);
                if (id >= qio::psdChannelTransparency || (id == qio::psdChannelUserMask && layer->hasLayerMask)) {
                    const qio::PSDMacRect& rect = layer->rectForChannel(id);
                    decode(channel, rect.width(), rect.height());
                }
            }
        }
    } catch (const qio::PSDError&) {
    } catch (const imageio::ImageIOError&) {
    }
    return 0;
}
