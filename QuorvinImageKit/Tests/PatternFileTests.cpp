// Pattern records, pattern files opened as documents, and the pattern block of layered
// files that pattern fills refer to.
#include "QuorvinImageKit/PSD/PatternFileImport.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PSDPatterns.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

using namespace qiktest;
using Bytes = std::vector<std::uint8_t>;

// A tile whose top row (y = 0 on the page) is red and whose other rows are half-transparent
// blue, so that both the row order and the transparency show.
std::shared_ptr<qik::BitmapPattern> topRedTile(std::string identifier, std::string name, std::int64_t width,
                                               std::int64_t height, cg::ColorSpaceModel model, int depth) {
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // Over white the blue rows come out as {0.5, 0.5, 0.75}, clearly apart from the red one. The
    // red strip is one unit high, so for every height it fills exactly the first row.
    const ci::Image image =
        solid({1, 0, 0, 1}, {0, 0, rect.size.width, 1}).compositedOver(solid({0, 0, 0.5, 0.5}, rect));
    return std::make_shared<qik::BitmapPattern>(std::move(identifier), std::move(name),
                                                qic::PixelBufferFactory::make(model, depth, image, rect, "tile"));
}

// Looks at three corners and the middle, not at every pixel; for a 5 by 3 tile at (0.5, 0.5),
// (4.5, 0.5), (0.5, 2.5) and (2.5, 1.5). The sizes are compared first because the points are
// worked out from the first pattern's size. A failed ASSERT leaves this helper only, and the
// calling test goes on.
void expectSamePixels(const qik::Pattern& a, const qik::Pattern& b, float tolerance) {
    ASSERT_EQ(a.size(), b.size());
    const auto size = a.size();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0.5, 0.5}, {size.width - 0.5, 0.5}, {0.5, size.height - 0.5}, {size.width / 2.0, size.height / 2.0}}) {
        expectPixelNear(pixel(a.image(), x, y), pixel(b.image(), x, y), tolerance);
    }
}

// Writes the signature, a 16-bit version, a 32-bit count and then the records end to end, with no
// length between them. The count is passed apart from the records so that a file can promise more
// or fewer than it holds.
Bytes patternFile(std::int64_t version, std::int64_t count, const std::vector<Bytes>& records) {
    qio::PSDWriter writer;
    writer.appendFourCharCode(qio::PSDFourCharCode::literal("8BPT"));
    writer.appendInt16(version);
    writer.appendInt32(count);
    for (const auto& record : records) {
        writer.appendData(record);
    }
    return writer.takeData();
}

// One channel array of a hand-made record.
struct PatternArray {
    // Written twice in each array, first in 32 bits and after the rectangle in 16.
    std::int64_t depth = 8;
    // 0 is for plain samples and 1 for run-length rows. The value is written as it stands and
    // changes nothing in data, which must already be in that form.
    std::int64_t compression = 0;
    Bytes data;
    // The byte length of each compressed row; left empty for plain samples.
    std::vector<std::int64_t> rowCounts;
};

// A record written field by field, so that every field can be made wrong.
struct RecordFields {
    // The defaults describe a 2 by 2 record of three channels, but arrays starts empty. bytes()
    // writes what it is given without checking, so a readable record needs its planes added, as
    // plainRecord() does.
    std::int64_t version = 1;
    std::int64_t mode = 3;
    std::int64_t width = 2;
    std::int64_t height = 2;
    std::string name = "Hand Made";
    std::string identifier = "hand-made";
    // Written without a length of its own, so the reader has to know its size from the mode; empty
    // except in indexed records.
    Bytes colorTable;
    std::int64_t listVersion = 3;
    // In the order top, left, bottom, right: {0, 0, 2, 3} is 2 high and 3 wide.
    qio::PSDMacRect listRect{0, 0, 2, 2};
    qio::PSDMacRect arrayRect{0, 0, 2, 2};
    // Written as it stands and not taken from arrays, so the two can be made to disagree.
    std::int64_t channelCount = 3;
    std::vector<PatternArray> arrays;
    // Channel slots without an array, after the arrays.
    int absentSlots = 0;
    // Without it a zero flag is written in its place and the record reads as opaque.
    std::optional<PatternArray> transparency;

    // Puts the fields down in file order, height before width. The block lengths are filled in by
    // writePSDDataBlock() from what was really written, so they stay right whichever field a test
    // spoils.
    [[nodiscard]] Bytes bytes() const {
        qio::PSDWriter w;
        w.appendUInt32(version);
        w.appendUInt32(mode);
        w.appendUInt16(height);
        w.appendUInt16(width);
        w.appendUnicodeString(name, qio::PSDZeroTerminator::added, 0);
        w.appendPascalString(identifier, 0);
        w.appendData(colorTable);
        w.appendUInt32(listVersion);
        w.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 0, qio::PSDPaddingInLength::excluded,
                            [&](qio::PSDWriter& list) {
                                list.appendMacRect(listRect);
                                list.appendInt32(channelCount);
                                // An array is a flag of 1 and a block with its length in front. A
                                // slot without an array is the flag 0 alone, with no length after
                                // it.
                                const auto write = [&](const PatternArray& a) {
                                    list.appendUInt32(1);
                                    list.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 0,
                                                           qio::PSDPaddingInLength::excluded, [&](qio::PSDWriter& b) {
                                                               // Depth, rectangle, depth again and compression take
                                                               // 4 + 16 + 2 + 1 = 23 bytes, which is the header
                                                               // skipped when the samples of a written record are
                                                               // read by hand.
                                                               b.appendUInt32(a.depth);
                                                               b.appendMacRect(arrayRect);
                                                               b.appendUInt16(a.depth);
                                                               b.appendUInt8(a.compression);
                                                               // All row lengths come before the first row, not
                                                               // each in front of its own.
                                                               for (const auto count : a.rowCounts) {
                                                                   b.appendUInt16(count);
                                                               }
                                                               b.appendData(a.data);
                                                           });
                                };
                                for (const auto& a : arrays) {
                                    write(a);
                                }
                                for (int i = 0; i < absentSlots; ++i) {
                                    list.appendUInt32(0);
                                }
                                // Two more slots follow those that channelCount covers: this one,
                                // always left absent here, and the one for transparency.
                                list.appendUInt32(0);
                                if (transparency) {
                                    write(*transparency);
                                } else {
                                    list.appendUInt32(0);
                                }
                            });
        return w.takeData();
    }
};

