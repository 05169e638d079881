// HEIF and HEIC through libheif: every top-level image, its profile, EXIF and XMP blocks,
// its depth image and its auxiliary mattes; writing through libheif's HEVC encoder.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace imageio {

namespace {

// The largest side of a document.
constexpr int kHEIFLargestSide = 32767;

// The closers below run only for non-null pointers, as unique_ptr skips its deleter on null, so a
// handle that was never filled in needs no special care.
struct ContextCloser {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleCloser {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageCloser {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HEIFEncoderCloser {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using Context = std::unique_ptr<heif_context, ContextCloser>;
using Handle = std::unique_ptr<heif_image_handle, HandleCloser>;
using HeifImage = std::unique_ptr<heif_image, ImageCloser>;

// Turns a failed libheif result into this library's error and does nothing on success. Callers use
// the output pointer straight after it, so they depend on fail not returning. The subcode is
// tested before the codes: a limit reported under heif_error_Memory_allocation_error becomes
// tooLarge, not outOfMemory. Codes without a case of their own count as corruptData.
void check(const heif_error& e, const char* step) {
    if (e.code != heif_error_Ok) {
        // libheif's own limits (the side set below among them) say the image is too big.
        const auto code = e.subcode == heif_suberror_Security_limit_exceeded ? ImageIOErrorCode::tooLarge
                          : e.code == heif_error_Memory_allocation_error     ? ImageIOErrorCode::outOfMemory
                          : e.code == heif_error_Unsupported_feature || e.code == heif_error_Unsupported_filetype
                              ? ImageIOErrorCode::unsupportedType
                              : ImageIOErrorCode::corruptData;
        fail(code, std::string("HEIF ") + step + ": " + (e.message ? e.message : "error"));
    }
}

// Auxiliary type names of matte images, matched by their endings.
struct MatteName {
    std::string_view suffix;
    AuxiliaryDataType type;
};
// The leading ":aux:" belongs to each suffix, so only a whole last name matches, while whatever
// stands before it in the type string is ignored.
constexpr MatteName kMattes[] = {
    {":aux:portraiteffectsmatte", AuxiliaryDataType::portraitEffectsMatte},
    {":aux:semanticskinmatte", AuxiliaryDataType::semanticSegmentationSkinMatte},
    {":aux:semantichairmatte", AuxiliaryDataType::semanticSegmentationHairMatte},
    {":aux:semanticteethmatte", AuxiliaryDataType::semanticSegmentationTeethMatte},
    {":aux:semanticglassesmatte", AuxiliaryDataType::semanticSegmentationGlassesMatte},
    {":aux:semanticskymatte", AuxiliaryDataType::semanticSegmentationSkyMatte},
};

// Returns the first block of the given type that can be used: the content type matches when one is
// given, the size is from 1 byte to 64 MiB, and the read succeeds. A block that fails a test is
// passed over and the next one tried. An empty vector means none was found, so bad metadata never
// stops an image from opening.
ByteVector metadataBlock(heif_image_handle* h, const char* type, const char* contentType) {
    const int n = heif_image_handle_get_number_of_metadata_blocks(h, type);
    if (n <= 0) {
        return {};
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(n));
    heif_image_handle_get_list_of_metadata_block_IDs(h, type, ids.data(), n);
    for (auto id : ids) {
        if (contentType) {
            const char* ct = heif_image_handle_get_metadata_content_type(h, id);
            // The null test comes first because a string_view may not be built from a null
            // pointer.
            if (!ct || std::string_view(ct) != contentType) {
                continue;
            }
        }
        const std::size_t size = heif_image_handle_get_metadata_size(h, id);
        if (size == 0 || size > (std::size_t(64) << 20)) {
            continue;
        }
        ByteVector data(size);
        if (heif_image_handle_get_metadata(h, id, data.data()).code != heif_error_Ok) {
            continue;
        }
        return data;
    }
    return {};
}

// Opens the container once and answers later calls from that one context. The constructor reads
// the ids and the FrameInfo of all images; pixels are decoded only on request. m_ids and m_infos
// run in parallel, so one index serves both. Decoding changes the side limit of the shared
// context, so decodes on one decoder must not overlap.
class HEIFDecoder final : public ImageSourceDecoder {
public:
    // The pixel cap is not applied at opening: each decode call brings its own.
    HEIFDecoder(const Bytes& data, std::uint64_t) : m_data(data), m_context(heif_context_alloc()) {
        if (!m_context) {
            fail(ImageIOErrorCode::outOfMemory, "HEIF: cannot create a context");
        }
        // libheif's own limit on a side, beside our memory cap: the largest side a document
        // takes. Without it a few hundred bytes declaring a huge grid cost gigabytes in
        // libheif before any size of ours is asked.
        heif_context_set_maximum_image_size_limit(m_context.get(), int(kHEIFLargestSide));
        // The context goes on pointing into these bytes and reads from them again when decoding,
        // so they must stay alive and in place for as long as the context does.
        check(heif_context_read_from_memory_without_copy(m_context.get(), data.data(), data.size(), nullptr),
              "container");
        const int n = heif_context_get_number_of_top_level_images(m_context.get());
        if (n <= 0) {
            fail(ImageIOErrorCode::corruptData, "HEIF: no image");
        }
        m_ids.resize(static_cast<std::size_t>(n));
        heif_context_get_list_of_top_level_image_IDs(m_context.get(), m_ids.data(), n);
        // The primary image comes first, as readers present it.
        heif_item_id primary = 0;
        if (heif_context_get_primary_image_ID(m_context.get(), &primary).code == heif_error_Ok) {
            // A primary id that cannot be read or is not in the list leaves the file's order as it
            // is. Otherwise only that id moves and the rest keep their order: ids 1, 2, 3 with
            // primary 3 become 3, 1, 2.
            if (auto it = std::find(m_ids.begin(), m_ids.end(), primary); it != m_ids.end()) {
                std::rotate(m_ids.begin(), it, it + 1);
            }
        }
        // Runs after the rotation, so that m_infos gets the final order of m_ids. An image whose
        // handle cannot be had, or which has no size, fails the opening of the whole file.
        for (auto id : m_ids) {
            m_infos.push_back(readInfo(id));
        }
    }

