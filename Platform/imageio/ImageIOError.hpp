// The one error type of the image file layer. Every failure of a source, a destination or
// the metadata engine is thrown as one of these, with a message that says which step or
// section of which format failed. Bad input never crashes; it ends up here.
#pragma once

#include <stdexcept>
#include <string>

namespace imageio {

enum class ImageIOErrorCode {
    unsupportedType = 1, // no reader or writer for the data or type
    corruptData = 2,     // the file disagrees with its own structure, or is truncated
    tooLarge = 3,        // declared pixel memory beyond the cap or the codec's limits
    outOfMemory = 4,     // the memory for the pixels cannot be had
    invalidArgument = 5, // an index, image or option outside what the call accepts
    writeFailed = 6,     // an encoder or the finalisation failed
    ioError = 7,         // a file cannot be opened, read or written
};

class ImageIOError : public std::runtime_error {
public:
    ImageIOError(ImageIOErrorCode code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    [[nodiscard]] ImageIOErrorCode code() const { return m_code; }

private:
    ImageIOErrorCode m_code;
};

[[noreturn]] inline void fail(ImageIOErrorCode code, const std::string& message) { throw ImageIOError(code, message); }

} // namespace imageio
