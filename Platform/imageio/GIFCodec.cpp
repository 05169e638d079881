// GIF through giflib, read record by record so that every frame's size is checked before
// its pixels are allocated. Frames come out composed on the logical screen, as a viewer
// shows them, in 8-bit RGBA.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <gif_lib.h>

#include <map>

namespace imageio {

namespace {

// The read position giflib gets back through UserData. The handle keeps a pointer to it, so it has
// to outlive the handle and is declared before it wherever one is opened.
struct GIFInput {
    std::span<const std::uint8_t> data;
    std::size_t offset = 0;
};

// giflib's read callback. It copies what is left when less than the request remains, and giflib
// takes the short count as a read failure: with 10 bytes left, a request for 16 gives 10 and the
// next one 0.
int readGIF(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<GIFInput*>(gif->UserData);
    if (length <= 0) {
        return 0;
    }
    // The offset grows by no more than what remains, so this subtraction can't wrap.
    const std::size_t n = std::min<std::size_t>(std::size_t(length), in->data.size() - in->offset);
    if (n == 0) {
        return 0; // an empty input has no data pointer to copy from
    }
    std::memcpy(out, in->data.data() + in->offset, n);
    in->offset += n;
    return int(n);
}

// Closes the reading handle on each way out, including the exceptions thrown by fail. The close
// error is dropped because a deleter has no one to report it to.
struct GIFCloser {
    void operator()(GifFileType* g) const {
        int error = 0;
        DGifCloseFile(g, &error);
    }
};
using GIFHandle = std::unique_ptr<GifFileType, GIFCloser>;

// One frame's place on the screen with the graphic control that came before it. The defaults
// describe a frame without such a control, which is why callers reset to a fresh record between
// frames.
struct FrameRecord {
    int left = 0, top = 0, width = 0, height = 0;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0; // hundredths of a second
};

std::string gifError(int code) {
    // GifErrorString returns null for a code it does not know, and a std::string can't be built
    // from null.
    const char* s = GifErrorString(code);
    return s ? s : "unreadable";
}

GIFHandle openGIF(GIFInput& input) {
    int error = 0;
    GifFileType* g = DGifOpen(&input, readGIF, &error);
    if (!g) {
        fail(ImageIOErrorCode::corruptData, "GIF header: " + gifError(error));
    }
    return GIFHandle(g);
}

// Reads the graphic-control block of an extension, if it is one.
void readExtension(GifFileType* g, FrameRecord& pending, int& loopCount) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(g, &code, &block) == GIF_ERROR) {
        fail(ImageIOErrorCode::corruptData, "GIF extension: " + gifError(g->Error));
    }
    bool netscape = false;
    bool first = true;
    while (block) {
        // giflib passes each sub-block with its length in block[0] and its data from block[1], so
        // the length is tested before the data is read. The graphic control and the application
        // name count only in the first sub-block.
        if (code == GRAPHICS_EXT_FUNC_CODE && first && block[0] >= 4) {
            GraphicsControlBlock gcb;
            if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
                pending.disposal = gcb.DisposalMode;
                pending.transparent = gcb.TransparentColor;
                pending.delay = gcb.DelayTime;
            }
        } else if (code == APPLICATION_EXT_FUNC_CODE && first && block[0] == 11 &&
                   std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0) {
            netscape = true;
        } else if (netscape && block[0] >= 3 && block[1] == 1) {
            // Little-endian: the bytes 5 and 1 give 5 + 256 = 261. Without this sub-block the
            // caller's starting value stays.
            loopCount = block[2] | (block[3] << 8);
        }
        first = false;
        // The pointer becomes null after the last sub-block, which ends the loop.
        if (DGifGetExtensionNext(g, &block) == GIF_ERROR) {
            fail(ImageIOErrorCode::corruptData, "GIF extension: " + gifError(g->Error));
        }
    }
}