// Three plain 8-bit planes of the record's size, every sample `value`.
RecordFields plainRecord(std::uint8_t value = 200) {
    RecordFields r;
    for (int i = 0; i < 3; ++i) {
        // Four samples fill a 2 by 2 plane. The number is fixed, so a test that wants another size
        // to be readable has to replace the arrays too.
        r.arrays.push_back({8, 0, Bytes(4, value), {}});
    }
    return r;
}

// Also checks that the reader stops exactly at the end of the record. In a pattern file the next
// record begins right there, so a reader that stopped short or went too far would misread
// everything after it.
std::shared_ptr<qik::BitmapPattern> readRecord(const Bytes& bytes) {
    qio::PSDScanner scanner(bytes);
    auto pattern = qik::readPatternRecord(scanner);
    EXPECT_EQ(scanner.bytesRemaining(), 0);
    return pattern;
}

TEST(PatternRecordTest, WrittenRecordsReadBackWithTheirPixelsNamesAndDepths) {
    struct Case {
        cg::ColorSpaceModel model;
        int depth;
        std::uint32_t mode;
    };
    for (const auto& c : std::vector<Case>{{cg::ColorSpaceModel::rgb, 8, 3},
                                           {cg::ColorSpaceModel::rgb, 16, 3},
                                           {cg::ColorSpaceModel::monochrome, 8, 1},
                                           {cg::ColorSpaceModel::monochrome, 16, 1}}) {
        SCOPED_TRACE(c.depth);
        // The width of 5 and the height of 3 differ, so a mix-up of the two shows in the bytes and
        // in the size.
        const auto tile = topRedTile("id-" + std::to_string(c.depth), "Stripes", 5, 3, c.model, c.depth);
        const Bytes bytes = qik::patternRecordData(*tile);
        // Guards the indexing below. Numbers are stored highest byte first, so a small value sits
        // in the last byte of its field: byte 3 for the version, 7 for the mode, 9 for the height
        // and 11 for the width.
        ASSERT_GT(bytes.size(), 12u);
        // Version, mode, then the height before the width.
        EXPECT_EQ(bytes[3], 1);
        EXPECT_EQ(bytes[7], c.mode);
        EXPECT_EQ(bytes[9], 3);
        EXPECT_EQ(bytes[11], 5);
        const auto read = readRecord(bytes);
        EXPECT_EQ(read->identifier(), tile->identifier());
        EXPECT_EQ(read->localizedName(), "Stripes");
        EXPECT_EQ(read->bitmap()->model(), c.model);
        EXPECT_EQ(read->bitmap()->bitDepth(), c.depth);
        expectSamePixels(*read, *tile, 1.0f / 255);
    }
    // Records from other programs hold rows top first, 16-bit samples in 0 ... 32768: the
    // first sample of the red plane of a plain 16-bit record is the top row's full red.
    const Bytes bytes = qik::patternRecordData(*topRedTile("plain", "", 4, 2, cg::ColorSpaceModel::rgb, 16));
    // Walks through the bytes by hand and not with readPatternRecord(), which would hide a mistake
    // that writer and reader share.
    qio::PSDScanner scanner(bytes);
    scanner.skip(4 + 4 + 2 + 2);
    (void)scanner.scanUnicodeString();
    (void)scanner.scanPascalString();
    scanner.skip(4 + 4 + 16 + 4); // list version, length, rectangle, channel count
    scanner.skip(4 + 4 + 23);     // red array: flag, length, header
    EXPECT_EQ(scanner.scanUInt16(), 32768);
    // Passes the other three samples of the row, which is 4 wide, to reach the first sample of the
    // second row.
    scanner.skip(2 * 3);
    EXPECT_LE(scanner.scanUInt16(), 1); // the second row has no red (0 is stored as 1 in that range)
}

