/*
 * Stores an error's code and message for later reading.
 */
#include "Platform/compression/CompressionError.hpp"

#include <utility>

namespace qck {

// Moving the by-value message spares a second copy.
CompressionError::CompressionError(CompressionErrorCode code, std::string message)
    : m_code(code), m_message(std::move(message)) {}

} // namespace qck