// Reads records up to the next image's descriptor, taking in the extensions before it; false at
// the end of the file.
bool nextImageDescriptor(GifFileType* g, FrameRecord& pending, int& loopCount) {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g, &type) == GIF_ERROR) {
            fail(ImageIOErrorCode::corruptData, "GIF: " + gifError(g->Error));
        }
        if (type == TERMINATE_RECORD_TYPE) {
            // The trailer is the one regular end. Data that stops without it fails in
            // DGifGetRecordType above.
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            readExtension(g, pending, loopCount);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            fail(ImageIOErrorCode::corruptData, "GIF: unknown record");
        }
        if (DGifGetImageDesc(g) == GIF_ERROR) {
            fail(ImageIOErrorCode::corruptData, "GIF image descriptor: " + gifError(g->Error));
        }
        // The image's compressed data is still unread here. The caller must consume all of it, as
        // codes or as lines, before asking for the next descriptor.
        return true;
    }
}

// Works in two stages. The constructor walks all records once for sizes, timing and placement
// without decompressing pixels. Each decode then opens the data again and replays the frames from
// the first, because a frame may show pixels left by earlier ones. No canvas is kept between
// calls, so asking for frame 9 draws ten frames, after a trial pass over the same ten.
class GIFDecoder final : public ImageSourceDecoder {
public:
    explicit GIFDecoder(const Bytes& data) : m_data(data) {
        GIFInput input{data.span()};
        auto g = openGIF(input);
        m_width = g->SWidth;
        m_height = g->SHeight;
        FrameRecord pending;
        bool anyTransparency = false;
        while (nextImageDescriptor(g.get(), pending, m_loopCount)) {
            // The extensions read so far supply disposal, transparency and delay; the descriptor
            // just read supplies the rectangle.
            FrameRecord f = pending;
            f.left = g->Image.Left;
            f.top = g->Image.Top;
            f.width = g->Image.Width;
            f.height = g->Image.Height;
            if (f.width <= 0 || f.height <= 0) {
                fail(ImageIOErrorCode::corruptData, "GIF: frame without pixels");
            }
            // Skip the compressed data without decoding it.
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(g.get(), &codeSize, &block) == GIF_ERROR) {
                fail(ImageIOErrorCode::corruptData, "GIF image data: " + gifError(g->Error));
            }
            std::uint64_t codeBytes = 0;
            while (block) {
                // The first byte of a sub-block is its length, so this adds up the compressed
                // bytes of the frame.
                codeBytes += block[0];
                if (DGifGetCodeNext(g.get(), &block) == GIF_ERROR) {
                    fail(ImageIOErrorCode::corruptData, "GIF image data: " + gifError(g->Error));
                }
            }
            // A code takes two bits at least and names at most 4096 pixels: data that cannot
            // fill the frame is refused here, before its rows are decoded (a few bytes made a
            // frame of 15 million pixels take seconds to fail).
            if (std::uint64_t(f.width) * std::uint64_t(f.height) > codeBytes * 4 * 4096) {
                // For example, 10 bytes hold at most 40 codes, or 163,840 pixels: a frame of 400
                // by 400 passes and one of 500 by 500 is refused.
                fail(ImageIOErrorCode::corruptData, "GIF image data: truncated");
            }
            // A transparent index, or a frame that leaves part of the screen uncovered, can let
            // the empty screen show. One such frame makes all frames report alpha.
            if (f.transparent != NO_TRANSPARENT_COLOR || f.left > 0 || f.top > 0 || f.left + f.width < m_width ||
                f.top + f.height < m_height) {
                anyTransparency = true;
            }
            m_frames.push_back(f);
            // Bounds the memory for the per-frame records, since the number of frames is set by
            // the data alone. The 100,001st frame is refused.
            if (m_frames.size() > 100000) {
                fail(ImageIOErrorCode::corruptData, "GIF: too many frames");
            }
            // A graphic control applies to one image, so it must not carry over to the next.
            pending = FrameRecord{};
        }
        if (m_frames.empty()) {
            fail(ImageIOErrorCode::corruptData, "GIF: no image");
        }
        // A zero logical screen is taken as the first frame's extent.
        if (m_width <= 0 || m_height <= 0) {
            // The offset counts too: a first frame at left 10 and 100 wide gives a screen of 110.
            m_width = m_frames.front().left + m_frames.front().width;
            m_height = m_frames.front().top + m_frames.front().height;
        }
        for (const auto& f : m_frames) {
            FrameInfo info;
            // The screen's size, not the frame's, because decode returns the whole composed
            // screen.
            info.width = std::uint32_t(m_width);
            info.height = std::uint32_t(m_height);
            info.bitsPerComponent = 8;
            info.colorModel = ColorModel::rgb;
            info.hasAlpha = anyTransparency;
            info.formatDictionaryKey = std::string(kCGImagePropertyGIFDictionary);
            // Delays are stored in hundredths: 25 becomes 0.25 seconds.
            info.formatProperties.set(kCGImagePropertyGIFDelayTime, double(f.delay) / 100.0);
            // -1 means that no loop extension was found, and then the property is left out. Zero
            // is a real value, a loop without end.
            if (m_loopCount >= 0) {
                info.formatProperties.set(kCGImagePropertyGIFLoopCount, std::int64_t(m_loopCount));
            }
            m_infos.push_back(std::move(info));
        }
    }

    std::size_t count() const override { return m_frames.size(); }
    // An index out of range throws std::out_of_range here, not ImageIOError.
    const FrameInfo& info(std::size_t index) override { return m_infos.at(index); }

    Image decode(std::size_t index, std::uint64_t maxPixelBytes) override {
        // With an empty request askRowDestination answers nothing, so the pixels go into memory of
        // the decoder's own.
        return decodeInto(index, maxPixelBytes, {});
    }

    Image decodeInto(std::size_t index, std::uint64_t maxPixelBytes, const RowDestinationRequest& request) override {
        Image image{.width = std::uint32_t(m_width),
                    .height = std::uint32_t(m_height),
                    .componentsPerPixel = 4,
                    .alphaInfo = AlphaInfo::last};
        // Needed before a destination is asked for, since askRowDestination compares the caller's
        // row length with this one. 32 is four 8-bit components.
        image.bytesPerRow = checkedPixelRowBytes(std::uint64_t(m_width), std::uint64_t(m_height), 32, maxPixelBytes);
        // Also ahead of the request to the caller, so that data failing this pass does not get as
        // far as asking for memory.
        checkFramesDecode(index);
        // Frames are composed on the screen, so the caller's memory must hold every row.
        const std::optional<RowDestination> destination = askRowDestination(request, image);
        ByteVector pixels;
        std::uint8_t* canvas = nullptr;
        std::size_t bytesPerRow = image.bytesPerRow;
        if (destination) {
            canvas = destination->base;
            bytesPerRow = destination->bytesPerRow;
            // The screen starts transparent, as the decoder's own zeroed buffer.
            for (int y = 0; y < m_height; ++y) {
                // Clears the pixels of each row alone; where the caller's rows are longer, the
                // bytes after them are left as they were.
                std::memset(canvas + std::size_t(y) * bytesPerRow, 0, image.bytesPerRow);
            }
        } else {
            pixels = allocatePixels(std::uint64_t(m_width), std::uint64_t(m_height), 32, maxPixelBytes, bytesPerRow);
            canvas = pixels.data();
        }
        // The rectangle a frame covers, clipped to the screen.
        const auto covered = [&](const FrameRecord& f) {
            struct Span {
                int left, top, right, bottom;
                // A frame wholly beside the screen gives right < left, which counts as zero bytes:
                // on a screen 100 wide, a frame at left 120 and 10 wide has left 120 and right
                // 100. The loops that copy or clear test for this first.
                [[nodiscard]] std::size_t rowBytes() const { return std::size_t(std::max(0, right - left)) * 4; }
            };
            return Span{std::max(0, f.left), std::max(0, f.top), std::min(m_width, f.left + f.width),
                        std::min(m_height, f.top + f.height)};
        };
        GIFInput input{m_data.span()};
        auto g = openGIF(input);
        std::size_t frame = 0;
        FrameRecord pending;
        int loop = -1;
        ByteVector previous; // what the current frame covers before it is drawn, for "restore previous"
        ByteVector line;
        while (nextImageDescriptor(g.get(), pending, loop)) {
            // Disposal and transparency come from the constructor's records, in the same order.
            // The pending record and loop count of this pass merely satisfy nextImageDescriptor.
            const FrameRecord f = m_frames.at(frame);
            // A frame's own colour table takes precedence over the global one.
            const ColorMapObject* map = g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap;
            if (!map || map->ColorCount <= 0 || !map->Colors) {
                fail(ImageIOErrorCode::corruptData, "GIF: frame without a colour table");
            }
            if (f.disposal == DISPOSE_PREVIOUS) {
                // Only the frame's rectangle changes before it is restored.
                const auto r = covered(f);
                // Saved before drawing, with the rows packed tightly and no padding, so the
                // restore below finds a row at (y - r.top) * rowBytes.
                previous.clear();
                for (int y = r.top; r.rowBytes() > 0 && y < r.bottom; ++y) {
                    const std::uint8_t* from = canvas + std::size_t(y) * bytesPerRow + std::size_t(r.left) * 4;
                    previous.insert(previous.end(), from, from + r.rowBytes());
                }
            }
            line.resize(std::size_t(f.width));
            // Interlaced frames store rows in four passes.
            std::vector<int> order;
            // The order list maps the sequence of stored rows to their place. For a height of 10
            // it is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            if (g->Image.Interlace) {
                for (int start : {0, 4, 2, 1}) {
                    for (int y = start; y < f.height; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)) {
                        order.push_back(y);
                    }
                }
            } else {
                for (int y = 0; y < f.height; ++y) {
                    order.push_back(y);
                }
            }
            for (int y : order) {
                // Rows that fall outside the screen are decompressed as well, because the data is
                // one sequential stream; they are dropped afterwards.
                if (DGifGetLine(g.get(), line.data(), f.width) == GIF_ERROR) {
                    fail(ImageIOErrorCode::corruptData, "GIF image data: " + gifError(g->Error));
                }
                const int cy = f.top + y;
                if (cy < 0 || cy >= m_height) {
                    continue;
                }
                std::uint8_t* row = canvas + std::size_t(cy) * bytesPerRow;
                for (int x = 0; x < f.width; ++x) {
                    const int cx = f.left + x;
                    const int i = line[std::size_t(x)];
                    // A skipped pixel keeps what is below it on the canvas. That covers pixels off
                    // the screen, the transparent index and indices beyond the colour table. The
                    // rest are written opaque, without blending.
                    if (cx < 0 || cx >= m_width || i == f.transparent || i >= map->ColorCount) {
                        continue;
                    }
                    std::uint8_t* p = row + std::size_t(cx) * 4;
                    p[0] = map->Colors[i].Red;
                    p[1] = map->Colors[i].Green;
                    p[2] = map->Colors[i].Blue;
                    p[3] = 255;
                }
            }
            // Leaves before the disposal step, which would otherwise erase the frame that was
            // asked for.
            if (frame == index) {
                break;
            }
            // Disposal before the next frame is drawn.
            const auto r = covered(f);
            // Background here means transparent black; the background colour index of the file is
            // not used.
            if (f.disposal == DISPOSE_BACKGROUND) {
                for (int y = r.top; r.rowBytes() > 0 && y < r.bottom; ++y) {
                    std::memset(canvas + std::size_t(y) * bytesPerRow + std::size_t(r.left) * 4, 0, r.rowBytes());
                }
            } else if (f.disposal == DISPOSE_PREVIOUS && !previous.empty()) {
                // Puts back the rows saved before this frame was drawn, using the same clipped
                // rectangle.
                for (int y = r.top; r.rowBytes() > 0 && y < r.bottom; ++y) {
                    std::memcpy(canvas + std::size_t(y) * bytesPerRow + std::size_t(r.left) * 4,
                                previous.data() + std::size_t(y - r.top) * r.rowBytes(), r.rowBytes());
                }
            }
            ++frame;
            pending = FrameRecord{};
        }
        if (frame != index) {
            fail(ImageIOErrorCode::corruptData, "GIF: frame missing");
        }
        // Rows written into the caller's memory may be longer than the packed ones. In that case
        // the image carries this length and no pixels of its own.
        image.bytesPerRow = bytesPerRow;
        if (!destination) {
            image.pixels = Bytes(std::move(pixels));
        }
        return image;
    }