// Covers what the reader accepts beyond the records that patternRecordData() writes in the test
// before.
TEST(PatternRecordTest, HandMadeRecordsOfEveryAcceptedKind) {
    // RGB without transparency is opaque; samples are taken as they are.
    {
        const auto pattern = readRecord(plainRecord(51).bytes());
        EXPECT_EQ(pattern->localizedName(), "Hand Made");
        // 51 / 255 = 0.2 in each colour, and alpha is 1 because the record has no transparency
        // plane.
        expectPixelNear(pixel(pattern->image(), 0.5, 0.5), {0.2f, 0.2f, 0.2f, 1.0f});
    }
    // 16-bit samples run to Photoshop's 32768.
    {
        RecordFields r;
        for (int i = 0; i < 3; ++i) {
            Bytes plane;
            for (int s = 0; s < 4; ++s) {
                // The two bytes 0x80 0x00 make 32768, full scale, in the second plane, which is
                // green; the other planes are zero.
                plane.insert(plane.end(), {static_cast<std::uint8_t>(i == 1 ? 0x80 : 0), 0});
            }
            r.arrays.push_back({16, 0, plane, {}});
        }
        const auto pattern = readRecord(r.bytes());
        EXPECT_EQ(pattern->bitmap()->bitDepth(), 16);
        expectPixelNear(pixel(pattern->image(), 1.5, 1.5), {0, 1, 0, 1});
    }
    // Indexed records take their colours from the table and open as 8-bit RGB.
    {
        RecordFields r;
        r.mode = 2;
        // 256 entries of red, green and blue in turn, then 4 more bytes that belong to the table
        // and must be there for the fields after it to line up. Entry n starts at byte 3 × n.
        r.colorTable.assign(256 * 3 + 4, 0);
        r.colorTable[3] = 255; // entry 1: red 255, green 0, blue 51
        r.colorTable[5] = 51;
        // An indexed record has one plane; with the default of 3 the reader would expect two more
        // slots.
        r.channelCount = 1;
        // The last sample is 0, so the lower right pixel takes entry 0, which is black, and the
        // others take entry 1.
        r.arrays = {{8, 0, Bytes{1, 1, 1, 0}, {}}};
        const auto pattern = readRecord(r.bytes());
        EXPECT_EQ(pattern->bitmap()->model(), cg::ColorSpaceModel::rgb);
        EXPECT_EQ(pattern->bitmap()->bitDepth(), 8);
        expectPixelNear(pixel(pattern->image(), 0.5, 0.5), {1, 0, 0.2f, 1});
        expectPixelNear(pixel(pattern->image(), 1.5, 1.5), {0, 0, 0, 1});
    }
    // Run-length rows, unused channel slots and a resource name, as other programs write them.
    {
        RecordFields r = plainRecord();
        r.name = "$$$/Patterns/Defaults/Stripes=Stripes";
        r.absentSlots = 21;
        // The 3 arrays and the 21 absent slots together: 3 + 21 = 24.
        r.channelCount = 24;
        // In PackBits the control byte 0xFF is -1 and repeats the next byte 1 + 1 = 2 times, so
        // two bytes per row give the two samples of a row.
        r.arrays[0] = {8, 1, Bytes{0xFF, 0x00, 0xFF, 0x00}, {2, 2}}; // each row: two zeros
        const auto pattern = readRecord(r.bytes());
        // Of a resource name, the part after the equals sign is shown.
        EXPECT_EQ(pattern->localizedName(), "Stripes");
        expectPixelNear(pixel(pattern->image(), 0.5, 0.5), {0, 200 / 255.f, 200 / 255.f, 1});
    }
}

// Each case starts from a good record, spoils it and says which of three errors must follow.
// Records that contradict themselves or are of a kind not accepted give the corrupt file error,
// while an unknown compression and an early end keep their own PSD errors.
TEST(PatternRecordTest, MalformedRecordsFailWithTheirErrors) {
    enum class Expect { corrupt, compression, endOfFile };
    struct Case {
        const char* what;
        // Changes the fields before they are written, so the lengths around them still fit and the
        // reader gets as far as the spoiled field.
        std::function<void(RecordFields&)> change;
        Expect expect;
    };
    const std::vector<Case> cases{
        {"record version 2", [](RecordFields& r) { r.version = 2; }, Expect::corrupt},
        {"CMYK", [](RecordFields& r) { r.mode = 4; }, Expect::corrupt},
        {"list version 2", [](RecordFields& r) { r.listVersion = 2; }, Expect::corrupt},
        {"list one pixel wider",
         [](RecordFields& r) {
             // 3 wide against the record's width of 2.
             r.listRect = {0, 0, 2, 3};
         },
         Expect::corrupt},
        {"array rectangle differs",
         [](RecordFields& r) {
             r.arrayRect = {0, 0, 2, 3};
         },
         Expect::corrupt},
        {"depth 4", [](RecordFields& r) { r.arrays[0].depth = 4; }, Expect::corrupt},
        {"depths differ",
         [](RecordFields& r) {
             // 2 × 2 samples of 16 bits are 8 bytes, so this plane is complete in itself; only its
             // depth disagrees with that of the others.
             r.arrays[1] = {16, 0, Bytes(8, 0), {}};
         },
         Expect::corrupt},
        {"negative channel count", [](RecordFields& r) { r.channelCount = -1; }, Expect::corrupt},
        {"one colour plane", [](RecordFields& r) { r.channelCount = 1, r.arrays.resize(1); }, Expect::corrupt},
        {"zero width",
         [](RecordFields& r) {
             // Both rectangles are given a width of 0 as well, so that everything agrees and the
             // empty size itself is what gets refused.
             r.width = 0, r.listRect = r.arrayRect = {0, 0, 2, 0};
         },
         Expect::corrupt},
        {"compression 4", [](RecordFields& r) { r.arrays[0].compression = 4; }, Expect::compression},
        {"channel count beyond the data", [](RecordFields& r) { r.channelCount = 1000; }, Expect::endOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordFields r = plainRecord();
        c.change(r);
        const Bytes bytes = r.bytes();
        qio::PSDScanner scanner(bytes);
        try {
            (void)qik::readPatternRecord(scanner);
            // Reached only if nothing was thrown, which fails the case.
            ADD_FAILURE() << "read";
        } catch (const fnd::CocoaError& e) {
            EXPECT_EQ(c.expect, Expect::corrupt) << e.what();
            EXPECT_EQ(e.code(), fnd::CocoaError::Code::fileReadCorruptFile);
        } catch (const qio::PSDError& e) {
            EXPECT_EQ(e.code(), c.expect == Expect::compression ? qio::PSDErrorCode::readUnsupportedImageCompression
                                                                : qio::PSDErrorCode::readUnexpectedEndOfFile);
        }
    }
    // Every prefix of a good record ends early, none crashes.
    const Bytes good = plainRecord().bytes();
    // Stops before good.size(), since the whole record is the one length that must read.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        qio::PSDScanner scanner(cut);
        EXPECT_ANY_THROW((void)qik::readPatternRecord(scanner)) << length;
    }
}

