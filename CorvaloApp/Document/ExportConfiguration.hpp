// A document's export options: lossy compression quality (0.01 to 1.0), whether the image
// metadata is written, and whether its capture location is kept.
#pragma once

namespace corvalo {

struct ExportConfiguration {
    double lossyCompressionQuality = 0.75;
    bool includeMetadata = true;
    bool includeLocationData = true;

    friend bool operator==(const ExportConfiguration&, const ExportConfiguration&) = default;
};

} // namespace corvalo