private:
    // The frames up to `index` decoded a row at a time into one row, to be thrown away: damaged
    // data fails here, before the screen's memory is taken and cleared (a few hundred bytes
    // declaring a screen of 1.7 GB took it and 4 s before their data failed).
    void checkFramesDecode(std::size_t index) const {
        GIFInput input{m_data.span()};
        auto g = openGIF(input);
        std::size_t frame = 0;
        ByteVector line;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(g.get(), &type) == GIF_ERROR) {
                fail(ImageIOErrorCode::corruptData, "GIF: " + gifError(g->Error));
            }
            if (type == TERMINATE_RECORD_TYPE) {
                break;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                // An extension has to be read through to reach the next record, but its values
                // don't matter for this check.
                FrameRecord ignored;
                int loop = -1;
                readExtension(g.get(), ignored, loop);
                continue;
            }
            if (DGifGetImageDesc(g.get()) == GIF_ERROR) {
                fail(ImageIOErrorCode::corruptData, "GIF image descriptor: " + gifError(g->Error));
            }
            const FrameRecord& f = m_frames.at(frame);
            line.resize(std::size_t(f.width));
            // Interlacing can be ignored: it changes where rows belong, not how many are stored.
            for (int y = 0; y < f.height; ++y) {
                if (DGifGetLine(g.get(), line.data(), f.width) == GIF_ERROR) {
                    fail(ImageIOErrorCode::corruptData, "GIF image data: " + gifError(g->Error));
                }
            }
            if (frame == index) {
                return;
            }
            ++frame;
        }
        fail(ImageIOErrorCode::corruptData, "GIF: frame missing");
    }

    // Shares ownership of the file's bytes, so the spans handed to giflib on each decode stay
    // valid as long as the decoder lives.
    Bytes m_data;
    int m_width = 0, m_height = 0;
    int m_loopCount = -1;
    std::vector<FrameRecord> m_frames;
    std::vector<FrameInfo> m_infos;
};