TEST(PatternRecordTest, AHugeTileWithLittleDataIsRefusedBeforeAnythingIsReserved) {
    RecordFields r;
    // 32767 × 32767 is more than a thousand million pixels in each of three planes, while each
    // array brings 16 bytes.
    r.width = r.height = 32767;
    r.listRect = r.arrayRect = {0, 0, 32767, 32767};
    r.arrays.assign(3, {8, 2, Bytes(16, 0), {}});
    const Bytes bytes = r.bytes();
    // Time stands in for memory here: a reader that set the planes up before looking at the data
    // would take far longer than one that refuses first.
    const auto start = std::chrono::steady_clock::now();
    qio::PSDScanner scanner(bytes);
    EXPECT_ANY_THROW((void)qik::readPatternRecord(scanner));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PatternFileTest, EachPatternOpensAsAPageWithOneFillLayer) {
    // Sizes, depths and colour models differ from tile to tile, so a page that took a property
    // from its neighbour would show.
    const std::vector<std::shared_ptr<qik::BitmapPattern>> tiles{
        topRedTile("a", "First", 6, 4, cg::ColorSpaceModel::rgb, 8),
        topRedTile("b", "Second", 3, 9, cg::ColorSpaceModel::rgb, 16),
        topRedTile("c", "Third", 5, 5, cg::ColorSpaceModel::monochrome, 8),
    };
    std::vector<Bytes> records;
    for (const auto& tile : tiles) {
        records.push_back(qik::patternRecordData(*tile));
    }
    auto container = qik::PageContainer::make();
    qik::readPatternFile(*container, patternFile(1, 3, records));
    ASSERT_EQ(container->count(), 3);
    // Opening a file is not an edit, so there is nothing to undo, neither here nor on the pages.
    EXPECT_FALSE(container->undoManager()->canUndo());
    // Registration must be on once reading is over; left off, later edits could not be undone.
    EXPECT_TRUE(container->undoManager()->isUndoRegistrationEnabled());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        // Pages come in the order of the records, which is why the index finds the matching tile.
        const auto& page = *(*container)[static_cast<std::int64_t>(i)];
        EXPECT_EQ(page.title(), tiles[i]->localizedName());
        EXPECT_EQ(page.size(), tiles[i]->size());
        EXPECT_EQ(page.bitDepth(), tiles[i]->bitmap()->bitDepth());
        EXPECT_TRUE(page.isLossilyImported());
        EXPECT_FALSE(page.undoManager()->canUndo());
        EXPECT_TRUE(page.undoManager()->isUndoRegistrationEnabled());
        // One layer has to be there before layer(0) is asked for.
        ASSERT_EQ(page.rootLayer()->layerCount(), 1);
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page.rootLayer()->layer(0));
        ASSERT_TRUE(layer);
        const auto fill = std::dynamic_pointer_cast<qik::FillCanvas>(layer->contentCanvas());
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->fillGenerator()->contentType(), qik::FillGenerator::ContentType::pattern);
        EXPECT_EQ(fill->fillGenerator()->pattern()->identifier(), tiles[i]->identifier());
        // The page shows the tile the right way up: red along the top.
        const auto top = pixel(composite(page), 0.5, 0.5);
        const auto below = pixel(composite(page), 0.5, 1.5);
        if (tiles[i]->bitmap()->model() == cg::ColorSpaceModel::rgb) {
            expectPixelNear(top, {1, 0, 0, 1}, 2.0f / 255);
            // The tile's {0, 0, 0.5} at half opacity over white: red and green are 0.5 × 0 + 0.5 ×
            // 1 = 0.5, blue is 0.5 × 0.5 + 0.5 × 1 = 0.75.
            expectPixelNear(below, {0.5f, 0.5f, 0.75f, 1}, 2.0f / 255); // over the new page's white
        } else {
            // The grey values depend on how red and blue are converted, so only a clear step
            // between the two rows is asked for.
            EXPECT_GT(top[0], below[0] + 0.1f);
        }
    }
}

