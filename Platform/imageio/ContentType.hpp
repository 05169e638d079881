// Content types by identifier: one table of identifiers with their file name extensions,
// MIME types and the types each conforms to, the stand-in for the platform's uniform type
// identifiers. Immutable after static initialisation; safe on every thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace imageio {

inline constexpr std::string_view kTypeItem = "public.item";
inline constexpr std::string_view kTypeData = "public.data";
inline constexpr std::string_view kTypeContent = "public.content";
inline constexpr std::string_view kTypeCompositeContent = "public.composite-content";
inline constexpr std::string_view kTypeImage = "public.image";
inline constexpr std::string_view kTypePNG = "public.png";
inline constexpr std::string_view kTypeJPEG = "public.jpeg";
inline constexpr std::string_view kTypeTIFF = "public.tiff";
inline constexpr std::string_view kTypeHEIF = "public.heif";
inline constexpr std::string_view kTypeHEIC = "public.heic";
inline constexpr std::string_view kTypeGIF = "com.compuserve.gif";
inline constexpr std::string_view kTypeBMP = "com.microsoft.bmp";
inline constexpr std::string_view kTypeWebP = "org.webmproject.webp";
inline constexpr std::string_view kTypePSD = "com.adobe.photoshop-image";
inline constexpr std::string_view kTypePSB = "com.adobe.photoshop-large-image";
inline constexpr std::string_view kTypePDF = "com.adobe.pdf";
inline constexpr std::string_view kTypeNativeDocument = "com.quorvin-it.corvalo.document";
inline constexpr std::string_view kTypePatterns = "com.adobe.patterns-file";
inline constexpr std::string_view kTypeICCProfile = "com.apple.colorsync-profile";

struct ContentType {
    std::string_view identifier;
    std::vector<std::string_view> extensions; // preferred first, lower case, no dot
    std::vector<std::string_view> mimeTypes;  // preferred first
    std::vector<std::string_view> conformsTo; // direct parents
    std::string_view description;

    [[nodiscard]] std::string_view preferredExtension() const { return extensions.empty() ? "" : extensions.front(); }
    [[nodiscard]] std::string_view preferredMIMEType() const { return mimeTypes.empty() ? "" : mimeTypes.front(); }
};

// Every known type, in a fixed order.
[[nodiscard]] std::span<const ContentType> contentTypes();
[[nodiscard]] const ContentType* contentType(std::string_view identifier);
// Extension lookup is case-insensitive; a leading dot is ignored.
[[nodiscard]] const ContentType* contentTypeForExtension(std::string_view extension);
[[nodiscard]] const ContentType* contentTypeForMIMEType(std::string_view mimeType);
// Whether `identifier` is `parent` or conforms to it through the table, transitively.
// Unknown identifiers conform only to themselves.
[[nodiscard]] bool conforms(std::string_view identifier, std::string_view parent);

} // namespace imageio
