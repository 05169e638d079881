// The one error type of the compression library. The codes say what went wrong; the message
// adds the detail zlib gives, for diagnostics only.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace qck {

// Byte buffers in and out of the library.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class CompressionErrorCode {
    // The input is not a valid encoding: truncated, a bad header, a wrong checksum.
    corruptData,
    // The decoded bytes would exceed the capacity or the size that the caller allows.
    outputTooLarge,
    // The encoder could not be set up or did not finish.
    compressionFailed,
    outOfMemory,
};

class CompressionError : public std::exception {
public:
    CompressionError(CompressionErrorCode code, std::string message);

    [[nodiscard]] CompressionErrorCode code() const { return m_code; }
    [[nodiscard]] const char* what() const noexcept override { return m_message.c_str(); }

    friend bool operator==(const CompressionError& a, const CompressionError& b) { return a.m_code == b.m_code; }

private:
    CompressionErrorCode m_code;
    std::string m_message;
};

} // namespace qck