// Errors in the signature, version or count leave the container empty, while a break among the
// records keeps the pages already read. In both cases undo registration has to be on again
// afterwards, although the reader leaves by an exception.
TEST(PatternFileTest, FileLevelFailures) {
    const Bytes record = qik::patternRecordData(*topRedTile("a", "Only", 2, 2, cg::ColorSpaceModel::rgb, 8));
    const auto expectCocoa = [](const Bytes& file, fnd::CocoaError::Code code) {
        // A new container for each file, so that a count of 0 speaks for this file alone.
        auto container = qik::PageContainer::make();
        try {
            qik::readPatternFile(*container, file);
            ADD_FAILURE() << "read";
        } catch (const fnd::CocoaError& e) {
            EXPECT_EQ(e.code(), code);
        }
        EXPECT_EQ(container->count(), 0);
        EXPECT_TRUE(container->undoManager()->isUndoRegistrationEnabled());
    };
    expectCocoa(patternFile(2, 1, {record}), fnd::CocoaError::Code::fileReadCorruptFile);
    expectCocoa(patternFile(1, -1, {record}), fnd::CocoaError::Code::fileReadCorruptFile);
    Bytes wrongSignature = patternFile(1, 1, {record});
    // Turns 8BPT into 8BPS, the signature of a PSD document, which this reader must refuse as
    // well.
    wrongSignature[3] = 'S';
    expectCocoa(wrongSignature, fnd::CocoaError::Code::fileReadCorruptFile);

    auto empty = qik::PageContainer::make();
    // A count of 0 is accepted at this level and adds no page; the document dispatch is what turns
    // such a file away.
    qik::readPatternFile(*empty, patternFile(1, 0, {}));
    EXPECT_EQ(empty->count(), 0);

    // Two promised, one present: the first page stays.
    auto container = qik::PageContainer::make();
    try {
        qik::readPatternFile(*container, patternFile(1, 2, {record}));
        ADD_FAILURE() << "read";
    } catch (const qio::PSDError& e) {
        // The first record reads in full and the second would begin at the very end of the bytes,
        // hence this error and not the corrupt file one.
        EXPECT_EQ(e.code(), qio::PSDErrorCode::readUnexpectedEndOfFile);
    }
    EXPECT_EQ(container->count(), 1);
    EXPECT_TRUE(container->undoManager()->isUndoRegistrationEnabled());

    // Tiles a page cannot hold.
    const auto expectKit = [](const Bytes& file, int code) {
        std::vector<std::shared_ptr<qik::Page>> pages;
        try {
            // This form hands over each page through a callback, with no container. The list stays
            // empty only if the tile is refused before its page is handed over.
            qik::readPatternFile(file, [&](const std::shared_ptr<qik::Page>& page) { pages.push_back(page); });
            ADD_FAILURE() << "read";
        } catch (const qik::ImageKitError& e) {
            EXPECT_EQ(e.code(), code);
        }
        EXPECT_TRUE(pages.empty());
    };
    RecordFields wide;
    // Beyond the 32767 that a page side can have, yet still within the record's 16-bit field,
    // which holds up to 65535.
    wide.width = 40000;
    wide.height = 1;
    wide.listRect = wide.arrayRect = {0, 0, 1, 40000};
    // 40000 × 1 samples in each plane, so the data is complete and the size alone is the reason
    // for the refusal.
    wide.arrays.assign(3, {8, 0, Bytes(40000, 7), {}});
    expectKit(patternFile(1, 1, {wide.bytes()}), 101);
    RecordFields deep;
    // The bytes 3F 80 00 00 are 1.0 as a 32-bit float, highest byte first.
    Bytes oneFloat{0x3F, 0x80, 0, 0};
    Bytes plane;
    for (int i = 0; i < 4; ++i) {
        plane.insert(plane.end(), oneFloat.begin(), oneFloat.end());
    }
    deep.arrays.assign(3, {32, 0, plane, {}});
    // The record itself can be read at this depth, as the test of every depth below shows; it is
    // the page that does not take it, with a code different from that for the size.
    expectKit(patternFile(1, 1, {deep.bytes()}), 102);
}

TEST(PatternFileTest, TheDocumentDispatchOpensPatternFilesAndRefusesAnEmptyOne) {
    const Bytes record = qik::patternRecordData(*topRedTile("a", "Only", 2, 2, cg::ColorSpaceModel::rgb, 8));
    const auto file = [](const Bytes& bytes) {
        return qik::ImportFile{imageio::Bytes(imageio::ByteVector(bytes.begin(), bytes.end())), {}, false};
    };
    const auto container = qik::readPageContainer(file(patternFile(1, 1, {record})), qik::patternsFileType);
    // The same bytes that readPatternFile() takes, now reached through the file type.
    ASSERT_EQ(container->count(), 1);
    EXPECT_EQ((*container)[0]->title(), "Only");
    try {
        (void)qik::readPageContainer(file(patternFile(1, 0, {})), qik::patternsFileType);
        ADD_FAILURE() << "a file without patterns opened";
    } catch (const fnd::CocoaError& e) {
        // The refusal is the dispatch's own, since readPatternFile() lets a count of 0 pass
        // without an error.
        EXPECT_EQ(e.rawCode(), 259);
    }
}

std::shared_ptr<qik::ContentLayer> patternFillLayer(const std::shared_ptr<qik::Page>& page,
                                                    const std::shared_ptr<qik::Pattern>& pattern) {
    auto canvas = qik::FillCanvas::make();
    canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::pattern);
    // Set after the type, so that the tile replaces whatever pattern the generator holds by then.
    canvas->fillGenerator()->setPattern(pattern);
    auto layer = qik::ContentLayer::make();
    layer->setContentCanvas(canvas);
    // The index is the current number of layers, which puts the new one behind those already
    // there.
    page->rootLayer()->addLayer(layer, page->rootLayer()->layerCount());
    return layer;
}

// Goes both ways with one page: the wrapper shows that the pattern block is in the file, and the
// import shows that the fill finds its pattern there again.
TEST(PSDPatternBlockTest, PatternFillsTravelWithTheirPatterns) {
    auto page = qik::Page::make();
    page->setSize({12, 10});
    const auto tile = topRedTile("tile-1", "Tile", 4, 3, cg::ColorSpaceModel::rgb, 8);
    patternFillLayer(page, tile)->setTitle("Fill");
    const Bytes bytes = qik::psdData({page}, false);
    const qio::PSDWrapper file(bytes);
    ASSERT_TRUE(file.patternData);
    // Records are padded to a multiple of four bytes, so the whole block is one too.
    EXPECT_EQ(file.patternData->size() % 4, 0u);

    const auto pages = qik::readPSDPages(bytes);
    ASSERT_EQ(pages.size(), 1u);
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(pages[0]->rootLayer()->layer(0));
    ASSERT_TRUE(layer);
    const auto fill = std::dynamic_pointer_cast<qik::FillCanvas>(layer->contentCanvas());
    ASSERT_TRUE(fill);
    const auto& read = fill->fillGenerator()->pattern();
    EXPECT_EQ(read->identifier(), "tile-1");
    EXPECT_EQ(read->localizedName(), "Tile");
    expectSamePixels(*read, *tile, 1.0f / 255);
    // The tile is 4 wide and neighbouring points are at least 4 apart across, so the three lie in
    // different repeats and the tiling is compared along with the colours.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {5.5, 3.5}, {9.5, 7.5}}) {
        expectPixelNear(pixel(composite(*pages[0]), x, y), pixel(composite(*page), x, y), 2.0f / 255);
    }

    // A document whose fills use no pattern carries no pattern block.
    auto plain = qik::Page::make();
    plain->setSize({4, 4});
    // Given the tile first and turned into a colour fill afterwards, so leaving the block out has
    // to depend on the type in use and not on whether a pattern was once set.
    const auto colorFill = patternFillLayer(plain, tile);
    std::dynamic_pointer_cast<qik::FillCanvas>(colorFill->contentCanvas())
        ->fillGenerator()
        ->setContentType(qik::FillGenerator::ContentType::color);
    EXPECT_FALSE(qio::PSDWrapper(qik::psdData({plain}, false)).patternData);
}

