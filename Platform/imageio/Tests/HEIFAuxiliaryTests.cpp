// Depth and matte images of HEIF files. The installed libheif writes no auxiliary images, so
// the fixture is made from a two-image file of our own encoder: the second image becomes an
// auxiliary image of the first by the boxes a camera writes (an 'auxC' property naming its
// kind and an 'auxl' reference), with the item locations moved by the grown metadata.
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include "TestImages.hpp"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdlib>
#include <string>

namespace {

using namespace imageio;

// Builds the value from n big-endian bytes, so 01 02 gives 0x0102; n of 0 gives 0 and at most 8
// bytes fit. Reading past the end throws std::out_of_range through at.
std::uint64_t readBE(const ByteVector& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = (v << 8) | b.at(at + std::size_t(i));
    }
    return v;
}
// Overwrites n existing bytes from the last to the first, taking the low byte of v each time. Bits
// of v above n bytes are dropped silently, so the field must be wide enough for the value.
void writeBE(ByteVector& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) {
        b.at(at + std::size_t(i)) = std::uint8_t(v);
    }
}
void appendBE(ByteVector& b, std::uint64_t v, int n) {
    b.resize(b.size() + std::size_t(n));
    writeBE(b, b.size() - std::size_t(n), v, n);
}

// The position of a box in a byte vector. start is where the 8-byte header of size and type
// begins, so a plain payload starts at start + 8, and the contents of a box with version and flags
// at start + 12.
struct Box {
    std::size_t start = 0;
    std::size_t size = 0;
    std::string type;
    [[nodiscard]] std::size_t end() const { return start + size; }
};

// The boxes in [from, to); 32-bit sizes only, as libheif writes small files.
std::vector<Box> boxes(const ByteVector& b, std::size_t from, std::size_t to) {
    std::vector<Box> out;
    // A box needs a whole header before the end, so fewer than 8 trailing bytes are ignored.
    for (std::size_t at = from; at + 8 <= to;) {
        Box box{at, std::size_t(readBE(b, at, 4)),
                std::string(b.begin() + std::ptrdiff_t(at + 4), b.begin() + std::ptrdiff_t(at + 8))};
        EXPECT_GE(box.size, 8u);
        // A size below 8 would not carry the loop past the header, and 0 would repeat the same box
        // for ever. A box reaching beyond the range ends the walk too, leaving the boxes found so
        // far.
        if (box.size < 8 || box.end() > to) {
            break;
        }
        out.push_back(box);
        at = box.end();
    }
    return out;
}