    std::size_t count() const override { return m_ids.size(); }
    // The reference stays valid for the decoder's life, since m_infos is not changed after
    // construction. An index out of range throws std::out_of_range from at().
    const FrameInfo& info(std::size_t index) override { return m_infos.at(index); }

    Image decode(std::size_t index, std::uint64_t maxPixelBytes) override {
        return decodeInto(index, maxPixelBytes, {});
    }

    Image decodeInto(std::size_t index, std::uint64_t maxPixelBytes, const RowDestinationRequest& request) override {
        Handle h = handle(m_ids.at(index));
        const FrameInfo& info = m_infos.at(index);
        // The depth and alpha choices come from the stored FrameInfo, so the pixels agree with
        // what info() reported: a 10-bit image is listed with 16 bits and decoded to 16.
        return decodeHandle(h.get(), info.bitsPerComponent > 8, info.hasAlpha, false, maxPixelBytes, &request);
    }

    // Gives the requested map as a grey image, or nullopt when the image has none of that type.
    // Depth and disparity share libheif's depth image; other types are looked up by name among the
    // auxiliary images. A depth image that is present but cannot be opened is an error, while an
    // unreadable auxiliary image is skipped in favour of the next.
    std::optional<AuxiliaryImage> auxiliary(std::size_t index, AuxiliaryDataType type,
                                            std::uint64_t maxPixelBytes) override {
        Handle h = handle(m_ids.at(index));
        if (type == AuxiliaryDataType::depth || type == AuxiliaryDataType::disparity) {
            if (!heif_image_handle_has_depth_image(h.get())) {
                return std::nullopt;
            }
            heif_item_id depthId = 0;
            // Only one id is asked for, so the first depth image is the one considered.
            if (heif_image_handle_get_list_of_depth_image_IDs(h.get(), &depthId, 1) != 1) {
                return std::nullopt;
            }
            const heif_depth_representation_info* info = nullptr;
            // A depth image without representation info counts as depth, not disparity.
            bool disparity = false;
            if (heif_image_handle_get_depth_image_representation_info(h.get(), depthId, &info) && info) {
                // Inverse distance grows as disparity does, nearer being larger, so it is grouped
                // with the disparity types. What remains, uniform Z, is depth.
                disparity = info->depth_representation_type == heif_depth_representation_type_uniform_disparity ||
                            info->depth_representation_type == heif_depth_representation_type_uniform_inverse_Z ||
                            info->depth_representation_type == heif_depth_representation_type_nonuniform_disparity;
                heif_depth_representation_info_free(info);
            }
            // A file's depth image answers just one of the two types. Asking for depth when the
            // map holds disparity gives nullopt; the values are not converted.
            if (disparity != (type == AuxiliaryDataType::disparity)) {
                return std::nullopt;
            }
            heif_image_handle* raw = nullptr;
            check(heif_image_handle_get_depth_image_handle(h.get(), depthId, &raw), "depth image");
            Handle depth(raw);
            return AuxiliaryImage{type,
                                  decodeHandle(depth.get(), heif_image_handle_get_luma_bits_per_pixel(depth.get()) > 8,
                                               false, true, maxPixelBytes)};
        }
        // The count and the list below must use the same filter, because the id array is sized
        // from this count.
        const int n = heif_image_handle_get_number_of_auxiliary_images(
            h.get(), LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH);
        if (n <= 0) {
            return std::nullopt;
        }
        std::vector<heif_item_id> ids(static_cast<std::size_t>(n));
        heif_image_handle_get_list_of_auxiliary_image_IDs(
            h.get(), LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH, ids.data(), n);
        for (auto id : ids) {
            heif_image_handle* raw = nullptr;
            if (heif_image_handle_get_auxiliary_image_handle(h.get(), id, &raw).code != heif_error_Ok) {
                continue;
            }
            Handle aux(raw);
            const char* name = nullptr;
            if (heif_image_handle_get_auxiliary_type(aux.get(), &name).code != heif_error_Ok || !name) {
                continue;
            }
            const std::string_view typeName(name);
            bool matches = false;
            for (const auto& m : kMattes) {
                if (m.type == type && typeName.ends_with(m.suffix)) {
                    matches = true;
                }
            }
            // typeName only views the string that libheif allocated, so all comparisons have to be
            // finished before it is freed here. The outcome is kept in the bool.
            heif_image_handle_free_auxiliary_types(aux.get(), &name);
            if (matches) {
                return AuxiliaryImage{type,
                                      decodeHandle(aux.get(), heif_image_handle_get_luma_bits_per_pixel(aux.get()) > 8,
                                                   false, true, maxPixelBytes)};
            }
        }
        return std::nullopt;
    }

private:
    Handle handle(heif_item_id id) {
        heif_image_handle* raw = nullptr;
        check(heif_context_get_image_handle(m_context.get(), id, &raw), "image");
        return Handle(raw);
    }