// What was read before the break is worth keeping: a lost pattern must not cost the user the rest
// of the document.
TEST(PSDPatternBlockTest, ABrokenBlockKeepsTheRecordsBeforeTheBreakAndTheImportGoesOn) {
    qio::PSDWriter block;
    for (const auto& id : {"first", "second"}) {
        const Bytes record = qik::patternRecordData(*topRedTile(id, id, 3, 3, cg::ColorSpaceModel::rgb, 8));
        // Each record is stored as a 4-byte length, the record and padding to a multiple of four.
        block.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 4, qio::PSDPaddingInLength::excluded,
                                [&](qio::PSDWriter& w) { w.appendData(record); });
    }
    Bytes data = block.takeData();
    const Bytes whole = data;
    // The padding is 3 bytes at most, so cutting 10 reaches into the second record, whose length
    // then points beyond the end.
    data.resize(data.size() - 10);
    auto table = qik::readPSDPatternData(data);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.contains("first"));
    // The uncut bytes give both, so it is the cut alone that costs the second.
    EXPECT_EQ(qik::readPSDPatternData(whole).size(), 2u);
    // Read as a length, EE EE EE EE is over 4000 million, far more than the 64 bytes there are, so
    // not even a first record can be taken.
    Bytes garbage(64, 0xEE);
    EXPECT_TRUE(qik::readPSDPatternData(garbage).empty());

    // A file with an unreadable block still opens.
    auto page = qik::Page::make();
    page->setSize({4, 4});
    pixelLayer(page, {1, 0, 0, 1}, {0, 0, 2, 2});
    qio::PSDWrapper file(qik::psdData({page}, false));
    // The page has no pattern fill, so the block is put in by hand between writing and importing.
    file.patternData = garbage;
    EXPECT_EQ(qik::pagesFromPSD(file).size(), 1u);
}

// The length in front of each record says where the next one begins, even when the record itself
// makes no sense. A pattern file has no such lengths, and there a damaged record ends the reading.
TEST(PSDPatternBlockTest, AnUnreadableRecordIsPassedOverByItsLength) {
    const Bytes good = qik::patternRecordData(*topRedTile("good", "Good", 3, 3, cg::ColorSpaceModel::rgb, 8));
    Bytes badVersion = qik::patternRecordData(*topRedTile("bad", "Bad", 3, 3, cg::ColorSpaceModel::rgb, 8));
    badVersion[3] = 2; // the record's version, a bad inner field
    Bytes badMode = good;
    badMode[7] = 99; // no such colour mode
    struct Case {
        const char* name;
        std::vector<Bytes> records;
        // Identifiers that must be in the table. Its size is compared too, so a record read by
        // mistake under another identifier fails the case.
        std::vector<std::string> read;
    };
    const std::vector<Case> cases{
        {"bad version, then a good record", {badVersion, good}, {"good"}},
        {"bad mode between two good ones",
         {qik::patternRecordData(*topRedTile("first", "F", 2, 2, cg::ColorSpaceModel::rgb, 8)), badMode, good},
         {"first", "good"}},
        {"an empty record, then a good one", {Bytes{}, good}, {"good"}},
    };
    for (const Case& c : cases) {
        qio::PSDWriter block;
        for (const Bytes& record : c.records) {
            // An empty record becomes a bare length of 0, and the next length follows directly.
            block.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 4, qio::PSDPaddingInLength::excluded,
                                    [&](qio::PSDWriter& w) { w.appendData(record); });
        }
        const auto table = qik::readPSDPatternData(block.takeData());
        EXPECT_EQ(table.size(), c.read.size()) << c.name;
        for (const auto& id : c.read) {
            EXPECT_TRUE(table.contains(id)) << c.name << ": " << id;
        }
    }
}

// The bytes of a written PSD file with one more pattern block after its "Patt" block, the
// section around them grown to match.
Bytes withSecondPatternBlock(Bytes file, const char* key, const Bytes& records) {
    const auto read32 = [&](std::size_t at) {
        // Each byte is widened to an unsigned 32-bit number before the shift; as an int, a byte of
        // 0x80 or more moved up by 24 would run into the sign bit.
        return static_cast<std::uint32_t>(file[at]) << 24 | static_cast<std::uint32_t>(file[at + 1]) << 16 |
               static_cast<std::uint32_t>(file[at + 2]) << 8 | static_cast<std::uint32_t>(file[at + 3]);
    };
    const auto write32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            // The highest byte goes first: k = 0 shifts by 24, k = 3 by 0.
            file[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
        }
    };
    // Signature and key are searched for together, which makes a chance match in other data less
    // likely than with the key alone.
    const std::string patt = "8BIMPatt";
    const auto found = std::search(file.begin(), file.end(), patt.begin(), patt.end());
    EXPECT_NE(found, file.end());
    const auto at = static_cast<std::size_t>(found - file.begin());
    const std::uint32_t length = read32(at + 8);
    // Passes signature, key and length, 4 + 4 + 4 = 12 bytes, and then the data rounded up to a
    // multiple of four: a length of 77 takes (77 + 3) / 4 * 4 = 80.
    const std::size_t end = at + 12 + (length + 3) / 4 * 4;
    qio::PSDWriter block;
    block.appendData(Bytes{'8', 'B', 'I', 'M'});
    // Takes the four letters of the key and leaves out the zero that ends the string.
    block.appendData(Bytes(key, key + 4));
    block.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 4, qio::PSDPaddingInLength::excluded,
                            [&](qio::PSDWriter& w) { w.appendData(records); });
    const Bytes inserted = block.takeData();
    // Insertion makes the iterator found unusable, so from here on places are kept as offsets. The
    // length fields used below lie before this point and have not moved.
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), inserted.begin(), inserted.end());
    // Header, colour mode data and image resources come before the layer and mask section.
    std::size_t section = 26;
    // The fixed header takes the first 26 bytes. Each section then opens with a 4-byte length that
    // does not count itself, so two steps of 4 plus that length lead past colour mode data and
    // image resources to the length of the layer and mask section.
    section += 4 + read32(section);
    section += 4 + read32(section);
    // Grows by the whole new block, its own header and padding included. Otherwise the section
    // would end too early by that many bytes, and the image data after it would be looked for in
    // the wrong place.
    write32(section, read32(section) + static_cast<std::uint32_t>(inserted.size()));
    return file;
}