ByteVector boxBytes(std::string_view type, const ByteVector& payload) {
    ByteVector out;
    // The size field counts its own header: a payload of 4 bytes gives a box of size 12.
    appendBE(out, payload.size() + 8, 4);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
ByteVector slice(const ByteVector& b, std::size_t from, std::size_t to) {
    return ByteVector(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(to));
}

// ipma with one more (non-essential) property for `item`.
ByteVector associated(const ByteVector& file, const Box& ipma, std::uint32_t item, std::uint32_t property) {
    // The entries are copied one at a time because the new association goes into the middle of the
    // payload, right after those the item already has. An item without an entry in the box gets
    // none.
    std::size_t at = ipma.start + 8;
    const auto version = file.at(at);
    // The lowest flag bit chooses associations of two bytes instead of one, for the whole box.
    const bool wide = file.at(at + 3) & 1;
    ByteVector payload = slice(file, at, at + 4);
    at += 4;
    const auto entries = readBE(file, at, 4);
    appendBE(payload, entries, 4);
    at += 4;
    for (std::uint64_t e = 0; e < entries; ++e) {
        const int idSize = version < 1 ? 2 : 4;
        const auto id = readBE(file, at, idSize);
        const auto count = file.at(at + std::size_t(idSize));
        const std::size_t body = std::size_t(count) * (wide ? 2 : 1);
        appendBE(payload, id, idSize);
        // The count is a single byte, so the item must have fewer than 255 associations for the
        // increment to hold.
        appendBE(payload, count + (id == item ? 1 : 0), 1);
        const ByteVector old = slice(file, at + std::size_t(idSize) + 1, at + std::size_t(idSize) + 1 + body);
        payload.insert(payload.end(), old.begin(), old.end());
        if (id == item) {
            // The top bit of an association marks it essential and stays clear as long as the
            // index fits below it: up to 127 in the one-byte form.
            appendBE(payload, property, wide ? 2 : 1);
        }
        // The step uses the old entry's size, since at walks the original file and not the longer
        // payload.
        at += std::size_t(idSize) + 1 + body;
    }
    return boxBytes("ipma", payload);
}

// iloc with every file offset beyond `after` moved by `delta`.
void moveLocations(ByteVector& meta, std::size_t ilocAt, std::size_t after, std::int64_t delta) {
    // ilocAt is the offset of the iloc box within the meta bytes, not within the file; the 8 skips
    // its header.
    std::size_t at = ilocAt + 8;
    const auto version = meta.at(at);
    at += 4;
    // The field widths are packed two to a byte. A value of 0x44 means 4-byte offsets and 4-byte
    // lengths, and a width of 0 means that the field is absent.
    const int offsetSize = meta.at(at) >> 4, lengthSize = meta.at(at) & 15, baseSize = meta.at(at + 1) >> 4,
              indexSize = version >= 1 ? meta.at(at + 1) & 15 : 0;
    at += 2;
    const int countSize = version < 2 ? 2 : 4;
    const auto items = readBE(meta, at, countSize);
    at += std::size_t(countSize);
    const auto move = [&](std::size_t where, int n) {
        if (n == 0) {
            return;
        }
        const auto v = readBE(meta, where, n);
        // Only data lying behind the start of the meta box shifts when that box grows; an offset
        // in front of it stays valid. A negative delta also works, as the sum is taken in signed
        // arithmetic.
        if (v > after) {
            writeBE(meta, where, std::uint64_t(std::int64_t(v) + delta), n);
        }
    };
    for (std::uint64_t i = 0; i < items; ++i) {
        // The item identifier is as wide as the item count: 2 bytes before version 2, 4 from then
        // on.
        at += std::size_t(countSize);
        int method = 0;
        if (version >= 1) {
            // Construction method 0 means offsets from the start of the file. The other methods
            // count from elsewhere, so their values must not move. Version 0 has no such field and
            // is treated as method 0.
            method = int(readBE(meta, at, 2) & 15);
            at += 2;
        }
        at += 2; // data reference index
        // With a base offset present, the extents are relative to it, so moving the base moves
        // them all. Shifting the extents as well would apply delta twice.
        if (method == 0) {
            move(at, baseSize);
        }
        at += std::size_t(baseSize);
        const auto extents = readBE(meta, at, 2);
        at += 2;
        for (std::uint64_t e = 0; e < extents; ++e) {
            at += std::size_t(indexSize);
            // Without a base field the extent offsets are themselves file positions, and each one
            // is moved.
            if (method == 0 && baseSize == 0) {
                move(at, offsetSize);
            }
            at += std::size_t(offsetSize + lengthSize);
        }
    }
}

// The first image of a two-image file with the second made its auxiliary image of `auxType`.
ByteVector withAuxiliaryImage(const ByteVector& file, std::string_view auxType) {
    // Rebuilds the meta box in one pass over its children and splices it between the untouched
    // bytes before and after it. The input must hold two images: one named by pitm and one other.
    // Data offsets are corrected last, when the new size of the box is known.
    const auto top = boxes(file, 0, file.size());
    const auto meta = std::find_if(top.begin(), top.end(), [](const Box& b) { return b.type == "meta"; });
    EXPECT_NE(meta, top.end());
    // EXPECT_NE does not stop the function, so the missing box is handled again here; the caller
    // asserts that the result is not empty.
    if (meta == top.end()) {
        return {};
    }
    const auto children = boxes(file, meta->start + 12, meta->end());
    // The primary identifier is collected in a pass of its own because the iprp step below needs
    // it to tell the two images apart.
    std::uint32_t primary = 0;
    for (const Box& b : children) {
        if (b.type == "pitm") {
            // Reads a 16-bit identifier after header, version and flags, which is the version 0
            // layout of pitm.
            primary = std::uint32_t(readBE(file, b.start + 12, 2));
        }
    }

    // The payload begins with the version and flags of the old meta box, which boxBytes does not
    // supply.
    ByteVector payload = slice(file, meta->start + 8, meta->start + 12);
    std::size_t ilocAt = 0;
    // The references libheif wrote (version and flags first), kept and extended.
    ByteVector existingReferences = {0, 0, 0, 0};
    std::uint32_t auxiliary = 0;
    ByteVector auxl;
    for (const Box& b : children) {
        if (b.type == "iprp") {
            const auto properties = boxes(file, b.start + 8, b.end());
            ByteVector iprp;
            std::uint32_t index = 0;
            for (const Box& p : properties) {
                if (p.type == "ipco") {
                    // Associations number the properties from 1, so the appended one gets the old
                    // count plus one: after 6 properties it is 7. The ipco box has to come before
                    // ipma, or index would still be 0 when it is used.
                    index = std::uint32_t(boxes(file, p.start + 8, p.end()).size()) + 1;
                    ByteVector ipco = slice(file, p.start + 8, p.end());
                    ByteVector auxC = {0, 0, 0, 0};
                    auxC.insert(auxC.end(), auxType.begin(), auxType.end());
                    // The kind is a null-terminated string, so the terminator belongs to the
                    // payload.
                    auxC.push_back(0);
                    const ByteVector box = boxBytes("auxC", auxC);
                    ipco.insert(ipco.end(), box.begin(), box.end());
                    const ByteVector ipcoBox = boxBytes("ipco", ipco);
                    iprp.insert(iprp.end(), ipcoBox.begin(), ipcoBox.end());
                } else if (p.type == "ipma") {
                    // The image that is not the primary one becomes the auxiliary image.
                    std::size_t at = p.start + 16;
                    const int idSize = file.at(p.start + 8) < 1 ? 2 : 4;
                    const auto entries = readBE(file, p.start + 12, 4);
                    const bool wide = file.at(p.start + 11) & 1;
                    for (std::uint64_t e = 0; e < entries; ++e) {
                        const auto id = std::uint32_t(readBE(file, at, idSize));
                        // With two images this leaves the one that is not primary; with more, the
                        // last such entry would win.
                        if (id != primary) {
                            auxiliary = id;
                        }
                        // Skips the identifier, the count byte and the associations: with 2-byte
                        // identifiers and 3 narrow associations that is 2 + 1 + 3 = 6 bytes.
                        at += std::size_t(idSize) + 1 + std::size_t(file.at(at + std::size_t(idSize))) * (wide ? 2 : 1);
                    }
                    const ByteVector ipma = associated(file, p, auxiliary, index);
                    iprp.insert(iprp.end(), ipma.begin(), ipma.end());
                } else {
                    const ByteVector other = slice(file, p.start, p.end());
                    iprp.insert(iprp.end(), other.begin(), other.end());
                }
            }
            const ByteVector box = boxBytes("iprp", iprp);
            payload.insert(payload.end(), box.begin(), box.end());
            continue;
        }
        if (b.type == "iloc") {
            // Records where iloc will lie in the finished box: the payload written so far plus the
            // 8-byte header that boxBytes puts in front.
            ilocAt = payload.size() + 8;
        }
        if (b.type == "iref") {
            // The reference box is held back and appended after the loop, because the auxiliary
            // identifier is known only once iprp has been handled.
            existingReferences = slice(file, b.start + 8, b.end());
            continue;
        }
        const ByteVector whole = slice(file, b.start, b.end());
        payload.insert(payload.end(), whole.begin(), whole.end());
    }
    EXPECT_NE(auxiliary, 0u);
    // One reference of 16-bit fields: from the auxiliary image, a count of 1, to the primary
    // image. The direction matters, as it says which image is auxiliary to which.
    ByteVector reference;
    appendBE(reference, auxiliary, 2);
    appendBE(reference, 1, 2);
    appendBE(reference, primary, 2);
    auxl = boxBytes("auxl", reference);
    EXPECT_EQ(existingReferences.at(0), 0) << "16-bit item references expected";
    ByteVector iref = existingReferences;
    iref.insert(iref.end(), auxl.begin(), auxl.end());
    const ByteVector irefBox = boxBytes("iref", iref);
    payload.insert(payload.end(), irefBox.begin(), irefBox.end());

    ByteVector newMeta = boxBytes("meta", payload);
    // Moving the locations changes values but no field widths, so the size measured here stays
    // right.
    const std::int64_t delta = std::int64_t(newMeta.size()) - std::int64_t(meta->size);
    moveLocations(newMeta, ilocAt, meta->start, delta);
    ByteVector out = slice(file, 0, meta->start);
    out.insert(out.end(), newMeta.begin(), newMeta.end());
    const ByteVector rest = slice(file, meta->end(), file.size());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Mean absolute difference of the 8-bit samples of two images of one layout.
double meanError(const Image& a, const Image& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.componentsPerPixel, b.componentsPerPixel);
    if (a.width != b.width || a.height != b.height || a.componentsPerPixel != b.componentsPerPixel) {
        // A layout mismatch returns a value above any tolerance used here, and keeps the loop from
        // reading rows of different lengths.
        return 1e9;
    }
    double error = 0;
    // Counts the samples of one row without its padding, so the two images may differ in
    // bytesPerRow.
    const std::size_t n = std::size_t(a.width) * a.componentsPerPixel;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::size_t i = 0; i < n; ++i) {
            error += std::abs(int(a.row(y)[i]) - int(b.row(y)[i]));
        }
    }
    return error / double(n * a.height);
}

