/*
 * Finds a content type by identifier, extension or MIME type and tells whether one type is a kind
 * of another. The lookups scan one constant table from the top and return a pointer into it, or
 * null when nothing matches. Those pointers belong to the table and must not be freed. The
 * conformance test climbs the parent identifiers by looking each one up again, so a parent needs a
 * row of its own for the climb to go beyond it.
 */
#include "Platform/imageio/ContentType.hpp"

#include <algorithm>
#include <cctype>

namespace imageio {

namespace {

// Built on the first call, which C++ makes thread-safe for a local static, and not changed
// afterwards, so pointers to its rows stay valid. The first match wins, so row order would decide
// between rows sharing an extension.
const std::vector<ContentType>& table() {
    static const std::vector<ContentType> types = {
        {kTypeItem, {}, {}, {}, "item"},
        {kTypeData, {}, {"application/octet-stream"}, {kTypeItem}, "data"},
        {kTypeContent, {}, {}, {}, "content"},
        {kTypeCompositeContent, {}, {}, {kTypeContent}, "composite content"},
        {kTypeImage, {}, {}, {kTypeData, kTypeContent}, "image"},
        {kTypePNG, {"png"}, {"image/png"}, {kTypeImage}, "PNG image"},
        {kTypeJPEG, {"jpeg", "jpg", "jpe"}, {"image/jpeg", "image/jpg"}, {kTypeImage}, "JPEG image"},
        {kTypeTIFF, {"tiff", "tif"}, {"image/tiff"}, {kTypeImage}, "TIFF image"},
        {kTypeHEIF, {"heif", "hif"}, {"image/heif"}, {kTypeImage}, "HEIF image"},
        {kTypeHEIC, {"heic"}, {"image/heic"}, {kTypeHEIF}, "HEIC image"},
        {kTypeGIF, {"gif"}, {"image/gif"}, {kTypeImage}, "GIF image"},
        {kTypeBMP, {"bmp", "dib"}, {"image/bmp", "image/x-bmp"}, {kTypeImage}, "Windows bitmap image"},
        {kTypeWebP, {"webp"}, {"image/webp"}, {kTypeImage}, "WebP image"},
        {kTypePSD, {"psd"}, {"image/vnd.adobe.photoshop"}, {kTypeImage}, "Photoshop image"},
        {kTypePSB, {"psb"}, {}, {kTypeImage}, "large Photoshop image"},
        {kTypePDF, {"pdf"}, {"application/pdf"}, {kTypeData, kTypeCompositeContent}, "PDF document"},
        {kTypeNativeDocument, {"corvalo"}, {}, {kTypeData, kTypeCompositeContent}, "Corvalo document"},
        {kTypePatterns, {"pat"}, {}, {kTypeData}, "pattern file"},
        {kTypeICCProfile, {"icc", "icm"}, {"application/vnd.iccprofile"}, {kTypeData}, "ICC profile"},
    };
    return types;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::span<const ContentType> contentTypes() { return table(); }

const ContentType* contentType(std::string_view identifier) {
    for (const auto& t : table()) {
        if (t.identifier == identifier) {
            return &t;
        }
    }
    return nullptr;
}

const ContentType* contentTypeForExtension(std::string_view extension) {
    if (extension.starts_with('.')) {
        extension.remove_prefix(1);
    }
    // Both "" and "." end here.
    if (extension.empty()) {
        return nullptr;
    }
    for (const auto& t : table()) {
        for (auto e : t.extensions) {
            if (equalsIgnoringCase(e, extension)) {
                return &t;
            }
        }
    }
    return nullptr;
}

// The whole string is compared, so a value with parameters after the type, such as "image/png;
// q=1", finds nothing.
const ContentType* contentTypeForMIMEType(std::string_view mimeType) {
    for (const auto& t : table()) {
        for (auto m : t.mimeTypes) {
            if (equalsIgnoringCase(m, mimeType)) {
                return &t;
            }
        }
    }
    return nullptr;
}

bool conforms(std::string_view identifier, std::string_view parent) {
    if (identifier == parent) {
        return true;
    }
    // The table is a small acyclic graph; its depth bounds the recursion.
    const ContentType* t = contentType(identifier);
    if (!t) {
        return false;
    }
    // A type may have several parents and one matching branch is enough: HEIC reaches public.data
    // through HEIF and then image.
    return std::any_of(t->conformsTo.begin(), t->conformsTo.end(),
                       [&](std::string_view p) { return conforms(p, parent); });
}

} // namespace imageio
