/*
 * Loads a whole file into one shared buffer and writes a buffer back through an atomic
 * replacement, turning the failures it checks for into ImageIOError with the path in the message.
 */
#include "Platform/imageio/Bytes.hpp"

#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageIOError.hpp"

#include <fstream>

namespace imageio {

Bytes Bytes::readFile(const std::filesystem::path& path) {
    // Opened at its end, so that tellg gives the size to allocate.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        fail(ImageIOErrorCode::ioError, "cannot open " + path.string());
    }
    const auto end = in.tellg();
    // A failed tellg gives -1, which would become a huge size in the cast below.
    if (end < 0) {
        fail(ImageIOErrorCode::ioError, "cannot size " + path.string());
    }
    ByteVector data(static_cast<std::size_t>(end));
    in.seekg(0);
    if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
        fail(ImageIOErrorCode::ioError, "cannot read " + path.string());
    }
    return Bytes(std::move(data));
}

void Bytes::writeFile(const std::filesystem::path& path) const {
    try {
        fnd::writeFileAtomically(path, span());
    } catch (const fnd::CocoaError& error) {
        fail(ImageIOErrorCode::ioError, "cannot write " + path.string() + ": " + error.what());
    }
}

} // namespace imageio
