// The layered-file pattern record of a bitmap pattern, read and written.
//
// Reading trusts nothing: every length is checked against the bytes that remain before
// anything is read or reserved, and channel planes stay compressed until the pixel model
// decodes them, which bounds them by what their bytes can expand to.
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/compression/PackBits.hpp"
#include "Platform/compression/Zip.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <any>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

namespace qik {

namespace {

// For contents that contradict themselves or the format. Running out of bytes and unknown
// compression are reported as PSD errors instead, and a tile that is too large as documentTooBig.
[[noreturn]] void patternRecordCorrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }
[[noreturn]] void patternCannotWrite() { qio::throwPSDError(qio::PSDErrorCode::writeUnknownError); }

// The modes accepted on reading; any other is refused. Multichannel tiles are read like grey ones,
// from their first channel alone, and the writer produces only grayMode and rgbMode.
enum ImageMode : std::int64_t { grayMode = 1, indexedMode = 2, rgbMode = 3, multichannelMode = 7 };

constexpr std::int64_t kRecordVersion = 1;
constexpr std::int64_t kMaximumSide = 32767;
constexpr std::int64_t kListVersion = 3;
// Depth, rectangle, depth again and compression: the fixed part of an array after its length.
constexpr std::int64_t kArrayHeaderBytes = 4 + 16 + 2 + 1;

// Fails with the scanner's own error when fewer than `count` bytes remain.
void requireBytes(const qio::PSDScanner& scanner, std::int64_t count) {
    if (count < 0) {
        patternRecordCorrupt();
    }
    if (scanner.bytesRemaining() < count) {
        qio::throwPSDError(qio::PSDErrorCode::readUnexpectedEndOfFile);
    }
}

// One array as read, its samples still compressed. The depth is kept beside the type-erased
// channel because readPatternRecord must compare depths before it can name the channel's type.
struct StoredChannel {
    std::any channel; // a big-endian ChannelData of the array's depth
    std::int64_t depth = 8;
    // The most bytes the stored data can decode to.
    std::uint64_t reachableBytes = 0;
};

template <typename Component>
std::any makeChannel(std::vector<std::uint8_t> bytes, qic::ChannelDataCompressionType compression,
                     qic::PredictionType prediction, std::vector<std::int64_t> rowCounts) {
    qic::ChannelData<Component> channel(std::move(bytes), qic::ChannelByteOrder::bigEndian, compression, prediction);
    channel.scanlineByteCounts = std::move(rowCounts);
    return channel;
}

// One channel array for the list's rectangle, or nothing when the array is absent.
std::optional<StoredChannel> readPatternChannel(qio::PSDScanner& scanner, const qio::PSDMacRect& listRect) {
    // An absent array consists of this flag alone, with no length after it, so exactly four bytes
    // are consumed.
    if (scanner.scanUInt32() == 0) {
        return std::nullopt;
    }
    const std::int64_t length = scanner.scanUInt32();
    // A set flag with a length of zero counts as absent too.
    if (length == 0) {
        return std::nullopt;
    }
    if (length < kArrayHeaderBytes) {
        patternRecordCorrupt();
    }
    // The length is checked once for the whole array, before anything is sized from it. With the
    // minimum of 23 bytes tested above, the fixed fields below cannot run past the array's end.
    requireBytes(scanner, length);
    const std::int64_t end = scanner.offset() + length;
    const std::int64_t depth = scanner.scanUInt32();
    if (depth != 8 && depth != 16 && depth != 32) {
        patternRecordCorrupt();
    }
    // The array repeats the list's rectangle and its own depth; both must agree. The row table and
    // the plane sizes are later worked out from the list's rectangle, so an array of another size
    // would not fit them.
    if (scanner.scanMacRect() != listRect || scanner.scanUInt16() != depth) {
        patternRecordCorrupt();
    }
    qic::ChannelDataCompressionType compression = qic::ChannelDataCompressionType::none;
    qic::PredictionType prediction = qic::PredictionType::none;
    // Codes 2 and 3 are both zip; 3 adds horizontal prediction, kept apart here as a second
    // setting.
    switch (scanner.scanUInt8()) {
    case 0:
        break;
    case 1:
        compression = qic::ChannelDataCompressionType::rle;
        break;
    case 2:
        compression = qic::ChannelDataCompressionType::zip;
        break;
    case 3:
        compression = qic::ChannelDataCompressionType::zip;
        prediction = qic::PredictionType::sub;
        break;
    default:
        qio::throwPSDError(qio::PSDErrorCode::readUnsupportedImageCompression);
    }
    std::vector<std::int64_t> rowCounts;
    if (compression == qic::ChannelDataCompressionType::rle) {
        const std::int64_t rows = listRect.height();
        // The table of packed row lengths takes two bytes a row and must fit inside this array: 64
        // rows need 128 bytes. Checked before the reserve and the loop below.
        if (2 * rows > end - scanner.offset()) {
            patternRecordCorrupt();
        }
        rowCounts.reserve(static_cast<std::size_t>(rows));
        for (std::int64_t row = 0; row < rows; ++row) {
            rowCounts.push_back(scanner.scanUInt16());
        }
    }
    // Takes what is left up to the array's own end. For a length of 100 and 10 run-length rows
    // that is 100 - 23 - 20 = 57 bytes. The scanner then stands at the next array.
    std::vector<std::uint8_t> bytes = scanner.scanData(end - scanner.offset());
    StoredChannel stored;
    stored.depth = depth;
    const std::uint64_t expansion = compression == qic::ChannelDataCompressionType::rle ? qck::kPackBitsMaximumExpansion
                                    : compression == qic::ChannelDataCompressionType::zip
                                        ? qck::kDeflateMaximumExpansion
                                        : 1;
    // An upper bound found without decoding: the stored size times the most the method can expand,
    // and the size itself for plain data. readPatternRecord uses it before it allocates an opaque
    // plane.
    stored.reachableBytes = static_cast<std::uint64_t>(bytes.size()) * expansion;
    // The depth picks the component type, and with it the type held in the std::any. Only 8, 16
    // and 32 get this far, so the default case is 32-bit float.
    switch (depth) {
    case 8:
        stored.channel = makeChannel<std::uint8_t>(std::move(bytes), compression, prediction, std::move(rowCounts));
        break;
    case 16:
        stored.channel = makeChannel<std::uint16_t>(std::move(bytes), compression, prediction, std::move(rowCounts));
        break;
    default:
        stored.channel = makeChannel<float>(std::move(bytes), compression, prediction, std::move(rowCounts));
        break;
    }
    return stored;
}

// Width × height samples at full scale: 255, Photoshop's 32768 (expanded to 65535 with the
// colour channels) or 1.0.
std::any opaqueChannel(std::int64_t depth, std::int64_t width, std::int64_t height) {
    // The product is taken in 64 bits; sides of at most 32767, as readPatternRecord ensures,
    // cannot overflow it. The caller also checks the size of the plane before asking for it.
    const auto samples = static_cast<std::size_t>(width * height);
    if (depth == 8) {
        return makeChannel<std::uint8_t>(std::vector<std::uint8_t>(samples, 0xFF),
                                         qic::ChannelDataCompressionType::none, qic::PredictionType::none, {});
    }
    std::vector<std::uint8_t> bytes(samples * (depth == 16 ? 2 : 4));
    // The sample is spelt out high byte first, because makeChannel declares its data big-endian:
    // 0x8000 is 32768, and 0x3F800000 is 1.0 as a float.
    const std::array<std::uint8_t, 4> one = depth == 16 ? std::array<std::uint8_t, 4>{0x80, 0x00, 0, 0}
                                                        : std::array<std::uint8_t, 4>{0x3F, 0x80, 0x00, 0x00};
    const std::size_t step = depth == 16 ? 2 : 4;
    for (std::size_t i = 0; i < bytes.size(); i += step) {
        std::copy_n(one.begin(), step, bytes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (depth == 16) {
        return makeChannel<std::uint16_t>(std::move(bytes), qic::ChannelDataCompressionType::none,
                                          qic::PredictionType::none, {});
    }
    return makeChannel<float>(std::move(bytes), qic::ChannelDataCompressionType::none, qic::PredictionType::none, {});
}

// "$$$/path=Name" names a resource text with its English form after the "=".
std::string patternName(std::string name) {
    name = qtk::removingTerminatingZero(name);
    // "$$$/Patterns/Dots=Dots" becomes "Dots". The cut is at the first "=", so a later one stays
    // in the name, and a name with the prefix but no "=" is kept whole.
    if (name.starts_with("$$$/")) {
        if (const auto equals = name.find('='); equals != std::string::npos) {
            return name.substr(equals + 1);
        }
    }
    return name;
}

} // namespace

// Reads one record and leaves the scanner behind it, so that records can follow one another. The
// order is fixed: header, names, colour table, channel arrays, then the size check, and only after
// that is any plane decoded.
std::shared_ptr<BitmapPattern> readPatternRecord(qio::PSDScanner& scanner, std::uint64_t maximumTileBytes) {
    if (scanner.scanUInt32() != kRecordVersion) {
        patternRecordCorrupt();
    }
    const std::int64_t mode = scanner.scanUInt32();
    if (mode != grayMode && mode != indexedMode && mode != rgbMode && mode != multichannelMode) {
        patternRecordCorrupt();
    }
    const std::int64_t height = scanner.scanUInt16();
    const std::int64_t width = scanner.scanUInt16();
    // Empty tiles are refused here, so the row counts, products and buffers below can count on
    // sides of at least 1.
    if (width < 1 || height < 1) {
        patternRecordCorrupt();
    }
    // The pixel model holds no raster with a longer side.
    if (width > kMaximumSide || height > kMaximumSide) {
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    }
    std::string name = patternName(scanner.scanUnicodeString());
    std::string identifier = scanner.scanPascalString();

    std::vector<qic::PixelARGB8> colorTable;
    if (mode == indexedMode) {
        // 256 colours of three bytes and the four bytes skipped after them, 772 in all, are asked
        // for in one go before the table is reserved.
        requireBytes(scanner, 256 * 3 + 4);
        colorTable.reserve(256);
        for (int i = 0; i < 256; ++i) {
            const auto r = static_cast<std::uint8_t>(scanner.scanUInt8());
            const auto g = static_cast<std::uint8_t>(scanner.scanUInt8());
            const auto b = static_cast<std::uint8_t>(scanner.scanUInt8());
            qic::PixelARGB8 color;
            color.alphaComponent = 255;
            color.redComponent = r;
            color.greenComponent = g;
            color.blueComponent = b;
            colorTable.push_back(color);
        }
        scanner.skip(4);
    }

    if (scanner.scanUInt32() != kListVersion) {
        patternRecordCorrupt();
    }
    (void)scanner.scanUInt32(); // the list's length, which the arrays repeat
    const qio::PSDMacRect listRect = scanner.scanMacRect();
    // The rectangle may lie anywhere, but its size must be that of the header. The arrays are held
    // to this rectangle in turn, so all planes match the tile.
    if (listRect.height() != height || listRect.width() != width) {
        patternRecordCorrupt();
    }
    const std::int64_t channelCount = scanner.scanInt32();
    // Every array takes at least its four-byte flag.
    if (channelCount < 0) {
        patternRecordCorrupt();
    }
    // Bounds the loop by the bytes really there: a count of a million needs four million bytes
    // left. The product is taken in 64 bits and cannot overflow.
    requireBytes(scanner, 4 * channelCount);
    std::vector<StoredChannel> channels;
    for (std::int64_t i = 0; i < channelCount; ++i) {
        // Absent arrays leave no gap, so the vector holds only the channels present, in file
        // order. A record announcing 24 arrays with 3 filled gives three entries.
        if (auto channel = readPatternChannel(scanner, listRect)) {
            channels.push_back(std::move(*channel));
        }
    }
    (void)readPatternChannel(scanner, listRect); // user mask
    // Transparency comes after the mask array, so the mask has to be read past first even though
    // it is not used.
    std::optional<StoredChannel> transparency = readPatternChannel(scanner, listRect);

    // Checked before any plane decodes: four samples a pixel at the tile's depth. The planes
    // decode beside the raster, so a tile at the bound peaks near twice as much; a tile of
    // the longest sides (4 GiB of raster from a few megabytes of deflated zeros) took 5 GB
    // and a quarter of a minute before it failed all the same.
    const std::int64_t tileDepth = channels.empty() ? 8 : channels.front().depth;
    // A tile of 512 × 512 at 16 bits counts as 512 × 512 × 4 × 2 = 2,097,152 bytes. Four samples
    // are charged whatever the mode, so grey tiles are measured as generously as colour ones. The
    // 64-bit factors hold even the longest sides at 32 bits.
    if (std::uint64_t(width) * std::uint64_t(height) * 4 * std::uint64_t(tileDepth / 8) > maximumTileBytes) {
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    }

    qic::AnyPixelBuffer bitmap = [&] {
        if (mode == indexedMode) {
            // Indices are single bytes into the 256 colours. The depth test is also what makes the
            // any_cast below succeed, since a channel of another depth holds another type.
            if (channels.empty() || channels.front().depth != 8) {
                patternRecordCorrupt();
            }
            auto& index = std::any_cast<qic::ChannelData<std::uint8_t>&>(channels.front().channel);
            return qic::AnyPixelBuffer(qic::PixelBuffer<qic::PixelARGB8>({width, height}, colorTable, index, ""));
        }
        const bool rgb = mode == rgbMode;
        const std::size_t colorChannels = rgb ? 3 : 1;
        // Counts the arrays actually present, so a colour tile with one of its three planes absent
        // is refused here and not read with a plane short.
        if (channels.size() < colorChannels) {
            patternRecordCorrupt();
        }
        // Spot channels beyond the colour ones have no place in a pattern; grey tiles have
        // no transparency.
        channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(colorChannels), channels.end());
        const std::int64_t depth = channels.front().depth;
        std::vector<std::any> planes;
        for (auto& channel : channels) {
            // The planes go to the factory under a single depth, so a mixture cannot be put
            // together.
            if (channel.depth != depth) {
                patternRecordCorrupt();
            }
            planes.push_back(std::move(channel.channel));
        }
        if (rgb) {
            // Transparency of another depth than the colours is not converted: the tile is treated
            // as opaque, just as when there is none.
            if (transparency && transparency->depth == depth) {
                planes.push_back(std::move(transparency->channel));
            } else {
                // Made before the colour planes decode: only when they can fill the tile.
                const auto planeBytes = static_cast<std::uint64_t>(width * height * (depth / 8));
                // A 64 × 64 plane at 8 bits needs 4096 bytes. If the first colour plane could
                // never expand to that many, the record is broken, and a few stored bytes do not
                // get to cause a large allocation.
                if (planeBytes > channels.front().reachableBytes) {
                    patternRecordCorrupt();
                }
                planes.push_back(opaqueChannel(depth, width, height));
            }
        }
        // The planes are in the order red, green, blue, alpha, or grey alone. The alpha plane is
        // there for every colour tile, stored or made above.
        return qic::PixelBufferFactory::make(planes, true, {width, height},
                                             rgb ? cg::ColorSpaceModel::rgb : cg::ColorSpaceModel::monochrome,
                                             static_cast<int>(depth));
    }();

    // The record's rows run the other way round from the tile a BitmapPattern holds, and its
    // colours are not premultiplied. Both are changed here; patternRecordData undoes both when it
    // writes.
    const ci::Image upright = qic::flippedVertically(bitmap->image().premultiplied());
    auto tile = qic::PixelBufferFactory::make(bitmap->model(), bitmap->bitDepth(), upright,
                                              {0, 0, static_cast<double>(width), static_cast<double>(height)}, "");
    // The identifier is passed on as the record has it, even if empty.
    // PatternManager::addCustomPattern puts a fresh one in place of any that cannot name a file.
    return std::make_shared<BitmapPattern>(std::move(identifier), std::move(name), std::move(tile));
}

// The counterpart of readPatternRecord, field for field. The two have to change together, or
// records written here would no longer be read back.
std::vector<std::uint8_t> patternRecordData(const BitmapPattern& pattern) {
    const qic::AnyPixelBuffer& bitmap = pattern.bitmap();
    const int depth = bitmap->bitDepth();
    const qic::IntegralSize size = bitmap->size();
    // The sides are stored in 16-bit fields, hence the limit of 65535. Floating-point tiles can be
    // read but not written.
    if ((depth != 8 && depth != 16) || size.width > 0xFFFF || size.height > 0xFFFF) {
        patternCannotWrite();
    }
    const bool gray = bitmap->model() == cg::ColorSpaceModel::monochrome;
    if (!gray && bitmap->model() != cg::ColorSpaceModel::rgb) {
        qio::throwPSDError(qio::PSDErrorCode::writeParameterError);
    }
    const cg::Rect extent{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    // Cropped to the tile first, then turned to the record's row order with plain colours. The
    // result is rendered into a new buffer, so the pattern's own pixels are not touched.
    const ci::Image stored = qic::flippedVertically(bitmap->image().cropped(extent).unpremultiplied());
    const auto rows = qic::PixelBufferFactory::make(bitmap->model(), depth, stored, extent, "");
    // 8-bit rows are run-length packed; 16-bit samples are stored as they are.
    const auto compression = depth == 8 ? qic::ChannelDataCompressionType::rle : qic::ChannelDataCompressionType::none;
    const auto channels =
        rows->compressedChannels(true, compression, qic::PredictionType::none, qic::IneffectiveCompression::keep);
    // One plane is grey, three are colour, four are colour with transparency. Two have no form in
    // this layout, so such a tile is refused before anything is written.
    if (channels.size() != 1 && channels.size() != 3 && channels.size() != 4) {
        patternCannotWrite();
    }

    // The sides go in as top, left, bottom, right, so height comes before width.
    const qio::PSDMacRect rect(0, 0, size.height, size.width);
    qio::PSDWriter writer;
    writer.appendUInt32(kRecordVersion);
    writer.appendUInt32(gray ? grayMode : rgbMode);
    writer.appendUInt16(size.height);
    writer.appendUInt16(size.width);
    writer.appendUnicodeString(pattern.localizedName(), qio::PSDZeroTerminator::added, 0);
    writer.appendPascalString(pattern.identifier(), 0);
    writer.appendUInt32(kListVersion);
    // The block puts its length in front once the contents are known, so no size is worked out by
    // hand; each array below does the same inside it. Padding is off, as the reader expects the
    // next field right behind the data.
    writer.writePSDDataBlock(
        qio::PSDLengthWidth::fourBytes, 0, qio::PSDPaddingInLength::excluded, [&](qio::PSDWriter& list) {
            list.appendMacRect(rect);
            // Writes a present array: flag, length, then the fields that readPatternChannel
            // checks. Depth and rectangle must be repeated exactly, because the reader compares
            // them.
            const auto writeArray = [&](const qic::AnyChannelData& channel) {
                list.appendUInt32(1);
                list.writePSDDataBlock(
                    qio::PSDLengthWidth::fourBytes, 0, qio::PSDPaddingInLength::excluded, [&](qio::PSDWriter& array) {
                        array.appendUInt32(depth);
                        array.appendMacRect(rect);
                        array.appendUInt16(depth);
                        // The code is taken from what the channel itself reports and not from the
                        // compression asked for above, so it matches the bytes that follow.
                        const bool rle = channel.compressionType() == qic::ChannelDataCompressionType::rle;
                        const bool zip = channel.compressionType() == qic::ChannelDataCompressionType::zip;
                        const bool sub = channel.predictionType() == qic::PredictionType::sub;
                        if (channel.predictionType() != qic::PredictionType::none && !sub) {
                            patternCannotWrite();
                        }
                        array.appendUInt8(rle ? 1 : zip ? (sub ? 3 : 2) : 0);
                        // Only run-length data carries the table of packed row lengths, and it
                        // stands before the data.
                        if (rle) {
                            for (const std::int64_t count : channel.scanlineByteCounts()) {
                                array.appendUInt16(count);
                            }
                        }
                        array.appendData(channel.data());
                    });
            };
            // Counts colour planes only. With four channels the number written is 3, and the
            // fourth goes into the transparency place after the mask.
            list.appendUInt32(channels.size() == 4 ? 3 : static_cast<std::int64_t>(channels.size()));
            for (std::size_t i = 0; i < std::min<std::size_t>(channels.size(), 3); ++i) {
                writeArray(channels[i]);
            }
            list.appendUInt32(0); // no user mask
            if (channels.size() == 4) {
                writeArray(channels[3]);
            } else {
                // The transparency place is written even when empty; without this flag the reader
                // would take the bytes after the record for it.
                list.appendUInt32(0);
            }
        });
    return writer.takeData();
}

std::vector<std::uint8_t> patternFileData(const BitmapPattern& pattern) {
    const std::vector<std::uint8_t> record = patternRecordData(pattern);
    qio::PSDWriter writer;
    writer.appendFourCharCode(qio::PSDFourCharCode::literal("8BPT"));
    writer.appendInt16(1);
    writer.appendInt32(1);
    writer.appendData(record);
    return writer.takeData();
}

// Appends to the caller's vector as it goes. If a record fails, its error is passed on and the
// patterns read before it remain in the vector.
void readPatternFileRecords(std::span<const std::uint8_t> data, std::vector<std::shared_ptr<BitmapPattern>>& patterns) {
    qio::PSDScanner scanner(data);
    // Data with another signature or version adds nothing and raises no error, so the caller
    // cannot tell it from a file without patterns.
    if (scanner.scanFourCharCode() != qio::PSDFourCharCode::literal("8BPT") || scanner.scanInt16() != 1) {
        return;
    }
    const std::int64_t count = scanner.scanInt32();
    // A count of zero or less reads nothing. A count too high ends in the scanner's error at the
    // first record that is not there. The size limit applies to each tile, not to the file as a
    // whole.
    for (std::int64_t i = 0; i < count; ++i) {
        patterns.push_back(readPatternRecord(scanner, kPatternRasterBound.maximumBytes));
    }
}

std::string defaultPatternFileName(const Pattern& pattern) {
    const std::string name = pattern.localizedName().empty() ? localizedString("Pattern") : pattern.localizedName();
    return name + "." + std::string(kPatternFileExtension);
}

// Reports through the completion alone, once on either path: a null pointer for success, otherwise
// the error.
void writePatternPromise(const BitmapPattern& pattern, const std::filesystem::path& file,
                         const std::function<void(std::exception_ptr)>& completion) {
    try {
        const std::vector<std::uint8_t> data = patternFileData(pattern);
        // "x": an existing file is an error and stays as it was.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wbx"), std::fclose);
        if (!out) {
            throw std::system_error(errno, std::generic_category(), file.string());
        }
        // Flushed here because buffered bytes may fail only when they reach the disk, and the
        // result of the later fclose is not looked at.
        if (std::fwrite(data.data(), 1, data.size(), out.get()) != data.size() || std::fflush(out.get()) != 0) {
            // Kept before the removal, which may change errno. Deleting the partial file cannot
            // hit one that was there before, since the exclusive open succeeded and this call
            // therefore created it.
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            throw std::system_error(error, std::generic_category(), file.string());
        }
    } catch (...) {
        completion(std::current_exception());
        return;
    }
    // Called outside the try block: an exception from the completion would otherwise be caught and
    // make it run a second time.
    completion(nullptr);
}

} // namespace qik
