/*
 * Encodes geometry values as nested property list arrays and decodes them again, checking the
 * stored layout of rectangles and transforms as well as the result. A second test follows a list
 * that ends too early to the error it raises.
 */
#include "Platform/foundation/GeometryCoding.hpp"

#include <gtest/gtest.h>

using namespace fnd;
using plist::Array;
using plist::Value;

TEST(GeometryCoding, ListFormsRoundTrip) {
    const PropertyListEncoder encoder;
    const PropertyListDecoder decoder;
    const cg::Rect rect(1, 2, 3.5, -4);
    EXPECT_EQ(encoder.encodeValue(rect), Value(Array{Array{1.0, 2.0}, Array{3.5, -4.0}}));
    EXPECT_EQ(decoder.decodeValue<cg::Rect>(encoder.encodeValue(rect)), rect);
    const cg::AffineTransform t{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(encoder.encodeValue(t), Value(Array{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
    EXPECT_EQ(decoder.decodeValue<cg::AffineTransform>(encoder.encodeValue(t)), t);
    // Integer elements are accepted where the vector holds reals, so a file that stores 1 instead
    // of 1.0 still decodes.
    EXPECT_EQ(decoder.decodeValue<cg::Vector>(Value(Array{1, 2})), (cg::Vector{1, 2})) << "integers read as reals";
    EXPECT_EQ(decoder.decodeValue<cg::Point>(encoder.encodeValue(cg::Point{0.5, 7})), (cg::Point{0.5, 7}));
    EXPECT_EQ(decoder.decodeValue<cg::Size>(encoder.encodeValue(cg::Size{8, 9})), (cg::Size{8, 9}));
}

TEST(GeometryCoding, ShortListIsValueNotFound) {
    try {
        (void)PropertyListDecoder().decodeValue<cg::Rect>(Value(Array{Array{1, 2}, Array{3}}));
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::valueNotFound);
        // The first index is the second inner list, the next its missing element: {3} ends after
        // index 0.
        EXPECT_EQ(describeCodingPath(e.codingPath()), "Index 1.Index 1");
    }
}
