// The vector mask block reader: flags, initial fill, subpaths with their operations and
// knots, and hostile blocks refused before anything large is allocated.
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Path records by hand: version 3, flags, then 26-byte records.
struct VectorMaskBlock {
    std::vector<std::uint8_t> bytes;
    // The eight bytes written here come first, so 26-byte records start at offset 8 and the low
    // byte of the version is bytes[3].
    explicit VectorMaskBlock(std::uint32_t flags = 0) {
        u32(3);
        u32(flags);
    }
    void u16(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xffff);
    }
    // Signed fixed point with 24 fraction bits: 0.5 becomes 0x00800000 and -0.5 becomes
    // 0xFF800000. The step through a signed integer is needed because converting a negative double
    // straight to unsigned is undefined.
    void fixed(double v) { u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v * (1 << 24)))); }
    // Fills the record that began at the given offset with zeros up to 26 bytes. A longer record
    // would be cut, so the fields written before this call must fit.
    void pad(std::size_t from) { bytes.resize(from + 26, 0); }
    // Begins a subpath: selector 0 when closed and 3 when open, then the number of knots that must
    // follow. An operation of -1 is stored as 0xFFFF.
    void length(std::uint32_t count, std::int32_t operation, bool closed = true) {
        const auto at = bytes.size();
        u16(closed ? 0 : 3);
        u16(count);
        u16(static_cast<std::uint16_t>(operation));
        pad(at);
    }
    void knot(double x, double y) { knot({x, y}, {x, y}, {x, y}); }
    // Points are written y first. The selector and six 4-byte coordinates already make 2 + 24 = 26
    // bytes, so the padding adds nothing.
    void knot(cg::Point preceding, cg::Point anchor, cg::Point leaving) {
        const auto at = bytes.size();
        u16(2);
        for (const auto& p : {preceding, anchor, leaving}) {
            fixed(p.y);
            fixed(p.x);
        }
        pad(at);
    }
    void initialFill(bool all) {
        const auto at = bytes.size();
        u16(8);
        u16(all ? 1 : 0);
        pad(at);
    }
};

TEST(PSDVectorMaskTest, ReadsFlagsInitialFillSubpathsAndKnots) {
    // Flags 0x1 and 0x4 show up as invert and disabled, and notLinked stays false.
    VectorMaskBlock block(0x1 | 0x4);
    block.initialFill(true);
    block.length(2, 2, false);
    block.knot({0.25, 0.5}, {0.5, 0.75}, {0.75, -0.5});
    block.knot(1.0, 0.0);
    block.length(1, -1);
    block.knot(0.5, 0.5);
    const auto mask = qio::readPSDVectorMask(block.bytes);
    EXPECT_TRUE(mask.invert);
    EXPECT_FALSE(mask.notLinked);
    EXPECT_TRUE(mask.disabled);
    EXPECT_TRUE(mask.initialFillAll);
    ASSERT_EQ(mask.subpaths.size(), 2u);
    EXPECT_EQ(mask.subpaths[0].operation, qio::PSDPathOperation::subtract);
    EXPECT_FALSE(mask.subpaths[0].closed);
    ASSERT_EQ(mask.subpaths[0].knots.size(), 2u);
    EXPECT_EQ(mask.subpaths[0].knots[0].preceding, (cg::Point{0.25, 0.5}));
    EXPECT_EQ(mask.subpaths[0].knots[0].anchor, (cg::Point{0.5, 0.75}));
    EXPECT_EQ(mask.subpaths[0].knots[0].leaving, (cg::Point{0.75, -0.5}));
    // -1: continues the component before it.
    EXPECT_FALSE(mask.subpaths[1].operation.has_value());
}

TEST(PSDVectorMaskTest, HostileBlocksAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        qio::PSDErrorCode code;
    };
    std::vector<Case> cases;
    {
        VectorMaskBlock b;
        b.length(60000, 1); // the count runs past the block
        b.knot(0, 0);
        cases.push_back({"count past the block", b.bytes, qio::PSDErrorCode::readUnexpectedEndOfFile});
    }
    {
        VectorMaskBlock b;
        b.length(2, 1);
        b.knot(0, 0); // the block ends one knot short
        // Two knots are declared, but one whole record and ten bytes follow, so the second knot is
        // incomplete.
        b.bytes.resize(b.bytes.size() + 10, 0);
        cases.push_back({"knots missing at the end", b.bytes, qio::PSDErrorCode::readUnexpectedEndOfFile});
    }
    {
        VectorMaskBlock b;
        b.knot(0, 0);
        cases.push_back({"knot outside a subpath", b.bytes, qio::PSDErrorCode::readCorruptFile});
    }
    {
        VectorMaskBlock b;
        b.bytes[3] = 2;
        cases.push_back({"version 2", b.bytes, qio::PSDErrorCode::readUnsupportedContentVersion});
    }
    {
        VectorMaskBlock b;
        // The record has its full 26 bytes, so the refusal comes from the selector and not from a
        // short read.
        const auto at = b.bytes.size();
        b.u16(42);
        b.pad(at);
        cases.push_back({"unknown selector", b.bytes, qio::PSDErrorCode::readCorruptFile});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)qio::readPSDVectorMask(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const qio::PSDError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

// Millions of knots: the count is checked when the subpath that passes the limit begins,
// before its knots are read.
TEST(PSDVectorMaskTest, MoreKnotsThanTheLimitAreRefused) {
    VectorMaskBlock b;
    const std::int64_t perSubpath = 65535;
    // Rounding down and adding one subpath takes the total past the limit whatever its value: a
    // limit of 131070 would give 3 subpaths and 196605 knots.
    const std::int64_t subpaths = qio::psdVectorMaskMaximumKnots / perSubpath + 1;
    // Eight bytes of version and flags, then one length record and 65535 knots of 26 bytes for
    // each subpath.
    b.bytes.reserve(static_cast<std::size_t>(8 + subpaths * (perSubpath + 1) * 26));
    for (std::int64_t s = 0; s < subpaths; ++s) {
        b.length(static_cast<std::uint32_t>(perSubpath), 1);
        const auto at = b.bytes.size();
        b.knot(0.5, 0.5);
        // The record is copied out first because a vector must not insert a range of its own
        // elements.
        const std::vector<std::uint8_t> one(b.bytes.begin() + static_cast<std::ptrdiff_t>(at), b.bytes.end());
        for (std::int64_t k = 1; k < perSubpath; ++k) {
            b.bytes.insert(b.bytes.end(), one.begin(), one.end());
        }
    }
    try {
        (void)qio::readPSDVectorMask(b.bytes);
        ADD_FAILURE() << "read";
    } catch (const qio::PSDError& e) {
        EXPECT_EQ(e.code(), qio::PSDErrorCode::readUnsupportedContentType);
    }
}

} // namespace
