/*
 * Checks 3D colour lookup tables from file bytes to a saved adjustment layer. Small helpers build
 * table text in memory and hand it to the readers; failures are compared as plain integer codes.
 * The lattice tests turn an identity image into a table and read its written text back. The filter
 * tests share a fixture that supplies a page, a layer and a filter, and look at rendered pixels,
 * undo steps and property list round trips. Rows run red fastest, then green, then blue, and the
 * expected indexes rely on that order.
 */
#include "AdjustmentTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::ColorLookupFilter;
using qik::ColorLookupTable;

// Copies the characters one by one with no terminator, so bytes outside ASCII such as \xFF reach
// the readers unchanged.
fnd::plist::Data colorLookupBytesOf(std::string_view text) {
    return fnd::plist::Data(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The fixed name matters: its extension picks the .cube reader. Read errors are thrown from here,
// so failing text has to be wrapped in lookupFailure.
ColorLookupTable cube(std::string_view text) { return ColorLookupTable(colorLookupBytesOf(text), "t.cube"); }

// 0 when the call succeeds; the framework's code, or 259 for the corrupt-file error.
int lookupFailure(const std::function<void()>& call) {
    // Exceptions of other types pass through to the test, which is why cancellation and decoding
    // errors are checked with EXPECT_THROW instead.
    try {
        call();
    } catch (const qik::ImageKitError& e) {
        return e.code();
    } catch (const fnd::CocoaError& e) {
        return static_cast<int>(e.code());
    }
    return 0;
}

// Rows of a 2-point table, red fastest, each point (r, g, b) mapped by `f`.
std::string cubeRows(const std::function<std::array<float, 3>(int, int, int)>& f) {
    // Point (r, g, b) lands in row r + 2g + 4b, so (1, 0, 1) is row 5. std::to_string writes six
    // decimals, which holds 0, 1 and 0.5 exactly but would round finer values.
    std::string rows;
    for (int b = 0; b < 2; ++b) {
        for (int g = 0; g < 2; ++g) {
            for (int r = 0; r < 2; ++r) {
                const auto v = f(r, g, b);
                rows += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
            }
        }
    }
    return rows;
}

// Ends with a line break, so a test can append one more row or put a header in front without
// adding a separator.
const std::string identityRows = cubeRows([](int r, int g, int b) {
    return std::array<float, 3>{float(r), float(g), float(b)};
});

// ---- the .cube reader

TEST(ColorLookupTableReading, CubeTextGivesPointsTitleAndCopyright) {
    const auto table =
        cube("# made by hand\n#Copyright: Quorvin\tLab  2026\nTITLE \"Warm\"\nLUT_3D_SIZE 2\n" + identityRows);
    EXPECT_EQ(table.dimension(), 2);
    EXPECT_EQ(table.title(), "Warm");
    EXPECT_EQ(table.copyright(), "Quorvin Lab  2026");
    ASSERT_TRUE(table.data());
    // Eight points of four floats each. The assertion stops the test before the indexing below
    // could run past a shorter table.
    ASSERT_EQ(table.data()->size(), 32u);
    // Each fourth float is alpha, which the text does not supply; the reader fills in 1.
    for (std::size_t i = 3; i < 32; i += 4) {
        EXPECT_EQ((*table.data())[i], 1.0f);
    }
    // Point 1 is (r 1, g 0, b 0): red runs fastest.
    EXPECT_EQ((*table.data())[4], 1.0f);
    EXPECT_EQ((*table.data())[5], 0.0f);
    EXPECT_EQ(table.originalFileType(), std::string(qik::cube3DLUTType));
    EXPECT_EQ(table.originalFileName(), std::string("t.cube"));
}

TEST(ColorLookupTableReading, RowsAndKeywordLinesFollowTheirRules) {
    struct Case {
        std::string text;
        int code;           // 0: read
        std::int64_t count; // points read
    };
    const std::string eight = identityRows;
    // Drops the first row, (0, 0, 0), so that a case can supply its own first point and still
    // reach eight rows.
    const std::string lastSeven = eight.substr(eight.find('\n') + 1);
    // The declared size must match the rows exactly: size 3 needs 27 and gets 8, and a ninth row
    // for size 2 fails too. 2097152 is 2^21, whose cube 2^63 is one more than a signed 64-bit
    // integer holds; the last size does not fit in 64 bits even before cubing. A second blank
    // after the keyword is an error, not skipped. Bytes outside ASCII give 110 rather than 259,
    // even inside a comment.
    const std::vector<Case> cases{
        {"LUT_3D_SIZE 2\n" + eight, 0, 8},
        // Carriage returns end lines as well.
        {"LUT_3D_SIZE 2\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n0 0 1\r\n1 0 1\r\n0 1 1\r\n1 1 1\r\n", 0, 8},
        // Three numbers among other pieces still make a row; two or four do not.
        {"LUT_3D_SIZE 2\n0 0 0 end\n1 0\n1 0 0 0\n" + lastSeven, 0, 8},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 5 5 5\nDOMAIN_MAX 9 9 9\n" + eight, 0, 8},
        // strtof's other forms.
        {"LUT_3D_SIZE 2\n+0.5 0x1p-1 .5e0\n" + lastSeven, 0, 8},
        {"# only a comment\n\n", 0, 0},
        {"LUT_3D_SIZE  2\n" + eight, 259, 0},
        {"LUT_3D_SIZE two\n" + eight, 259, 0},
        {"LUT_3D_SIZE\n" + eight, 259, 0},
        {"LUT_3D_SIZE 3\n" + eight, 259, 0},
        {"LUT_3D_SIZE -2\n" + eight, 259, 0},
        // No lattice at all: accepted as a table of nothing before.
        {"LUT_3D_SIZE 0\n", 259, 0},
        {"LUT_3D_SIZE 0\n0 0 0\n", 259, 0},
        {"LUT_3D_SIZE 1\n0 0 0\n", 0, 1},
        {"LUT_3D_SIZE 2097152\n" + eight, 259, 0},
        {"LUT_3D_SIZE 9223372036854775807\n" + eight, 259, 0},
        {"LUT_3D_SIZE 99999999999999999999\n" + eight, 259, 0},
        {"LUT_3D_SIZE 2\n" + eight + "1 1 1\n", 259, 0},
        {"\xEF\xBB\xBFLUT_3D_SIZE 2\n" + eight, 110, 0},
        {"# caf\xC3\xA9\nLUT_3D_SIZE 2\n" + eight, 110, 0},
    };
    for (const auto& c : cases) {
        // Starts empty for each case and stays empty when reading throws, so the point count is
        // compared only for text that was read.
        std::optional<ColorLookupTable> table;
        EXPECT_EQ(lookupFailure([&] { table = cube(c.text); }), c.code) << c.text;
        if (table) {
            // Holds for the comment-only text as well: it gives a table with present but empty
            // data, unlike the unrecognised bytes in the next test, whose data is absent.
            ASSERT_TRUE(table->data());
            EXPECT_EQ(static_cast<std::int64_t>(table->data()->size()), c.count * 4) << c.text;
        }
    }
    // 0x1p-1 is hexadecimal notation for 1 · 2^-1. All three spellings mean 0.5, which binary
    // floats hold exactly, so plain equality is enough.
    const auto halves = cube("LUT_3D_SIZE 2\n+0.5 0x1p-1 .5e0\n" + lastSeven);
    EXPECT_EQ((*halves.data())[0], 0.5f);
    EXPECT_EQ((*halves.data())[1], 0.5f);
    EXPECT_EQ((*halves.data())[2], 0.5f);
}

TEST(ColorLookupTableReading, OtherFormsAndUnknownTypes) {
    // A .3dl file: header lines with words, the mesh line, 12-bit rows.
    std::string lustre = "# lustre\nMesh 1 2\n0 4095\n";
    // Only seven of the 2³ = 8 rows; each use appends the last one, so its ending can be varied.
    for (int i = 0; i < 7; ++i) {
        lustre += "0 1023 4095\n";
    }
    const ColorLookupTable three(colorLookupBytesOf(lustre + "4095 0 0\n"), "grade.3dl");
    EXPECT_EQ(three.originalFileType(), std::string(qik::lustre3DLUTType));
    EXPECT_EQ(three.dimension(), 2);
    ASSERT_TRUE(three.data());
    // The sample is divided by the 12-bit maximum 4095, so 1023 becomes about 0.2498 and 4095
    // exactly 1.
    EXPECT_FLOAT_EQ((*three.data())[1], 1023.0f / 4095.0f);
    EXPECT_EQ((*three.data())[2], 1.0f);
    // A trailing blank makes a row of four pieces: ignored, so a point is missing.
    EXPECT_EQ(lookupFailure([&] { (void)ColorLookupTable(colorLookupBytesOf(lustre + "4095 0 0 \n"), "grade.3dl"); }),
              259);

    // The extension decides without a type; a name without one tries every reader.
    EXPECT_EQ(ColorLookupTable(colorLookupBytesOf("LUT_3D_SIZE 2\n" + identityRows), "A.CUBE").dimension(), 2);
    const ColorLookupTable guessed(colorLookupBytesOf(lustre + "4095 0 0\n"), "grade");
    EXPECT_EQ(guessed.dimension(), 2);
    // With no name and no reader that accepts the bytes, construction still succeeds and gives an
    // empty table. A name with a known extension makes the same kind of mismatch an error, as the
    // .look case shows.
    const ColorLookupTable none(colorLookupBytesOf("not a table \xFF"), std::nullopt);
    EXPECT_FALSE(none.data());
    EXPECT_EQ(none.dimension(), 0);
    EXPECT_EQ(lookupFailure([] { (void)ColorLookupTable(colorLookupBytesOf("<look/>"), "a.look"); }), 110);
}

// The hex data of a .look file may come in many pieces, split by comments or CDATA sections:
// each piece copied everything gathered so far (a table of a million pieces took 91 s).
TEST(ColorLookupTableReading, LookDataInManyPiecesReadsWhole) {
    // Gathers 8 points · 3 channels · 4 bytes, two digits each: 192 digits. Bit k of the point
    // number is channel k, red being bit 0.
    std::string hex;
    for (int point = 0; point < 8; ++point) {
        for (int k = 0; k < 3; ++k) {
            const float value = float((point >> k) & 1);
            std::uint32_t bits = 0;
            // Copying the bytes gets at the float's bit pattern without the undefined behaviour of
            // a pointer cast.
            std::memcpy(&bits, &value, sizeof bits);
            for (int byte = 0; byte < 4; ++byte) {
                // Two digits plus the terminator that snprintf writes.
                char two[3];
                // Shifting sends the low byte first whatever the host's byte order: 1.0f is
                // 0x3F800000 and becomes 0000803f.
                std::snprintf(two, sizeof two, "%02x", (bits >> (8 * byte)) & 0xFF);
                hex += two;
            }
        }
    }
    std::string split;
    // Cuts after each pair of digits, alternating a comment (i = 0, 4, …) with an empty CDATA
    // section (i = 2, 6, …), so a single float is spread over four pieces.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        split += hex.substr(i, 2) + (i % 4 == 0 ? "<!---->" : "<![CDATA[]]>");
    }
    // A blank between comments is a piece of text of its own.
    for (int i = 0; i < 1 << 21; ++i) {
        // Adds 2^21 pieces of 8 characters, about 16 MiB. They hold no digits, so they raise the
        // piece count without changing the table.
        split += "<!----> ";
    }
    const std::string text =
        "<?xml version=\"1.0\"?>\n<look><LUT><size>2</size><data>\n" + split + "\n</data></LUT></look>\n";
    // A steady clock keeps changes of the system time out of the measurement, which covers only
    // the construction, not the building of the text.
    const auto start = std::chrono::steady_clock::now();
    const ColorLookupTable table(colorLookupBytesOf(text), "pieces.look");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    EXPECT_EQ(table.dimension(), 2);
    ASSERT_TRUE(table.data());
    ASSERT_EQ(table.data()->size(), 32u);
    // Point 5 is binary 101: red 1, green 0, blue 1. Its floats start at 4 · 5 = 20.
    EXPECT_EQ((*table.data())[4 * 5 + 0], 1.0f);
    EXPECT_EQ((*table.data())[4 * 5 + 1], 0.0f);
    EXPECT_EQ((*table.data())[4 * 5 + 2], 1.0f);
}

// ---- the lattice

TEST(ColorLookupLattice, SidesLevelsAndOrder) {
    // The side is the smallest whose square holds n³ points. For 17 that is 4913 points: 70² =
    // 4900 is too small, 71² = 5041 fits. For 64 and 256 the square is filled exactly.
    for (const auto& [n, side] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 3}, {17, 71}, {33, 190}, {64, 512}, {256, 4096}}) {
        EXPECT_EQ(ColorLookupTable::latticeSide(n), side) << n;
    }
    const auto lattice = ColorLookupTable::makeIdentityLatticeImage(2);
    ASSERT_TRUE(lattice);
    EXPECT_EQ(lattice->extent(), (cg::Rect{0, 0, 3, 3}));
    // Rows may be longer than the three visible pixels, so a point number is split into row and
    // column and the row is stepped by perRow.
    lattice->withUnsafeBuffer([](const qic::PixelARGB8* first, std::int64_t, std::int64_t, std::int64_t perRow) {
        // Buffer order: point 1 is red, point 3 red and green, the spare ninth pixel point 0.
        const auto at = [&](int i) { return first[(i / 3) * perRow + i % 3]; };
        EXPECT_EQ(at(1).redComponent, 255);
        EXPECT_EQ(at(1).greenComponent, 0);
        EXPECT_EQ(at(3).greenComponent, 255);
        EXPECT_EQ(at(7).blueComponent, 255);
        EXPECT_EQ(at(8).redComponent, 0);
        EXPECT_EQ(at(8).alphaComponent, 255);
    });
    const auto seventeen = ColorLookupTable::makeIdentityLatticeImage(17);
    // Level of index 8 of 17: round(8 · 255 / 16) = 128 (127.5 rounds away from zero).
    seventeen->withUnsafeBuffer([](const qic::PixelARGB8* first, std::int64_t, std::int64_t, std::int64_t) {
        // Points 8 and 16 both lie in the first row of 71 pixels, so no row step is needed here.
        EXPECT_EQ(first[8].redComponent, 128);
        EXPECT_EQ(first[16].redComponent, 255);
    });
    // One point per axis is refused, since the levels are spread over n − 1 steps. The .cube
    // reader does accept size 1.
    EXPECT_EQ(lookupFailure([] { (void)ColorLookupTable::makeIdentityLatticeImage(1); }), 701);
    qtk::CancellationToken cancelled;
    // Cancelled before the call, so the outcome does not depend on timing.
    cancelled.cancel();
    EXPECT_THROW((void)ColorLookupTable::makeIdentityLatticeImage(4, cancelled), qtk::CancellationError);
}