// A file of an RGB image and a monochrome one (as depth and matte maps are coded), written
// with libheif directly since our encoder writes RGB only.
ByteVector twoImageFile(const Image& rgb, const Image& grey) {
    // Returns an empty vector on failure, including when no HEVC encoder is available; the test
    // asserts on that. The context is freed on every path, and the encoder whenever one was
    // obtained.
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ByteVector out;
    const auto ok = [](heif_error e) { return e.code == heif_error_Ok; };
    if (ok(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder))) {
        // Lossless coding lets the test hold the grey image to a mean error below 1.
        heif_encoder_set_lossless(encoder, 1);
        bool written = true;
        // The colour image is encoded first, and the test relies on it being the primary one.
        for (const Image* im : {&rgb, &grey}) {
            const bool mono = im->colorModel == ColorModel::monochrome;
            heif_image* image = nullptr;
            // Once a step fails, written stays false and short-circuits the remaining calls, while
            // the release below still runs for an image that was created.
            written =
                written && ok(heif_image_create(int(im->width), int(im->height),
                                                mono ? heif_colorspace_monochrome : heif_colorspace_RGB,
                                                mono ? heif_chroma_monochrome : heif_chroma_interleaved_RGB, &image));
            const heif_channel channel = mono ? heif_channel_Y : heif_channel_interleaved;
            written = written && ok(heif_image_add_plane(image, channel, int(im->width), int(im->height), 8));
            if (written) {
                int stride = 0;
                std::uint8_t* plane = heif_image_get_plane(image, channel, &stride);
                for (std::uint32_t y = 0; y < im->height; ++y) {
                    // Rows are copied one by one because the stride of the plane may be larger
                    // than the row of pixels.
                    std::memcpy(plane + std::size_t(y) * std::size_t(stride), im->row(y).data(),
                                std::size_t(im->width) * im->componentsPerPixel);
                }
                written = ok(heif_context_encode_image(ctx, image, encoder, nullptr, nullptr));
            }
            if (image) {
                heif_image_release(image);
            }
        }
        // The callback captures nothing, so that it converts to a plain function pointer; the
        // output vector reaches it through the user argument. It appends, so data may arrive in
        // several pieces.
        heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                               auto* bytes = static_cast<ByteVector*>(user);
                               const auto* p = static_cast<const std::uint8_t*>(data);
                               bytes->insert(bytes->end(), p, p + size);
                               return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                           }};
        if (!written || !ok(heif_context_write(ctx, &writer, &out))) {
            // A failed write may already have appended bytes, and these must not pass for a file.
            out.clear();
        }
        heif_encoder_release(encoder);
    }
    heif_context_free(ctx);
    return out;
}

