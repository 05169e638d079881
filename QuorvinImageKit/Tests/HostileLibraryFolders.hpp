// Writes hostile resource-library folders into a user data folder (the application-support
// folder the libraries read): what a download or a broken sync could leave there. One case a
// hostile kind, each touching every library it applies to: item lists that name one item
// thousands of times, compressed bombs of every item kind, lists of favourites naming
// nothing, lists of items whose files are gone, and an item file of 3 GiB (sparse, so it
// costs no disk). The bombs are real: their deflated zeros inflate to exactly what they
// declare. Header-only, shared by the library table test and the window test.
#pragma once

#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/UUID.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/ImagePalettes/ImagePalette.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qiktest::hostile {

namespace fs = std::filesystem;
namespace plist = fnd::plist;

// The name is more than a label: the window over these cases in HostileLibraryTests.cpp looks up
// its check by this exact string, so a case renamed or added here needs the same key there.
struct LibraryCase {
    std::string name;
    // Takes the support folder itself and appends the library subfolders to it. Files already
    // there stay beside the new ones, so the caller empties the folder first.
    std::function<void(const fs::path& dataRoot)> write;
};

// A zlib stream of `count` zero bytes, made a megabyte at a time.
inline std::vector<std::uint8_t> deflatedZeros(std::uint64_t count) {
    // One shared megabyte of zeros is fed again and again, so a plane of hundreds of megabytes is
    // compressed without being held in memory.
    static const std::vector<std::uint8_t> zeros(std::size_t(1) << 20);
    // The braces zero the allocator fields, which tells zlib to use its own default allocator;
    // deflateInit reads them.
    z_stream stream{};
    deflateInit(&stream, 1);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(std::size_t(1) << 16);
    std::uint64_t left = count;
    int flush = Z_NO_FLUSH;
    // The body runs at least once, so a count of 0 still yields a finished, valid stream. For 2.5
    // MiB the rounds take 1, 1 and 0.5 MiB, and only the last one, which brings left to 0, passes
    // Z_FINISH.
    do {
        const auto take = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
        // The cast is there because zlib declares next_in without const by default; deflate only
        // reads from it. The pointer goes back to the start each round since deflate has moved it
        // on.
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = take;
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output chunk may mean that more is pending, so deflate is called again until it
        // leaves room. Stopping earlier would lose bytes or, in the last round, the end of the
        // stream.
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            // Only the part deflate filled is kept: with 65536 bytes offered and 65000 left over,
            // 536 are appended.
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Makes the parent folders first, so a case can name a file in a library folder that does not
// exist yet.
inline void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    fnd::writeFileAtomically(path, bytes);
}

inline void writePlist(const fs::path& path, const plist::Value& value) { writeBytes(path, plist::binaryData(value)); }

// Encodes an item with the ordinary keyed encoder and reads the result back as a tree. The bomb
// makers can then change single entries of a record that is otherwise just as the encoder writes
// it.
inline plist::Value encoded(const auto& item) {
    return plist::read(plist::Data(fnd::PropertyListEncoder().encode(item)));
}

// The pixel buffer record under `key` made to declare width × height and hold, per channel,
// deflated zeros of exactly that plane.
inline void makeBomb(plist::Dictionary& holder, std::string_view key, std::int64_t width, std::int64_t height) {
    // A reference into the holder's own tree, so the edits below land in the caller's record. The
    // key must be present and hold a dictionary, as it does in a freshly encoded item.
    plist::Dictionary& raster = *holder.find(key)->getIf<plist::Dictionary>();
    // A depth that is not stored as an integer counts as 8 bits. The division by 8 below expects
    // whole bytes per sample.
    const std::int64_t depth =
        raster.find("Bit Depth")->getIf<std::int64_t>() ? *raster.find("Bit Depth")->getIf<std::int64_t>() : 8;
    raster.set("Size", plist::Value(plist::Array{plist::Value(width), plist::Value(height)}));
    // The plane is deflated once and reused for every channel. At 8 bits, 16384 × 8192 declares
    // and inflates to 134,217,728 bytes, 128 MiB a channel.
    const std::vector<std::uint8_t> plane = deflatedZeros(
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * std::uint64_t(depth / 8));
    // Collected apart and set after the loop, because the loop still walks the old array. It adds
    // one entry per old channel, so the channel count keeps agreeing with the rest of the record.
    plist::Array channels;
    for (const auto& channel : *raster.find("Channels")->getIf<plist::Array>()) {
        (void)channel;
        channels.emplace_back(
            plist::Dictionary{{"Compression", plist::Value("Zip")}, {"Data", plist::Value(plist::Data::copy(plane))}});
    }
    raster.set("Channels", plist::Value(std::move(channels)));
}

// A sound bitmap of one colour, 8 bits a channel. The constant image is cropped to the same
// rectangle the buffer covers, so every pixel is filled.
inline qic::AnyPixelBuffer solidBitmap(cg::ColorSpaceModel model, std::int64_t width, std::int64_t height) {
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    return qic::PixelBufferFactory::make(model, 8, ci::Image::constant({0.2, 0.4, 0.6, 1}).cropped({0, 0, w, h}),
                                         {0, 0, w, h}, std::string());
}

// A valid brush with a square monochrome tip. It serves as the item itself in the repeated-names
// case and, at 4 pixels a side, as the template that brushBomb alters.
inline qik::Brush bitmapBrush(const std::string& identifier, std::int64_t side) {
    qik::Brush brush;
    brush.setIdentifier(identifier);
    brush.setName("Hostile");
    brush.setBrushTip(qik::AnyBrushTip(
        qik::BitmapBrushTip(solidBitmap(cg::ColorSpaceModel::monochrome, side, side), qic::BlendMode::multiply)));
    return brush;
}

// Starts from a real 4 × 4 tip and swaps in the declared size and the deflated planes, so the huge
// bitmap is not allocated here. A brush nests its pixel record two levels down, unlike a pattern
// or a palette.
inline plist::Value brushBomb(const std::string& identifier, std::int64_t width, std::int64_t height) {
    plist::Value value = encoded(bitmapBrush(identifier, 4));
    plist::Dictionary& brush = *value.getIf<plist::Dictionary>();
    makeBomb(*brush.find("Brush Tip")->getIf<plist::Dictionary>(), "Pixel Buffer", width, height);
    return value;
}

// The pixel record sits directly under "Bitmap" in the encoded pattern, so a case can hand the
// item's top dictionary straight to makeBomb.
inline plist::Value patternItem(const std::string& identifier, std::int64_t side) {
    return encoded(qik::BitmapPattern(identifier, "Hostile", solidBitmap(cg::ColorSpaceModel::rgb, side, side)));
}

// Has its pixel record under "Bitmap" too. The callers pass a fresh UUID and give the file the
// same name, so the record, the file and the list agree.
inline plist::Value paletteItem(const std::string& identifier, std::int64_t side) {
    return encoded(qik::ImagePalette{"Hostile", identifier, solidBitmap(cg::ColorSpaceModel::rgb, side, side)});
}

// Takes no identifier: the name of the file it is written to is the only place where the cases
// give one.
inline plist::Value gradientItem() { return encoded(qik::ColorGradientRessource(qic::ColorGradient(), "Hostile")); }

// Keeps order and duplicates exactly as given, since repeated entries are what some cases are
// about. The items come by value so that their strings can be moved into the array.
inline plist::Value group(const std::string& identifier, std::vector<std::string> items) {
    plist::Array listed;
    listed.reserve(items.size());
    for (auto& item : items) {
        listed.emplace_back(std::move(item));
    }
    return plist::Dictionary{{"Identifier", plist::Value(identifier)},
                             {"Name", plist::Value(identifier)},
                             {"Ressources", plist::Value(std::move(listed))}};
}

// A lists file ("Info.plist") of a library folder.
inline void writeLists(const fs::path& folder, plist::Array groups, std::vector<std::string> favorites = {}) {
    // The favourites group is written even when it is empty, so both keys are present in each
    // lists file made here.
    writePlist(folder / "Info.plist",
               plist::Dictionary{{"Favorites", group("Builtin.Group.Favorites", std::move(favorites))},
                                 {"Groups", plist::Value(std::move(groups))}});
}

// The flat form of a list: one "Custom" array with no groups or favourites. Patterns, palettes and
// legacy brushes use it, and listedIn in the tests reads the same shape back.
inline void writeCustomList(const fs::path& path, const std::vector<std::string>& identifiers) {
    plist::Array listed;
    for (const auto& identifier : identifiers) {
        listed.emplace_back(identifier);
    }
    writePlist(path, plist::Dictionary{{"Custom", plist::Value(std::move(listed))}});
}

inline std::vector<std::string> repeated(const std::string& identifier, std::size_t count) {
    return std::vector<std::string>(count, identifier);
}

// numbered("m", 3) gives m0, m1 and m2. Two calls with the same prefix name the same items, and
// different prefixes keep the lists apart; the cases below rely on both.
inline std::vector<std::string> numbered(const std::string& prefix, std::size_t count) {
    std::vector<std::string> identifiers;
    identifiers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        identifiers.push_back(prefix + std::to_string(i));
    }
    return identifiers;
}

