#include "imageio_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return imageio::fuzz::run(imageio::makePSDDecoder, data, size);
}
