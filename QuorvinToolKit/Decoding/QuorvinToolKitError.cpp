/*
 * Builds the whole message once at construction, so what() can return a pointer into it without
 * allocating or throwing.
 */
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

namespace qtk {

QuorvinToolKitError::QuorvinToolKitError(QuorvinToolKitErrorCode code)
    : m_code(code), m_description("The operation couldn\u2019t be completed. (" + std::string(domain) + " error " +
                                  std::to_string(static_cast<int>(code)) + ".)") {}

} // namespace qtk
