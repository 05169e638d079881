// Universally unique identifiers (random, version 4). The string form is the platform's:
// upper-case hexadecimal in groups 8-4-4-4-12. Parsing accepts either case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class UUID {
public:
    // A new random identifier.
    UUID();
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    [[nodiscard]] static std::optional<UUID> fromString(std::string_view text);

    [[nodiscard]] std::string uuidString() const;
    [[nodiscard]] const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace fnd

template <>
struct std::hash<fnd::UUID> {
    std::size_t operator()(const fnd::UUID& id) const noexcept {
        std::size_t h = 0;
        for (std::uint8_t b : id.bytes()) {
            h = h * 131 + b;
        }
        return h;
    }
};
