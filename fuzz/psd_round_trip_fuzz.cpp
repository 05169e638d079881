// Reads a PSD or PSB file from memory and, when it is read, writes it again with its own
// composite and reads what was written. Refusing the input, or refusing to write a record
// with a value that does not fit its field, is clean; a written file that the reader then
// refuses, or a crash, a sanitizer report or another exception, is a finding. Run with
// -close_fd_mask=1: the reader writes one diagnostic line per layer block.
#include "FuzzTarget.hpp"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

QV_FUZZ_TARGET(fuzz_psd_round_trip) {
    std::optional<qio::PSDWrapper> psd;
    try {
        psd.emplace(std::vector<std::uint8_t>(data, data + size));
    } catch (const qio::PSDError&) {
        return 0;
    } catch (const imageio::ImageIOError&) {
        return 0;
    } catch (const qic::ImageCoreError&) {
        return 0;
    } catch (const fnd::CocoaError&) {
        return 0;
    }
    std::vector<std::uint8_t> written;
    try {
        written = psd->serializedRepresentationWithCompositeImage(psd->compositeImage());
    } catch (const qio::PSDError& e) {
        if (e.code() == qio::PSDErrorCode::writeParameterError || e.code() == qio::PSDErrorCode::writeUnknownError) {
            return 0;
        }
        throw;
    }
    try {
        const qio::PSDWrapper again(std::move(written));
        (void)again.compositeImage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a written file was refused: %s\n", e.what());
        __builtin_trap();
    }
    return 0;
}
