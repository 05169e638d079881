/*
 * Checks that CocoaError carries the expected numeric codes, compares by code, and is built from
 * errno values according to whether the operation was a read or a write.
 */
#include "Platform/foundation/CocoaError.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using fnd::CocoaError;

TEST(CocoaError, CodesAndErrnoMapping) {
    EXPECT_EQ(CocoaError(CocoaError::Code::fileReadCorruptFile).rawCode(), 259);
    EXPECT_EQ(CocoaError(CocoaError::Code::fileReadUnknown).rawCode(), 256);
    EXPECT_EQ(CocoaError(CocoaError::Code::fileWriteUnknown).rawCode(), 512);
    // The detail text takes no part in equality: one side has "a", the other none.
    EXPECT_EQ(CocoaError(CocoaError::Code::fileReadCorruptFile, "a"),
              CocoaError(CocoaError::Code::fileReadCorruptFile));

    struct Case {
        int err;
        bool writing;
        CocoaError::Code expected;
    };
    // EACCES and EIO appear twice because the writing flag alone decides between the read and the
    // write code.
    const Case cases[] = {
        {ENOENT, false, CocoaError::Code::fileReadNoSuchFile},
        {EACCES, false, CocoaError::Code::fileReadNoPermission},
        {EACCES, true, CocoaError::Code::fileWriteNoPermission},
        {ENOSPC, true, CocoaError::Code::fileWriteOutOfSpace},
        {EIO, false, CocoaError::Code::fileReadUnknown},
        {EIO, true, CocoaError::Code::fileWriteUnknown},
    };
    for (const Case& c : cases) {
        const CocoaError e = fnd::cocoaErrorFromErrno(c.err, c.writing, "/x");
        EXPECT_EQ(e.code(), c.expected) << c.err << " " << c.writing;
        // The path must show up in the message, whatever the code.
        EXPECT_NE(std::string(e.what()).find("/x"), std::string::npos);
    }
}
