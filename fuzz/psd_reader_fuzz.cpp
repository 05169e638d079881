// Reads a PSD or PSB file from memory. Any PSDError is a clean refusal; anything else
// (a crash, a sanitizer report, another exception, a timeout) is a finding.
// Run with -close_fd_mask=1: the reader writes one diagnostic line per layer block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const qio::PSDWrapper psd(std::vector<std::uint8_t>(data, data + size));
        (void)psd.layers.size();
    } catch (const qio::PSDError&) {
    }
    return 0;
}
