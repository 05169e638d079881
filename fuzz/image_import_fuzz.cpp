// Files opened as documents: the bytes go through the reader their content suggests (PDF
// for "%PDF", else the image file layer's own detection, else PNG). Reading must end in
// pages within the page bounds, each with one pixel layer (any number for PSD and PSB,
// which have a reader of their own), or a clean error.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>

QV_FUZZ_TARGET(fuzz_image_import) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string type = "public.png";
    if (size >= 4 && std::memcmp(data, "%PDF", 4) == 0) {
        type = "com.adobe.pdf";
    } else if (const auto detected = imageio::ImageSource::detectType(bytes); !detected.empty()) {
        type = std::string(detected);
    }
    const bool layered = type == imageio::kTypePSD || type == imageio::kTypePSB;
    qik::ImportFile file;
    file.regularFileContents = imageio::Bytes(bytes);
    try {
        (void)qik::readDocumentPages(file, type, [layered](const std::shared_ptr<qik::Page>& page) {
            const auto sizeOK = page->size().width >= 1 && page->size().height >= 1 &&
                                page->size().width <= qik::Page::maxSize.width &&
                                page->size().height <= qik::Page::maxSize.height;
            if (!sizeOK || (!layered && page->rootLayer()->layerCount() != 1)) {
                std::abort();
            }
        });
    } catch (const std::exception&) {
        return 0;
    }
    return 0;
}