TEST(ColorLookupLattice, BakedTableWritesCubeTextAndReadsItBack) {
    const auto lattice = ColorLookupTable::makeIdentityLatticeImage(2);
    const auto table = ColorLookupTable::fromLattice(lattice->image(), 2, "W\xC3\xA4rm\n", "Quorvin");
    const auto bytes = table.originalFileData().bytes();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(text.starts_with("#Created by: ")) << text;
    // The title loses its non-ASCII letter and its line break on the way into the text; kept, the
    // first would make the reader fail with 110 and the second would break the TITLE line. The
    // file name below keeps the title as given.
    EXPECT_NE(text.find("\n#Copyright: Quorvin\n\nTITLE \"Wrm\"\n\nLUT_3D_SIZE 2\n\n0.000000 0.000000 0.000000\n"
                        "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("1.000000 1.000000 1.000000\n"));
    EXPECT_EQ(table.title(), "Wrm");
    EXPECT_EQ(table.copyright(), "Quorvin");
    EXPECT_EQ(table.dimension(), 2);
    EXPECT_EQ(table.originalFileName(), std::string("W\xC3\xA4rm\n.cube"));
    EXPECT_EQ(table.originalFileType(), std::string(qik::cube3DLUTType));
    // The written text must give back an equal table. Levels 0 and 1 survive the six decimals
    // without rounding.
    EXPECT_EQ(table, ColorLookupTable(table.originalFileData(), table.originalFileName()));

    const auto plain = ColorLookupTable::fromLattice(lattice->image(), 2, "", "");
    const std::string plainText(plain.originalFileData().bytes().begin(), plain.originalFileData().bytes().end());
    EXPECT_EQ(plainText.find("#Copyright"), std::string::npos);
    EXPECT_EQ(plainText.find("TITLE"), std::string::npos);

    // Anything but the lattice square at the origin is refused.
    EXPECT_EQ(lookupFailure([&] { (void)ColorLookupTable::fromLattice(lattice->image().offset(1, 0), 2, "", ""); }),
              701);
    // Dimension 3 has 27 points and needs a side of 6, so the 3 × 3 image does not fit.
    EXPECT_EQ(lookupFailure([&] { (void)ColorLookupTable::fromLattice(lattice->image(), 3, "", ""); }), 701);
    qtk::CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW((void)ColorLookupTable::fromLattice(lattice->image(), 2, "", "", cancelled), qtk::CancellationError);
}

// ---- the filter

class ColorLookupFilterTest : public qiktest::AdjustmentLayerFixture<ColorLookupFilter> {};

TEST_F(ColorLookupFilterTest, TableRecoloursByTrilinearInterpolation) {
    // Without a table the input passes.
    expectPixelNear(through(*filter, {0.2, 0.4, 0.6, 1}), {0.2f, 0.4f, 0.6f, 1}, 1e-6f);
    // out = (1 − r, g², b): the lattice corners hold the function; between them the cube
    // interpolates linearly along each axis.
    filter->setLookupTable(cube("LUT_3D_SIZE 2\n" + cubeRows([](int r, int g, int b) {
                                    // At the corners g² equals g, so green interpolates as a
                                    // straight line: an input of 0.5 gives 0.5, not 0.25.
                                    return std::array<float, 3>{1.0f - float(r), float(g * g), float(b)};
                                })));
    // Red 0.25 gives 1 − 0.25 = 0.75. In the half-transparent check after it, red 0.1 gives 0.9,
    // and times alpha 0.5 that is 0.45.
    expectPixelNear(through(*filter, {0.25, 0.5, 0.75, 1}), {0.75f, 0.5f, 0.75f, 1}, 1e-6f);
    // The colour without its alpha is looked up and gets the alpha back (premultiplied
    // results); values outside 0 … 1 are clamped first.
    expectPixelNear(through(*filter, {0.1, 0.2, 0.3, 0.5}), {0.45f, 0.1f, 0.15f, 0.5f}, 1e-6f);
    // Red −1 is clamped to 0 and inverted to 1; green 2 is clamped to 1.
    expectPixelNear(through(*filter, {-1, 2, 0.5, 1}), {1, 1, 0.5f, 1}, 1e-6f);

    // Red and blue exchanged before the cube (data order) and after it (table order).
    filter->setDataComponentOrder(ColorLookupFilter::ComponentOrder::bgr);
    // (0.25, 0.5, 1) enters the cube as (1, 0.5, 0.25), and inverting its first channel gives (0,
    // 0.5, 0.25).
    expectPixelNear(through(*filter, {0.25, 0.5, 1, 1}), {0.0f, 0.5f, 0.25f, 1}, 1e-6f);
    filter->setTableComponentOrder(ColorLookupFilter::ComponentOrder::bgr);
    // The lookup result is the same as before, (0, 0.5, 0.25), and now has its red and blue
    // exchanged on the way out.
    expectPixelNear(through(*filter, {0.25, 0.5, 1, 1}), {0.25f, 0.5f, 0.0f, 1}, 1e-6f);

    // A table whose points are missing is no table.
    filter->setLookupTable(ColorLookupTable(colorLookupBytesOf("nothing"), std::nullopt));
    expectPixelNear(through(*filter, {0.2, 0.4, 0.6, 1}), {0.2f, 0.4f, 0.6f, 1}, 1e-6f);
}

TEST_F(ColorLookupFilterTest, TableChangesSetOrdersRegisterUndoAndReport) {
    auto& um = *page->undoManager();
    std::string lustre = "0 4095\n";
    for (int i = 0; i < 8; ++i) {
        lustre += "0 0 0\n";
    }
    filter->setLookupTable(ColorLookupTable(colorLookupBytesOf(lustre), "grade.3dl"));
    // Setting a table also sets both component orders according to its file type: a .3dl table
    // takes its data as bgr, a .cube table as rgb.
    EXPECT_EQ(filter->dataComponentOrder(), ColorLookupFilter::ComponentOrder::bgr);
    EXPECT_EQ(filter->tableComponentOrder(), ColorLookupFilter::ComponentOrder::rgb);
    EXPECT_EQ(filter->subtype(), ColorLookupFilter::Subtype::cubicLUT);
    // The layer heard of it and re-renders: black everywhere.
    expectPixelNear(pixel(composite(*page), 0, 0), {0, 0, 0, 1});
    // Changes are grouped per run loop cycle, so the cycle has to end before the count is read.
    // The table and the order it changed make one undo step together.
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 1u);

    // An equal table is no change.
    filter->setLookupTable(ColorLookupTable(colorLookupBytesOf(lustre), "grade.3dl"));
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 1u);

    filter->setLookupTable(cube("LUT_3D_SIZE 2\n" + identityRows));
    EXPECT_EQ(filter->dataComponentOrder(), ColorLookupFilter::ComponentOrder::rgb);
    um.runLoopCycle();
    // One undo must bring back the table and its order together; otherwise the .3dl table would be
    // applied with red and blue in the wrong places.
    um.undo();
    ASSERT_TRUE(filter->lookupTable());
    EXPECT_EQ(filter->lookupTable()->originalFileType(), std::string(qik::lustre3DLUTType));
    EXPECT_EQ(filter->dataComponentOrder(), ColorLookupFilter::ComponentOrder::bgr);
    um.redo();
    EXPECT_EQ(filter->lookupTable()->originalFileType(), std::string(qik::cube3DLUTType));
    EXPECT_EQ(filter->dataComponentOrder(), ColorLookupFilter::ComponentOrder::rgb);

    // No table after a table keeps the orders.
    filter->setDataComponentOrder(ColorLookupFilter::ComponentOrder::bgr);
    // Starts from bgr because a reset to the .cube order, rgb, would then be noticed.
    filter->setLookupTable(std::nullopt);
    EXPECT_EQ(filter->dataComponentOrder(), ColorLookupFilter::ComponentOrder::bgr);

    filter->setLookupTable(cube("TITLE \"T\"\nLUT_3D_SIZE 2\n" + identityRows));
    const auto copy = std::dynamic_pointer_cast<ColorLookupFilter>(filter->copy());
    ASSERT_TRUE(copy);
    // The copy keeps the identifier and an equal table but belongs to no page.
    EXPECT_EQ(copy->lookupTable(), filter->lookupTable());
    EXPECT_EQ(copy->identifier(), filter->identifier());
    EXPECT_FALSE(copy->page());
}

