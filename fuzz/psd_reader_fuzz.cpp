// Reads a PSD or PSB file from memory, which decodes every layer's content and mask and the
// extra alpha channels, then decodes the composite, as opening a document does. A PSDError,
// an error of the image file layer (metadata), of the pixel model (channels that do not
// decode) or of the property-list reader (a broken "plst" block) is a clean refusal;
// anything else (a crash, a sanitizer report, another exception, a timeout, an
// out-of-memory) is a finding. Run with -close_fd_mask=1: the reader writes one diagnostic
// line per layer block.
#include "FuzzTarget.hpp"
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

QV_FUZZ_TARGET(fuzz_psd_reader) {
    try {
        const qio::PSDWrapper psd(std::vector<std::uint8_t>(data, data + size));
        // Never throws: a composite that does not decode is none.
        (void)psd.compositeImage();
    } catch (const qio::PSDError&) {
    } catch (const imageio::ImageIOError&) {
    } catch (const qic::ImageCoreError&) {
    } catch (const fnd::CocoaError&) {
    }
    return 0;
}
