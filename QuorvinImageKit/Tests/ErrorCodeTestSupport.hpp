// The error a call throws as one number, so tables of cases can name the expected failure.
#pragma once

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <exception>
#include <functional>

namespace qiktest {

// The PSD error's number in `failure`'s answers.
inline int psd(qio::PSDErrorCode code) { return 1000 + static_cast<int>(code); }

// 0 when the call succeeds; the framework's code, the Cocoa code (259 for a corrupt file),
// `psd(code)` for a PSD error, or −1 for any other exception.
inline int failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const qik::ImageKitError& e) {
        return e.code();
    } catch (const fnd::CocoaError& e) {
        return static_cast<int>(e.code());
    } catch (const qio::PSDError& e) {
        return psd(e.code());
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

} // namespace qiktest