// Adapter that lets the property list decoder read a bare array of layers through ImageLayer's own
// decoding.
struct LayerList {
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    static LayerList decode(const fnd::Decoder& decoder) {
        auto list = decoder.unkeyedContainer();
        return {qik::ImageLayer::decodeLayers(list)};
    }
};

// Sends a filter's saved form through real property list bytes inside a minimal layer record.
// Returns null when the layer or its filter has another type; decoding errors are thrown to the
// caller. The record is wrapped in an array because LayerList reads an unkeyed container.
std::shared_ptr<ColorLookupFilter> reopened(const Value& filterForm) {
    const Dictionary record{{"Type", "Adjustment"}, {"Identifier", "A"}, {"Adjustment Filter", filterForm}};
    const auto bytes = fnd::PropertyListEncoder{}.encode(fnd::plist::Array{Value(record)});
    const auto layers = fnd::PropertyListDecoder{}.decode<LayerList>(std::span<const std::uint8_t>(bytes)).layers;
    const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(layers.at(0));
    return adjustment ? std::dynamic_pointer_cast<ColorLookupFilter>(adjustment->adjustmentFilter()) : nullptr;
}

TEST_F(ColorLookupFilterTest, SavesAndReopensInAnAdjustmentLayer) {
    // A filter without a table writes its type and version only.
    const Value fresh = fnd::PropertyListEncoder{}.encodeValue(*layer);
    const Value* freshFilter = fresh.getIf<Dictionary>()->find("Adjustment Filter");
    ASSERT_TRUE(freshFilter);
    EXPECT_EQ(*freshFilter, Value(Dictionary{{"Type", "Color Lookup"}, {"Version", 1}}));

    filter->setLookupTable(ColorLookupTable(colorLookupBytesOf("LUT_3D_SIZE 2\n" + identityRows), "Look.cube"));
    const Value form = fnd::PropertyListEncoder{}.encodeValue(*filter);
    // A reference into form, which therefore has to outlive the lookups below.
    const auto& dict = *form.getIf<Dictionary>();
    EXPECT_EQ(*dict.find("File Name"), Value("Look.cube"));
    EXPECT_EQ(*dict.find("Format"), Value(std::string(qik::cube3DLUTType)));
    // A cubic table is saved without a subtype; the abstract profile further down does write one.
    EXPECT_FALSE(dict.find("Subtype"));
    const auto read = reopened(form);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lookupTable(), filter->lookupTable());
    EXPECT_EQ(read->dataComponentOrder(), ColorLookupFilter::ComponentOrder::rgb);

    // A profile and its subtype survive a save, though only tables render here.
    Dictionary profiled{{"Type", "Color Lookup"},
                        {"Profile", fnd::plist::Data(std::vector<std::uint8_t>{1, 2, 3})},
                        {"Subtype", "Abstract Profile"}};
    // The record has no Version entry, and it still opens.
    const auto withProfile = reopened(Value(profiled));
    ASSERT_TRUE(withProfile);
    EXPECT_EQ(withProfile->subtype(), ColorLookupFilter::Subtype::abstractProfile);
    const Value again = fnd::PropertyListEncoder{}.encodeValue(*withProfile);
    EXPECT_EQ(*again.getIf<Dictionary>()->find("Subtype"), Value("Abstract Profile"));
    EXPECT_EQ(again.getIf<Dictionary>()->find("Profile")->getIf<fnd::plist::Data>()->size(), 3u);

    Dictionary newer{{"Type", "Color Lookup"}, {"Version", 2}};
    // Version 1 is what a save writes; a higher number is refused with its own code before the
    // filter can be used.
    EXPECT_EQ(lookupFailure([&] { (void)reopened(Value(newer)); }), 107);
    Dictionary badSubtype{{"Type", "Color Lookup"}, {"Subtype", "LUT"}};
    EXPECT_THROW((void)reopened(Value(badSubtype)), fnd::DecodingError);
    Dictionary badTable{{"Type", "Color Lookup"},
                        {"Lookup Table", colorLookupBytesOf("LUT_3D_SIZE 3\n0 0 0\n")},
                        {"File Name", "x.cube"}};
    // Size 3 needs 27 rows and gets one. The reader's corrupt-file error comes out of the layer
    // decoding unchanged, and the layer does not open with an empty filter.
    EXPECT_EQ(lookupFailure([&] { (void)reopened(Value(badTable)); }), 259);
}

} // namespace