inline std::vector<std::string> uuids(std::size_t count) {
    std::vector<std::string> identifiers;
    identifiers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        identifiers.push_back(fnd::UUID().uuidString());
    }
    return identifiers;
}

// A PNG declaring width × height grey pixels whose rows are deflated zeros.
inline std::vector<std::uint8_t> pngBomb(std::uint32_t width, std::uint32_t height) {
    // Most significant byte first, as PNG wants its integers: 32767 becomes 00 00 7F FF.
    const auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length counts the data alone, while the checksum covers the type and the data. Joining
    // those two in one buffer lets a single crc32 call cover them.
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(png, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        be32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<std::uint8_t> header;
    be32(header, width);
    be32(header, height);
    // Eight bits a sample, colour type 0 for grey, and zero for compression, filter method and
    // interlace. With the two sizes this makes the 13 bytes of an IHDR chunk.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    chunk("IHDR", header);
    // Each row starts with a filter byte, hence the width plus one; zero there means no filter.
    // 32767 × 8192 pixels thus inflate to 32768 × 8192 bytes, 256 MiB. The product is taken in 64
    // bits so that it cannot wrap at 32.
    chunk("IDAT", deflatedZeros((std::uint64_t(width) + 1) * height));
    chunk("IEND", {});
    return png;
}

// A pattern file of one RGB tile of width × height whose three channels are deflated zeros
// (one record, version 1, as the pattern files of the drops hold them).
inline std::vector<std::uint8_t> patBomb(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out;
    // Writes the low 16 bits only, high byte first. The record's height and width go through it,
    // so a side must stay below 65536 to agree with the 32-bit rectangles further down.
    const auto be16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    const auto be32 = [&](std::uint32_t v) {
        be16(v >> 16);
        be16(v & 0xFFFF);
    };
    const std::vector<std::uint8_t> plane = deflatedZeros(std::uint64_t(width) * height);
    // What follows a channel's length field: five 32-bit values, a 16-bit depth, the compression
    // byte and the plane. The three sizes here must change together with the writes below, or a
    // reader would lose its place.
    const std::uint32_t arrayBody = 4 * 5 + 2 + 1 + static_cast<std::uint32_t>(plane.size());
    // The 8 bytes are the two 32-bit values in front of each channel body, the second being its
    // length.
    const std::uint32_t arrays = 3 * (8 + arrayBody);
    // Five leading 32-bit values, the channels, and the two empty entries at the end. A plane of
    // 100 bytes gives an arrayBody of 123, arrays of 393 and a list of 421.
    const std::uint32_t list = 4 * 5 + arrays + 8;
    out.insert(out.end(), {'8', 'B', 'P', 'T'});
    be16(1);
    be32(1);
    be32(1); // record version
    be32(3); // RGB
    // Height comes before width, here and in the rectangles below. The 64 × 32 tile in the tests
    // would show a swap.
    be16(height);
    be16(width);
    be32(2); // the name, "p" and its terminator in UTF-16
    be16('p');
    be16(0);
    out.insert(out.end(), {2, 'i', 'd'});
    be32(3); // list version
    be32(list);
    // The tile's rectangle as top, left, bottom and right, then the channel count, which must
    // match the loop below and the 3 in arrays.
    for (const std::uint32_t v : {0u, 0u, height, width, 3u}) {
        be32(v);
    }
    for (int channel = 0; channel < 3; ++channel) {
        be32(1);
        be32(arrayBody);
        for (const std::uint32_t v : {8u, 0u, 0u, height, width}) {
            be32(v);
        }
        be16(8);
        out.push_back(2); // deflated
        out.insert(out.end(), plane.begin(), plane.end());
    }
    be32(0); // no user mask
    be32(0); // no transparency
    return out;
}

// A file of `bytes` that takes no disk: a hole with one byte at its end.
inline void writeSparse(const fs::path& path, std::uint64_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    // Seeking alone does not lengthen a file; the byte written at the last offset does. For 3 GiB
    // it lands at 3,221,225,471. The size must be at least 1, as 0 would wrap in the subtraction.
    out.seekp(static_cast<std::streamoff>(bytes - 1));
    out.put('\0');
}

// 3,221,225,472 bytes: past the range of a signed 32-bit size, and many times the memory a load
// may take, so reading the file whole would break the test's bound.
inline constexpr std::uint64_t kSparseItemBytes = std::uint64_t(3) << 30;

// Only describes the cases; nothing touches the disk until a write function is called. The test
// runs them in this order, each in a folder of its own.
inline std::vector<LibraryCase> libraryCases() {
    return {
        {"repeated names",
         [](const fs::path& root) {
             writePlist(root / "Brushes" / "R.plist", encoded(bitmapBrush("R", 256)));
             plist::Array groups;
             // Ten groups of 100 make 1000 mentions of one brush, so duplicates occur both within
             // a group and across groups. Just one mention may survive in all of them together.
             for (int g = 0; g < 10; ++g) {
                 groups.push_back(group("G" + std::to_string(g), repeated("R", 100)));
             }
             writeLists(root / "Brushes", std::move(groups), repeated("R", 1000));
             writePlist(root / "Gradients" / "R.plist", gradientItem());
             writeLists(root / "Gradients", plist::Array{group("G", repeated("R", 1000))}, repeated("R", 1000));
             // Three 8-bit channels of 1024 × 1024 take at least 3 MiB, so a library that held a
             // separate copy for each of the 1000 names would need about 3 GB.
             writePlist(root / "Patterns" / "R.pattern", patternItem("R", 1024));
             writeCustomList(root / "Patterns" / "Custom Patterns.plist", repeated("R", 1000));
             const std::string palette = fnd::UUID().uuidString();
             writePlist(root / "Image Palettes" / (palette + ".imagepalette"), paletteItem(palette, 512));
             writeCustomList(root / "Image Palettes" / "Custom Image Palettes.plist", repeated(palette, 5000));
         }},
        {"bombs of every item kind",
         [](const fs::path& root) {
             // A tip of the longest side, a pattern and a palette far over their bounds, and a
             // legacy brush whose tip picture declares a page's width.
             writePlist(root / "Brushes" / "Tip.plist", brushBomb("Tip", 32767, 16384));
             writeLists(root / "Brushes", plist::Array{group("G", {"Tip"})});
             const fs::path legacy = root / "Brushes" / "Legacy.brush";
             writePlist(legacy / "Info.plist", plist::Dictionary{{"Name", plist::Value("Legacy")}});
             writeBytes(legacy / "Resources" / "Brushtip.png", pngBomb(32767, 8192));
             // The list gives the legacy brush without the suffix its folder carries.
             writeCustomList(root / "Brushes" / "Custom Brushes.plist", {"Legacy"});
             plist::Value pattern = patternItem("Tile", 4);
             makeBomb(*pattern.getIf<plist::Dictionary>(), "Bitmap", 16384, 8192);
             writePlist(root / "Patterns" / "Tile.pattern", pattern);
             writeCustomList(root / "Patterns" / "Custom Patterns.plist", {"Tile"});
             const std::string identifier = fnd::UUID().uuidString();
             plist::Value palette = paletteItem(identifier, 4);
             // 64 MiB for each channel, declared and truly inflated to, in a file that began as a
             // 4 × 4 palette.
             makeBomb(*palette.getIf<plist::Dictionary>(), "Bitmap", 8192, 8192);
             writePlist(root / "Image Palettes" / (identifier + ".imagepalette"), palette);
             writeCustomList(root / "Image Palettes" / "Custom Image Palettes.plist", {identifier});
         }},
        {"50 000 unlisted favourites",
         [](const fs::path& root) {
             for (const char* library : {"Brushes", "Gradients"}) {
                 // The favourites f0 to f49999 share no name with the group's i0 to i99, so no
                 // group lists them.
                 writeLists(root / library, plist::Array{group("G", numbered("i", 100))}, numbered("f", 50000));
             }
         }},
        {"8000 missing files",
         [](const fs::path& root) {
             for (const char* library : {"Brushes", "Gradients"}) {
                 // The same prefix twice: here each favourite is listed in the group, so only the
                 // absence of its file can cause it to be dropped.
                 writeLists(root / library, plist::Array{group("G", numbered("m", 8000))}, numbered("m", 8000));
             }
             writeCustomList(root / "Patterns" / "Custom Patterns.plist", numbered("m", 8000));
             writeCustomList(root / "Image Palettes" / "Custom Image Palettes.plist", uuids(8000));
         }},
        {"a 3 GiB sparse item",
         [](const fs::path& root) {
             for (const char* library : {"Brushes", "Gradients"}) {
                 // Listed both in a group and as a favourite, so the load asks for the huge file
                 // by both routes.
                 writeSparse(root / library / "Huge.plist", kSparseItemBytes);
                 writeLists(root / library, plist::Array{group("G", {"Huge"})}, {"Huge"});
             }
             writeSparse(root / "Patterns" / "Huge.pattern", kSparseItemBytes);
             writeCustomList(root / "Patterns" / "Custom Patterns.plist", {"Huge"});
             const std::string identifier = fnd::UUID().uuidString();
             writeSparse(root / "Image Palettes" / (identifier + ".imagepalette"), kSparseItemBytes);
             writeCustomList(root / "Image Palettes" / "Custom Image Palettes.plist", {identifier});
         }},
    };
}

} // namespace qiktest::hostile
