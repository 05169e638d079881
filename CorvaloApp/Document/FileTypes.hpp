// The fixed file-type lists of the application, each built once (thread-safely) on first
// use, dropping an identifier the type table does not know and keeping the order of the
// rest; and the description of a type as the desktop names it. Membership is tested on
// identifier strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvalo {

inline constexpr std::string_view nativeTypeIdentifier = "com.quorvin-it.corvalo.document";

struct FileTypes {
    // PSD, HEIC, JPEG, PNG, TIFF, GIF, BMP, PDF.
    [[nodiscard]] static const std::vector<std::string>& exportTypes();
    // JPEG, HEIC.
    [[nodiscard]] static const std::vector<std::string>& lossyTypes();
    // Native, TIFF, PSD, HEIC.
    [[nodiscard]] static const std::vector<std::string>& multiPageTypes();
    // Native, TIFF.
    [[nodiscard]] static const std::vector<std::string>& mixedBitDepthTypes();
    [[nodiscard]] static const std::vector<std::string>& mixedColorSpaceTypes();

    [[nodiscard]] static bool contains(const std::vector<std::string>& list, std::string_view identifier);
    // The shared MIME database's comment for the type's MIME type, else the type table's
    // description; empty for a type neither knows.
    [[nodiscard]] static std::string localizedDescription(std::string_view identifier);
    // The type of a file by its name's extension; empty when no known type has it.
    [[nodiscard]] static std::string typeForFileName(std::string_view fileName);
    // The preferred extension of a type ("corvalo" for the native one).
    [[nodiscard]] static std::string preferredExtension(std::string_view identifier);
};

} // namespace corvalo