    // Collects what can be known about an image without decoding its pixels. Missing size is an
    // error; a missing or unreadable profile, EXIF or XMP block just leaves its field empty.
    FrameInfo readInfo(heif_item_id id) {
        Handle h = handle(id);
        FrameInfo info;
        const int w = heif_image_handle_get_width(h.get());
        const int hh = heif_image_handle_get_height(h.get());
        if (w <= 0 || hh <= 0) {
            fail(ImageIOErrorCode::corruptData, "HEIF: image without pixels");
        }
        info.width = std::uint32_t(w);
        info.height = std::uint32_t(hh);
        const int bits = heif_image_handle_get_luma_bits_per_pixel(h.get());
        // Anything deeper than 8 bits is presented as 16, so 10 and 12 both give 16. An undefined
        // depth, which libheif reports as a negative number, gives 8.
        info.bitsPerComponent = bits > 8 ? 16 : 8;
        // Grey sources are listed as RGB too, in step with decodeHandle, which asks libheif for
        // RGB whenever its grey flag is off.
        info.colorModel = ColorModel::rgb;
        info.hasAlpha = heif_image_handle_has_alpha_channel(h.get());
        const auto profile = heif_image_handle_get_color_profile_type(h.get());
        // Only these two kinds carry ICC bytes; an image described by nclx values keeps an empty
        // icc.
        if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
            const std::size_t size = heif_image_handle_get_raw_color_profile_size(h.get());
            if (size > 0 && size < (std::size_t(64) << 20)) {
                ByteVector icc(size);
                if (heif_image_handle_get_raw_color_profile(h.get(), icc.data()).code == heif_error_Ok) {
                    info.icc = Bytes(std::move(icc));
                }
            }
        }
        // HEIF EXIF blocks start with the offset of the TIFF header.
        ByteVector exif = metadataBlock(h.get(), "Exif", nullptr);
        if (exif.size() > 4) {
            const std::uint32_t skip = (std::uint32_t(exif[0]) << 24) | (std::uint32_t(exif[1]) << 16) |
                                       (std::uint32_t(exif[2]) << 8) | exif[3];
            // The size test above keeps this subtraction from wrapping, and comparing this way
            // avoids adding to a skip that may be close to 2^32. With 20 bytes starting 00 00 00
            // 06, skip is 6, which is at most 16, so the block starts at byte 10 and keeps 10
            // bytes.
            if (skip <= exif.size() - 4) {
                info.blocks.exif = Bytes(std::span<const std::uint8_t>(exif).subspan(4 + skip));
            }
        }
        // Items of type "mime" can hold any content, so the content type is what picks out the XMP
        // packet.
        info.blocks.xmp = metadataBlock(h.get(), "mime", "application/rdf+xml");
        // libheif applies the rotation and mirroring of the file, so the pixels are upright.
        info.orientation = 1;
        info.formatDictionaryKey = std::string(kCGImagePropertyHEIFDictionary);
        return info;
    }

