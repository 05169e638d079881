// A four-character code of a PSD structure (signature, resource or block key, blend key,
// descriptor key): text of exactly four user-perceived characters, stored in files as
// four Mac OS Roman bytes. A plain value; equal and hashed by its text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qio {

class PSDFourCharCode {
public:
    // Throws PSDError readParameterError unless the text has exactly four characters.
    explicit PSDFourCharCode(std::string_view text);

    // A code written in the source; any other length is a programming error.
    [[nodiscard]] static PSDFourCharCode literal(std::string_view text);

    [[nodiscard]] const std::string& rawValue() const { return m_rawValue; }
    // The text between apostrophes, also the code's form inside messages.
    [[nodiscard]] std::string debugDescription() const { return "'" + m_rawValue + "'"; }

    friend bool operator==(const PSDFourCharCode&, const PSDFourCharCode&) = default;
    friend bool operator==(const PSDFourCharCode& a, std::string_view b) { return a.m_rawValue == b; }

private:
    struct Unchecked {};
    PSDFourCharCode(Unchecked, std::string text) : m_rawValue(std::move(text)) {}
    friend class PSDScanner;

    std::string m_rawValue;
};

} // namespace qio

template <>
struct std::hash<qio::PSDFourCharCode> {
    std::size_t operator()(const qio::PSDFourCharCode& c) const noexcept {
        return std::hash<std::string>{}(c.rawValue());
    }
};
