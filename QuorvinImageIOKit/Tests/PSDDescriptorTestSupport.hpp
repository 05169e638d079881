// Byte builders and helpers shared by the descriptor tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageIOKit/Tests/PSDBytes.hpp"

namespace qio::test {

// An identifier given as a four-character code (length 0, then the code).
inline Bytes codeID(std::string_view code) { return Bytes().i32(0).text(code); }
// An identifier given as a text (its length, then the bytes).
inline Bytes textID(std::string_view text) { return Bytes().i32(static_cast<std::int64_t>(text.size())).text(text); }
// ASCII text as UTF-16 big-endian units with their count.
inline Bytes unicode(std::string_view text, bool zeroTerminated) {
    Bytes b;
    b.i32(static_cast<std::int64_t>(text.size() + (zeroTerminated ? 1 : 0)));
    for (const char c : text) {
        b.i16(c);
    }
    if (zeroTerminated) {
        b.i16(0);
    }
    return b;
}
// The head of a descriptor: optional version, the default name, the class and the count.
inline Bytes descriptorHead(const Bytes& classID, std::int64_t count, bool nested = false) {
    Bytes b;
    if (!nested) {
        b.i32(16);
    }
    b.append(unicode("", true)).append(classID).i32(count);
    return b;
}

inline PSDUnifiedStringValue code(std::string_view c) { return PSDUnifiedStringValue::fourCharCode(c); }
inline PSDUnifiedStringValue text(std::string_view t) { return PSDUnifiedStringValue::string(std::string(t)); }

// Reads a top-level descriptor, keeping its diagnostic lines out of the test output.
inline std::shared_ptr<PSDDescriptor> readDescriptor(const std::vector<std::uint8_t>& bytes,
                                                     std::int64_t* endOffset = nullptr) {
    PSDScanner scanner(bytes);
    auto descriptor = std::make_shared<PSDDescriptor>();
    testing::internal::CaptureStdout();
    try {
        descriptor->read(scanner, false);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
    if (endOffset) {
        *endOffset = scanner.offset();
    }
    return descriptor;
}

// The error code a call throws, or nothing.
template <typename F>
std::optional<PSDErrorCode> psdErrorOf(F&& f) {
    try {
        f();
    } catch (const PSDError& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace qio::test
