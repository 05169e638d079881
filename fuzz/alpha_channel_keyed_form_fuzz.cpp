// An alpha channel as a document or the pasteboard stores it: a binary property list with
// the channel's keyed form and its mask canvas (density, background grey, pixels). Reading
// must end in a channel whose mask values lie in range and whose buffer is grey, or a clean
// error; a channel that reads must write again.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

QV_FUZZ_TARGET(fuzz_alpha_channel_keyed_form) {
    std::shared_ptr<qik::AlphaChannel> channel;
    try {
        channel = fnd::PropertyListDecoder().decode<std::shared_ptr<qik::AlphaChannel>>(
            std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    const auto& canvas = *channel->canvas();
    if (!(canvas.density() >= 0 && canvas.density() <= 1)) {
        std::abort();
    }
    if (canvas.pixelBuffer() && !(*canvas.pixelBuffer())->isMonochrome()) {
        std::abort();
    }
    if (canvas.identifier() != channel->identifier() + "- Mask") {
        std::abort();
    }
    try {
        (void)fnd::PropertyListEncoder().encode(*channel);
    } catch (const std::exception&) {
        std::abort();
    }
    return 0;
}