    // libheif decodes into a plane of its own: the rows are copied from it into the caller's
    // memory where `request` answers, asked once the decoder's intermediate planes are gone.
    Image decodeHandle(heif_image_handle* h, bool high, bool alpha, bool grey, std::uint64_t maxPixelBytes,
                       const RowDestinationRequest* request = nullptr) {
        // Sizes are checked against the cap before libheif decodes, then the plane is checked
        // against the expected size, and only then is the destination chosen and filled row by
        // row. With `request` null the caller is not asked and the pixels are owned by the result.
        const int w = heif_image_handle_get_width(h), hh = heif_image_handle_get_height(h);
        if (w <= 0 || hh <= 0) {
            fail(ImageIOErrorCode::corruptData, "HEIF: image without pixels");
        }
        const std::uint32_t components = grey ? 1 : alpha ? 4 : 3;
        const std::uint32_t bits = high ? 16 : 8;
        Image result{.width = std::uint32_t(w),
                     .height = std::uint32_t(hh),
                     .bitsPerComponent = bits,
                     .componentsPerPixel = components,
                     .colorModel = grey ? ColorModel::monochrome : ColorModel::rgb,
                     .alphaInfo = alpha ? AlphaInfo::last : AlphaInfo::none};
        result.bytesPerRow =
            checkedPixelRowBytes(std::uint64_t(w), std::uint64_t(hh), bits * components, maxPixelBytes);
        const heif_colorspace space = grey ? heif_colorspace_monochrome : heif_colorspace_RGB;
        const heif_chroma chroma =
            grey    ? heif_chroma_monochrome
            : high  ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
            : alpha ? heif_chroma_interleaved_RGBA
                    : heif_chroma_interleaved_RGB;
        // libheif makes a grid's or an overlay's canvas at the size of its own description,
        // which need not be the image's (a 9 x 7 image described a 19561 x 27759 grid: 1.6 GB
        // before any tile was read). Its side limit is what it checks that size and each coded
        // picture's against, so for this decode it is the larger side of the image as stored
        // (its 'ispe' size, before a clean aperture crops it or a rotation turns it), on whole
        // 64-pixel coding blocks and at least a 512-pixel tile (grids of small images use them).
        // A cropped image is decoded whole before it is cropped, so its stored size is what the
        // pixel cap must hold.
        const int storedW = heif_image_handle_get_ispe_width(h), storedH = heif_image_handle_get_ispe_height(h);
        // Without a usable stored size this second test is skipped, and the size checked above is
        // the only one held to the cap.
        if (storedW > 0 && storedH > 0) {
            (void)checkedPixelRowBytes(std::uint64_t(storedW), std::uint64_t(storedH), bits * components,
                                       maxPixelBytes);
        }
        const int side = std::max({w, hh, storedW, storedH});
        // A side of 1000 rounds up to 1024 and gives a limit of 1025; a side of 300 rounds to 320,
        // is raised to 512 and gives 513. A side of 32767 would give 32769, which the min below
        // brings back to 32767.
        const int codedSide = std::max((side + 63) / 64 * 64, 512) + 1;
        // The limit stays in the context after this decode. That does no harm to the next one,
        // because it is set afresh before each heif_decode_image.
        heif_context_set_maximum_image_size_limit(m_context.get(), std::min(codedSide, kHEIFLargestSide));
        heif_image* raw = nullptr;
        const heif_error decoded = heif_decode_image(h, &raw, space, chroma, nullptr);
        // Grey maps coded in colour (4:2:0 or 4:4:4, as some encoders write them) have no
        // direct monochrome conversion; their luma is taken from the RGB decoding.
        if (grey && decoded.code == heif_error_Unsupported_feature) {
            // The inner call has grey off, so it cannot come back here and the recursion is one
            // level deep. It gets no request, as its RGB rows are only an intermediate. The cap
            // applies to that RGB image too: a 1000 x 1000 map at 8 bits needs 3,000,000 bytes
            // there against 1,000,000 as grey.
            return lumaOf(decodeHandle(h, high, false, false, maxPixelBytes), maxPixelBytes);
        }
        // Has to come before check(), which would report the same subcode as tooLarge.
        if (decoded.code != heif_error_Ok && decoded.subcode == heif_suberror_Security_limit_exceeded) {
            // The image's own sides passed; a canvas beyond them is a damaged description.
            fail(ImageIOErrorCode::corruptData,
                 std::string("HEIF image data: ") + (decoded.message ? decoded.message : "larger than the image"));
        }
        check(decoded, "image data");
        HeifImage image(raw);
        const heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), channel, &stride);
        // A plane larger than expected is accepted and only its first w by hh pixels are copied; a
        // smaller one would make the loops below read past its end.
        if (!plane || heif_image_get_width(image.get(), channel) < w ||
            heif_image_get_height(image.get(), channel) < hh) {
            fail(ImageIOErrorCode::corruptData, "HEIF: decoded image has another layout");
        }
        // This is the number of significant bits in a sample, such as 10, not the 16 bits it
        // occupies in memory. The widening below needs the former.
        const int storedBits = heif_image_get_bits_per_pixel_range(image.get(), channel);
        const std::optional<RowDestination> destination =
            request ? askRowDestination(*request, result) : std::optional<RowDestination>();
        ByteVector pixels;
        std::uint8_t* base = nullptr;
        // Kept apart because result.bytesPerRow is about to become the stride of the chosen
        // memory. The 8-bit copy uses this length, while row starts in the output use the stride.
        const std::size_t bytesPerRow = result.bytesPerRow;
        if (destination) {
            base = destination->base;
            result.bytesPerRow = destination->bytesPerRow;
        } else {
            pixels = allocatePixels(std::uint64_t(w), std::uint64_t(hh), bits * components, maxPixelBytes,
                                    result.bytesPerRow);
            base = pixels.data();
        }
        for (int y = 0; y < hh; ++y) {
            std::uint8_t* out = base + std::size_t(y) * result.bytesPerRow;
            const std::uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
            if (!high) {
                std::memcpy(out, in, bytesPerRow);
                continue;
            }
            // 10- and 12-bit samples widened to the full 16-bit range.
            const std::uint32_t max = storedBits > 0 && storedBits < 16 ? (1u << storedBits) - 1 : 65535;
            for (std::size_t i = 0; i < std::size_t(w) * components; ++i) {
                std::uint16_t v;
                std::memcpy(&v, in + i * 2, 2);
                // A sample above the maximum for its depth is clamped, since scaling it would
                // exceed 16 bits and wrap.
                const std::uint32_t s = std::min<std::uint32_t>(v, max);
                // Adding max / 2 rounds to nearest. For 10 bits max is 1023, so 1023 becomes 65535
                // and 512 becomes (33553920 + 511) / 1023 = 32800. The largest case, 65535 * 65535
                // + 32767, still fits in 32 bits.
                const std::uint16_t wide = std::uint16_t((s * 65535u + max / 2) / max);
                std::memcpy(out + i * 2, &wide, 2);
            }
        }
        // With a destination, result.pixels stays empty: the rows are in the caller's memory, and
        // result.bytesPerRow holds that memory's stride.
        if (!destination) {
            result.pixels = Bytes(std::move(pixels));
        }
        return result;
    }

