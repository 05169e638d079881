// Opens a PSD or PSB file from memory as pages, as opening a document does: the reader's
// parse, then the mapping of every record onto layers, masks, fills and artboard pages.
// The errors of the reader, the image file layer, the pixel model, the file-level errors
// and the model's own are clean refusals; anything else (a crash, a sanitizer report,
// another exception, a timeout, an out-of-memory) is a finding. Run with -close_fd_mask=1:
// the reader writes one diagnostic line per layer block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)qik::readPSDPages(std::vector<std::uint8_t>(data, data + size));
    } catch (const qio::PSDError&) {
    } catch (const imageio::ImageIOError&) {
    } catch (const qic::ImageCoreError&) {
    } catch (const fnd::CocoaError&) {
    } catch (const qik::ImageKitError&) {
    }
    return 0;
}