// --- writing ---------------------------------------------------------------------------

struct GIFOutput {
    ByteVector* out;
};

// giflib's write callback. Exceptions must not pass through giflib's C code, so a failed
// allocation is reported as 0 bytes written, which giflib turns into a write error.
int writeGIF(GifFileType* gif, const GifByteType* data, int length) {
    auto* o = static_cast<GIFOutput*>(gif->UserData);
    try {
        o->out->insert(o->out->end(), data, data + length);
    } catch (...) {
        return 0;
    }
    return length;
}

// An image in palette form, one index byte per pixel and rows without padding. When there is
// transparency, its index is that of the last colour.
struct Indexed {
    std::vector<GifColorType> colors;
    std::vector<GifByteType> indices;
    int transparent = NO_TRANSPARENT_COLOR;
};

// 8-bit RGBA of any writable image (alpha below one half is transparent).
ByteVector toRGBA8(const Image& im) {
    ByteVector rgba(std::size_t(im.width) * im.height * 4);
    // The number of colour components is also the position of the alpha sample, which follows
    // them.
    const int colour = colorComponentCount(im.colorModel);
    for (std::uint32_t y = 0; y < im.height; ++y) {
        const auto row = im.row(y);
        for (std::uint32_t x = 0; x < im.width; ++x) {
            std::uint8_t* o = rgba.data() + (std::size_t(y) * im.width + x) * 4;
            auto sample = [&](std::uint32_t c) -> std::uint8_t {
                // For 16-bit samples the index counts samples, not bytes, and the high byte is
                // kept: 0x80FF becomes 0x80.
                const std::size_t i = std::size_t(x) * im.componentsPerPixel + c;
                return im.bitsPerComponent == 16
                           ? std::uint8_t(reinterpret_cast<const std::uint16_t*>(row.data())[i] >> 8)
                           : row[i];
            };
            if (im.colorModel == ColorModel::indexed) {
                std::size_t i = 0;
                if (im.bitsPerComponent == 8) {
                    i = row[x];
                } else {
                    // Packed indices start at the high bits. For 4-bit indices, x = 2 is bit 8, so
                    // byte 1 shifted by 4; x = 3 is bit 12, so the same byte shifted by 0.
                    const std::size_t bit = std::size_t(x) * im.bitsPerComponent;
                    i = (row[bit / 8] >> (8 - im.bitsPerComponent - bit % 8)) & ((1u << im.bitsPerComponent) - 1);
                }
                // Table entries are four bytes, the fourth going to alpha. An index past the end
                // takes the last entry: with 16 colours, index 20 gives min(80, 60), which is
                // entry 15.
                i = std::min(i * 4, im.colorTable.size() - 4);
                std::memcpy(o, im.colorTable.data() + i, 4);
                continue;
            }
            if (colour == 1) {
                o[0] = o[1] = o[2] = sample(0);
            } else {
                o[0] = sample(0);
                o[1] = sample(1);
                o[2] = sample(2);
            }
            o[3] = im.hasAlpha() ? sample(std::uint32_t(colour)) : 255;
        }
    }
    return rgba;
}

