// The document reader on arbitrary bytes: a binary property list that should hold a whole
// document, read through the same path as opening a native document (its budgets, its one
// uniqueness pass). Reading must end in at least one page or a clean error.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

QV_FUZZ_TARGET(fuzz_native_document) {
    qik::ImportFile file;
    file.regularFileContents = imageio::Bytes(std::span<const std::uint8_t>(data, size));
    std::size_t pages = 0;
    try {
        (void)qik::readDocumentPages(file, qik::nativeDocumentFileType,
                                     [&](const std::shared_ptr<qik::Page>&) { ++pages; });
        if (pages < 1) {
            std::abort();
        }
    } catch (const std::exception&) {
        // Refusing the bytes is the expected outcome for almost every input.
    }
    return 0;
}