    // Rec. 601 luma of an RGB image, the grey of a grey picture whatever its coding.
    static Image lumaOf(const Image& rgb, std::uint64_t maxPixelBytes) {
        const bool high = rgb.bitsPerComponent == 16;
        std::size_t bytesPerRow = 0;
        ByteVector pixels = allocatePixels(rgb.width, rgb.height, rgb.bitsPerComponent, maxPixelBytes, bytesPerRow);
        for (std::uint32_t y = 0; y < rgb.height; ++y) {
            std::uint8_t* out = pixels.data() + std::size_t(y) * bytesPerRow;
            for (std::uint32_t x = 0; x < rgb.width; ++x) {
                std::uint32_t c[3];
                for (std::size_t k = 0; k < 3; ++k) {
                    c[k] = high ? rgb.rowAs<std::uint16_t>(y)[x * 3 + k] : rgb.row(y)[x * 3 + k];
                }
                // The weights add up to 1000, so equal components keep their value, and 500 rounds
                // to nearest: (200, 100, 50) gives 124700 / 1000 = 124. Even at 16 bits the sum
                // stays near 65.5 million, well within 32 bits.
                const std::uint32_t luma = (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
                if (high) {
                    const auto v = std::uint16_t(luma);
                    std::memcpy(out + std::size_t(x) * 2, &v, 2);
                } else {
                    out[x] = std::uint8_t(luma);
                }
            }
        }
        // Starting from a copy keeps the size and bit depth; the fields that differ for one
        // component are then replaced, pixels and stride together.
        Image result = rgb;
        result.componentsPerPixel = 1;
        result.colorModel = ColorModel::monochrome;
        result.bytesPerRow = bytesPerRow;
        result.pixels = Bytes(std::move(pixels));
        return result;
    }

    // Declared before m_context, so it is destroyed after it: members are destroyed in reverse
    // order.
    Bytes m_data;
    Context m_context;
    std::vector<heif_item_id> m_ids;
    std::vector<FrameInfo> m_infos;
};

// Output callback for heif_context_write; `user` is the ByteVector to append to, so output
// arriving in several pieces ends up in order. An exception must not travel through libheif's C
// interface, so it is turned into an error code, which check() then reports as outOfMemory. The
// messages are literals and outlive the call.
heif_error writeToVector(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<ByteVector*>(user);
    try {
        out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    } catch (...) {
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

} // namespace

std::unique_ptr<ImageSourceDecoder> makeHEIFDecoder(const Bytes& data, std::uint64_t maxPixelBytes) {
    return std::make_unique<HEIFDecoder>(data, maxPixelBytes);
}

// Encodes every frame into one context with one shared encoder, then writes the file once at the
// end, so a frame that fails leaves no partial output. The first image encoded becomes the primary
// one, which libheif sets by itself.
ByteVector encodeHEIC(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings) {
    if (frames.empty()) {
        fail(ImageIOErrorCode::invalidArgument, "HEIC: no image to write");
    }
    Context ctx(heif_context_alloc());
    if (!ctx) {
        fail(ImageIOErrorCode::outOfMemory, "HEIC: cannot create a context");
    }
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder), "encoder");
    std::unique_ptr<heif_encoder, HEIFEncoderCloser> encoder(rawEncoder);
    const double q = settings.quality.value_or(0.75);
    // The finite test precedes the clamp because clamping NaN yields NaN, which lround cannot
    // convert meaningfully. NaN and infinities give 75, 1.7 gives 100 and 0.9 gives 90.
    const int quality = std::isfinite(q) ? int(std::lround(std::clamp(q, 0.0, 1.0) * 100.0)) : 75;
    check(heif_encoder_set_lossy_quality(encoder.get(), quality), "quality");
    // Full-resolution chroma at high qualities, where 4:2:0 would cost more than the
    // quality asked for; 4:2:0 below.
    if (quality >= 90) {
        // Set once before the loop, so it holds for all frames. An encoder that refuses the
        // parameter carries on with its own chroma setting.
        heif_encoder_set_parameter_string(encoder.get(), "chroma", "444");
    }
    for (const auto& f : frames) {
        const Image& im = f.image;
        if (im.colorModel != ColorModel::rgb || im.sampleFormat != SampleFormat::unsignedInteger ||
            (im.bitsPerComponent != 8 && im.bitsPerComponent != 16)) {
            fail(ImageIOErrorCode::unsupportedType, "HEIC: only 8- or 16-bit RGB(A) images can be written");
        }
        // The HEVC main profile holds 8 bits; 16-bit images are rounded to 8.
        const bool alpha = im.hasAlpha();
        heif_image* raw = nullptr;
        check(heif_image_create(int(im.width), int(im.height), heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw),
              "image");
        HeifImage image(raw);
        check(heif_image_add_plane(image.get(), heif_channel_interleaved, int(im.width), int(im.height), 8), "plane");
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
        // Counts samples, not bytes. The plane has four per pixel with alpha and three without, so
        // componentsPerPixel must agree with hasAlpha().
        const std::size_t n = std::size_t(im.width) * im.componentsPerPixel;
        for (std::uint32_t y = 0; y < im.height; ++y) {
            // libheif may pad its rows, so each row start is found from stride, not from n.
            std::uint8_t* out = plane + std::size_t(y) * std::size_t(stride);
            if (im.bitsPerComponent == 8) {
                std::memcpy(out, im.row(y).data(), n);
            } else {
                const auto row = im.rowAs<std::uint16_t>(y);
                for (std::size_t i = 0; i < n; ++i) {
                    // Scales with rounding to nearest: 65535 becomes 255, 32768 becomes 8388607 /
                    // 65535 = 128, and 128 becomes 0 while 129 becomes 1.
                    out[i] = std::uint8_t((std::uint32_t(row[i]) * 255 + 32767) / 65535);
                }
            }
        }
        if (!im.iccProfile.empty()) {
            // The profile must be on the image before heif_context_encode_image, which takes it
            // from there into the file.
            check(heif_image_set_raw_color_profile(image.get(), "prof", im.iccProfile.data(), im.iccProfile.size()),
                  "profile");
        }
        heif_image_handle* rawHandle = nullptr;
        check(heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, &rawHandle), "encoding");
        Handle handle(rawHandle);
        // Metadata is attached through the handle of the encoded image, so it can only follow the
        // encoding. The EXIF bytes go in without the leading offset that readInfo strips; libheif
        // writes that field itself.
        if (!f.blocks.exif.empty()) {
            check(heif_context_add_exif_metadata(ctx.get(), handle.get(), f.blocks.exif.data(),
                                                 int(f.blocks.exif.size())),
                  "EXIF");
        }
        if (!f.blocks.xmp.empty()) {
            check(heif_context_add_XMP_metadata(ctx.get(), handle.get(), f.blocks.xmp.data(), int(f.blocks.xmp.size())),
                  "XMP");
        }
    }
    ByteVector out;
    // The 1 is the version of the heif_writer structure. The address of `out` passed below comes
    // back to writeToVector as its `user` argument.
    heif_writer writer{1, writeToVector};
    check(heif_context_write(ctx.get(), &writer, &out), "file");
    return out;
}

} // namespace imageio
