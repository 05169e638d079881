/*
 * Maps an error's code to its case name as a string literal, so the returned pointer stays valid
 * after the error object is gone.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

namespace qic {

const char* ImageCoreError::what() const noexcept {
    switch (m_code) {
    case ImageCoreErrorCode::unknownError:
        return "unknownError";
    case ImageCoreErrorCode::parameterError:
        return "parameterError";
    case ImageCoreErrorCode::internalInconsistency:
        return "internalInconsistency";
    case ImageCoreErrorCode::memoryError:
        return "memoryError";
    case ImageCoreErrorCode::colorConversionError:
        return "colorConversionError";
    case ImageCoreErrorCode::fileReadUnsupportedColorModelError:
        return "fileReadUnsupportedColorModelError";
    case ImageCoreErrorCode::fileReadUnsupportedBitDepthError:
        return "fileReadUnsupportedBitDepthError";
    case ImageCoreErrorCode::fileReadUnpremultipliedImageDataUnsupported:
        return "fileReadUnpremultipliedImageDataUnsupported";
    case ImageCoreErrorCode::fileReadCorruptedDataError:
        return "fileReadCorruptedDataError";
    }
    // Reached only when m_code holds no listed enumerator, for example one cast from 9; a noexcept
    // function must still return some text here.
    return "ImageCoreError";
}

} // namespace qic