TEST(PSDPatternBlockTest, EveryPatternBlockOfAFileIsRead) {
    auto page = qik::Page::make();
    page->setSize({8, 6});
    const auto tile = topRedTile("tile-1", "Tile", 4, 3, cg::ColorSpaceModel::rgb, 8);
    patternFillLayer(page, tile)->setTitle("Fill");
    qio::PSDWriter other;
    const Bytes otherRecord = qik::patternRecordData(*topRedTile("other", "Other", 2, 2, cg::ColorSpaceModel::rgb, 8));
    other.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 4, qio::PSDPaddingInLength::excluded,
                            [&](qio::PSDWriter& w) { w.appendData(otherRecord); });
    const Bytes otherBlock = other.takeData();
    // The three keys are treated alike. With "Patt" the file has two blocks of the same key, and
    // the second must add to the first, not take its place.
    for (const char* key : {"Pat2", "Pat3", "Patt"}) {
        SCOPED_TRACE(key);
        // The fill's pattern lies in the first block, another pattern in the second.
        const Bytes bytes = withSecondPatternBlock(qik::psdData({page}, false), key, otherBlock);
        const qio::PSDWrapper file(bytes);
        ASSERT_TRUE(file.patternData);
        // One pass over patternData gives the patterns of both blocks, so the wrapper has to join
        // them in a form that still reads as a plain run of records.
        const auto table = qik::readPSDPatternData(*file.patternData);
        EXPECT_TRUE(table.contains("tile-1"));
        EXPECT_TRUE(table.contains("other"));
        const auto pages = qik::readPSDPages(bytes);
        ASSERT_EQ(pages.size(), 1u);
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(pages[0]->rootLayer()->layer(0));
        ASSERT_TRUE(layer);
        const auto fill = std::dynamic_pointer_cast<qik::FillCanvas>(layer->contentCanvas());
        ASSERT_TRUE(fill);
        const auto& read = fill->fillGenerator()->pattern();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->identifier(), "tile-1");
        expectSamePixels(*read, *tile, 1.0f / 255);
    }
}

// The folder is set by the build through QV_CORPUS_DIR and need not exist; the test that uses it
// is skipped then.
const std::filesystem::path patternCorpusRoot = std::filesystem::path(QV_CORPUS_DIR) / "psd";

TEST(PSDPatternBlockTest, PatternsOfFilesFromOtherProgramsRead) {
    const auto path = patternCorpusRoot / "patterns.psd";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no corpus at " << patternCorpusRoot;
    }
    std::ifstream in(path, std::ios::binary);
    const qio::PSDWrapper psd(Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_TRUE(psd.patternData);
    const auto table = qik::readPSDPatternData(*psd.patternData);
    // This number, and the name and size below, belong to this one sample file and change with it.
    EXPECT_EQ(table.size(), 6u);
    const auto mums = table.find("b2fdfd29-de85-11d5-838b-ff55e75fb875");
    ASSERT_NE(mums, table.end());
    EXPECT_EQ(mums->second->localizedName(), "Yellow Mums");
    EXPECT_EQ(mums->second->size(), (qic::IntegralSize{265, 219}));
    // Written again and read back, each keeps its pixels.
    for (const auto& [identifier, pattern] : table) {
        // The table holds patterns of the general type, while patternRecordData() takes bitmap
        // ones.
        const auto bitmap = std::dynamic_pointer_cast<qik::BitmapPattern>(pattern);
        ASSERT_TRUE(bitmap);
        expectSamePixels(*readRecord(qik::patternRecordData(*bitmap)), *bitmap, 1.0f / 255);
    }
}

} // namespace