// Keeps the exact colours when they fit in one palette and quantises otherwise. In both cases
// pixels with alpha below 128 share one extra entry added at the end.
Indexed index(const Image& im) {
    const ByteVector rgba = toRGBA8(im);
    const std::size_t n = std::size_t(im.width) * im.height;
    Indexed out;
    out.indices.resize(n);
    bool hasTransparent = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (rgba[i * 4 + 3] < 128) {
            hasTransparent = true;
        }
    }
    // A GIF palette holds at most 256 entries, and transparency needs one of them.
    const int limit = hasTransparent ? 255 : 256;
    // Exact palette when the image has few enough colours.
    std::map<std::uint32_t, int> palette;
    bool exact = true;
    for (std::size_t i = 0; i < n && exact; ++i) {
        if (rgba[i * 4 + 3] < 128) {
            // The colour under a transparent pixel is not shown and so takes no palette entry.
            continue;
        }
        // The key packs red, green and blue from high to low: (255, 128, 0) is 0xFF8000.
        const std::uint32_t key =
            (std::uint32_t(rgba[i * 4]) << 16) | (std::uint32_t(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
        if (!palette.count(key)) {
            // Tested before adding, so exactly `limit` colours still count as exact; one more ends
            // the scan.
            if (int(palette.size()) >= limit) {
                exact = false;
            } else {
                // The slot is a placeholder. Positions are given out once all colours are known.
                palette.emplace(key, 0);
            }
        }
    }
    if (exact) {
        int next = 0;
        // A std::map runs in ascending key order, so the palette is sorted by red, then green,
        // then blue, whatever the order of the pixels.
        for (auto& [key, slot] : palette) {
            slot = next++;
            out.colors.push_back({GifByteType(key >> 16), GifByteType(key >> 8), GifByteType(key)});
        }
        if (hasTransparent) {
            out.transparent = next;
            out.colors.push_back({0, 0, 0});
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (rgba[i * 4 + 3] < 128) {
                out.indices[i] = GifByteType(out.transparent);
                continue;
            }
            const std::uint32_t key =
                (std::uint32_t(rgba[i * 4]) << 16) | (std::uint32_t(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
            // The key is always present, since the scan above visited each opaque pixel before
            // `exact` could stay true.
            out.indices[i] = GifByteType(palette[key]);
        }
    } else {
        // More colours than a palette holds: giflib's median-cut quantiser.
        std::vector<GifByteType> r(n), g(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The quantiser takes the three channels as separate planes.
            r[i] = rgba[i * 4];
            g[i] = rgba[i * 4 + 1];
            b[i] = rgba[i * 4 + 2];
        }
        // Goes in as the most colours wanted and comes back as the number used, to which the table
        // is then cut.
        int size = limit;
        out.colors.resize(256);
        if (GifQuantizeBuffer(im.width, im.height, &size, r.data(), g.data(), b.data(), out.indices.data(),
                              out.colors.data()) == GIF_ERROR) {
            fail(ImageIOErrorCode::writeFailed, "GIF: colour quantisation failed");
        }
        out.colors.resize(std::size_t(size));
        if (hasTransparent) {
            out.transparent = size;
            out.colors.push_back({0, 0, 0});
            // Transparent pixels went through the quantiser with the others, so their indices are
            // replaced afterwards. At most 255 colours were asked for, so the new index fits in a
            // byte.
            for (std::size_t i = 0; i < n; ++i) {
                if (rgba[i * 4 + 3] < 128) {
                    out.indices[i] = GifByteType(out.transparent);
                }
            }
        }
    }
    return out;
}

// Closes the encoder when a failure unwinds. The regular end of encodeGIF releases the handle and
// closes it itself, to see the result.
struct EncoderCloser {
    void operator()(GifFileType* g) const {
        int error = 0;
        EGifCloseFile(g, &error);
    }
};

} // namespace

// The limit is not needed here because the constructor allocates no pixels; decode is given its
// own.
std::unique_ptr<ImageSourceDecoder> makeGIFDecoder(const Bytes& data, std::uint64_t) {
    return std::make_unique<GIFDecoder>(data);
}

ByteVector encodeGIF(const std::vector<EncodeFrame>& frames, const EncodeSettings&) {
    if (frames.empty()) {
        fail(ImageIOErrorCode::invalidArgument, "GIF: no image to write");
    }
    // All frames are checked before anything is encoded. 65535 is the largest size the 16-bit
    // fields of the format can hold.
    for (const auto& f : frames) {
        const auto& im = f.image;
        if (im.sampleFormat != SampleFormat::unsignedInteger || im.width > 65535 || im.height > 65535 ||
            (im.colorModel != ColorModel::rgb && im.colorModel != ColorModel::monochrome &&
             im.colorModel != ColorModel::indexed) ||
            (im.colorModel != ColorModel::indexed && im.bitsPerComponent != 8 && im.bitsPerComponent != 16)) {
            fail(ImageIOErrorCode::unsupportedType,
                 "GIF: only 8- or 16-bit grey, RGB and indexed images up to 65535 pixels");
        }
    }
    // Declared before the handle, and so destroyed after it: closing during unwinding may still
    // write through `output` into this vector.
    ByteVector out;
    GIFOutput output{&out};
    int error = 0;
    std::unique_ptr<GifFileType, EncoderCloser> g(EGifOpen(&output, writeGIF, &error));
    if (!g) {
        fail(ImageIOErrorCode::writeFailed, "GIF: " + gifError(error));
    }
    std::uint32_t sw = 0, sh = 0;
    for (const auto& f : frames) {
        // The screen takes the largest width and the largest height separately: frames of 100 by
        // 50 and 60 by 80 give 100 by 80. Each frame is placed at its top left corner.
        sw = std::max(sw, f.image.width);
        sh = std::max(sh, f.image.height);
    }
    // Selects GIF89a, the version that has the extension blocks written below.
    EGifSetGifVersion(g.get(), true);
    // The null map means no global colour table; each frame brings its own.
    if (EGifPutScreenDesc(g.get(), int(sw), int(sh), 8, 0, nullptr) == GIF_ERROR) {
        fail(ImageIOErrorCode::writeFailed, "GIF: " + gifError(g->Error));
    }
    // A single image gets no loop extension. For several, a missing count is written as 0, which
    // players take as endless.
    if (frames.size() > 1) {
        int loop = 0;
        if (const auto* d = frames.front().properties.dictionary(kCGImagePropertyGIFDictionary)) {
            loop = int(std::clamp<std::int64_t>(d->integer(kCGImagePropertyGIFLoopCount).value_or(0), 0, 65535));
        }
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The count is stored low byte first: 300 becomes 44 and 1.
        const GifByteType sub[] = {1, GifByteType(loop & 0xFF), GifByteType(loop >> 8)};
        if (EGifPutExtensionLeader(g.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(g.get(), sizeof app, app) == GIF_ERROR ||
            EGifPutExtensionBlock(g.get(), sizeof sub, sub) == GIF_ERROR ||
            EGifPutExtensionTrailer(g.get()) == GIF_ERROR) {
            fail(ImageIOErrorCode::writeFailed, "GIF: " + gifError(g->Error));
        }
    }
    for (const auto& f : frames) {
        Indexed ix = index(f.image);
        // Colour tables have a power of two entries and at least two. Five colours need 3 bits, so
        // three black entries fill the table up to 8.
        int bits = 1;
        while ((1 << bits) < int(ix.colors.size())) {
            ++bits;
        }
        ix.colors.resize(std::size_t(1) << bits, GifColorType{0, 0, 0});
        ColorMapObject* map = GifMakeMapObject(1 << bits, ix.colors.data());
        if (!map) {
            fail(ImageIOErrorCode::outOfMemory, "GIF: colour table");
        }
        GraphicsControlBlock gcb{};
        // In an animation each frame is cleared before the next, so that earlier pixels don't show
        // through the next frame's transparent parts.
        gcb.DisposalMode = frames.size() > 1 ? DISPOSE_BACKGROUND : DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = ix.transparent;
        if (const auto* d = f.properties.dictionary(kCGImagePropertyGIFDictionary)) {
            if (auto delay = d->real(kCGImagePropertyGIFDelayTime)) {
                // Seconds become hundredths, cut to a whole number and held to 16 bits: 0.25 is
                // written as 25.
                gcb.DelayTime = int(std::clamp(*delay * 100.0, 0.0, 65535.0));
            }
        }
        GifByteType ext[4];
        const std::size_t extLength = EGifGCBToExtension(&gcb, ext);
        // Errors are collected in `ok` instead of thrown at once, so that the colour map is freed
        // on the failing path too.
        bool ok = EGifPutExtension(g.get(), GRAPHICS_EXT_FUNC_CODE, int(extLength), ext) != GIF_ERROR &&
                  EGifPutImageDesc(g.get(), 0, 0, int(f.image.width), int(f.image.height), false, map) != GIF_ERROR;
        for (std::uint32_t y = 0; ok && y < f.image.height; ++y) {
            ok = EGifPutLine(g.get(), ix.indices.data() + std::size_t(y) * f.image.width, int(f.image.width)) !=
                 GIF_ERROR;
        }
        GifFreeMapObject(map);
        if (!ok) {
            fail(ImageIOErrorCode::writeFailed, "GIF: " + gifError(g->Error));
        }
    }
    // Released first so that the deleter can't close it a second time. Closing writes the trailer,
    // so its result has to be checked before the bytes are returned.
    GifFileType* raw = g.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) {
        fail(ImageIOErrorCode::writeFailed, "GIF: " + gifError(error));
    }
    return out;
}

} // namespace imageio
