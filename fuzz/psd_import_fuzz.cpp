// Opens a layered file or a pattern file from memory as pages, as opening a document does:
// input that begins with the pattern-file signature "8BPT" goes to the pattern-file reader
// (one fill-layer page per pattern record) and to the reader of dropped pattern files (the
// records before a damaged one kept), anything else to the layered-file reader (the
// parse, the file's pattern block, then the mapping of every record onto layers, masks,
// fills and artboard pages). The errors of the readers, the image file layer, the pixel
// model, the file-level errors and the model's own are clean refusals; anything else (a
// crash, a sanitizer report, another exception, a timeout, an out-of-memory) is a finding.
// Run with -close_fd_mask=1: the layered-file reader writes one diagnostic line per layer
// block.
#include "FuzzTarget.hpp"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

QV_FUZZ_TARGET(fuzz_psd_import) {
    try {
        // Through the open path, so that the pages are built under the limits and the
        // single uniqueness pass of a real open.
        qik::ImportFile file;
        file.regularFileContents = imageio::Bytes(std::span<const std::uint8_t>(data, size));
        const bool patterns = size >= 4 && std::memcmp(data, "8BPT", 4) == 0;
        if (patterns) {
            std::vector<std::shared_ptr<qik::BitmapPattern>> dropped;
            try {
                qik::readPatternFileRecords(std::span<const std::uint8_t>(data, size), dropped);
            } catch (const qio::PSDError&) {
            } catch (const qic::ImageCoreError&) {
            } catch (const qck::CompressionError&) {
            } catch (const fnd::CocoaError&) {
            } catch (const qik::ImageKitError&) {
            }
        }
        (void)qik::readDocumentPages(file, patterns ? qik::patternsFileType : imageio::kTypePSD,
                                     [](const std::shared_ptr<qik::Page>&) {});
    } catch (const qio::PSDError&) {
    } catch (const imageio::ImageIOError&) {
    } catch (const qic::ImageCoreError&) {
    } catch (const qck::CompressionError&) {
    } catch (const fnd::CocoaError&) {
    } catch (const qik::ImageKitError&) {
    }
    return 0;
}