namespace {

TEST(PatternRecordTest, OpaqueWithoutTransparencyAtEveryDepthAndNamesWithoutEqualsStayWhole) {
    // Full-scale samples of each depth: 255, Photoshop's 32768, 1.0.
    struct Case {
        std::int64_t depth;
        Bytes sample;
    };
    for (const Case& c : {Case{8, {0xFF}}, Case{16, {0x80, 0x00}}, Case{32, {0x3F, 0x80, 0x00, 0x00}}}) {
        SCOPED_TRACE(c.depth);
        RecordFields r;
        // There is no equals sign and so no readable part to pick out; the name is kept as it is,
        // not cut to its last piece or emptied.
        r.name = "$$$/Patterns/Defaults/Stripes";
        for (int i = 0; i < 3; ++i) {
            Bytes plane;
            for (int s = 0; s < 4; ++s) {
                // One sample of depth / 8 bytes, four times over, gives planes of 4, 8 and 16
                // bytes.
                plane.insert(plane.end(), c.sample.begin(), c.sample.end());
            }
            r.arrays.push_back({c.depth, 0, plane, {}});
        }
        const auto pattern = readRecord(r.bytes());
        EXPECT_EQ(pattern->localizedName(), "$$$/Patterns/Defaults/Stripes");
        // The depth is kept and not brought down to 8 or 16, so 32-bit records can be read
        // although patternRecordData() refuses to write them.
        EXPECT_EQ(pattern->bitmap()->bitDepth(), c.depth);
        expectPixelNear(pixel(pattern->image(), 1.5, 0.5), {1, 1, 1, 1});
    }
}

// The same refusal reaches the caller in two ways: patternRecordData() throws it, while
// writePatternPromise() passes it to its callback and leaves no file behind.
TEST(PatternRecordTest, AFloatPatternCannotBeWritten) {
    const cg::Rect rect{0, 0, 2, 2};
    const auto deep = std::make_shared<qik::BitmapPattern>(
        "deep", "Deep",
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 32, solid({1, 0, 0, 1}, rect), rect, ""));
    try {
        (void)qik::patternRecordData(*deep);
        ADD_FAILURE() << "written";
    } catch (const qio::PSDError& e) {
        EXPECT_EQ(e.code(), qio::PSDErrorCode::writeUnknownError);
    }
    // Starts as false, so a callback that is not called fails the check as well.
    bool failed = false;
    qik::writePatternPromise(*deep, std::filesystem::temp_directory_path() / "never-written.pat",
                             [&](std::exception_ptr error) { failed = error != nullptr; });
    // Looked at straight after the call, so the callback has to run before writePatternPromise()
    // returns.
    EXPECT_TRUE(failed);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "never-written.pat"));
}

// Reads the patterns alone, without pages. A wrong signature, version or count counts as a file
// with nothing in it here, where readPatternFile() throws for most of these.
TEST(PatternFileTest, PatternsOfAFileForTheWellAndThePicker) {
    const Bytes first = qik::patternRecordData(*topRedTile("first", "First", 2, 2, cg::ColorSpaceModel::rgb, 8));
    const Bytes second = qik::patternRecordData(*topRedTile("second", "Second", 3, 2, cg::ColorSpaceModel::rgb, 8));
    RecordFields broken = plainRecord();
    // Spoils the record that will stand between two good ones. With no lengths in the file there
    // is no telling where the next record starts, so the second good one is not reached.
    broken.mode = 4;
    const auto read = [](const Bytes& file) {
        std::vector<std::shared_ptr<qik::BitmapPattern>> patterns;
        std::exception_ptr error;
        try {
            // The list is filled by reference, not returned, so the patterns read before an
            // exception are still there afterwards.
            qik::readPatternFileRecords(file, patterns);
        } catch (...) {
            error = std::current_exception();
        }
        std::vector<std::string> identifiers;
        for (const auto& p : patterns) {
            identifiers.push_back(p->identifier());
        }
        return std::pair{identifiers, error != nullptr};
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(read(patternFile(1, 2, {first, second})), std::pair(Ids{"first", "second"}, false));
    // Not a pattern file for us: nothing, and no error.
    EXPECT_EQ(read(patternFile(2, 2, {first, second})), std::pair(Ids{}, false));
    // The count decides, not the data: the good record that follows a count of 0 is left unread.
    EXPECT_EQ(read(patternFile(1, 0, {first})), std::pair(Ids{}, false));
    EXPECT_EQ(read(patternFile(1, -3, {first})), std::pair(Ids{}, false));
    Bytes otherSignature = patternFile(1, 1, {first});
    otherSignature[0] = 'X';
    EXPECT_EQ(read(otherSignature), std::pair(Ids{}, false));
    // A damaged record ends the reading; those before it are kept.
    EXPECT_EQ(read(patternFile(1, 3, {first, broken.bytes(), second})), std::pair(Ids{"first"}, true));

    // The file written for one pattern reads back as that pattern.
    const auto tile = topRedTile("solo", "Solo", 4, 3, cg::ColorSpaceModel::rgb, 8);
    std::vector<std::shared_ptr<qik::BitmapPattern>> back;
    qik::readPatternFileRecords(qik::patternFileData(*tile), back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->localizedName(), "Solo");
    expectSamePixels(*back[0], *tile, 1.0f / 255);
}

Bytes readAll(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // gives an empty result, which the comparison with the expected bytes then shows.
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(PatternFileTest, APromisedFileIsNamedAfterThePatternAndNeverReplacesAFile) {
    EXPECT_EQ(qik::defaultPatternFileName(*topRedTile("a", "Stripes", 2, 2, cg::ColorSpaceModel::rgb, 8)),
              "Stripes.pat");
    // Without a name of its own the pattern's file is called "Pattern", so it never ends up as a
    // bare extension.
    EXPECT_EQ(qik::defaultPatternFileName(*topRedTile("a", "", 2, 2, cg::ColorSpaceModel::rgb, 8)), "Pattern.pat");

    // The process number keeps test runs that go on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("promise-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "Stripes.pat";
    const auto tile = topRedTile("a", "Stripes", 2, 2, cg::ColorSpaceModel::rgb, 8);
    // Starts as an error, so that a callback which is not called cannot pass for a success.
    std::exception_ptr error = std::make_exception_ptr(std::runtime_error("not called"));
    qik::writePatternPromise(*tile, file, [&](std::exception_ptr e) { error = e; });
    EXPECT_FALSE(error);
    EXPECT_EQ(readAll(file), qik::patternFileData(*tile));

    { std::ofstream(file, std::ios::trunc) << "mine"; }
    // The stream has been closed by now, so "mine" is on disk. The first write left error null, so
    // an error found after this call comes from this call.
    qik::writePatternPromise(*tile, file, [&](std::exception_ptr e) { error = e; });
    EXPECT_TRUE(error);
    // The content is checked as well, because an error reported after the file had been
    // overwritten would come too late for it.
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
    std::filesystem::remove_all(folder);
}

} // namespace
