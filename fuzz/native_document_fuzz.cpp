// The document reader on arbitrary bytes: a binary property list that should hold a whole
// document. Reading must end in a container of at least one page or a clean error.
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto container = qik::PageContainer::fromNativeFileData(std::span<const std::uint8_t>(data, size));
        if (!container || container->count() < 1) {
            std::abort();
        }
    } catch (const std::exception&) {
        // Refusing the bytes is the expected outcome for almost every input.
    }
    return 0;
}