TEST(HEIFAuxiliary, DepthAndMatteImagesAreRead) {
    const Image primary = test::makeImage(64, 48, ColorModel::rgb, 8, false, true);
    // The grey image has half the width and height of the primary one, so the size checks below
    // also show which of the two was returned.
    const Image grey = test::makeImage(32, 24, ColorModel::monochrome, 8, false, true);
    const ByteVector two = twoImageFile(primary, grey);
    ASSERT_FALSE(two.empty());

    // Each case pairs the kind written into the file with one that must not be found in it. The
    // last pair are both segmentation mattes, so recognising that general kind is not enough.
    struct Case {
        std::string_view auxType;
        AuxiliaryDataType present;
        AuxiliaryDataType absent;
    };
    const Case cases[] = {
        {"urn:mpeg:hevc:2015:auxid:2", AuxiliaryDataType::depth, AuxiliaryDataType::portraitEffectsMatte},
        {"urn:com:apple:photo:2018:aux:portraiteffectsmatte", AuxiliaryDataType::portraitEffectsMatte,
         AuxiliaryDataType::depth},
        {"urn:com:apple:photo:2019:aux:semanticskinmatte", AuxiliaryDataType::semanticSegmentationSkinMatte,
         AuxiliaryDataType::semanticSegmentationHairMatte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.auxType));
        const ByteVector file = withAuxiliaryImage(two, c.auxType);
        ASSERT_FALSE(file.empty());
        const auto source = ImageSource::create(Bytes(file));
        // The auxiliary image is no longer an image of its own.
        ASSERT_EQ(source->count(), 1u);
        // The primary image is the colour one (its chroma is subsampled, so not exact).
        EXPECT_LT(meanError(source->createImage(0), primary), 6.0);
        EXPECT_EQ(source->properties(0).integer(kCGImagePropertyPixelWidth), 64);

        const auto aux = source->auxiliaryImage(0, c.present);
        ASSERT_TRUE(aux);
        EXPECT_EQ(aux->type, c.present);
        EXPECT_EQ(aux->image.width, 32u);
        EXPECT_EQ(aux->image.height, 24u);
        EXPECT_EQ(aux->image.colorModel, ColorModel::monochrome);
        ASSERT_EQ(aux->image.bitsPerComponent, 8u);
        // This image has no chroma to lose, hence the tighter limit than for the colour image.
        EXPECT_LT(meanError(aux->image, grey), 1.0);
        EXPECT_FALSE(source->auxiliaryImage(0, c.absent));
        // Without depth representation information a depth image is not disparity.
        EXPECT_FALSE(source->auxiliaryImage(0, AuxiliaryDataType::disparity));
    }
}

} // namespace
