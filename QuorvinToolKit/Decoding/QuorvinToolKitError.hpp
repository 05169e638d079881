// The error of the utility framework: a value read back from an archive lies outside the
// range its model accepts, or is NaN. The cases carry no message; shown to a person or in a
// log, the error takes the platform's generic form with the case's position as its code.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace qtk {

enum class QuorvinToolKitErrorCode {
    decodedValueOutOfRange = 0,
    decodedValueNotANumber = 1,
};

class QuorvinToolKitError : public std::exception {
public:
    static constexpr std::string_view domain = "QuorvinToolKit.QuorvinToolKitError";

    explicit QuorvinToolKitError(QuorvinToolKitErrorCode code);

    [[nodiscard]] QuorvinToolKitErrorCode code() const { return m_code; }
    [[nodiscard]] int ordinal() const { return static_cast<int>(m_code); }
    // "The operation couldn’t be completed. (QuorvinToolKit.QuorvinToolKitError error 1.)"
    [[nodiscard]] const std::string& localizedDescription() const { return m_description; }
    [[nodiscard]] const char* what() const noexcept override { return m_description.c_str(); }

    friend bool operator==(const QuorvinToolKitError& a, const QuorvinToolKitError& b) { return a.m_code == b.m_code; }

private:
    QuorvinToolKitErrorCode m_code;
    std::string m_description;
};

} // namespace qtk

template <>
struct std::hash<qtk::QuorvinToolKitError> {
    std::size_t operator()(const qtk::QuorvinToolKitError& e) const noexcept { return std::hash<int>{}(e.ordinal()); }
};
