// The device link a PSD "clrL" block carries for a table: the points as the A2B0 colour
// lookup of an RGB-to-RGB link, re-linked by Little CMS into a plain device link.
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <lcms2.h>

#include <memory>

namespace qik {

namespace {

[[noreturn]] void fail(ImageKitErrorKind kind) { throw ImageKitError::makeError(kind); }

// Turns the null handle with which Little CMS reports failure into an exception and passes any
// other through, so a call can be checked and handed to its owning pointer in one expression.
template <typename T>
T* required(T* handle, ImageKitErrorKind kind) {
    if (!handle) {
        fail(kind);
    }
    return handle;
}

void check(cmsBool ok) {
    if (!ok) {
        fail(ImageKitErrorKind::unknown);
    }
}

// Little CMS profile handles are plain void pointers, so the owner needs a deleter type of its
// own; unique_ptr does not call it for null. These owners release their handles when a later step
// throws.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
struct PipelineFreer {
    void operator()(cmsPipeline* pipeline) const { cmsPipelineFree(pipeline); }
};
struct MLUFreer {
    void operator()(cmsMLU* mlu) const { cmsMLUfree(mlu); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// UTF-8 as wide characters (UTF-32 here); a malformed sequence gives U+FFFD.
std::wstring wideText(std::string_view text) {
    std::wstring wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an impossible lead. For é, the bytes C3 A9, the lead gives length 2 and the bits 3, and
        // the next byte makes 3 × 64 + 0x29 = U+00E9.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // The length is held against the end first, so the loop does not read past the text when a
        // sequence is cut off.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        wide.push_back(valid && c <= 0x10FFFF ? static_cast<wchar_t>(c) : L'\uFFFD');
        // A bad sequence advances by one byte only, so a valid character right after a broken lead
        // is still read.
        i += valid ? length : 1;
    }
    return wide;
}

// One text in the "no language, no country" entry (this Little CMS takes wide characters).
std::unique_ptr<cmsMLU, MLUFreer> localizedText(const std::string& text) {
    std::unique_ptr<cmsMLU, MLUFreer> mlu(required(cmsMLUalloc(nullptr, 1), ImageKitErrorKind::outOfMemory));
    const std::wstring wide = wideText(text);
    check(cmsMLUsetWide(mlu.get(), cmsNoLanguage, cmsNoCountry, wide.c_str()));
    return mlu;
}

} // namespace

std::vector<std::uint8_t> ColorLookupTable::deviceLinkProfileData(const qtk::CancellationToken& token) const {
    const Profile placeholder(required(cmsCreateProfilePlaceholder(nullptr), ImageKitErrorKind::outOfMemory));
    cmsSetProfileVersion(placeholder.get(), 3.4);
    cmsSetDeviceClass(placeholder.get(), cmsSigLinkClass);
    cmsSetColorSpace(placeholder.get(), cmsSigRgbData);
    cmsSetPCS(placeholder.get(), cmsSigRgbData);
    cmsSetHeaderRenderingIntent(placeholder.get(), INTENT_PERCEPTUAL);
    std::unique_ptr<cmsPipeline, PipelineFreer> pipeline(
        required(cmsPipelineAlloc(nullptr, 3, 3), ImageKitErrorKind::outOfMemory));

    const std::int64_t n = m_dimension;
    // The points must be four floats for each of the n³ lattice points before they are copied: 33
    // points per axis need 143748.
    if (!m_data || static_cast<std::int64_t>(m_data->size()) != n * n * n * 4) {
        fail(ImageKitErrorKind::internalInconsistency);
    }
    // The grid takes red, green and blue only, 107811 floats for 33 points per axis. Little CMS
    // runs the last input channel fastest, hence blue fastest here, while the table's own points
    // run red fastest.
    std::vector<float> grid(static_cast<std::size_t>(n * n * n) * 3, 0.0f);
    copyPointsBlueFastest(grid, token);

    // The stage copies the grid; inserted, it belongs to the pipeline. Little CMS refuses a
    // grid of fewer than two points per axis.
    cmsStage* stage = required(cmsStageAllocCLutFloat(nullptr, static_cast<cmsUInt32Number>(n), 3, 3, grid.data()),
                               ImageKitErrorKind::unknown);
    if (!cmsPipelineInsertStage(pipeline.get(), cmsAT_BEGIN, stage)) {
        cmsStageFree(stage);
        fail(ImageKitErrorKind::unknown);
    }
    // The profile keeps its own copy of the pipeline, so ours is still freed by its owner.
    check(cmsWriteTag(placeholder.get(), cmsSigAToB0Tag, pipeline.get()));

    // Without an output profile the placeholder alone defines the transform, which is why its link
    // class and both RGB spaces are set above.
    const std::unique_ptr<void, TransformDeleter> transform(
        required(cmsCreateTransform(placeholder.get(), TYPE_RGB_8, nullptr, TYPE_RGB_8, INTENT_PERCEPTUAL, 0),
                 ImageKitErrorKind::unknown));
    const Profile link(required(cmsTransform2DeviceLink(transform.get(), 3.4, 0), ImageKitErrorKind::unknown));

    // The texts go on the new link, since tags written to the placeholder would not reach it.
    const auto description = localizedText(m_title);
    const auto copyright = localizedText(m_copyright);
    check(cmsWriteTag(link.get(), cmsSigProfileDescriptionTag, description.get()));
    check(cmsWriteTag(link.get(), cmsSigCopyrightTag, copyright.get()));

    cmsUInt32Number size = 0;
    // Without a buffer this call only reports the size needed; the second call fills the buffer.
    if (!cmsSaveProfileToMem(link.get(), nullptr, &size) || size == 0) {
        fail(ImageKitErrorKind::unknown);
    }
    std::vector<std::uint8_t> bytes(size, 0);
    check(cmsSaveProfileToMem(link.get(), bytes.data(), &size));
    bytes.resize(size);
    return bytes;
}

} // namespace qik
