/*
 * Routes a document to the native, PSD or flat image writer by its type text; the quality reaches
 * the flat export alone, and the native writer gets neither metadata flag.
 */
#include "QuorvinImageKit/Import/DocumentWriting.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/PSD/PSDContainer.hpp"

namespace qik {

std::vector<std::uint8_t> documentFileData(const PageContainer& container, std::string_view type, double quality,
                                           bool includeMetadata, bool includeLocationData) {
    if (type == PageContainer::nativeFileType) {
        return container.nativeFileData();
    }
    if (type == imageio::kTypePSD || type == imageio::kTypePSB) {
        // The second argument is true for PSB and false for PSD.
        return psdData(container, type == imageio::kTypePSB, includeMetadata, includeLocationData);
    }
    return container.outputImageFileRepresentation(type, includeMetadata, includeLocationData, quality);
}

} // namespace qik
