/*
 * Checks that a code's text has exactly four characters, throwing for text from outside and
 * failing fatally for source literals.
 */
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDText.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qio {

PSDFourCharCode::PSDFourCharCode(std::string_view text) : m_rawValue(text) {
    // A text for which characterCount() gives no value fails too, since an empty optional never
    // equals 4.
    if (detail::characterCount(text) != std::optional<std::size_t>(4)) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
}

PSDFourCharCode PSDFourCharCode::literal(std::string_view text) {
    if (detail::characterCount(text) != std::optional<std::size_t>(4)) {
        QTK_FATAL("A four-character code literal must have four characters.");
    }
    return PSDFourCharCode(Unchecked{}, std::string(text));
}

} // namespace qio
